#pragma once
// Whether the window system that Qt would start on can be reached, tried
// before Qt, which aborts the process when it cannot connect. Needs no Qt
// application object.
#include <string>

struct DisplayEnvironment {
    std::string qpaPlatform;     // QT_QPA_PLATFORM, or the -platform option (first)
    std::string display;         // DISPLAY, or the -display option
    std::string waylandDisplay;  // WAYLAND_DISPLAY
    std::string runtimeDir;      // XDG_RUNTIME_DIR
    std::string sessionType;     // XDG_SESSION_TYPE
    bool waylandPluginInstalled = false;
};

// The environment of this process, with the platform and display options
// given on the command line in place of the variables.
DisplayEnvironment CurrentDisplayEnvironment(const std::string& platformOption,
                                             const std::string& displayOption);

// Empty when a platform needing no display was asked for, or when one of the
// displays Qt would try answers; else the one line that says why not, in
// Japanese with the English beside it.
std::string UnreachableDisplayText(const DisplayEnvironment& env);

// Whether a Wayland compositor listens at the name (relative to runtimeDir
// unless absolute).
bool WaylandAnswers(const std::string& name, const std::string& runtimeDir);
// Whether an X server accepts a connection to the display name, within a
// few seconds.
bool XDisplayAnswers(const std::string& name);
