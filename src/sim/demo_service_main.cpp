// velmo-demo-service, the simulated service that "velmo --demo" starts beside
// itself. It writes the settings that point Velmo at it, one NAME=VALUE line
// each and then an empty line, and serves until its standard input closes:
// when Velmo ends, however it ends.
#include <unistd.h>

#include <QCoreApplication>

#include <cstdio>

#include "sim/demo_service.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the service draws its pictures with Qt
    velmo::DemoService demo;
    for (const auto& [name, value] : demo.settings()) std::printf("%s=%s\n", name.c_str(), value.c_str());
    std::printf("\n");
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);  // nobody reads the settings pipe any more
    char byte = 0;
    while (read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
