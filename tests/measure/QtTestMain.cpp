#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>

#include "Fonts.h"

int main(int argc, char** argv) {
    // Never the user's settings (the program's own tests start it), the
    // console's port or a real display.
    QTemporaryDir home;
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit().constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never the machine's console: a test that wants a port names its own.
    setenv("LVM5_COM1", "/nonexistent/lvm5-test-port", 1);
    QApplication app(argc, argv);
    InstallFontSubstitutions();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
