#include "ProfileFile.h"

#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "DocFile.h"

namespace {

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Qt's name for its top level in the file; a group of that name is written
// "[%General]" (the name in any letter case).
bool IsGeneral(std::string_view name) {
    return name.size() == 7 && strncasecmp(name.data(), "General", 7) == 0;
}

// Splits "Section/Entry" at its first "/"; without one, the top level ("").
std::pair<std::string, std::string> SplitKey(const QString& key) {
    const std::string k = key.toStdString();
    const std::size_t slash = k.find('/');
    if (slash == std::string::npos)
        return {"", k};
    return {k.substr(0, slash), k.substr(slash + 1)};
}

// A pause in a wait that keeps the window answering: on the application's
// thread the event loop runs meanwhile (without user input, so that nothing
// the user does starts while a save is under way); elsewhere a plain sleep.
void PauseAnswering(int ms) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

// An exclusive lock on the settings folder while it lives, taken within a
// bounded wait.
class FolderLock {
  public:
    explicit FolderLock(const std::string& folder)
        : m_fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~FolderLock() {
        if (m_fd >= 0)
            close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // False only when another holds the lock for all of waitMs; a folder or
    // file system that takes no lock goes ahead without one, as it always did.
    bool Acquire(int waitMs) {
        if (m_fd < 0)
            return true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            if (flock(m_fd, LOCK_EX | LOCK_NB) == 0)
                return true;
            if (errno != EWOULDBLOCK && errno != EINTR)
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            PauseAnswering(20);
        }
    }

  private:
    int m_fd;
};

struct FileText {
    std::string text;     // empty when there is no file
    std::string problem;  // why the file that is there cannot be used
};

// The file's bytes, read as a measurement file is: a regular file only,
// opened without blocking (a FIFO or a device is never opened), and no more
// than CProfileFile::kMaxBytes of it. A file refused so is never rewritten
// from what could not be seen.
FileText ReadSettingsFile(const std::string& path) {
    FileText result;
    CPosixFile file;
    CFileException::Cause cause = CFileException::none;
    int osError = 0;
    if (!file.Open(path, CPosixFile::modeRead | CPosixFile::modeRegularOnly, &cause, &osError)) {
        if (osError != ENOENT && osError != ENOTDIR)
            result.problem = FileErrorText(cause, osError, path, false);
        return result;
    }
    try {
        const std::uint64_t length = file.GetLength();
        if (length <= CProfileFile::kMaxBytes) {
            // One byte more than allowed tells a file that grew meanwhile.
            result.text.resize(static_cast<std::size_t>(length) + 1);
            result.text.resize(file.Read(result.text.data(), result.text.size()));
        }
        if (length > CProfileFile::kMaxBytes || result.text.size() > CProfileFile::kMaxBytes) {
            result.text.clear();
            result.problem = FileErrorText(CFileException::fileTooLarge, 0, path, false);
        }
    } catch (const CFileException& e) {
        result.text.clear();
        result.problem = FileErrorText(e.m_cause, e.m_lOsError, path, false);
    }
    return result;
}

// Trailing backslashes in an odd number: the line goes on in the next one.
bool EndsInContinuation(std::string_view line) {
    std::size_t n = 0;
    while (n < line.size() && line[line.size() - 1 - n] == '\\')
        ++n;
    return n % 2 == 1;
}

// The next line from pos on, without its blanks at either end.
std::string_view NextLine(std::string_view text, std::size_t& pos) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos)
        end = text.size();
    const std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    return line;
}

}  // namespace

CProfileFile::CProfileFile(std::string path) : m_path(std::move(path)) {
    FileText read = ReadSettingsFile(m_path);
    m_problem = std::move(read.problem);
    Parse(read.text);
}

