/*
 * Keeps a document's path, title and modified flag, reports changes of the last two through
 * m_onStateChanged, and passes updates to the registered views, which it holds as plain pointers
 * and does not own.
 */
#include "Document.h"

#include <algorithm>

#include "Archive.h"

bool CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.clear();
    SetModifiedFlag(false);
    return true;
}

void CDocument::Serialize(CArchive&) {}

void CDocument::SetPathName(const std::string& path) {
    m_strPathName = path;
    const auto slash = path.find_last_of('/');
    SetTitle(slash == std::string::npos ? path : path.substr(slash + 1));
}

void CDocument::SetTitle(const std::string& title) {
    m_strTitle = title;
    if (m_onStateChanged)
        m_onStateChanged();
}

void CDocument::SetModifiedFlag(bool modified) {
    // Compared before the flag is overwritten, so setting the same value again calls nobody.
    const bool changed = m_bModified != modified;
    m_bModified = modified;
    if (changed && m_onStateChanged)
        m_onStateChanged();
}

void CDocument::AddView(CDocumentView* view) {
    if (std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void CDocument::RemoveView(CDocumentView* view) {
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

void CDocument::UpdateAllViews(CDocumentView* sender, long hint, void* hintObject) {
    // OnUpdate must not add or remove views, as that could invalidate this loop's iterators.
    for (CDocumentView* view : m_views)
        if (view != sender)
            view->OnUpdate(sender, hint, hintObject);
}
