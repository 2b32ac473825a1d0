#pragma once
// The document base: path, title, modified flag, its views and serialization.
// The file commands around it (New, Open, Save, Save As) belong to the
// application layer; this class holds only the document's own state.
#include <functional>
#include <string>
#include <vector>

#include "Prompts.h"

class CArchive;

// What a document knows of a view: it can be told to update.
class CDocumentView {
  public:
    virtual ~CDocumentView() = default;
    virtual void OnUpdate(CDocumentView* sender, long hint, void* hintObject) = 0;
};

class CDocument {
  public:
    CDocument() = default;
    virtual ~CDocument() = default;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    // The new-document step: DeleteContents, path emptied, modified cleared.
    virtual bool OnNewDocument();
    virtual void DeleteContents() {}
    virtual void Serialize(CArchive& ar);
    // Whether a load that fails part-way leaves the document as it was (its
    // Serialize replaces the contents only once the whole file is read). Such
    // a document keeps its title, path and modified flag after a refused
    // Open; others are reset to a new, untitled one.
    virtual bool LoadsAllOrNothing() const { return false; }

    const std::string& GetPathName() const { return m_strPathName; }
    // Takes an absolute path; the title becomes its file name.
    virtual void SetPathName(const std::string& path);
    void ClearPathName() { m_strPathName.clear(); }
    const std::string& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(const std::string& title);

    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true);

    void AddView(CDocumentView* view);
    void RemoveView(CDocumentView* view);
    const std::vector<CDocumentView*>& GetViews() const { return m_views; }
    void UpdateAllViews(CDocumentView* sender, long hint = 0, void* hintObject = nullptr);

    // The file commands' save prompt, before the document's contents are
    // replaced or closed: true when that may go ahead (nothing to save, saved,
    // or the user chose not to save). The document template provides it.
    bool SaveModified() { return !m_saveModified || m_saveModified(); }
    std::function<bool()> m_saveModified;

    // Save's question before it writes over the document's own file: IDYES
    // writes there, IDNO saves under another name instead, IDCANCEL saves
    // nothing.
    virtual int ConfirmSaveInPlace() { return IDYES; }
    // The document has reached its file: written, renamed into place and the
    // folder synced.
    virtual void OnDocumentSaved() {}
    // The user answered the save prompt with No, and what replaces or closes
    // the document's contents has gone ahead: the changes are given up.
    virtual void OnChangesDiscarded() {}

    // Called after the title or the modified flag changed (the frame's caption).
    std::function<void()> m_onStateChanged;

  private:
    std::string m_strPathName;
    std::string m_strTitle;
    bool m_bModified = false;
    std::vector<CDocumentView*> m_views;
};
