#include "AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

bool g_unnamedTemporaries = true;

constexpr const char* kTempSuffix = ".lvm5-tmp";
constexpr std::size_t kTempRandomChars = 6;

std::string DirName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path finally names: symbolic links followed (even a dangling
// one, whose target is then created). Fails only on a loop.
bool ResolveLinks(std::string path, std::string* out, int* err) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *out = path;
            return true;
        }
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0 || static_cast<std::size_t>(n) >= buf.size()) {
            *out = path;
            return true;
        }
        std::string link(buf.data(), static_cast<std::size_t>(n));
        path = link.front() == '/' ? link : DirName(path) + "/" + link;
    }
    *err = ELOOP;
    return false;
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool IsAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// ".NAME.XXXXXX.lvm5-tmp": hidden beside its target, recognisable as ours.
std::string TempName(const std::string& name) {
    static constexpr char kChars[] =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    unsigned char random[kTempRandomChars];
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        static std::uint64_t counter = 0;
        std::uint64_t x = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                          static_cast<std::uint64_t>(std::time(nullptr)) ^ ++counter << 32;
        for (auto& r : random) {
            x ^= x >> 29;
            x *= 0xBF58476D1CE4E5B9ull;
            r = static_cast<unsigned char>(x >> 56);
        }
    }
    std::string temp = "." + name + ".";
    for (unsigned char r : random)
        temp += kChars[r % (sizeof kChars - 1)];
    return temp + kTempSuffix;
}

bool IsTempName(const std::string& entry) {
    const std::size_t suffix = std::strlen(kTempSuffix);
    // "." + at least one character + "." + random + suffix
    if (entry.size() < 3 + kTempRandomChars + suffix || entry.front() != '.' ||
        entry.compare(entry.size() - suffix, suffix, kTempSuffix) != 0)
        return false;
    const std::size_t random = entry.size() - suffix - kTempRandomChars;
    if (entry[random - 1] != '.')
        return false;
    for (std::size_t i = random; i < random + kTempRandomChars; ++i)
        if (!IsAlnum(entry[i]))
            return false;
    return true;
}

bool SameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `name` in the folder still names the file open as fd.
bool NamesFile(int dirFd, const std::string& name, int fd) {
    struct stat byName {
    }, byFd{};
    return ::fstatat(dirFd, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &byFd) == 0 && SameInode(byName, byFd);
}

std::string ProcPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Whether /proc leads to the file open as fd, so that it can be linked by it.
bool ProcNamesFile(int fd) {
    struct stat byProc {
    }, byFd{};
    return ::stat(ProcPath(fd).c_str(), &byProc) == 0 && ::fstat(fd, &byFd) == 0 &&
           SameInode(byProc, byFd);
}

}  // namespace

void CAtomicFile::SetUnnamedTemporaries(bool allowed) {
    g_unnamedTemporaries = allowed;
}

CAtomicFile::~CAtomicFile() {
    Abort();
}

bool CAtomicFile::Begin(const std::string& path, CFileException::Cause* cause, int* osError) {
    Abort();
    auto fail = [&](int err) {
        if (cause)
            *cause = CFileException::FromErrno(err);
        if (osError)
            *osError = err;
        Abort();
        return false;
    };
    // A device, a pipe or a socket (/dev/stdout for a batch export) cannot be
    // replaced by renaming: it is written in place.
    struct stat named {};
    if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return fail(errno);
        m_path = path;
        m_inPlace = true;
        m_file.Attach(fd, path);
        m_file.SetPipeSafe(S_ISFIFO(named.st_mode) || S_ISSOCK(named.st_mode));
        return true;
    }

    int err = 0;
    std::string target;
    if (!ResolveLinks(path, &target, &err))
        return fail(err);
    m_path = path;
    m_name = BaseName(target);

    // The folder is opened once; everything after is relative to it, so a
    // folder moved meanwhile takes its temporary with it and never leaves one.
    m_dirFd = ::open(DirName(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0)
        return fail(errno);

    struct stat st {};
    if (::fstatat(m_dirFd, m_name.c_str(), &st, 0) == 0) {
        if (S_ISDIR(st.st_mode))
            return fail(EISDIR);
        // Replacing by rename needs only the folder's permission: keep the
        // file's own refusal for a file its user cannot write.
        if (::faccessat(m_dirFd, m_name.c_str(), W_OK, AT_EACCESS) != 0)
            return fail(errno);
        m_mode = st.st_mode & 07777;
        m_keepOwner = true;
        m_uid = st.st_uid;
        m_gid = st.st_gid;
    } else if (errno != ENOENT) {
        return fail(errno);
    } else {
        m_mode = NewFileMode();
        m_keepOwner = false;
    }

    RemoveStaleTemporaries();

    // An unnamed file cannot outlive the process; it gets a name only when
    // complete. File systems without O_TMPFILE (vfat, exFAT, NFS) get a named
    // temporary, locked while it is written.
    int fd = -1;
    if (g_unnamedTemporaries)
        fd = ::openat(m_dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0 && !ProcNamesFile(fd)) {
        // Without /proc (a chroot, a container) the unnamed file could not
        // be given its name on most kernels: the named temporary instead.
        ::close(fd);
        fd = -1;
    }
    if (fd >= 0) {
        ::flock(fd, LOCK_EX);  // its name, once given, is in use until Commit ends
        m_file.Attach(fd, path);
        return true;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = TempName(m_name);
        fd = ::openat(m_dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return fail(errno);
        }
        // A clean-up of another writer may have taken the name before the
        // lock: then the name is no longer this file's, and another is tried.
        if (::flock(fd, LOCK_EX) != 0 || !NamesFile(m_dirFd, temp, fd)) {
            ::close(fd);
            continue;
        }
        m_tempName = temp;
        m_file.Attach(fd, path);
        return true;
    }
    return fail(EEXIST);
}

