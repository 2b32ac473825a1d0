/*
 * Runs the chart tests inside a QApplication on Qt's offscreen platform, with the font
 * substitutions installed beforehand.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "Fonts.h"

int main(int argc, char** argv) {
    // Qt picks its platform while QApplication is constructed, so this has to come first.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    InstallFontSubstitutions();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
