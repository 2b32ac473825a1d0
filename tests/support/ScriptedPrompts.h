#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "GuiPrompts.h"

// Scripted answers for tests; installs itself while it lives.
class CScriptedPrompts : public IGuiPrompts {
  public:
    struct Box {
        std::string text;
        std::string caption;
        unsigned type = 0;
        std::string owner;  // the owning window's caption, empty for none
    };
    CScriptedPrompts();
    ~CScriptedPrompts() override;
    CScriptedPrompts(const CScriptedPrompts&) = delete;
    CScriptedPrompts& operator=(const CScriptedPrompts&) = delete;

    int MessageBoxFor(QWidget* owner, const std::string& text, const std::string& caption,
                      unsigned type) override;
    std::optional<std::string> FileDialog(QWidget* owner,
                                          const FileDialogRequest& request) override;
    // The next of m_fileLists when there is one, else one path as FileDialog.
    std::vector<std::string> FileDialogMany(QWidget* owner,
                                            const FileDialogRequest& request) override;

    // Answers for the coming boxes, in order. With none left a box answers
    // with its first button (IDOK or IDYES) and counts as unexpected.
    std::deque<int> m_answers;
    // Or a function that answers (it sees the box already recorded).
    std::function<int(const Box&)> m_onBox;
    // Paths for the coming file dialogs (nullopt: cancel). With none left a
    // dialog is cancelled and counts as unexpected.
    std::deque<std::optional<std::string>> m_files;
    // Paths for the coming dialogs that choose several files (empty: cancel).
    std::deque<std::vector<std::string>> m_fileLists;

    std::vector<Box> m_boxes;
    std::vector<FileDialogRequest> m_fileRequests;
    int m_nUnexpected = 0;

  private:
    IUserPrompts* m_previous;
};