void CAtomicFile::RemoveStaleTemporaries() {
    const int listFd = ::dup(m_dirFd);
    if (listFd < 0)
        return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    ::rewinddir(dir);
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir)) {
        if ((e->d_type == DT_REG || e->d_type == DT_UNKNOWN) && IsTempName(e->d_name))
            stale.emplace_back(e->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : stale) {
        const int fd =
            ::openat(m_dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // Unlocked means its writer is gone: a writer holds its lock from
        // the moment the file has a name until it is renamed or removed.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            NamesFile(m_dirFd, name, fd))
            ::unlinkat(m_dirFd, name.c_str(), 0);
        ::close(fd);
    }
}

void CAtomicFile::Commit() {
    if (!IsActive())
        throw CFileException(CFileException::genericException, 0, m_path);
    auto fail = [&](int err) {
        Abort();
        throw CFileException(CFileException::FromErrno(err), err, m_path);
    };
    try {
        m_file.Flush();
    } catch (const CFileException&) {
        Abort();
        throw;
    }
    const int fd = m_file.GetDescriptor();
    if (m_inPlace) {
        m_file.Detach();
        m_inPlace = false;
        if (::close(fd) != 0)
            throw CFileException(CFileException::FromErrno(errno), errno, m_path);
        return;
    }
    if (m_keepOwner && ::fchown(fd, m_uid, m_gid) != 0) {
        // Not the owner's to give away: the file becomes the writer's.
    }
    // vfat and exFAT refuse modes they cannot represent (EPERM): the file then
    // has the mode the mount gives every file, and the save goes on.
    if (::fchmod(fd, m_mode) != 0 && errno != EPERM && errno != EOPNOTSUPP)
        fail(errno);
    if (m_tempName.empty()) {
        // The unnamed file gets a temporary name (through /proc: the
        // AT_EMPTY_PATH form needs a capability), then replaces the target.
        const std::string self = ProcPath(fd);
        for (int attempt = 0; attempt < 100 && m_tempName.empty(); ++attempt) {
            const std::string temp = TempName(m_name);
            if (::linkat(AT_FDCWD, self.c_str(), m_dirFd, temp.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                ::linkat(fd, "", m_dirFd, temp.c_str(), AT_EMPTY_PATH) == 0)
                m_tempName = temp;
            else if (errno != EEXIST)
                fail(errno);
        }
        if (m_tempName.empty())
            fail(EEXIST);
    }
    if (::renameat(m_dirFd, m_tempName.c_str(), m_dirFd, m_name.c_str()) != 0)
        fail(errno);
    m_tempName.clear();
    // Closed after the rename: the lock keeps a clean-up off the name until then.
    m_file.Detach();
    ::close(fd);
    // The rename is durable only once the folder is written too. The new file
    // is in place by now, so a failure here is not reported as a failed save.
    ::fsync(m_dirFd);
    Abort();
}

void CAtomicFile::Abort() {
    if (!m_tempName.empty() && m_dirFd >= 0)
        ::unlinkat(m_dirFd, m_tempName.c_str(), 0);
    m_tempName.clear();
    m_file.Close();
    m_inPlace = false;
    if (m_dirFd >= 0)
        ::close(m_dirFd);
    m_dirFd = -1;
}