std::string CProfileFile::DecodeName(std::string_view raw) {
    if (raw.find_first_of("%\\") == std::string_view::npos)
        return std::string(raw);  // the common case: nothing escaped
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\\') {
            out += '/';
        } else if (c == '%' && i + 5 < raw.size() && raw[i + 1] == 'U' &&
                   HexDigit(raw[i + 2]) >= 0 && HexDigit(raw[i + 3]) >= 0 &&
                   HexDigit(raw[i + 4]) >= 0 && HexDigit(raw[i + 5]) >= 0) {
            char32_t unit = 0;
            for (int k = 2; k <= 5; ++k)
                unit = unit * 16 + static_cast<char32_t>(HexDigit(raw[i + k]));
            i += 5;
            // A pair of UTF-16 surrogates stands for one character.
            if (unit >= 0xD800 && unit < 0xDC00 && i + 6 < raw.size() && raw[i + 1] == '%' &&
                raw[i + 2] == 'U') {
                char32_t low = 0;
                bool ok = true;
                for (int k = 3; k <= 6; ++k) {
                    const int d = HexDigit(raw[i + k]);
                    ok = ok && d >= 0;
                    low = low * 16 + static_cast<char32_t>(std::max(d, 0));
                }
                if (ok && low >= 0xDC00 && low < 0xE000) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    i += 6;
                }
            }
            AppendUtf8(out, unit);
        } else if (c == '%' && i + 2 < raw.size() && HexDigit(raw[i + 1]) >= 0 &&
                   HexDigit(raw[i + 2]) >= 0) {
            // Qt escapes a Latin-1 character as its code.
            AppendUtf8(out,
                       static_cast<char32_t>(HexDigit(raw[i + 1]) * 16 + HexDigit(raw[i + 2])));
            i += 2;
        } else if (c == '%' && i == 0 && IsGeneral(raw.substr(1))) {
            // Qt writes a group named "General" so, apart from its top level.
        } else {
            out += c;
        }
    }
    return out;
}

std::string CProfileFile::EncodeName(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const auto u = static_cast<unsigned char>(c);
        // Blanks at either end would be trimmed on reading; a quote would
        // hide the "=" after it from Qt's reading.
        const bool edgeBlank = c == ' ' && (i == 0 || i + 1 == name.size());
        if (c == '%' || c == '[' || c == ']' || c == '=' || c == '\\' || c == '/' || c == ';' ||
            c == '#' || c == '"' || edgeBlank || u < 0x20 || u == 0x7F) {
            static const char* const kHex = "0123456789ABCDEF";
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string CProfileFile::DecodeValue(std::string_view raw) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    if (raw.find_first_of("\"\\;") == std::string_view::npos &&
        (raw.empty() || (!blank(raw.front()) && !blank(raw.back()) && raw.front() != '@')))
        return std::string(raw);  // the common case: a plain value
    std::string out;
    std::size_t keepTo = 0;  // the end of the last quoted or non-blank character
    bool quoted = false;
    bool started = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '"') {
            quoted = !quoted;
            started = true;
            keepTo = out.size();
            continue;
        }
        if (c == '\\' && i + 1 < raw.size()) {
            const char e = raw[++i];
            started = true;
            switch (e) {
                case 'a':
                    out += '\a';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'v':
                    out += '\v';
                    break;
                case 'x': {
                    char32_t code = 0;
                    while (i + 1 < raw.size() && HexDigit(raw[i + 1]) >= 0)
                        code = code * 16 + static_cast<char32_t>(HexDigit(raw[++i]));
                    AppendUtf8(out, code);
                    break;
                }
                default:
                    if (e >= '0' && e <= '7') {
                        char32_t code = static_cast<char32_t>(e - '0');
                        for (int k = 0;
                             k < 2 && i + 1 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '7';
                             ++k)
                            code = code * 8 + static_cast<char32_t>(raw[++i] - '0');
                        AppendUtf8(out, code);
                    } else {
                        out += e;  // \" \' \? \\ and any other character as itself
                    }
            }
            keepTo = out.size();
            continue;
        }
        if (c == ';' && !quoted)
            break;  // the rest of the line is a comment
        const bool blank = c == ' ' || c == '\t' || c == '\r';
        if (!quoted && blank && !started)
            continue;  // blanks before the value
        started = true;
        out += c;
        if (quoted || !blank)
            keepTo = out.size();
    }
    out.resize(keepTo);  // blanks after the value
    if (out.rfind("@@", 0) == 0)
        return out.substr(1);
    if (out == "@Invalid()")
        return {};
    return out;
}

