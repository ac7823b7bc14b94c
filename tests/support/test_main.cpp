// GoogleTest entry for the core suites. A QCoreApplication exists so that code
// which waits on the GUI thread (a nested event loop) can be tested too.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
