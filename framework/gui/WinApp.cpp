/*
 * Carries the program from start to exit: it registers commands, opens and prints documents
 * through a single document template, and keeps the settings and the recent files. SetRegistryKey
 * has to come before LoadStdProfileSettings, because with an empty key no settings are read.
 * ProcessShellCommand tells by its result whether to go on into Run, whose event loop lasts until
 * OnMainFrameClosed quits it. ExitInstance then closes the documents and writes the settings.
 * m_nExitCode is set along the way and returned by both Run and ExitInstance.
 */
#include "WinApp.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSessionManager>
#include <QStandardPaths>
#include <charconv>

#include "AfxRes.h"
#include "DocTemplate.h"
#include "FrameWnd.h"
#include "GuiPrompts.h"
#include "Settings.h"

const char* const kTextRecentFilePlaceholder = "最近使ったﾌｧｲﾙ";
const char* const kTextUnregistered = "設定ファイルのエントリを削除しました。";

namespace {
CWinApp* g_app = nullptr;
}

// The object built last is the one AfxGetApp returns.
CWinApp::CWinApp(const char* appName) : m_pszAppName(appName ? appName : AfxGetAppName()) {
    g_app = this;
    OnCommand(ID_APP_EXIT, [this] { OnAppExit(); });
    OnCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE4,
                   [this](unsigned id) { OnOpenRecentFile(id); });
    OnUpdateCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE4, [this](CCmdUI* ui) {
        // The distance from the first id is the list index: with two entries, the third item has
        // index 2 and is disabled. Before LoadStdProfileSettings there is no list and all of them
        // are.
        const int index = static_cast<int>(ui->m_nID - ID_FILE_MRU_FILE1);
        ui->Enable(m_pRecentFileList &&
                   index < static_cast<int>(m_pRecentFileList->Entries().size()));
    });
}

CWinApp::~CWinApp() {
    // The template goes while g_app is still set, so AfxGetApp keeps answering during its
    // destruction.
    m_pDocTemplate.reset();
    // Only the object still registered clears the pointer and the settings name; if another
    // CWinApp has taken over, both are left to it.
    if (g_app == this) {
        g_app = nullptr;
        lvm5::settings::SetName({}, {});
    }
}

CWinApp* AfxGetApp() {
    return g_app;
}

CWnd* AfxGetMainWnd() {
    return g_app ? g_app->m_pMainWnd : nullptr;
}

int CWinApp::Run() {
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(gui, &QGuiApplication::commitDataRequest, gui,
                         [this](QSessionManager& manager) {
                             // A save prompt may be shown only when the session manager permits
                             // interaction. The permission is given back with release before
                             // cancel asks for the logout to stop.
                             if (!manager.allowsInteraction())
                                 return;
                             const bool ok = OnQueryEndSession();
                             manager.release();
                             if (!ok)
                                 manager.cancel();
                         });
        // The frame ends the loop itself when it closes.
        gui->setQuitOnLastWindowClosed(false);
    }
    // Without a main window nothing would end the loop, so it is not entered.
    if (!m_pMainWnd)
        return m_nExitCode;
    QCoreApplication::exec();
    return m_nExitCode;
}

int CWinApp::ExitInstance() {
    // Documents close before the settings are written, so whatever closing changes in them is
    // still saved.
    if (m_pDocTemplate)
        m_pDocTemplate->CloseAll();
    if (m_bWriteSettings && !m_strRegistryKey.empty())
        SaveStdProfileSettings();
    return m_nExitCode;
}

// ---- settings

void CWinApp::SetRegistryKey(const std::string& company) {
    m_strRegistryKey = company;
    lvm5::settings::SetName(company, m_pszAppName);
}

// Makes a new object on each call, so Set and Save have to go to the same one, as the writers
// below do.
std::unique_ptr<CProfileFile> CWinApp::OpenSettings() const {
    return std::make_unique<CProfileFile>(SettingsFilePath());
}

std::string CWinApp::SettingsFilePath() const {
    // Where Qt's INI settings for the organisation and application live.
    return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/" +
            QString::fromStdString(m_strRegistryKey) + "/" + QString::fromStdString(m_pszAppName) +
            ".ini")
        .toStdString();
}

