/*
 * Answers message boxes and file dialogs from queues that a test fills beforehand, and records the
 * requests for the test to check. The constructor makes the object the current prompts and keeps
 * the previous ones, which the destructor puts back, so nested objects must end in reverse order.
 * A prompt with nothing queued gets a default answer, a line on stderr and a count in
 * m_nUnexpected instead of waiting for a user.
 */
#include "ScriptedPrompts.h"

#include <QWidget>
#include <cstdio>

#include "AfxRes.h"

CScriptedPrompts::CScriptedPrompts() : m_previous(SetUserPrompts(this)) {}

CScriptedPrompts::~CScriptedPrompts() {
    SetUserPrompts(m_previous);
}

int CScriptedPrompts::MessageBoxFor(QWidget* owner, const std::string& text,
                                    const std::string& caption, unsigned type) {
    m_boxes.push_back(Box{text, caption, type, owner ? owner->windowTitle().toStdString() : ""});
    if (m_onBox)
        return m_onBox(m_boxes.back());
    if (!m_answers.empty()) {
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    ++m_nUnexpected;
    std::fprintf(stderr, "unscripted message box: %s\n", text.c_str());
    // The low four bits hold the button set; masking keeps icon and other flags out of the
    // comparison.
    const unsigned buttons = type & 0xF;
    return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : IDOK;
}

std::optional<std::string> CScriptedPrompts::FileDialog(QWidget*,
                                                        const FileDialogRequest& request) {
    m_fileRequests.push_back(request);
    if (m_files.empty()) {
        ++m_nUnexpected;
        std::fprintf(stderr, "unscripted file dialog\n");
        return std::nullopt;
    }
    auto answer = m_files.front();
    m_files.pop_front();
    if (answer)
        answer = ApplyDefaultExt(*answer, request.defaultExt);
    return answer;
}

std::vector<std::string> CScriptedPrompts::FileDialogMany(QWidget* owner,
                                                          const FileDialogRequest& request) {
    if (m_fileLists.empty())
        return IGuiPrompts::FileDialogMany(owner, request);
    m_fileRequests.push_back(request);
    std::vector<std::string> answer = std::move(m_fileLists.front());
    m_fileLists.pop_front();
    return answer;
}
