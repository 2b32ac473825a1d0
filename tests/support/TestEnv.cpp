/*
 * Sets up and undoes the surroundings of a test: temporary folders, environment variables, file
 * contents, PDF text and a locale with a decimal comma. The scoped types change the state of the
 * whole process in the constructor and restore it in the destructor, so overlapping ones must end
 * in reverse order. ScopedCommaLocale builds on the other two: it compiles a missing locale into
 * its own TempDir and points LOCPATH there.
 */
#include "TestEnv.h"

#include <stdlib.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace lvm5::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lvm5-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern then holds the real name. On failure
    // m_path stays empty and the destructor removes nothing.
    if (::mkdtemp(pattern.data()))
        m_path = pattern;
}

TempDir::~TempDir() {
    if (m_path.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) : m_name(name) {
    // An unset variable leaves m_old without a value, which differs from one set to an empty
    // string; the destructor unsets the first and restores the second.
    if (const char* old = ::getenv(name.c_str()))
        m_old = old;
    ::setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (m_old) {
        ::setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
        ::unsetenv(m_name.c_str());
    }
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string PdfText(const std::string& pdf) {
    const std::string cmd = "pdftotext -layout '" + pdf + "' -";
    std::FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    if (!p)
        return out;
    char buf[4096];
    for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, got);
    pclose(p);
    return out;
}

// A null locale only queries. The name is copied because a later setlocale may overwrite the
// returned string.
ScopedCommaLocale::ScopedCommaLocale() : m_saved(std::setlocale(LC_ALL, nullptr)) {
    m_ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    if (m_ok || m_dir.Path().empty())
        return;
    const std::string cmd =
        "localedef -i de_DE -f UTF-8 '" + m_dir.File("de_DE.UTF-8") + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
        return;
    // LOCPATH is read only while the locale is set.
    ScopedEnv locpath("LOCPATH", m_dir.Path());
    m_ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

ScopedCommaLocale::~ScopedCommaLocale() {
    std::setlocale(LC_ALL, m_saved.c_str());
}

}  // namespace lvm5::test
