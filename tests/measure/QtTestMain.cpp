#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "Fonts.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never the machine's console: a test that wants a port names its own.
    setenv("LVM5_COM1", "/nonexistent/lvm5-test-port", 1);
    QApplication app(argc, argv);
    InstallFontSubstitutions();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
