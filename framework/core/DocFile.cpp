#include "DocFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <new>
#include <vector>

#include "Document.h"
#include "Format.h"

const char* const kTextUnexpectedFormat = "予期しないﾌｧｲﾙ形式です。";
const char* const kTextOpenFailed = "ﾄﾞｷｭﾒﾝﾄを開くことに失敗しました。";
const char* const kTextSaveFailed = "ﾄﾞｷｭﾒﾝﾄの保存に失敗しました。";

std::string FileErrorText(CFileException::Cause cause, int osError, const std::string& fullPath,
                          bool writing) {
    const std::string& f = fullPath;
    switch (cause) {
        case CFileException::fileNotFound:
            return writing ? f + " を作成できません。保存先のﾌｫﾙﾀﾞが見つかりません。"
                           : f + " が見つかりません。";
        case CFileException::badPath:
            return f + " は無効なﾊﾟｽです。ﾌｫﾙﾀﾞ名とﾌｧｲﾙ名を確認してください。";
        case CFileException::tooManyOpenFiles:
            return f + " を開けません。開いているﾌｧｲﾙが多すぎます。";
        case CFileException::accessDenied:
            return writing ? f + " に書き込めません。ｱｸｾｽが拒否されました。"
                           : f + " を開けません。ｱｸｾｽが拒否されました。";
        case CFileException::sharingViolation:
        case CFileException::lockViolation:
            return f + " は他のﾌﾟﾛｸﾞﾗﾑが使用中のため、ｱｸｾｽできません。";
        case CFileException::diskFull:
        case CFileException::directoryFull:
            return f + " を保存できません。ﾃﾞｨｽｸの空き領域が不足しています。";
        case CFileException::readOnlyFileSystem:
            return f + " に書き込めません。読み取り専用のﾃﾞｨｽｸです。";
        case CFileException::isDirectory:
            return writing ? f + " はﾌｫﾙﾀﾞです。ﾌｧｲﾙとして保存できません。"
                           : f + " はﾌｫﾙﾀﾞです。ﾌｧｲﾙとして開けません。";
        case CFileException::hardIO:
            return writing ? f + " の書き込み中に I/O ｴﾗｰが発生しました。"
                           : f + " の読み込み中に I/O ｴﾗｰが発生しました。";
        case CFileException::fileTooLarge:
            return writing ? f + " は大きすぎるため、保存できません。"
                           : f + " は大きすぎるため、開けません。";
        case CFileException::endOfFile:
            return f + " の終わりを越えて読み込もうとしました。";
        case CFileException::invalidFile:
        case CFileException::none:
        case CFileException::genericException:
            break;
    }
    std::string text = writing ? f + " の保存中に予期しないｴﾗｰが発生しました。"
                               : f + " へのｱｸｾｽ中に予期しないｴﾗｰが発生しました。";
    if (osError != 0)
        lvm5::AppendFormatC(text, " (ｴﾗｰ %d)", osError);
    return text;
}

OpenResult ReadDocumentFile(CDocument& doc, const std::string& absPath) {
    OpenResult result;
    CPosixFile file;
    CFileException::Cause cause = CFileException::none;
    int osError = 0;
    if (!file.Open(absPath, CPosixFile::modeRead | CPosixFile::shareDenyWrite, &cause, &osError)) {
        result.message = FileErrorText(cause, osError, absPath, false);
        return result;
    }
    if (file.GetLength() == 0) {
        result.ok = true;  // an empty file is accepted as it is
        return result;
    }
    result.readBegun = true;
    try {
        CArchive ar(&file, CArchive::load);
        doc.Serialize(ar);
        ar.Close();
        result.ok = true;
    } catch (const CArchiveException& e) {
        result.message =
            e.m_cause == CArchiveException::endOfFile ? kTextUnexpectedFormat : kTextOpenFailed;
    } catch (const CFileException& e) {
        result.message = FileErrorText(e.m_cause, e.m_lOsError, absPath, false);
    } catch (const CUserException&) {
    } catch (...) {
        result.message = kTextOpenFailed;
    }
    return result;
}

SaveResult WriteDocumentFile(CDocument& doc, const std::string& absPath) {
    SaveResult result;
    CAtomicFile out;
    CFileException::Cause cause = CFileException::none;
    int osError = 0;
    if (!out.Begin(absPath, &cause, &osError)) {
        result.message = FileErrorText(cause, osError, absPath, true);
        return result;
    }
    try {
        {
            CArchive ar(&out.File(), CArchive::store);
            doc.Serialize(ar);
            ar.Close();
        }
        out.Commit();
        result.ok = true;
    } catch (const CFileException& e) {
        result.message = FileErrorText(e.m_cause, e.m_lOsError, absPath, true);
    } catch (const CUserException&) {
    } catch (...) {
        result.message = kTextSaveFailed;
    }
    out.Abort();
    return result;
}

// --------------------------------------------------------------- CAtomicFile

namespace {

std::string DirName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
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

}  // namespace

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
        m_targetPath = path;
        m_inPlace = true;
        m_file.Attach(fd, path);
        return true;
    }

    int err = 0;
    std::string target;
    if (!ResolveLinks(path, &target, &err))
        return fail(err);

    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return fail(EISDIR);
        // Replacing by rename needs only the folder's permission: keep the
        // file's own refusal for a file its user cannot write.
        if (::access(target.c_str(), W_OK) != 0)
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

    const auto slash = target.find_last_of('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = DirName(target) + "/." + name + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    m_path = path;
    m_targetPath = target;
    m_tempPath = temp;
    m_file.Attach(fd, path);
    return true;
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
    if (m_inPlace) {
        const int written = m_file.Detach();
        m_inPlace = false;
        if (::close(written) != 0)
            throw CFileException(CFileException::FromErrno(errno), errno, m_path);
        return;
    }
    const int fd = m_file.Detach();
    if (m_keepOwner && ::fchown(fd, m_uid, m_gid) != 0) {
        // Not the owner's to give away: the file becomes the writer's.
    }
    if (::fchmod(fd, m_mode) != 0) {
        const int err = errno;
        ::close(fd);
        fail(err);
    }
    if (::close(fd) != 0)
        fail(errno);
    if (::rename(m_tempPath.c_str(), m_targetPath.c_str()) != 0)
        fail(errno);
    m_tempPath.clear();
    // The rename is durable only once the folder is written too. The new file
    // is in place by now, so a failure here is not reported as a failed save.
    const int dir = ::open(DirName(m_targetPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void CAtomicFile::Abort() {
    m_file.Close();
    m_inPlace = false;
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}
