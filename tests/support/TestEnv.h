#pragma once
// A temporary folder removed with everything in it, an environment variable
// set for a scope (LVM5_COM1, HOME, XDG_CONFIG_HOME), and a locale with a
// decimal comma in force for a scope.
#include <optional>
#include <string>

namespace lvm5::test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

class ScopedEnv {
  public:
    ScopedEnv(const std::string& name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// A whole file's bytes (empty when it cannot be read), and a file written with them.
std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);
// The text of a PDF as pdftotext -layout gives it (empty when it cannot).
std::string PdfText(const std::string& pdf);

// LC_ALL set to de_DE.UTF-8 for the scope; built into a temporary folder with
// localedef when the machine has none. Ok() is false when no such locale can
// be had (the test then skips).
class ScopedCommaLocale {
  public:
    ScopedCommaLocale();
    ~ScopedCommaLocale();
    ScopedCommaLocale(const ScopedCommaLocale&) = delete;
    ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;
    bool Ok() const { return m_ok; }

  private:
    std::string m_saved;
    TempDir m_dir;
    bool m_ok = false;
};

}  // namespace lvm5::test