std::string CProfileFile::EncodeValue(std::string_view value) {
    bool quote = !value.empty() && (value.front() == ' ' || value.front() == '\t' ||
                                    value.back() == ' ' || value.back() == '\t');
    std::string body;
    if (!value.empty() && value.front() == '@')
        body += '@';
    static const char* const kHex = "0123456789abcdef";
    const auto hexEscape = [&body](unsigned char u) {
        body += "\\x";
        body += kHex[u >> 4];
        body += kHex[u & 15];
    };
    // A "\x" escape reads every hex digit after it (here and in Qt), so a hex
    // digit right after one is escaped too.
    bool afterHex = false;
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (afterHex && HexDigit(c) >= 0) {
            hexEscape(u);
            continue;
        }
        afterHex = false;
        switch (c) {
            case ',':
            case ';':
            case '=':
                quote = true;
                body += c;
                break;
            case '"':
                body += "\\\"";
                break;
            case '\\':
                body += "\\\\";
                break;
            case '\n':
                body += "\\n";
                break;
            case '\r':
                body += "\\r";
                break;
            case '\t':
                body += "\\t";
                break;
            default:
                if (u < 0x20 || u == 0x7F) {
                    hexEscape(u);
                    afterHex = true;
                } else {
                    body += c;
                }
        }
    }
    if (!quote)
        return body;
    std::string out;
    out.reserve(body.size() + 2);
    out.append(1, '"').append(body).append(1, '"');
    return out;
}

void CProfileFile::Parse(std::string_view text) {
    m_sections.clear();
    m_sectionIndex.clear();
    Section* current = nullptr;
    // An editor's UTF-8 byte-order mark is no part of the first line (Qt skips it too).
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    std::size_t pos = text.starts_with(kBom) ? kBom.size() : 0;
    std::string joined;
    while (pos < text.size()) {
        std::string_view line = NextLine(text, pos);
        if (line.empty())
            continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            const std::string_view raw = line.substr(
                1, close == std::string_view::npos ? std::string_view::npos : close - 1);
            current = &FindOrAdd(IsGeneral(raw) ? std::string() : DecodeName(raw));
            continue;
        }
        // Entries before any section are Qt's top level.
        if (!current)
            current = &FindOrAdd(std::string());
        const bool comment = line.front() == ';' || line.front() == '#';
        const std::size_t eq = comment ? std::string_view::npos : line.find('=');
        if (eq == std::string_view::npos) {
            // Kept as it stands, and never continued: a backslash at its end
            // must not take in the entry after it.
            Line kept;
            kept.raw = line;
            kept.comment = true;
            current->lines.push_back(std::move(kept));
            continue;
        }
        // A value continued over lines ends a line with a backslash; a
        // section or a comment that follows is no part of it.
        if (EndsInContinuation(line)) {
            joined.clear();
            while (EndsInContinuation(line)) {
                joined.append(line.substr(0, line.size() - 1));
                std::size_t next = pos;
                const std::string_view more = next < text.size() ? NextLine(text, next) : "";
                if (more.empty() || more.front() == '[' || more.front() == ';' ||
                    more.front() == '#') {
                    line = {};
                    break;
                }
                pos = next;
                line = more;
            }
            joined.append(line);
            line = joined;
        }
        SetEntry(*current, DecodeName(Trim(line.substr(0, eq))), DecodeValue(line.substr(eq + 1)));
    }
}

std::string CProfileFile::Text() const {
    std::string out;
    for (const Section& section : m_sections) {
        if (std::all_of(section.lines.begin(), section.lines.end(),
                        [](const Line& l) { return l.removed; }))
            continue;
        if (!out.empty())
            out += '\n';
        out += '[';
        if (section.name.empty())
            out += "General";
        else if (IsGeneral(section.name))
            out.append(1, '%').append(section.name);
        else
            out += EncodeName(section.name);
        out += "]\n";
        for (const Line& line : section.lines) {
            if (line.removed)
                continue;
            if (line.comment) {
                out += line.raw;
                // A blank after a last backslash keeps a reader that joins
                // lines (Qt) from taking in the next line.
                if (EndsInContinuation(line.raw))
                    out += ' ';
            } else {
                out.append(EncodeName(line.entry)).append(1, '=').append(EncodeValue(line.value));
            }
            out += '\n';
        }
    }
    return out;
}

CProfileFile::Section* CProfileFile::Find(std::string_view section) {
    const auto found = m_sectionIndex.find(std::string(section));
    return found == m_sectionIndex.end() ? nullptr : &m_sections[found->second];
}

