#pragma once
// The settings file: an INI file that names its sections as they are named
// ("[Recent File List]", "[Settings]"), so a person can read and edit it.
//
//     CProfileFile profile(path);                  // read at once (absent: empty)
//     profile.Get("Settings", "PreviewPages");     // std::optional<std::string>
//     profile.Set("Recent File List", "File1", "/home/u/a.lv5");
//     profile.Save();                              // false when it could not be written
//
// A file written by Qt's INI format is read the same: percent-escaped
// section and entry names ("[Recent%20File%20List]", "%U6E2C", "[%General]"),
// quoted values with their backslash escapes, "@@" for a leading "@".
// Qt's top level is the section "" here, written "[General]"; a section
// named "General" is written "[%General]", as Qt writes and reads them.
// Values are UTF-8 text; numbers are written and read in the C locale.
// Writing puts out a value plainly unless it needs quotes for Qt's reading
// (a ",", ";" or "=", blanks at either end, control characters), so that an
// earlier build still reads it as it was.
//
// Save re-reads the file under a lock on its folder and applies only this
// object's changes, so two writers (another window, another process) keep
// each other's values; the file is replaced atomically. The lock is waited
// for a bounded time, with the event loop running, so a stopped copy of the
// program that holds it fails the save instead of freezing the window.
// Comment lines (";" or "#") stay in their sections and never take in the
// line after them; a ";" outside quotes ends a value, as in Qt's reading.
//
// Only a regular file of at most kMaxBytes is read, opened without blocking;
// anything else (a FIFO, a device, a folder, one that cannot be read) is
// refused: Problem() says why, the settings read as empty, and Save never
// writes over it.
#include <QString>
#include <QVariant>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CProfileFile {
  public:
    explicit CProfileFile(std::string path);

    static constexpr std::size_t kMaxBytes = 16 * 1024 * 1024;
    // How long Save waits for the folder's lock that another writer holds.
    static constexpr int kLockWaitMs = 2000;

    const std::string& Path() const { return m_path; }
    // Why the file that is there cannot be used; empty when it can (or is absent).
    const std::string& Problem() const { return m_problem; }
    std::optional<std::string> Get(std::string_view section, std::string_view entry) const;
    void Set(const std::string& section, const std::string& entry, const std::string& value);
    void Remove(const std::string& section, const std::string& entry);
    void RemoveSection(const std::string& section);
    // False when the file could not be written (the old file then stays).
    bool Save();

    // The key-path form ("Section/Entry") as QSettings callers know it.
    QVariant value(const QString& key, const QVariant& def = {}) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    bool sync() { return Save(); }
    QString fileName() const { return QString::fromStdString(m_path); }

    // The file's text as it is written, and its reading.
    std::string Text() const;
    void Parse(std::string_view text);

    // Qt's escapes of a section or entry name ("%20", "%UXXXX", "\\" for "/").
    static std::string DecodeName(std::string_view raw);
    static std::string EncodeName(std::string_view name);
    // A value as Qt's INI reading sees it, and its writing.
    static std::string DecodeValue(std::string_view raw);
    static std::string EncodeValue(std::string_view value);

  private:
    struct Line {
        std::string entry;
        std::string value;
        std::string raw;  // of a comment line, kept as it was
        bool comment = false;
        bool removed = false;
    };
    // Lines in the file's order; entries also by name, so that reading and
    // writing stay linear in the file's size. A removed entry keeps its slot.
    struct Section {
        std::string name;
        std::vector<Line> lines;
        std::unordered_map<std::string, std::size_t> entries;
    };
    struct Change {
        enum Kind { SetValue, RemoveValue, RemoveSection } kind;
        std::string section, entry, value;
    };
    void Apply(const Change& change);
    Section* Find(std::string_view section);
    const Section* Find(std::string_view section) const;
    Section& FindOrAdd(const std::string& section);
    static void SetEntry(Section& section, const std::string& entry, const std::string& value);

    std::string m_path;
    std::string m_problem;
    std::vector<Section> m_sections;
    std::unordered_map<std::string, std::size_t> m_sectionIndex;
    std::vector<Change> m_changes;
};