int CWinApp::GetProfileInt(const std::string& section, const std::string& entry, int def) const {
    if (m_strRegistryKey.empty())
        return def;
    const std::optional<std::string> text = OpenSettings()->Get(section, entry);
    if (!text)
        return def;
    int value = 0;
    const char* end = text->data() + text->size();
    // The whole text has to be a number: "12" gives 12, while "12x", " 12", an empty text or a
    // value too large for int gives def.
    const auto [stop, error] = std::from_chars(text->data(), end, value);
    return error == std::errc() && stop == end ? value : def;
}

void CWinApp::WriteProfileInt(const std::string& section, const std::string& entry, int value) {
    if (m_strRegistryKey.empty())
        return;
    auto s = OpenSettings();
    s->Set(section, entry, std::to_string(value));
    s->Save();
}

std::string CWinApp::GetProfileString(const std::string& section, const std::string& entry,
                                      const std::string& def) const {
    if (m_strRegistryKey.empty())
        return def;
    return OpenSettings()->Get(section, entry).value_or(def);
}

bool CWinApp::WriteProfileString(const std::string& section, const std::string& entry,
                                 const std::string& value) {
    if (m_strRegistryKey.empty())
        return false;
    auto s = OpenSettings();
    // An empty value removes the entry, so a later GetProfileString returns its own default
    // instead of an empty text.
    if (value.empty())
        s->Remove(section, entry);
    else
        s->Set(section, entry, value);
    return s->Save();
}

void CWinApp::LoadStdProfileSettings(int maxMru) {
    // Created even without a registry key, so the recent-file commands work on an empty list in
    // that case.
    m_pRecentFileList = std::make_unique<CRecentFileList>(maxMru);
    if (!m_strRegistryKey.empty())
        m_pRecentFileList->ReadList(*OpenSettings());
    m_nNumPreviewPages = GetProfileInt("Settings", "PreviewPages", 0);
    // Said once, at the start; every later read gives the defaults quietly.
    if (const std::string problem = lvm5::settings::ProblemText(); !problem.empty())
        AfxMessageBox(problem, MB_OK | MB_ICONEXCLAMATION);
}

void CWinApp::SaveStdProfileSettings() {
    auto s = OpenSettings();
    if (m_pRecentFileList)
        m_pRecentFileList->WriteList(*s);
    if (m_nNumPreviewPages != 0)
        s->Set("Settings", "PreviewPages", std::to_string(m_nNumPreviewPages));
    s->Save();
}

bool CWinApp::Unregister() {
    const QString path = QString::fromStdString(SettingsFilePath());
    // A missing file counts as removed, so unregistering a second time succeeds too.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        return false;
    // The company folder goes too when nothing else is left in it.
    QDir().rmdir(QFileInfo(path).absolutePath());
    return true;
}

// ---- documents

void CWinApp::AddDocTemplate(CSingleDocTemplate* tmpl) {
    // Takes ownership; a second call deletes the template set before.
    m_pDocTemplate.reset(tmpl);
}

void CWinApp::OnFileNew() {
    if (m_pDocTemplate)
        m_pDocTemplate->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen() {
    if (!m_pDocTemplate)
        return;
    std::string path;
    // False means no name was chosen, and the current document stays as it is.
    if (!m_pDocTemplate->PromptForFileName(true, {}, path))
        return;
    OpenDocumentFile(path);
}

CDocument* CWinApp::OpenDocumentFile(const std::string& path) {
    if (!m_pDocTemplate)
        return nullptr;
    // The recent list compares paths exactly, so different spellings of one file have to be
    // brought to one form before opening.
    const std::string canonical = CanonicalPath(path);
    return m_pDocTemplate->OpenDocumentFile(&canonical);
}

bool CWinApp::OnOpenRecentFile(unsigned id) {
    if (!m_pRecentFileList || !m_pDocTemplate)
        return false;
    const int index = static_cast<int>(id - ID_FILE_MRU_FILE1);
    if (index < 0 || index >= static_cast<int>(m_pRecentFileList->Entries().size()))
        return false;
    // A copy, since opening may change the list through AddToRecentFileList, after which neither
    // the index nor a reference into the entries need still fit.
    const std::string path = (*m_pRecentFileList)[index];
    if (OpenDocumentFile(path))
        return true;
    // A file that no longer opens leaves the list; a Cancel at the save
    // prompt is no failure of the file.
    if (!m_pDocTemplate->LastOpenCancelled()) {
        auto& entries = m_pRecentFileList->Entries();
        // Searched again by path because the old index may now name another file. The loop ends
        // right after Remove, which has shortened the very vector being walked.
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i] == path) {
                m_pRecentFileList->Remove(static_cast<int>(i));
                break;
            }
        UpdateRecentFileMenu();
    }
    return false;
}

