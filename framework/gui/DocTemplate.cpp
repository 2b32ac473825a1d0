/*
 * Carries out the file commands for one document, frame and view, from the prompts through reading
 * or writing to the window title and the recent file list. OpenDocumentFile either builds the
 * three objects through CreateAll or reuses them after SaveModified has dealt with unsaved
 * changes, then fills the document and refreshes the view. Saving runs from DoFileSave to DoSave,
 * which asks for a name when it has no path. A No at the save prompt is only remembered in
 * m_bChangesToGiveUp; later steps either confirm it with GiveUpChanges or drop it with
 * KeepChanges. CloseAll takes everything down, and the next open builds it afresh.
 */
#include "DocTemplate.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QMainWindow>
#include <QVBoxLayout>

#include "AfxRes.h"
#include "DocFile.h"
#include "GuiPrompts.h"
#include "WaitCursor.h"
#include "WinApp.h"

const char* const kTextCreateFailed = "空のﾄﾞｷｭﾒﾝﾄの作成に失敗しました。";
const char* const kTextSavePrompt = "%1 への変更を保存しますか?";

namespace {
const char* const kTextAllFiles = "すべてのﾌｧｲﾙ (*.*)";
const char* const kTextOpenTitle = "開く";
const char* const kTextSaveAsTitle = "名前を付けて保存";
const char* const kTextUntitled = "無題";

std::string FileNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Holds a bare pointer to the template, which is sound because the template owns this object
// through m_docCommands. An empty path passed to DoSave is what makes Save As ask for a name.
class FileSaveCommands : public CCmdTarget {
  public:
    explicit FileSaveCommands(CSingleDocTemplate* t) {
        OnCommand(ID_FILE_SAVE, [t] { t->DoFileSave(); });
        OnCommand(ID_FILE_SAVE_AS, [t] { t->DoSave({}); });
    }
};
}  // namespace

bool IsWritableFile(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // A file without any write permission is read-only even for root.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    return ::access(path.c_str(), W_OK) == 0;
}

std::string CanonicalPath(const std::string& path) {
    std::string p = path;
    // The size test keeps a lone quote character from being taken as both the opening and the
    // closing quote.
    if (p.size() >= 2 && p.front() == '"' && p.back() == '"')
        p = p.substr(1, p.size() - 2);
    if (p.empty())
        return p;
    const QFileInfo fi(QString::fromStdString(p));
    const QString canonical = fi.canonicalFilePath();
    // Qt gives an empty canonical path for a file that does not exist, as with a new Save As name.
    // The fallback then tidies the path by its text alone: "/a/b/../c" becomes "/a/c", with no
    // links resolved.
    if (!canonical.isEmpty())
        return canonical.toStdString();
    return QDir::cleanPath(fi.absoluteFilePath()).toStdString();
}

// The menu and the string table are kept by reference, so the caller's objects must outlive the
// template. The three factories are moved in and run only when CreateAll needs them.
CSingleDocTemplate::CSingleDocTemplate(unsigned id, const std::vector<MenuRes>& menu,
                                       const StringTable& strings, DocFactory newDoc,
                                       FrameFactory newFrame, ViewFactory newView)
    : m_nId(id),
      m_menu(menu),
      m_strings(strings),
      m_newDoc(std::move(newDoc)),
      m_newFrame(std::move(newFrame)),
      m_newView(std::move(newView)),
      m_docCommands(std::make_unique<FileSaveCommands>(this)) {}

CSingleDocTemplate::~CSingleDocTemplate() {
    CloseAll();
}

// Skips index newlines and returns the text up to the next one. With "A\nB\nC" and index 1, start
// moves to 2 and end is 3, giving "B". An unknown id or too few fields gives an empty string.
std::string CSingleDocTemplate::GetDocString(DocStringIndex index) const {
    auto it = m_strings.find(m_nId);
    if (it == m_strings.end())
        return {};
    const std::string& s = it->second;
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) {
        start = s.find('\n', start);
        if (start == std::string::npos)
            return {};
        ++start;
    }
    const auto end = s.find('\n', start);
    return s.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Makes the document first, because the view is attached to it while the frame loads. On failure
