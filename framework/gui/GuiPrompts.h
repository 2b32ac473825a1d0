#pragma once
// Message boxes and file dialogs behind one interface. The program installs
// CQtPrompts (real boxes); tests install CScriptedPrompts (tests/support), which answers from
// a queue and records every box and file dialog:
//
//     CScriptedPrompts prompts;              // installed until destroyed
//     prompts.m_answers = {IDNO};            // for the next box
//     prompts.m_files = {"/tmp/x.lv5"};      // for the next file dialog
//     ... run the command ...
//     EXPECT_EQ(prompts.m_boxes.at(0).text, "...");
//
// CFileDialog is the framework's file dialog object on top of it.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Prompts.h"

class QWidget;
class CWnd;

enum : unsigned {
    OFN_READONLY = 0x1,
    OFN_OVERWRITEPROMPT = 0x2,
    OFN_HIDEREADONLY = 0x4,
    OFN_ALLOWMULTISELECT = 0x200,
    OFN_PATHMUSTEXIST = 0x800,
    OFN_FILEMUSTEXIST = 0x1000,
};

struct FileFilter {
    std::string label;                  // shown as given, e.g. "すべてのﾌｧｲﾙ (*.*)"
    std::vector<std::string> patterns;  // "*.lv5"; "*.*" matches every name
    bool operator==(const FileFilter&) const = default;
};

struct FileDialogRequest {
    bool open = true;
    std::string title;  // empty: the platform's own title
    std::vector<FileFilter> filters;
    int selectedFilter = 0;
    std::string defaultExt;   // without the dot; appended to a name typed without one
    std::string initialName;  // file name or full path
    unsigned flags = 0;       // OFN_*
};

// Filters in the framework's one-string form "label|patterns|label|patterns||"
// (patterns separated by ";").
std::vector<FileFilter> ParseFilterString(const std::string& filter);

// Whether a file name matches a filter's patterns: without regard to case, and
// "*.*" (or "*") matches every name, with or without a dot.
bool FilterMatches(const FileFilter& filter, const std::string& fileName);

// The chosen name with the default extension appended when it has none.
std::string ApplyDefaultExt(const std::string& path, const std::string& defaultExt);

class IGuiPrompts : public IUserPrompts {
  public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override {
        return MessageBoxFor(nullptr, text, caption, type);
    }
    // owner: the window the box is modal to (nullptr: the main window).
    virtual int MessageBoxFor(QWidget* owner, const std::string& text, const std::string& caption,
                              unsigned type) = 0;
    // The absolute path chosen, or nothing when cancelled.
    virtual std::optional<std::string> FileDialog(QWidget* owner,
                                                  const FileDialogRequest& request) = 0;
    // Several existing files at once (OFN_ALLOWMULTISELECT): their absolute
    // paths, none when cancelled. By default one file through FileDialog.
    virtual std::vector<std::string> FileDialogMany(QWidget* owner,
                                                    const FileDialogRequest& request) {
        std::optional<std::string> one = FileDialog(owner, request);
        return one ? std::vector<std::string>{std::move(*one)} : std::vector<std::string>{};
    }
};

// The installed prompts when they can show file dialogs, else nullptr.
IGuiPrompts* InstalledGuiPrompts();

class QFileDialog;
// Sets up a non-native file dialog for a request (what CQtPrompts shows).
void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request);

// Real boxes: QMessageBox with the standard buttons (in Japanese once Qt's
// translation is loaded) and a non-native QFileDialog.
class CQtPrompts : public IGuiPrompts {
  public:
    int MessageBoxFor(QWidget* owner, const std::string& text, const std::string& caption,
                      unsigned type) override;
    std::optional<std::string> FileDialog(QWidget* owner,
                                          const FileDialogRequest& request) override;
    std::vector<std::string> FileDialogMany(QWidget* owner,
                                            const FileDialogRequest& request) override;
};

// Unattended runs (LVM5_UNATTENDED=1: scripts, black-box tests): every box is
// written to standard error instead of shown. A box that offers Cancel is
// cancelled, so the save prompt neither writes over a file nor drops a
// modified measurement unasked (Exit then leaves the program running); any
// other box answers with its default button. File dialogs are cancelled.
class CUnattendedPrompts : public IGuiPrompts {
  public:
    int MessageBoxFor(QWidget* owner, const std::string& text, const std::string& caption,
                      unsigned type) override;
    std::optional<std::string> FileDialog(QWidget* owner,
                                          const FileDialogRequest& request) override;
};

// The framework's file dialog: construct, DoModal (IDOK or IDCANCEL), then
// GetPathName. filter is the "label|patterns|...||" form.
class CFileDialog {
  public:
    CFileDialog(bool openFileDialog, const char* defaultExt = nullptr,
                const char* fileName = nullptr, unsigned flags = OFN_HIDEREADONLY,
                const char* filter = nullptr, CWnd* parent = nullptr);
    int DoModal();
    const std::string& GetPathName() const { return m_strPathName; }

    FileDialogRequest m_request;  // title, filters etc. can be changed before DoModal

  private:
    CWnd* m_pParent;
    std::string m_strPathName;
};