const CProfileFile::Section* CProfileFile::Find(std::string_view section) const {
    return const_cast<CProfileFile*>(this)->Find(section);
}

CProfileFile::Section& CProfileFile::FindOrAdd(const std::string& section) {
    const auto [at, added] = m_sectionIndex.try_emplace(section, m_sections.size());
    if (added)
        m_sections.push_back({section, {}, {}});
    return m_sections[at->second];
}

void CProfileFile::SetEntry(Section& section, const std::string& entry, const std::string& value) {
    // An entry given twice counts with its last value, in its first place.
    const auto [at, added] = section.entries.try_emplace(entry, section.lines.size());
    if (added) {
        Line line;
        line.entry = entry;
        line.value = value;
        section.lines.push_back(std::move(line));
    } else {
        section.lines[at->second].value = value;
    }
}

std::optional<std::string> CProfileFile::Get(std::string_view section,
                                             std::string_view entry) const {
    if (const Section* s = Find(section)) {
        const auto found = s->entries.find(std::string(entry));
        if (found != s->entries.end())
            return s->lines[found->second].value;
    }
    return std::nullopt;
}

void CProfileFile::Apply(const Change& change) {
    switch (change.kind) {
        case Change::SetValue:
            SetEntry(FindOrAdd(change.section), change.entry, change.value);
            break;
        case Change::RemoveValue:
            if (Section* s = Find(change.section)) {
                const auto found = s->entries.find(change.entry);
                if (found != s->entries.end()) {
                    s->lines[found->second].removed = true;
                    s->entries.erase(found);
                }
            }
            break;
        case Change::RemoveSection:
            // The section keeps its place (and its comments) for what is set next.
            if (Section* s = Find(change.section)) {
                for (const auto& [name, index] : s->entries)
                    s->lines[index].removed = true;
                s->entries.clear();
            }
            break;
    }
}

void CProfileFile::Set(const std::string& section, const std::string& entry,
                       const std::string& value) {
    m_changes.push_back({Change::SetValue, section, entry, value});
    Apply(m_changes.back());
}

void CProfileFile::Remove(const std::string& section, const std::string& entry) {
    m_changes.push_back({Change::RemoveValue, section, entry, {}});
    Apply(m_changes.back());
}

void CProfileFile::RemoveSection(const std::string& section) {
    m_changes.push_back({Change::RemoveSection, section, {}, {}});
    Apply(m_changes.back());
}

bool CProfileFile::Save() {
    if (m_changes.empty())
        return true;  // nothing to write, and no folder made for it
    if (!m_problem.empty())
        return false;  // a file that could not be read is never written over
    const std::string folder =
        QFileInfo(QString::fromStdString(m_path)).absolutePath().toStdString();
    if (!QDir().mkpath(QString::fromStdString(folder)))
        return false;
    FolderLock lock(folder);
    if (!lock.Acquire(kLockWaitMs))
        return false;
    // What others wrote since this object read the file stays.
    FileText read = ReadSettingsFile(m_path);
    if (!read.problem.empty()) {
        m_problem = std::move(read.problem);
        return false;
    }
    const std::string& onDisk = read.text;
    Parse(onDisk);
    for (const Change& change : m_changes)
        Apply(change);
    const std::string text = Text();
    if (text == onDisk) {
        m_changes.clear();
        return true;
    }
    CAtomicFile out;
    if (!out.Begin(m_path))
        return false;
    try {
        out.File().Write(text.data(), text.size());
        out.Commit();
    } catch (const CFileException&) {
        return false;
    }
    m_changes.clear();
    return true;
}

QVariant CProfileFile::value(const QString& key, const QVariant& def) const {
    const auto [section, entry] = SplitKey(key);
    const std::optional<std::string> v = Get(section, entry);
    return v ? QVariant(QString::fromStdString(*v)) : def;
}

void CProfileFile::setValue(const QString& key, const QVariant& value) {
    const auto [section, entry] = SplitKey(key);
    Set(section, entry, value.toString().toStdString());
}

void CProfileFile::remove(const QString& key) {
    const auto [section, entry] = SplitKey(key);
    if (entry.empty())
        RemoveSection(section);
    else
        Remove(section, entry);
}
