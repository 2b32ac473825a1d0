#include "QtTestRun.h"

// The main of every test program with windows: the offscreen platform's one
// screen.
int main(int argc, char** argv) {
    return RunQtTests(argc, argv, "offscreen");
}