// the members made so far are reset, so OpenDocumentFile, which tests m_doc, tries again from the
// start next time.
bool CSingleDocTemplate::CreateAll() {
    m_doc = m_newDoc ? m_newDoc() : nullptr;
    if (!m_doc)
        return false;
    m_doc->m_onStateChanged = [this] { UpdateTitle(); };
    // The document's own caller replaces its contents as soon as this allows.
    m_doc->m_saveModified = [this] {
        // After a Cancel or a failed save the flag is clear, so GiveUpChanges does nothing and the
        // document keeps its changes.
        const bool ok = SaveModified();
        GiveUpChanges();
        return ok;
    };
    m_frame = m_newFrame ? m_newFrame() : nullptr;
    if (!m_frame) {
        m_doc.reset();
        return false;
    }
    m_frame->SetDocumentCommands(m_docCommands.get());
    // The view is the frame's client, made in the base part of its creation.
    m_frame->m_createClient = [this](CFrameWnd* frame) {
        m_view = m_newView ? m_newView() : nullptr;
        if (!m_view)
            return false;
        m_view->SetDocument(m_doc.get());
        CREATESTRUCT cs;
        QMainWindow* main = frame->GetMainWindow();
        auto* client = new QFrame(main);
        if (!m_view->Create(client, &cs)) {
            delete client;
            m_view.reset();
            return false;
        }
        // A client edge is a sunken frame around the view.
        if (cs.dwExStyle & WS_EX_CLIENTEDGE)
            client->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        auto* layout = new QVBoxLayout(client);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view->GetSafeHwnd());
        // Remembered here because the creation styles are gone by the time InitialUpdate shows the
        // frame.
        m_bMaximize = (cs.style & WS_MAXIMIZE) != 0;
        main->setCentralWidget(client);
        frame->SetActiveView(m_view.get());
        return true;
    };
    if (!m_frame->LoadFrame(m_menu, &m_strings)) {
        // The frame must let go of its active view before the view is destroyed, and the document
        // goes last because the view refers to it.
        m_frame->SetActiveView(nullptr);
        m_view.reset();
        m_frame.reset();
        m_doc.reset();
        return false;
    }
    if (CWinApp* app = AfxGetApp())
        if (!app->m_pMainWnd)
            app->m_pMainWnd = m_frame.get();
    return true;
}

// Safe to call again, as the destructor does, since each member is tested or may be null. The
// application's main window pointer is cleared before the frame it points to is destroyed.
void CSingleDocTemplate::CloseAll() {
    if (CWinApp* app = AfxGetApp())
        if (app->m_pMainWnd == m_frame.get())
            app->m_pMainWnd = nullptr;
    if (m_frame)
        m_frame->SetActiveView(nullptr);
    if (m_doc) {
        // Settles a pending No while the document still has its contents; DeleteContents comes
        // later.
        GiveUpChanges();
        m_doc->m_onStateChanged = nullptr;
        m_doc->m_saveModified = nullptr;
    }
    m_view.reset();
    m_frame.reset();
    if (m_doc)
        m_doc->DeleteContents();
    m_doc.reset();
}

void CSingleDocTemplate::UpdateTitle() {
    if (m_frame && m_doc)
        m_frame->SetTitleParts(m_doc->GetTitle(), GetDocString(windowTitle));
}

