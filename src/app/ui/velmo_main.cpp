// Program entry: the window, the program behind it, and the message loop.
#include <QApplication>

#include "app/ui/velmo_application.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return velmo::runVelmo(app);
}
