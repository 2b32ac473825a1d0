#pragma once
// The application object: one per process, registered on construction.
//
//     class CLvm5App : public CWinApp { bool InitInstance() override; };
//     AfxGetApp()->m_nNumPreviewPages;     // pages side by side in print preview
//     AfxGetMainWnd();                     // the main frame, or nullptr
#include <string>

#include "Wnd.h"

class CWinApp : public CCmdTarget {
  public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    virtual bool InitInstance() { return true; }
    // The end of the run; its result is the exit status.
    virtual int ExitInstance() { return 0; }

    std::string m_pszAppName;
    CWnd* m_pMainWnd = nullptr;
    // Pages shown side by side in print preview (0: the preview's default).
    int m_nNumPreviewPages = 0;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
