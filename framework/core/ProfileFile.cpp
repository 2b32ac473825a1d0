#include "ProfileFile.h"

#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <optional>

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

// Holds an exclusive lock on the settings folder while it lives.
class FolderLock {
  public:
    explicit FolderLock(const std::string& folder)
        : m_fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (m_fd >= 0)
            flock(m_fd, LOCK_EX);
    }
    ~FolderLock() {
        if (m_fd >= 0)
            close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    int m_fd;
};

// The file's bytes; empty when there is no file; nothing when one is there but
// cannot be read, so that it is never rewritten from what could not be seen.
std::optional<std::string> ReadWhole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? std::optional<std::string>(std::string()) : std::nullopt;
    std::string text;
    char block[16384];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n > 0) {
            text.append(block, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return text;
}

}  // namespace

CProfileFile::CProfileFile(std::string path) : m_path(std::move(path)) {
    Parse(ReadWhole(m_path).value_or(std::string()));
}

std::string CProfileFile::DecodeName(std::string_view raw) {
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
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '%' || c == '[' || c == ']' || c == '=' || c == '\\' || c == '/' || c == ';' ||
            c == '#' || u < 0x20 || u == 0x7F) {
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
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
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
                    static const char* const kHex = "0123456789abcdef";
                    body += "\\x";
                    body += kHex[u >> 4];
                    body += kHex[u & 15];
                    quote = true;  // the next character could read as a hex digit
                } else {
                    body += c;
                }
        }
    }
    return quote ? "\"" + body + "\"" : body;
}

void CProfileFile::Parse(std::string_view text) {
    m_sections.clear();
    Section* current = nullptr;
    // An editor's UTF-8 byte-order mark is no part of the first line (Qt skips it too).
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    std::size_t pos = text.starts_with(kBom) ? kBom.size() : 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        // A value continued over lines ends a line with a backslash.
        std::string joined;
        while (!line.empty() && line.back() == '\\' && pos < text.size() &&
               (line.size() < 2 || line[line.size() - 2] != '\\')) {
            joined.append(line.substr(0, line.size() - 1));
            std::size_t next = text.find('\n', pos);
            if (next == std::string_view::npos)
                next = text.size();
            line = Trim(text.substr(pos, next - pos));
            pos = next + 1;
        }
        if (!joined.empty()) {
            joined.append(line);
            line = joined;
        }
        if (line.empty())
            continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            const std::string_view raw = line.substr(
                1, close == std::string_view::npos ? std::string_view::npos : close - 1);
            const std::string name = IsGeneral(raw) ? std::string() : DecodeName(raw);
            current = Find(name);
            if (!current) {
                m_sections.push_back({name, {}});
                current = &m_sections.back();
            }
            continue;
        }
        if (!current) {
            // Entries before any section are Qt's top level.
            current = Find("");
            if (!current) {
                m_sections.push_back({"", {}});
                current = &m_sections.back();
            }
        }
        const std::size_t eq = line.find('=');
        if (line.front() == ';' || line.front() == '#' || eq == std::string_view::npos) {
            current->lines.push_back({"", "", std::string(line)});
            continue;
        }
        const std::string entry = DecodeName(Trim(line.substr(0, eq)));
        const std::string value = DecodeValue(line.substr(eq + 1));
        auto found = std::find_if(current->lines.begin(), current->lines.end(),
                                  [&](const Line& l) { return l.entry == entry; });
        if (found != current->lines.end())
            found->value = value;
        else
            current->lines.push_back({entry, value, {}});
    }
}

std::string CProfileFile::Text() const {
    std::string out;
    for (const Section& section : m_sections) {
        if (section.lines.empty())
            continue;
        if (!out.empty())
            out += '\n';
        out += "[" +
               (section.name.empty()      ? std::string("General")
                : IsGeneral(section.name) ? "%" + section.name
                                          : EncodeName(section.name)) +
               "]\n";
        for (const Line& line : section.lines)
            out += line.entry.empty()
                       ? line.raw + "\n"
                       : EncodeName(line.entry) + "=" + EncodeValue(line.value) + "\n";
    }
    return out;
}

CProfileFile::Section* CProfileFile::Find(std::string_view section) {
    for (Section& s : m_sections)
        if (s.name == section)
            return &s;
    return nullptr;
}

const CProfileFile::Section* CProfileFile::Find(std::string_view section) const {
    return const_cast<CProfileFile*>(this)->Find(section);
}

std::optional<std::string> CProfileFile::Get(std::string_view section,
                                             std::string_view entry) const {
    if (const Section* s = Find(section))
        for (const Line& line : s->lines)
            if (!line.entry.empty() && line.entry == entry)
                return line.value;
    return std::nullopt;
}

void CProfileFile::Apply(const Change& change) {
    Section* s = Find(change.section);
    switch (change.kind) {
        case Change::SetValue:
            if (!s) {
                m_sections.push_back({change.section, {}});
                s = &m_sections.back();
            }
            for (Line& line : s->lines)
                if (line.entry == change.entry) {
                    line.value = change.value;
                    return;
                }
            s->lines.push_back({change.entry, change.value, {}});
            break;
        case Change::RemoveValue:
            if (s)
                std::erase_if(s->lines, [&](const Line& l) { return l.entry == change.entry; });
            break;
        case Change::RemoveSection:
            // The section keeps its place (and its comments) for what is set next.
            if (s)
                std::erase_if(s->lines, [](const Line& l) { return !l.entry.empty(); });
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
    const std::string folder =
        QFileInfo(QString::fromStdString(m_path)).absolutePath().toStdString();
    if (!QDir().mkpath(QString::fromStdString(folder)))
        return false;
    FolderLock lock(folder);
    // What others wrote since this object read the file stays.
    const std::optional<std::string> read = ReadWhole(m_path);
    if (!read)
        return false;
    const std::string& onDisk = *read;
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
