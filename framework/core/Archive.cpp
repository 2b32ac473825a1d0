/*
 * Moves bytes between memory, files and a buffered archive. CPosixFile wraps a descriptor and
 * turns errno values into CFileException causes, while CMemFile offers the same reading and
 * writing over a block of memory. CArchive sits on a CFile, gathers small transfers in one buffer
 * and stores numbers as 32-bit little-endian words. An archive either loads or stores, and using
 * it the wrong way round throws. When storing, call Close before the file goes away, since that is
 * where a late write error can still be reported.
 */
#include "Archive.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstring>

CFileException::Cause CFileException::FromErrno(int err) {
    switch (err) {
        case 0:
            return none;
        case ENOENT:
            return fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return badPath;
        case EMFILE:
        case ENFILE:
            return tooManyOpenFiles;
        case EACCES:
        case EPERM:
            return accessDenied;
        case EISDIR:
            return isDirectory;
        case EROFS:
            return readOnlyFileSystem;
        case ENOSPC:
        case EDQUOT:
            return diskFull;
        case EFBIG:
            return fileTooLarge;
        // The same value as EAGAIN on Linux; Open gets it from flock when another holder has the
        // lock.
        case EWOULDBLOCK:
            return sharingViolation;
        case EIO:
        case EPIPE:  // the pipe's or socket's reader left: the writing failed
            return hardIO;
        default:
            return genericException;
    }
}

// ---------------------------------------------------------------- CPosixFile

CPosixFile::~CPosixFile() {
    Close();
}

