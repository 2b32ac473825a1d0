#pragma once
// The application object: one per process, registered on construction. It
// holds the settings store, the recent-file list, the document template and
// the file commands New, Open, recent files and Exit.
//
//     class CLvm5App : public CWinApp { bool InitInstance() override; };
//     AfxGetApp()->m_nNumPreviewPages;     // pages side by side in print preview
//     AfxGetMainWnd();                     // the main frame, or nullptr
//
// Settings: an INI file for organisation m_strRegistryKey and application
// m_pszAppName ($XDG_CONFIG_HOME/<organisation>/<application>.ini), sections
// "Recent File List" ("File1".."FileN") and "Settings" ("PreviewPages"),
// named as they are (CProfileFile).
#include <memory>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "ProfileFile.h"
#include "RecentFileList.h"
#include "Wnd.h"

class CSingleDocTemplate;
class CDocument;
class CFrameWnd;

class CWinApp : public CCmdTarget {
  public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    virtual bool InitInstance() { return true; }
    // The end of the run: settings written (unless unregistered), the
    // document, frame and view destroyed. Returns the exit status.
    virtual int ExitInstance();
    // The message loop (QApplication::exec).
    virtual int Run();

    // ---- settings
    void SetRegistryKey(const std::string& company);
    // The recent-file list of maxMru entries and "PreviewPages".
    void LoadStdProfileSettings(int maxMru = 4);
    void SaveStdProfileSettings();
    // The settings file as it is now; its Save writes the changes made.
    std::unique_ptr<CProfileFile> OpenSettings() const;
    std::string SettingsFilePath() const;
    int GetProfileInt(const std::string& section, const std::string& entry, int def) const;
    void WriteProfileInt(const std::string& section, const std::string& entry, int value);
    // UTF-8 text; an empty value removes the entry. Writing: false when the
    // settings file could not be written.
    std::string GetProfileString(const std::string& section, const std::string& entry,
                                 const std::string& def = {}) const;
    bool WriteProfileString(const std::string& section, const std::string& entry,
                            const std::string& value);

    // ---- documents
    void AddDocTemplate(CSingleDocTemplate* tmpl);  // takes it over
    CSingleDocTemplate* GetDocTemplate() const { return m_pDocTemplate.get(); }
    void OnFileNew();
    void OnFileOpen();
    // Open (from step 2): the path made canonical, then the template's Open.
    CDocument* OpenDocumentFile(const std::string& path);
    bool OnOpenRecentFile(unsigned id);
    virtual void AddToRecentFileList(const std::string& path);
    CRecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }
    void UpdateRecentFileMenu();
    void OnAppExit();
    // The save prompt before closing (Exit, close box, session end).
    bool SaveAllModified();
    // At session end: false refuses it.
    bool OnQueryEndSession();
    virtual void OnMainFrameClosed(CFrameWnd* frame);

    // ---- command line
    // Arguments after the program name, Qt's own options removed.
    std::vector<std::string> m_args;
    void ParseCommandLine(CCommandLineInfo& info) { ::ParseCommandLine(info, m_args); }
    // false ends the run (m_nExitCode then tells success from failure).
    virtual bool ProcessShellCommand(CCommandLineInfo& info);
    // Removes the settings file (and its folder when that is left empty).
    bool Unregister();
    // Prints the open document at once (-p, -pt); the program supplies it.
    std::function<bool(const std::string& printerName)> m_printDirect;

    std::string m_pszAppName;
    std::string m_strRegistryKey;
    CWnd* m_pMainWnd = nullptr;
    // Pages shown side by side in print preview (0: the preview's default).
    int m_nNumPreviewPages = 0;
    int m_nCmdShow = SW_SHOWNORMAL;
    int m_nExitCode = 0;
    // After -Unregister nothing is written at the end.
    bool m_bWriteSettings = true;

  protected:
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
    std::unique_ptr<CSingleDocTemplate> m_pDocTemplate;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

extern const char* const kTextRecentFilePlaceholder;  // "最近使ったﾌｧｲﾙ"
extern const char* const kTextUnregistered;
