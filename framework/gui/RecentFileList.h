#pragma once
// The recently used files, most recent first. Paths are compared exactly (the
// callers make them canonical first).
#include <string>
#include <vector>

class CRecentFileList {
  public:
    explicit CRecentFileList(int size) : m_nSize(size) {}
    // To the top; an entry already listed moves there instead of repeating.
    void Add(const std::string& path);
    void Remove(int index);
    int GetSize() const { return m_nSize; }
    const std::vector<std::string>& Entries() const { return m_entries; }
    const std::string& operator[](int index) const { return m_entries.at(index); }
    bool IsEmpty() const { return m_entries.empty(); }
    // Menu texts: "&1 path", with long paths shortened and "&" doubled.
    std::vector<std::string> MenuTexts() const;

    // Section "Recent File List", values "File1".."FileN".
    void ReadList(const class CProfileFile& settings);
    void WriteList(class CProfileFile& settings) const;

  private:
    int m_nSize;
    std::vector<std::string> m_entries;
};
