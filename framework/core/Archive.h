#pragma once
// Files and the serialization archive. The archive writes 4-byte little-endian
// integers and floats whatever the host's byte order, adds no bytes of its own,
// and moves raw blocks in one call. File failures are the only exceptions in
// the program: CFileException for the file system, CArchiveException for an
// archive that reaches the end of the file in the middle of a value.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

class CFileException : public std::exception {
  public:
    enum Cause {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        directoryFull,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
        readOnlyFileSystem,
        isDirectory,
        fileTooLarge,
        notRegularFile,  // a device, pipe, socket or pseudo-file where a file was wanted
    };
    CFileException(Cause cause, int osError, std::string fileName)
        : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)) {}
    static Cause FromErrno(int err);
    const char* what() const noexcept override { return "file exception"; }

    Cause m_cause;
    int m_lOsError;
    std::string m_strFileName;
};

class CArchiveException : public std::exception {
  public:
    enum Cause { none, genericException, readOnly, endOfFile, writeOnly };
    CArchiveException(Cause cause, std::string fileName)
        : m_cause(cause), m_strFileName(std::move(fileName)) {}
    const char* what() const noexcept override { return "archive exception"; }

    Cause m_cause;
    std::string m_strFileName;
};

// Thrown by a document's Serialize after it has shown its own message (the
// allocation warning, for example): the operation fails, nothing more is shown.
class CUserException : public std::exception {
  public:
    const char* what() const noexcept override { return "user already notified"; }
};

// A file the archive reads or writes.
class CFile {
  public:
    virtual ~CFile() = default;
    // Reads up to count bytes; fewer only at the end of the file. Throws
    // CFileException on an I/O error.
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    // Writes all bytes or throws CFileException.
    virtual void Write(const void* buffer, std::size_t count) = 0;
    virtual std::uint64_t GetLength() const = 0;
    virtual std::uint64_t GetPosition() const = 0;
    virtual void Flush() {}
    const std::string& GetFilePath() const { return m_strFilePath; }

  protected:
    std::string m_strFilePath;
};

// A file on disk through a POSIX descriptor.
class CPosixFile : public CFile {
  public:
    enum OpenFlags {
        modeRead = 0x0,
        modeWrite = 0x1,
        modeReadWrite = 0x2,
        modeCreate = 0x1000,  // create, or truncate an existing file
        shareDenyWrite = 0x20,
        shareExclusive = 0x10,
        // Only a regular file on a real file system: anything else (a FIFO, a
        // device, a socket, a file of proc or sys) is refused as
        // notRegularFile, a FIFO without ever blocking in open.
        modeRegularOnly = 0x4000,
    };
    CPosixFile() = default;
    ~CPosixFile() override;
    CPosixFile(const CPosixFile&) = delete;
    CPosixFile& operator=(const CPosixFile&) = delete;

    // False with the cause filled in when the file cannot be opened.
    bool Open(const std::string& path, unsigned flags, CFileException::Cause* cause = nullptr,
              int* osError = nullptr);
    // Opens an existing descriptor (taken over, closed by Close).
    void Attach(int fd, const std::string& path);
    void Close();
    // Gives up the descriptor without closing it (for a caller that must see
    // the error of close itself).
    int Detach();
    bool IsOpen() const { return m_fd >= 0; }
    int GetDescriptor() const { return m_fd; }
    // For a pipe or socket: a write whose reader is gone fails with EPIPE (a
    // CFileException) instead of ending the process with SIGPIPE.
    void SetPipeSafe(bool safe) { m_pipeSafe = safe; }

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    std::uint64_t GetLength() const override;
    std::uint64_t GetPosition() const override;
    void Flush() override;  // fsync

  private:
    int m_fd = -1;
    std::uint64_t m_position = 0;
    bool m_pipeSafe = false;
};

// A file in memory, for tests and the fuzzer.
class CMemFile : public CFile {
  public:
    CMemFile() = default;
    explicit CMemFile(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    CMemFile(const void* data, std::size_t size);

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    std::uint64_t GetLength() const override { return m_bytes.size(); }
    std::uint64_t GetPosition() const override { return m_position; }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

  private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

class CArchive {
  public:
    enum Mode { store = 0, load = 1 };
    CArchive(CFile* file, Mode mode, std::size_t bufferSize = 64 * 1024);
    ~CArchive();  // flushes a storing archive when Close was not called (errors are lost)
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsStoring() const { return m_mode == store; }
    bool IsLoading() const { return m_mode == load; }
    CFile* GetFile() const { return m_pFile; }
    // Bytes not yet read: the file's length less what the archive has consumed.
    std::uint64_t GetRemaining() const;

    CArchive& operator<<(std::int32_t value);
    CArchive& operator<<(float value);
    // Throw CArchiveException(endOfFile) when fewer than 4 bytes remain.
    CArchive& operator>>(std::int32_t& value);
    CArchive& operator>>(float& value);

    // Raw blocks: one call, no per-value work. Read returns the bytes read,
    // fewer at the end of the file (no exception).
    void Write(const void* buffer, std::size_t count);
    std::size_t Read(void* buffer, std::size_t count);
    // Little-endian float arrays, swapped only on a big-endian host.
    void WriteFloats(const float* values, std::size_t count);
    std::size_t ReadFloats(float* values, std::size_t count);  // values read

    void Flush();
    void Close();  // flushes; errors throw

  private:
    CFile* m_pFile;
    Mode m_mode;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_begin = 0;  // loading: next unread byte in the buffer
    std::size_t m_end = 0;    // loading: bytes in the buffer; storing: bytes pending
    std::uint64_t m_consumed = 0;
    bool m_closed = false;
};
