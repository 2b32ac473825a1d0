#pragma once
// The single-document template: one document, one frame and one view for the
// whole run, made at the first New or Open and reused by every later one. It
// carries the file commands' steps: New, Open, Save, Save As and the save
// prompt, with the framework's texts.
//
//     AddDocTemplate(new CSingleDocTemplate(3, kMenu, kStrings,
//         [] { return std::make_unique<CLvm5Doc>(); },
//         [] { return std::make_unique<CMainFrame>(); },
//         [] { return std::make_unique<CLvm5View>(); }));
//
// The document strings are string `id`: seven fields separated by newlines.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CmdTarget.h"
#include "Document.h"
#include "FrameWnd.h"
#include "View.h"

extern const char* const kTextCreateFailed;  // "空のﾄﾞｷｭﾒﾝﾄの作成に失敗しました。"
extern const char* const kTextSavePrompt;  // "%1 への変更を保存しますか?"

class CSingleDocTemplate {
  public:
    enum DocStringIndex {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName
    };
    using DocFactory = std::function<std::unique_ptr<CDocument>()>;
    using FrameFactory = std::function<std::unique_ptr<CFrameWnd>()>;
    using ViewFactory = std::function<std::unique_ptr<CView>()>;

    CSingleDocTemplate(unsigned id, const std::vector<MenuRes>& menu, const StringTable& strings,
                       DocFactory newDoc, FrameFactory newFrame, ViewFactory newView);
    ~CSingleDocTemplate();

    unsigned GetId() const { return m_nId; }
    std::string GetDocString(DocStringIndex index) const;

    // New (path nullptr) or Open of an absolute path, with the save prompt
    // first; the first call makes the document, frame and view. nullptr when
    // cancelled or failed (the failure shown).
    CDocument* OpenDocumentFile(const std::string* path, bool makeVisible = true);

    // Whether the last OpenDocumentFile stopped at the user's Cancel.
    bool LastOpenCancelled() const { return m_bLastCancelled; }

    CDocument* GetDocument() const { return m_doc.get(); }
    CFrameWnd* GetFrame() const { return m_frame.get(); }
    CView* GetView() const { return m_view.get(); }

    // The save prompt when modified; false when the user cancels or the save
    // fails. An answer of No tells the document only once what replaces or
    // closes it has gone ahead (GiveUpChanges); until then the changes may
    // still stay, as after an Open that fails before reading.
    bool SaveModified();
    // Save: to the document's file when it exists and can be written, else Save As.
    bool DoFileSave();
    // Save As when path is empty (the dialog), else writes there. replace: the
    // document takes the path.
    bool DoSave(const std::string& path, bool replace = true);
    // The name Save As proposes.
    std::string ProposedSaveName() const;
    // The Open and Save As dialogs; nullopt when cancelled.
    bool PromptForFileName(bool open, const std::string& proposed, std::string& chosen) const;

    // Save and Save As on the document (routed after the view).
    CCmdTarget& DocumentCommands() { return *m_docCommands; }

    // The document is closed, the frame and the view destroyed.
    void CloseAll();
    bool IsClosed() const { return !m_frame; }

  private:
    bool CreateAll();
    void InitialUpdate(bool makeVisible);
    void UpdateTitle();
    // After No at the save prompt: the document's contents are replaced or
    // closed now (the document is told), or they stay after all.
    void GiveUpChanges();
    void KeepChanges() { m_bChangesToGiveUp = false; }

    unsigned m_nId;
    const std::vector<MenuRes>& m_menu;
    const StringTable& m_strings;
    DocFactory m_newDoc;
    FrameFactory m_newFrame;
    ViewFactory m_newView;
    std::unique_ptr<CDocument> m_doc;
    std::unique_ptr<CFrameWnd> m_frame;
    std::unique_ptr<CView> m_view;
    std::unique_ptr<CCmdTarget> m_docCommands;
    bool m_bMaximize = false;
    bool m_bLastCancelled = false;
    bool m_bChangesToGiveUp = false;  // No answered, its replacement still to come
};

// The path as Open takes it: double quotes around it dropped, made absolute,
// symbolic links resolved when the file exists.
std::string CanonicalPath(const std::string& path);

// An existing regular file that the user may write (a file without any write
// permission counts as read-only, whoever the user).
bool IsWritableFile(const std::string& path);
