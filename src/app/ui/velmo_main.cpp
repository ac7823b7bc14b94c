// Program entry: the window, the program behind it, and the message loop.
// "--demo" first starts the simulated service and points Velmo at it.
#include <QApplication>

#include <cstring>
#include <memory>

#include "app/demo_service_process.h"
#include "app/demo_setup.h"
#include "app/ui/velmo_application.h"

int main(int argc, char** argv) {
    std::unique_ptr<velmo::DemoServiceProcess> demo;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--demo") == 0 && !demo) {
            velmo::prepareDemo();
            demo = std::make_unique<velmo::DemoServiceProcess>(velmo::demoServiceProgram());
        }
    }
    QApplication app(argc, argv);
    return velmo::runVelmo(app);
}
