#include "QtTestRun.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>

#include "Fonts.h"

// Offscreen, with the program's font substitutions, and never the user's
// settings or measurement journals (Qt's file dialog and the program keep
// state there), the console's serial port or a real display.
int RunQtTests(int argc, char** argv, const char* platform) {
    QTemporaryDir home;
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit().constData(), 1);
    setenv("XDG_STATE_HOME", (home.path() + "/state").toLocal8Bit().constData(), 1);
    setenv("QT_QPA_PLATFORM", platform, 1);
    // A test that wants a port names its own.
    setenv("LVM5_COM1", "/nonexistent/lvm5-test-port", 1);
    QApplication app(argc, argv);
    InstallFontSubstitutions();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