namespace {

// Pseudo file systems whose files are not stored data: their sizes say
// nothing, and reading some of them has side effects.
bool IsPseudoFileSystem(int fd) {
    // When the file system cannot be queried, the file counts as stored data.
    struct statfs fsInfo {};
    if (::fstatfs(fd, &fsInfo) != 0)
        return false;
    switch (static_cast<unsigned long>(fsInfo.f_type)) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case BPF_FS_MAGIC:
        case EFIVARFS_MAGIC:
        case PSTOREFS_MAGIC:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Closes the current file first, so a failed Open leaves nothing open. Descriptor, position and
// path are set only after every check and the lock have passed. A file refused for its kind
// reports OS error 0, as no system call failed.
bool CPosixFile::Open(const std::string& path, unsigned flags, CFileException::Cause* cause,
                      int* osError) {
    Close();
    auto fail = [&](int err, CFileException::Cause c) {
        if (cause)
            *cause = c;
        if (osError)
            *osError = err;
        return false;
    };
    auto failErrno = [&](int err) { return fail(err, CFileException::FromErrno(err)); };
    const bool regularOnly = (flags & modeRegularOnly) != 0;
    struct stat named {};
    if (regularOnly) {
        // Looked at before opening: opening a FIFO waits for a writer, and
        // opening a device can act on it.
        if (::stat(path.c_str(), &named) != 0)
            return failErrno(errno);
        if (S_ISDIR(named.st_mode))
            return failErrno(EISDIR);
        if (!S_ISREG(named.st_mode))
            return fail(0, CFileException::notRegularFile);
    }
    int oflags = O_CLOEXEC;
    // Read-write is tested first and wins when modeWrite is set too; neither flag means read only.
    if (flags & modeReadWrite)
        oflags |= O_RDWR;
    else if (flags & modeWrite)
        oflags |= O_WRONLY;
    else
        oflags |= O_RDONLY;
    if (flags & modeCreate)
        oflags |= O_CREAT | O_TRUNC;
    // Should a FIFO or terminal take the name after the look above, the open neither waits for a
    // writer nor takes a controlling terminal.
    if (regularOnly)
        oflags |= O_NONBLOCK | O_NOCTTY;
    const int fd = ::open(path.c_str(), oflags, 0666);
    if (fd < 0)
        return failErrno(errno);
    struct stat st {};
    // Opening a directory for reading succeeds on Linux, so it has to be turned away here.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return failErrno(EISDIR);
    }
    // Device and inode together identify a file, so a different pair means another file now has
    // the name. If fstat failed, st is still zero and is refused as not regular.
    if (regularOnly && (!S_ISREG(st.st_mode) || st.st_dev != named.st_dev ||
                        st.st_ino != named.st_ino || IsPseudoFileSystem(fd))) {
        // Replaced between the look and the open, or not stored data.
        ::close(fd);
        return fail(0, CFileException::notRegularFile);
    }
    // Others may read while we read, nobody writes meanwhile: an advisory lock
    // for programs that honour it.
    if (flags & (shareDenyWrite | shareExclusive)) {
        // Reading with shareDenyWrite takes a shared lock, so several readers can coexist; writing
        // or shareExclusive takes an exclusive one. LOCK_NB makes a conflict fail at once instead
        // of waiting.
        const int op =
            (flags & shareExclusive) || (flags & (modeWrite | modeReadWrite)) ? LOCK_EX : LOCK_SH;
        if (::flock(fd, op | LOCK_NB) != 0) {
            // Saved first because close can change errno.
            const int err = errno;
            ::close(fd);
            return failErrno(err == EWOULDBLOCK ? EWOULDBLOCK : err);
        }
    }
    m_fd = fd;
    m_position = 0;
    m_strFilePath = path;
    return true;
}

// Takes over the descriptor, which Close or the destructor will then close. The position counts
// from 0 here, wherever the descriptor's own offset stands.
void CPosixFile::Attach(int fd, const std::string& path) {
    Close();
    m_pipeSafe = false;
    m_fd = fd;
    m_position = 0;
    m_strFilePath = path;
}

void CPosixFile::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// Hands the descriptor to the caller, who must close it; the destructor then finds nothing to
// close.
int CPosixFile::Detach() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

// Repeats until count bytes are in or the end is reached, so a short result means the end of the
// data: asked for 10 with 6 left, it returns 6. On an error it throws and m_position stays as it
// was.
std::size_t CPosixFile::Read(void* buffer, std::size_t count) {
    auto* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(m_fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw CFileException(CFileException::FromErrno(errno), errno, m_strFilePath);
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    m_position += done;
    return done;
}

namespace {

// write(2) with SIGPIPE held back: a reader that went away is EPIPE, and the
// signal the kernel raised for it is taken off the thread's pending set.
ssize_t WriteWithoutSigPipe(int fd, const void* data, std::size_t count) {
    sigset_t pipeOnly, old;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE pending before the write belongs to someone else and must stay pending.
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
    const ssize_t n = ::write(fd, data, count);
    const int err = errno;
    // Raised also by a write that went part-way before the reader left.
    sigpending(&pending);
    if (!wasPending && sigismember(&pending, SIGPIPE) == 1) {
        // The zero timeout collects the signal without waiting. This has to come before the old
        // mask returns, or the signal would be delivered then.
        const timespec now{0, 0};
        while (sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // The signal calls may have changed errno, and the caller judges the write by it.
    errno = err;
    return n;
}

}  // namespace

// Continues after partial writes and interruptions until everything is out; otherwise it throws,
// and part of the data may already be written.
void CPosixFile::Write(const void* buffer, std::size_t count) {
    const auto* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = m_pipeSafe ? WriteWithoutSigPipe(m_fd, p + done, count - done)
                                     : ::write(m_fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw CFileException(CFileException::FromErrno(errno), errno, m_strFilePath);
        }
        if (n == 0)  // no progress and no error: nothing more will go
            throw CFileException(CFileException::diskFull, ENOSPC, m_strFilePath);
        done += static_cast<std::size_t>(n);
    }
    m_position += done;
}

// Gives 0 when the size cannot be read, which a caller cannot tell from an empty file.
std::uint64_t CPosixFile::GetLength() const {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

std::uint64_t CPosixFile::GetPosition() const {
    return m_position;
}

void CPosixFile::Flush() {
    // EINVAL comes from descriptors that cannot be synced, such as pipes, and is not treated as a
    // failure; nor is a read-only file system. A closed file is skipped.
    if (m_fd >= 0 && ::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        throw CFileException(CFileException::FromErrno(errno), errno, m_strFilePath);
}

// ------------------------------------------------------------------ CMemFile

CMemFile::CMemFile(const void* data, std::size_t size)
    : m_bytes(static_cast<const std::uint8_t*>(data),
              static_cast<const std::uint8_t*>(data) + size) {}

std::size_t CMemFile::Read(void* buffer, std::size_t count) {
    const std::size_t n = std::min(count, m_bytes.size() - m_position);
    if (n)
        std::memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += n;
    return n;
}

// Overwrites from the current position and grows only as needed: 5 bytes written at position 8 of
// 10 leave a size of 13.
void CMemFile::Write(const void* buffer, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    if (m_position + count > m_bytes.size())
        m_bytes.resize(m_position + count);
    std::memcpy(m_bytes.data() + m_position, p, count);
    m_position += count;
}

// ------------------------------------------------------------------ CArchive

namespace {

constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;

// Swapping twice restores the value, so the same function serves storing and loading.
std::uint32_t ToLittle(std::uint32_t v) {
    if constexpr (kLittleEndianHost)
        return v;
    return __builtin_bswap32(v);
}

void SwapBlock(void* data, std::size_t count) {
    if constexpr (!kLittleEndianHost) {
        auto* p = static_cast<std::uint32_t*>(data);
        for (std::size_t i = 0; i < count; ++i)
            p[i] = __builtin_bswap32(p[i]);
    } else {
        (void)data;
        (void)count;
    }
}

}  // namespace

// The minimum of 16 bytes keeps every 4-byte number smaller than the buffer. The file is not
// owned: it must outlive the archive and is not closed by it.
CArchive::CArchive(CFile* file, Mode mode, std::size_t bufferSize)
    : m_pFile(file), m_mode(mode), m_buffer(std::max<std::size_t>(bufferSize, 16)) {}

// An exception must not leave a destructor, so a failed last write goes unreported here; Close
// reports it.
CArchive::~CArchive() {
    if (!m_closed && IsStoring()) {
        try {
            Flush();
        } catch (...) {
        }
    }
}

// m_consumed counts bytes handed to the caller, not those read ahead: after 8 of 100 bytes it
// gives 92 even if the buffer already holds the rest. It presumes that loading began at the file's
// start.
std::uint64_t CArchive::GetRemaining() const {
    const std::uint64_t length = m_pFile->GetLength();
    return length > m_consumed ? length - m_consumed : 0;
}

void CArchive::Flush() {
    // While loading, m_end marks the data read ahead, which must not be written back.
    if (IsStoring() && m_end > 0) {
        m_pFile->Write(m_buffer.data(), m_end);
        m_end = 0;
    }
}

void CArchive::Close() {
    Flush();
    m_closed = true;
}

void CArchive::Write(const void* buffer, std::size_t count) {
    if (IsLoading())
        throw CArchiveException(CArchiveException::readOnly, m_pFile->GetFilePath());
    // A block as large as the buffer goes straight to the file, after the bytes held so far so
    // that the order is kept.
    if (count >= m_buffer.size()) {
        Flush();
        m_pFile->Write(buffer, count);
        return;
    }
    // With 12 of 16 bytes held, 8 more do not fit: the 12 are written and the 8 start the buffer
    // afresh.
    if (m_end + count > m_buffer.size())
        Flush();
    std::memcpy(m_buffer.data() + m_end, buffer, count);
    m_end += count;
}

// Empties the buffer first, then fetches the rest. With a 16-byte buffer, 4 bytes left and 10
// asked for, it copies 4, refills, copies 6 and leaves m_begin at 6. Fewer bytes than asked means
// the file ended; no exception is thrown for that.
std::size_t CArchive::Read(void* buffer, std::size_t count) {
    if (IsStoring())
        throw CArchiveException(CArchiveException::writeOnly, m_pFile->GetFilePath());
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = std::min(count, m_end - m_begin);
    if (done)
        std::memcpy(out, m_buffer.data() + m_begin, done);
    m_begin += done;
    if (done < count) {
        const std::size_t want = count - done;
        if (want >= m_buffer.size()) {
            done += m_pFile->Read(out + done, want);  // large block straight into place
        } else {
            m_begin = 0;
            m_end = m_pFile->Read(m_buffer.data(), m_buffer.size());
            const std::size_t n = std::min(want, m_end);
            std::memcpy(out + done, m_buffer.data(), n);
            m_begin = n;
            done += n;
        }
    }
    m_consumed += done;
    return done;
}

CArchive& CArchive::operator<<(std::int32_t value) {
    const std::uint32_t v = ToLittle(static_cast<std::uint32_t>(value));
    Write(&v, sizeof v);
    return *this;
}

// The bit pattern is stored, not a converted number, so the float comes back exactly.
CArchive& CArchive::operator<<(float value) {
    const std::uint32_t v = ToLittle(std::bit_cast<std::uint32_t>(value));
    Write(&v, sizeof v);
    return *this;
}

// A value cut off by the end of the file throws and leaves the caller's variable unchanged.
CArchive& CArchive::operator>>(std::int32_t& value) {
    std::uint32_t v = 0;
    if (Read(&v, sizeof v) != sizeof v)
        throw CArchiveException(CArchiveException::endOfFile, m_pFile->GetFilePath());
    value = static_cast<std::int32_t>(ToLittle(v));
    return *this;
}

CArchive& CArchive::operator>>(float& value) {
    std::uint32_t v = 0;
    if (Read(&v, sizeof v) != sizeof v)
        throw CArchiveException(CArchiveException::endOfFile, m_pFile->GetFilePath());
    value = std::bit_cast<float>(ToLittle(v));
    return *this;
}

void CArchive::WriteFloats(const float* values, std::size_t count) {
    if constexpr (kLittleEndianHost) {
        Write(values, count * sizeof(float));
    } else {
        // The source is const and cannot be swapped in place, so each value goes through the
        // operator.
        for (std::size_t i = 0; i < count; ++i)
            *this << values[i];
    }
}

// Returns the whole floats read and does not throw at the end, so the caller has to compare with
// count. If 10 bytes remain, the result is 2 and the last 2 bytes are used up.
std::size_t CArchive::ReadFloats(float* values, std::size_t count) {
    const std::size_t bytes = Read(values, count * sizeof(float));
    const std::size_t n = bytes / sizeof(float);
    SwapBlock(values, n);
    return n;
}