void CSingleDocTemplate::InitialUpdate(bool makeVisible) {
    if (m_view)
        m_view->OnInitialUpdate();
    UpdateTitle();
    // Only a hidden frame is shown, so a later New or Open leaves the window's size and state as
    // the user has them. A maximize style asked for by the view takes precedence over the
    // application's show command.
    if (makeVisible && m_frame && m_frame->GetMainWindow() &&
        !m_frame->GetMainWindow()->isVisible()) {
        CWinApp* app = AfxGetApp();
        const int show = m_bMaximize ? SW_SHOWMAXIMIZED : (app ? app->m_nCmdShow : SW_SHOWNORMAL);
        m_frame->ShowWindow(show);
    }
}

CDocument* CSingleDocTemplate::OpenDocumentFile(const std::string* path, bool makeVisible) {
    bool created = false;
    m_bLastCancelled = false;
    if (m_doc) {
        // The comparison is by exact text, so another spelling of the same file counts as a
        // different one. This return comes before the save prompt, so reopening the current file
        // neither asks about nor loses its changes.
        if (path && !m_doc->GetPathName().empty() && *path == m_doc->GetPathName()) {
            // Already the document: only bring its window to the front.
            if (QMainWindow* w = m_frame ? m_frame->GetMainWindow() : nullptr) {
                w->raise();
                w->activateWindow();
            }
            return m_doc.get();
        }
        if (!SaveModified()) {
            m_bLastCancelled = true;
            return nullptr;
        }
    } else {
        if (!CreateAll()) {
            AfxMessageBox(kTextCreateFailed, MB_OK | MB_ICONEXCLAMATION);
            return nullptr;
        }
        created = true;
    }

    if (!path) {
        m_doc->SetTitle(GetDocString(docName));
        if (!m_doc->OnNewDocument()) {
            // The replacement did not go ahead, so an earlier No must not be reported to the
            // document as discarded changes.
            KeepChanges();
            if (created)
                CloseAll();
            return nullptr;
        }
        GiveUpChanges();
        InitialUpdate(makeVisible);
        return m_doc.get();
    }

    // Taken before the flag is cleared for reading, so that a failed open can put it back.
    const bool wasModified = m_doc->IsModified();
    OpenResult result;
    {
        CWaitCursor wait;
        m_doc->SetModifiedFlag(false);
        result = ReadDocumentFile(*m_doc, *path);
    }
    if (!result.ok) {
        if (!result.message.empty())
            AfxMessageBox(result.message, MB_OK | MB_ICONEXCLAMATION);
        // A failed read ends in one of three ways: objects made for this call are closed again,
        // untouched contents stay with their modified flag, and partly replaced contents give way
        // to a new empty document.
        if (created) {
            CloseAll();
        } else if (!result.readBegun || m_doc->LoadsAllOrNothing()) {
            // Nothing was replaced: the contents on screen stay, and Save
            // still goes where they came from.
            m_doc->SetModifiedFlag(wasModified);
            KeepChanges();
        } else {
            m_doc->SetTitle(GetDocString(docName));
            m_doc->OnNewDocument();
            // The old contents are lost even though the open failed, so a No given earlier now
            // takes effect.
            GiveUpChanges();
            InitialUpdate(false);
        }
        return nullptr;
    }
    GiveUpChanges();
    m_doc->SetPathName(*path);
    if (CWinApp* app = AfxGetApp())
        app->AddToRecentFileList(*path);
    // Cleared again in case loading or setting the path marked the document as modified.
    m_doc->SetModifiedFlag(false);
    InitialUpdate(makeVisible);
    return m_doc.get();
}

