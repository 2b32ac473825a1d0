/*
 * Holds one organisation and application name for the whole process and turns them into the path
 * of an INI file. Get, Put and ProblemText first ask FilePath and take an empty path to mean that
 * there is no file; otherwise each builds its own CProfileFile for that one call. Just the two
 * names are shared between threads, and the mutex beside them guards them.
 */
#include "Settings.h"

#include <QStandardPaths>
#include <QString>
#include <mutex>

#include "ProfileFile.h"

namespace lvm5::settings {

namespace {
struct Name {
    std::mutex mutex;
    std::string organisation;
    std::string application;
};
// Never destroyed: a static application object clears it at the very end.
Name& Shared() {
    static Name* name = new Name;
    return *name;
}
}  // namespace

void SetName(const std::string& organisation, const std::string& application) {
    Name& n = Shared();
    std::lock_guard<std::mutex> lock(n.mutex);
    n.organisation = organisation;
    n.application = application;
}

// Copies both names under the lock and builds the path after releasing it, so SetName does not
// wait for Qt's lookup. "Org" and "App" give Org/App.ini below the configuration directory.
std::string FilePath() {
    std::string organisation, application;
    {
        Name& n = Shared();
        std::lock_guard<std::mutex> lock(n.mutex);
        organisation = n.organisation;
        application = n.application;
    }
    if (organisation.empty())
        return {};
    // Where Qt's INI settings for the organisation and application live.
    return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/" +
            QString::fromStdString(organisation) + "/" + QString::fromStdString(application) +
            ".ini")
        .toStdString();
}

std::string Get(const std::string& section, const std::string& entry, const std::string& def) {
    const std::string path = FilePath();
    if (path.empty())
        return def;
    return CProfileFile(path).Get(section, entry).value_or(def);
}

bool Put(const std::string& section, const std::string& entry, const std::string& value) {
    const std::string path = FilePath();
    if (path.empty())
        return false;
    CProfileFile file(path);
    // An empty value is not stored as such: the entry goes, and a later Get falls back to its
    // default.
    if (value.empty())
        file.Remove(section, entry);
    else
        file.Set(section, entry, value);
    return file.Save();
}

std::string ProblemText() {
    const std::string path = FilePath();
    if (path.empty())
        return {};
    const std::string problem = CProfileFile(path).Problem();
    if (problem.empty())
        return {};
    return "設定ファイルを使えません。\n" + problem +
           "\n既定の設定で続けます。設定の変更はこのファイルに保存されません。";
}

}  // namespace lvm5::settings
