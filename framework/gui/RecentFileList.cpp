/*
 * Keeps a bounded list of paths, newest first, and turns it into menu texts and profile entries. A
 * path's position in m_entries decides both its number in the menu and its File key in the
 * settings. ReadList and WriteList work only on the CProfileFile passed in; saving it is left to
 * the caller.
 */
#include "RecentFileList.h"

#include <algorithm>

#include "Format.h"
#include "ProfileFile.h"

namespace {
const char* const kSection = "Recent File List";

// The folder part gives way to "..." before the file name does.
std::string ShortName(const std::string& path) {
    // Counted in bytes, not characters. The result can still be longer, as the file name is never
    // cut.
    constexpr std::size_t kMax = 40;
    if (path.size() <= kMax)
        return path;
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return path;
    const std::string name = path.substr(slash);
    // The search skips the leading slash to keep the first folder: /home/user/long/data.lv5
    // becomes /home/.../data.lv5. With a single folder, first equals slash and there is nothing to
    // drop.
    const auto first = path.find('/', 1);
    if (first == std::string::npos || first >= slash)
        return path;
    return path.substr(0, first) + "/..." + name;
}

std::string EscapeAmpersands(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        // A menu takes a single "&" as the access-key mark, so "A&B" has to become "A&&B".
        if (c == '&')
            out += '&';
    }
    return out;
}
}  // namespace

void CRecentFileList::Add(const std::string& path) {
    if (path.empty())
        return;
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), path), m_entries.end());
    m_entries.insert(m_entries.begin(), path);
    if (static_cast<int>(m_entries.size()) > m_nSize)
        m_entries.resize(m_nSize);
}

void CRecentFileList::Remove(int index) {
    if (index >= 0 && index < static_cast<int>(m_entries.size()))
        m_entries.erase(m_entries.begin() + index);
}

std::vector<std::string> CRecentFileList::MenuTexts() const {
    std::vector<std::string> out;
    // Escaping comes after shortening, so the doubled characters do not count towards the length
    // limit.
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        out.push_back(lvm5::FormatC("&%zu ", i + 1) + EscapeAmpersands(ShortName(m_entries[i])));
    return out;
}

void CRecentFileList::ReadList(const CProfileFile& settings) {
    m_entries.clear();
    for (int i = 1; i <= m_nSize; ++i) {
        const std::string value =
            settings.Get(kSection, lvm5::FormatC("File%d", i)).value_or(std::string());
        // Gaps close up: File1 and File3 alone load as entries 0 and 1.
        if (!value.empty() && static_cast<int>(m_entries.size()) < m_nSize)
            m_entries.push_back(value);
    }
}

void CRecentFileList::WriteList(CProfileFile& settings) const {
    // Cleared first, or a list that has become shorter would leave old higher File numbers for the
    // next ReadList.
    settings.RemoveSection(kSection);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (!m_entries[i].empty())
            settings.Set(kSection, lvm5::FormatC("File%zu", i + 1), m_entries[i]);
}