bool CSingleDocTemplate::SaveModified() {
    // Each prompt starts clean, so a No left from an earlier one cannot carry over.
    m_bChangesToGiveUp = false;
    if (!m_doc || !m_doc->IsModified())
        return true;
    // The prompt shows the file name without its directory, then falls back to the title, then to
    // a fixed word for an untitled document.
    std::string name = FileNameOf(m_doc->GetPathName());
    if (name.empty())
        name = m_doc->GetTitle();
    if (name.empty())
        name = kTextUntitled;
    std::string text = kTextSavePrompt;
    if (const std::size_t at = text.find("%1"); at != std::string::npos)
        text.replace(at, 2, name);
    switch (AfxMessageBox(text, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
        case IDCANCEL:
            return false;
        case IDYES:
            // A failed save, or a cancelled Save As dialog, returns false here and so stops the
            // caller just as Cancel does.
            return DoFileSave();
        default:
            m_bChangesToGiveUp = true;
            return true;
    }
}

// Clears the flag as it acts, so the document hears of one No at most once.
void CSingleDocTemplate::GiveUpChanges() {
    if (m_bChangesToGiveUp && m_doc)
        m_doc->OnChangesDiscarded();
    m_bChangesToGiveUp = false;
}

bool CSingleDocTemplate::DoFileSave() {
    if (!m_doc)
        return false;
    const std::string path = m_doc->GetPathName();
    // A file that vanished or became read-only goes to Save As.
    if (!IsWritableFile(path))
        return DoSave({});
    // The document may object to overwriting its file: IDCANCEL abandons the save, IDNO goes to
    // Save As, and any other answer writes in place.
    switch (m_doc->ConfirmSaveInPlace()) {
        case IDCANCEL:
            return false;
        case IDNO:
            return DoSave({});
        default:
            return DoSave(path);
    }
}

std::string CSingleDocTemplate::ProposedSaveName() const {
    if (!m_doc)
        return {};
    if (!m_doc->GetPathName().empty())
        return m_doc->GetPathName();
    std::string name = m_doc->GetTitle();
    // Cuts the title at the first character unsuited to a file name, so "Run 5" with the extension
    // ".abc" proposes "Run.abc".
    const auto bad = name.find_first_of(" #%;/\\");
    if (bad != std::string::npos)
        name.resize(bad);
    return name + GetDocString(filterExt);
}

bool CSingleDocTemplate::PromptForFileName(bool open, const std::string& proposed,
                                           std::string& chosen) const {
    FileDialogRequest request;
    request.open = open;
    request.title = open ? kTextOpenTitle : kTextSaveAsTitle;
    std::string ext = GetDocString(filterExt);
    if (!ext.empty()) {
        request.filters.push_back(FileFilter{GetDocString(filterName), {"*" + ext}});
        // The filter keeps the dot and the default extension drops it: ".abc" gives "*.abc" and
        // "abc".
        request.defaultExt = ext[0] == '.' ? ext.substr(1) : ext;
    }
    request.filters.push_back(FileFilter{kTextAllFiles, {"*.*"}});
    request.initialName = proposed;
    request.flags = open ? OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST
                         : OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    IGuiPrompts* prompts = InstalledGuiPrompts();
    // With no prompts installed the result is the same as a cancel: false, with chosen left as it
    // was.
    if (!prompts)
        return false;
    QWidget* owner = m_frame ? m_frame->GetMainWindow() : nullptr;
    auto path = prompts->FileDialog(owner, request);
    if (!path)
        return false;
    chosen = *path;
    return true;
}

bool CSingleDocTemplate::DoSave(const std::string& path, bool replace) {
    if (!m_doc)
        return false;
    std::string target = path;
    if (target.empty()) {
        if (!PromptForFileName(false, ProposedSaveName(), target))
            return false;
        // Only a name from the dialog is made canonical; a path passed in is used as it stands.
        target = CanonicalPath(target);
    }
    SaveResult result;
    {
        CWaitCursor wait;
        result = WriteDocumentFile(*m_doc, target);
    }
    // Returning here leaves the path, the modified flag and the recent file list alone, so the
    // document still counts as unsaved.
    if (!result.ok) {
        if (!result.message.empty())
            AfxMessageBox(result.message, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    m_doc->SetModifiedFlag(false);
    if (replace) {
        m_doc->SetPathName(target);
        if (CWinApp* app = AfxGetApp())
            app->AddToRecentFileList(target);
    }
    m_doc->OnDocumentSaved();
    return true;
}
