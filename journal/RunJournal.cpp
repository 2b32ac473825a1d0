/*
 * Keeps the points of a running measurement in a locked file and finds the files that earlier
 * processes left behind. Begin creates the file with its header, Store appends and syncs one point
 * at a time, and End removes the file. FindOrphans takes the lock of each journal no process holds
 * and hands it out as a COrphanJournal, which is then adopted, discarded, set aside or released.
 * Open descriptors carry the lock through all of this: closing the file's descriptor gives the
 * lock up, so a file is removed or renamed before its descriptor is closed.
 */
#include "RunJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lvm5::journal {

namespace {

// A named temporary of an interrupted start (where O_TMPFILE is refused).
constexpr const char* kTempPrefix = ".lvj-tmp-";
// Bigger than any run can write (10,000 points are 280 kB): not a journal.
constexpr off_t kMostBytes = off_t{1} << 30;

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// mkdir -p, with the folders it makes private to the user.
bool MakeFolder(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // Makes one level after the other: "/a/b" gives "/a", then "/a/b". The search starts at 1 to
    // pass over the leading slash, and at npos substr yields the whole path, which ends the loop.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    // EEXIST is also reported when a plain file has the name, so the result is checked once more
    // to be a folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// pwrite may take fewer bytes than asked, so the rest is written from where it stopped. A return
// of 0 counts as failure, or the loop might never end.
bool WriteAllAt(int fd, const std::string& bytes, off_t at) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// If the file turns out shorter than size, out is cut to what was read and the call still
// succeeds; judging the content is left to ParseJournal.
bool ReadAll(int fd, off_t size, std::string& out) {
    out.resize(static_cast<std::size_t>(size));
    for (std::size_t done = 0; done < out.size();) {
        const ssize_t n =
            ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            out.resize(done);
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Setting fd to -1 makes a second call do nothing, so Close and Release can run again from a
// destructor.
void CloseFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The file's name in the folder: the run's start (UTC), the process and a
// sequence number, so that names of two copies never meet.
std::string JournalName(const RunConditions& run, int seq) {
    // A run without a start time is named by the current time.
    const std::time_t start = run.startTime.value_or(std::time(nullptr));
    std::tm utc{};
    char stamp[32] = "unknown";
    if (gmtime_r(&start, &utc))
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    return std::string("run-") + stamp + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(seq) + kJournalSuffix;
}

int g_sequence = 0;

}  // namespace

std::string DefaultFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative path is passed over, as it would depend on the folder the program was started in.
    if (state && state[0] == '/')
        return std::string(state) + "/lvm5";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.local/state/lvm5";
    return {};
}

// ---------------------------------------------------------------- CRunJournal

bool CRunJournal::s_refuseUnnamedFiles = false;

CRunJournal::~CRunJournal() {
    Close();
}

void CRunJournal::SetFolder(const std::string& folder) {
    m_strFolder = folder;
    m_bEnabled = true;
}

// Leaves the file on disk and gives up its lock. m_bFailed stays as it is, since only Begin, End
// and Adopt clear it.
void CRunJournal::Close() {
    CloseFd(m_fd);
    CloseFd(m_dirFd);
    m_strPath.clear();
    m_strName.clear();
    m_size = 0;
    m_nCount = 0;
}

// The failure sticks: Store refuses further points until a new run begins, the run ends or a
// journal is adopted.
bool CRunJournal::Fail() {
    m_bFailed = true;
    return false;
}

bool CRunJournal::Begin(const RunConditions& run) {
    // Removes the file of an earlier run that is still open, even if creating the new one then
    // fails.
    End();
    m_bFailed = false;
    if (!m_bEnabled)
        return true;
    if (m_strFolder.empty() || !MakeFolder(m_strFolder) || !Create(run)) {
        Close();
        return Fail();
    }
    return true;
}

// The file is written and locked before it gets its name, so that no other
// copy ever sees it half made or unlocked.
bool CRunJournal::Create(const RunConditions& run) {
    m_dirFd = ::open(m_strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0)
        return false;
    std::string tempName;
    // An unnamed file vanishes by itself if the process dies before linkat below gives it a name.
    m_fd = s_refuseUnnamedFiles ? -1 : ::openat(m_dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        // File systems without unnamed files: a named temporary, locked at
        // once; FindOrphans removes it if this process dies before renaming.
        tempName = kTempPrefix + std::to_string(::getpid()) + "-" + std::to_string(++g_sequence);
        m_fd = ::openat(m_dirFd, tempName.c_str(),
                        O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0)
            return false;
    }
    // Needs m_dirFd still open, so it runs before Begin calls Close. An unnamed file needs no
    // removal.
    const auto dropTemp = [&] {
        if (!tempName.empty())
            ::unlinkat(m_dirFd, tempName.c_str(), 0);
        return false;
    };
    const std::string header = EncodeHeader(run);
    // The header is synced before the file is named, so a name found after a power loss belongs to
    // a file with a whole header.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0 || !WriteAllAt(m_fd, header, 0) ||
        ::fdatasync(m_fd) != 0)
        return dropTemp();
    // Only a name already taken leads to another try, with the next sequence number. Any other
    // error would come again, so it ends the loop.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = JournalName(run, ++g_sequence);
        int rc;
        if (tempName.empty()) {
            // An unnamed file is linked through its entry in /proc. AT_SYMLINK_FOLLOW is needed to
            // reach the file itself instead of the symbolic link there.
            const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
            rc = ::linkat(AT_FDCWD, self.c_str(), m_dirFd, name.c_str(), AT_SYMLINK_FOLLOW);
        } else {
            rc = ::renameat2(m_dirFd, tempName.c_str(), m_dirFd, name.c_str(), RENAME_NOREPLACE);
            if (rc != 0 && errno == EINVAL)  // no such renaming here: the name is unique enough
                rc = ::renameat(m_dirFd, tempName.c_str(), m_dirFd, name.c_str());
        }
        if (rc == 0) {
            m_strName = name;
            m_strPath = m_strFolder + "/" + name;
            m_size = static_cast<off_t>(header.size());
            m_nCount = 0;
            ::fsync(m_dirFd);  // the journal's name survives a power loss too
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    return dropTemp();
}

bool CRunJournal::Store(const Point& p) {
    if (!m_bEnabled)
        return true;
    if (m_bFailed || m_fd < 0)
        return false;
    // With 3 points stored, 0 to 2 replace and 3 appends. Index 4 would leave a gap that
    // ParseJournal refuses, so it fails the journal before anything is written.
    if (p.index < 0 || p.index > m_nCount)
        return Fail();
    const std::string record = EncodeRecord(p);
    // Replacements go to the end as well, leaving earlier records untouched. An unsettled point is
    // 56 bytes, written and synced in one go with its mark.
    if (!WriteAllAt(m_fd, record, m_size) || ::fdatasync(m_fd) != 0) {
        // A record cut by the failure is taken back where possible; a reader
        // drops a cut last record anyway.
        if (::ftruncate(m_fd, m_size) == 0)
            ::fdatasync(m_fd);
        return Fail();
    }
    // Moves on only after the sync, so m_size is the length to cut back to when a later write
    // fails.
    m_size += static_cast<off_t>(record.size());
    // A replacement leaves the count alone, because it adds bytes but no point.
    if (p.index == m_nCount)
        ++m_nCount;
    return true;
}

void CRunJournal::End() {
    if (m_fd >= 0 && !m_strName.empty()) {
        // Removed while still locked, so no other copy can take it meanwhile.
        ::unlinkat(m_dirFd, m_strName.c_str(), 0);
        ::fsync(m_dirFd);
    }
    Close();
    m_bFailed = false;
}

// The lock belongs to the open file, so passing on the descriptor passes on the lock without a
// moment in which another copy could take it. The orphan's descriptors become -1, or its
// destructor would close the ones now used here.
void CRunJournal::Adopt(COrphanJournal& orphan) {
    End();
    m_fd = orphan.m_fd;
    m_dirFd = orphan.m_dirFd;
    m_strName = orphan.m_strName;
    m_strPath = orphan.m_strPath;
    m_nCount = orphan.m_contents ? static_cast<int>(orphan.m_contents->points.size()) : 0;
    // The next record goes right behind the last accepted one. With a nameless header of 25 bytes,
    // two whole records and 10 stray bytes, this is 25 + 56 = 81, and the truncation below drops
    // the 10.
    m_size = orphan.m_contents ? static_cast<off_t>(orphan.m_contents->validBytes) : 0;
    orphan.m_fd = orphan.m_dirFd = -1;
    orphan.m_contents.reset();
    m_bFailed = false;
    // A cut last record goes, so that records added later follow whole ones.
    if (m_fd >= 0 && ::ftruncate(m_fd, m_size) != 0)
        m_bFailed = true;
}

// ------------------------------------------------------------- COrphanJournal

COrphanJournal::~COrphanJournal() {
    Release();
}

COrphanJournal::COrphanJournal(COrphanJournal&& other) noexcept {
    *this = std::move(other);
}

// Closes what this object held before taking over, and leaves other without descriptors so that
// each is closed once. FindOrphans relies on this when it sorts.
COrphanJournal& COrphanJournal::operator=(COrphanJournal&& other) noexcept {
    if (this != &other) {
        Release();
        m_fd = other.m_fd;
        m_dirFd = other.m_dirFd;
        m_strName = std::move(other.m_strName);
        m_strPath = std::move(other.m_strPath);
        m_contents = std::move(other.m_contents);
        m_sortTime = other.m_sortTime;
        other.m_fd = other.m_dirFd = -1;
    }
    return *this;
}

// The path, contents and sort time can still be read afterwards; only the descriptors and the lock
// are gone.
void COrphanJournal::Release() {
    CloseFd(m_fd);
    CloseFd(m_dirFd);
}

void COrphanJournal::Discard() {
    // Does nothing to the file after Release or Adopt, when this object no longer holds its lock.
    if (m_fd >= 0) {
        ::unlinkat(m_dirFd, m_strName.c_str(), 0);
        ::fsync(m_dirFd);
    }
    Release();
}

std::string COrphanJournal::SetAside() {
    std::string result;
    if (m_fd < 0)
        return result;
    for (int n = 0; n < 100 && result.empty(); ++n) {
        // "x.lvj" becomes "x.lvj.damaged", then "x.lvj.damaged.1" and so on. None of these ends in
        // the journal suffix, so FindOrphans passes over them at the next start.
        std::string name = m_strName + ".damaged";
        if (n)
            name.append(".").append(std::to_string(n));
        // EINVAL means that the file system cannot rename without replacing; there the name is
        // looked up first and then renamed plainly. A name already taken leads to the next number,
        // other errors end the search.
        if (::renameat2(m_dirFd, m_strName.c_str(), m_dirFd, name.c_str(), RENAME_NOREPLACE) == 0)
            result = name;
        else if (errno == EINVAL &&
                 ::faccessat(m_dirFd, name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0 &&
                 ::renameat(m_dirFd, m_strName.c_str(), m_dirFd, name.c_str()) == 0)
            result = name;
        else if (errno != EEXIST && errno != EINVAL)
            break;
    }
    if (!result.empty()) {
        ::fsync(m_dirFd);
        const auto slash = m_strPath.find_last_of('/');
        result = m_strPath.substr(0, slash + 1) + result;
    }
    Release();
    return result;
}

std::vector<COrphanJournal> FindOrphans(const std::string& folder) {
    std::vector<COrphanJournal> found;
    if (folder.empty())
        return found;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return found;
    // closedir closes the descriptor it was given, while dir is still needed below to open and
    // remove files by name.
    const int listing = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    DIR* d = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!d) {
        if (listing >= 0)
            ::close(listing);
        ::close(dir);
        return found;
    }
    // The names are gathered before any file is touched, so removing temporaries does not disturb
    // the listing.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d))
        names.emplace_back(e->d_name);
    ::closedir(d);

    for (const std::string& name : names) {
        const bool temp = name.rfind(kTempPrefix, 0) == 0;
        // A file called just ".lvj" has the suffix but no name before it and is skipped.
        if (!temp &&
            (!EndsWith(name, kJournalSuffix) || name.size() == std::strlen(kJournalSuffix)))
            continue;
        int fd =
            ::openat(dir, name.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {
        }, now{};
        // A living copy holds its lock; a file removed or replaced since it
        // was listed is not the one that was locked.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            ::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
            now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
            ::close(fd);
            continue;
        }
        // Its lock was free, so the process that made this temporary no longer holds it.
        if (temp) {
            ::unlinkat(dir, name.c_str(), 0);
            ::close(fd);
            continue;
        }
        COrphanJournal o;
        o.m_fd = fd;
        // Each orphan gets its own descriptor of the folder, so it can remove or rename its file
        // whatever happens to the others.
        o.m_dirFd = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
        o.m_strName = name;
        o.m_strPath = folder + "/" + name;
        std::string bytes;
        // A file that is too big, unreadable or damaged is still returned, without contents, so
        // that the caller can set it aside.
        if (st.st_size <= kMostBytes && ReadAll(fd, st.st_size, bytes))
            o.m_contents = ParseJournal(bytes);
        o.m_sortTime = o.m_contents && o.m_contents->run.startTime ? *o.m_contents->run.startTime
                                                                   : st.st_mtime;
        found.push_back(std::move(o));
    }
    ::close(dir);
    std::stable_sort(
        found.begin(), found.end(), [](const COrphanJournal& a, const COrphanJournal& b) {
            // Runs that started in the same second are ordered by path, which keeps the order
            // independent of the folder listing.
            return a.SortTime() != b.SortTime() ? a.SortTime() > b.SortTime() : a.Path() > b.Path();
        });
    return found;
}

}  // namespace lvm5::journal