void CWinApp::AddToRecentFileList(const std::string& path) {
    if (m_pRecentFileList)
        m_pRecentFileList->Add(path);
    UpdateRecentFileMenu();
}

void CWinApp::UpdateRecentFileMenu() {
    CSingleDocTemplate* t = m_pDocTemplate.get();
    CFrameWnd* frame = t ? t->GetFrame() : nullptr;
    if (!frame || !m_pRecentFileList)
        return;
    // The id range spans the list's capacity, not its present length: size 4 with two entries
    // passes four ids and two texts.
    frame->SetMenuRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE1 + m_pRecentFileList->GetSize() - 1,
                        m_pRecentFileList->MenuTexts(), kTextRecentFilePlaceholder);
}

void CWinApp::OnAppExit() {
    // Closes the window instead of quitting the loop directly, so the window's close handling can
    // still refuse.
    if (CFrameWnd* frame = m_pDocTemplate ? m_pDocTemplate->GetFrame() : nullptr)
        if (QWidget* w = frame->GetSafeHwnd())
            w->close();
}

bool CWinApp::SaveAllModified() {
    // With no template there is nothing to save, which counts as success.
    return !m_pDocTemplate || m_pDocTemplate->SaveModified();
}

bool CWinApp::OnQueryEndSession() {
    return SaveAllModified();
}

void CWinApp::OnMainFrameClosed(CFrameWnd*) {
    m_pMainWnd = nullptr;
    // Run has turned off quitting on the last closed window, so this call is what ends the loop.
    QCoreApplication::quit();
}

// ---- command line

bool CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
    // True means go on into Run; false means finish now with m_nExitCode, which is no sign of
    // failure in itself: a successful print returns false with code 0.
    switch (info.m_nShellCommand) {
        case CCommandLineInfo::FileNew:
        case CCommandLineInfo::FileDDE:
            OnFileNew();
            // OnFileNew returns nothing, so the main window is what shows whether a document came
            // up.
            if (!m_pMainWnd) {
                m_nExitCode = 1;
                return false;
            }
            return true;
        case CCommandLineInfo::FileOpen:
            if (!OpenDocumentFile(info.m_strFileName)) {
                m_nExitCode = 1;
                return false;
            }
            return true;
        case CCommandLineInfo::FilePrint:
        case CCommandLineInfo::FilePrintTo: {
            CSingleDocTemplate* t = m_pDocTemplate.get();
            const std::string path = CanonicalPath(info.m_strFileName);
            if (!t || path.empty() || !t->OpenDocumentFile(&path, false)) {
                m_nExitCode = 1;
                return false;
            }
            // With no m_printDirect installed nothing is printed and the exit code is 1.
            const bool printed = m_printDirect && m_printDirect(info.m_strPrinterName);
            m_nExitCode = printed ? 0 : 1;
            return false;
        }
        case CCommandLineInfo::AppUnregister: {
            const bool removed = Unregister();
            // Otherwise ExitInstance would save the settings and bring back the file just removed.
            m_bWriteSettings = false;
            if (removed)
                AfxMessageBox(kTextUnregistered, MB_OK | MB_ICONINFORMATION);
            m_nExitCode = removed ? 0 : 1;
            return false;
        }
        case CCommandLineInfo::ExportCsv:
        case CCommandLineInfo::ExportPdf:
        case CCommandLineInfo::Evaluate:
        case CCommandLineInfo::Flatness:
        case CCommandLineInfo::Report:
            // Batch work runs before any window exists (the program's main).
            m_nExitCode = 1;
            return false;
    }
    return false;
}
