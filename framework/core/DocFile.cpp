/*
 * Loads and stores a document through a CArchive and words failures in Japanese for the user. Both
 * directions open the file first, run the document's Serialize over it, and turn what that throws
 * into a result struct whose ok flag is set last. Reading works on the file itself, while writing
 * goes through CAtomicFile and counts as done only after Commit. A CUserException leaves the
 * message empty, because the document has then told the user itself.
 */
#include "DocFile.h"

#include <sys/stat.h>
#include <cerrno>
#include <new>

#include "Document.h"
#include "Format.h"

const char* const kTextUnexpectedFormat = "予期しないﾌｧｲﾙ形式です。";
const char* const kTextOpenFailed = "ﾄﾞｷｭﾒﾝﾄを開くことに失敗しました。";
const char* const kTextSaveFailed = "ﾄﾞｷｭﾒﾝﾄの保存に失敗しました。";

// A cause with a text of its own returns from inside the switch; the last three, and any value
// without a case, leave it for the general text below.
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
        case CFileException::notRegularFile:
            return writing ? f + " は通常のﾌｧｲﾙではないため、保存できません。"
                           : f + " は通常のﾌｧｲﾙではないため、開けません（ﾃﾞﾊﾞｲｽ、ﾊﾟｲﾌﾟなど）。";
        case CFileException::invalidFile:
        case CFileException::none:
        case CFileException::genericException:
            break;
    }
    std::string text = writing ? f + " の保存中に予期しないｴﾗｰが発生しました。"
                               : f + " へのｱｸｾｽ中に予期しないｴﾗｰが発生しました。";
    // Only the general text carries the system's number, as it names no cause. With osError 5 it
    // ends in " (ｴﾗｰ 5)"; 0 means there is no number to show.
    if (osError != 0)
        lvm5::AppendFormatC(text, " (ｴﾗｰ %d)", osError);
    return text;
}

OpenResult ReadDocumentFile(CDocument& doc, const std::string& absPath) {
    OpenResult result;
    CPosixFile file;
    CFileException::Cause cause = CFileException::none;
    int osError = 0;
    if (!file.Open(absPath,
                   CPosixFile::modeRead | CPosixFile::shareDenyWrite | CPosixFile::modeRegularOnly,
                   &cause, &osError)) {
        result.message = FileErrorText(cause, osError, absPath, false);
        return result;
    }
    if (file.GetLength() == 0) {
        // An empty file is accepted as it is; one that says it is empty but
        // yields bytes is no stored file.
        char probe = 0;
        try {
            if (file.Read(&probe, 1) != 0) {
                result.message = FileErrorText(CFileException::notRegularFile, 0, absPath, false);
                return result;
            }
        } catch (const CFileException& e) {
            result.message = FileErrorText(e.m_cause, e.m_lOsError, absPath, false);
            return result;
        }
        // Serialize has not run, so the document still holds what it held before, and readBegun
        // stays false although ok is true.
        result.ok = true;
        return result;
    }
    // Set ahead of the try, so that a failure in any step below, even in creating the archive,
    // tells the caller that the document may be half filled.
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
        // The empty handler above keeps a CUserException from getting this text. What no handler
        // names, such as std::bad_alloc, ends here.
        result.message = kTextOpenFailed;
    }
    return result;
}

bool IsSameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    // Inode numbers are unique only within one file system, so the device has to match too.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string SameAsInputText(const std::string& outPath) {
    return outPath + " は入力ﾌｧｲﾙと同じﾌｧｲﾙです。入力ﾌｧｲﾙの上には書き出せません。";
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
            // The inner block destroys the archive before Commit, so it no longer uses the file by
            // then.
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
    // Runs after a successful Commit as well as after a caught failure, so Abort must leave a
    // committed file alone.
    out.Abort();
    return result;
}
