#pragma once
// The application object: settings, the one document template binding the
// measurement document, the main frame and the chart view, and the command
// line.
#include <string>

#include "WinApp.h"

class CLvm5App : public CWinApp {
  public:
    CLvm5App();
    bool InitInstance() override;
    void OnAppAbout();
};

// The settings' organisation name.
extern const char* const kRegistryKey;  // "Local AppWizard-Generated Applications"

// A file the command line opens in the flatness window (*.lvf, any case).
bool IsFlatnessJobName(const std::string& path);
