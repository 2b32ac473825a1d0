#pragma once
#include <sys/types.h>
#include <string>

#include "Archive.h"

// A file replaced only when it is complete. The target's folder is opened
// once and everything after is relative to it. The bytes go to an unnamed
// file in that folder (O_TMPFILE), which gets a name only when complete and
// is then renamed over the target; where the file system refuses unnamed
// files (or /proc, which names them, is missing), to a hidden temporary ".NAME.XXXXXX.lvm5-tmp"
// that is locked while written. Beginning a write removes unlocked temporaries of that naming that
// an earlier crash left in the folder. Every write and the final sync are
// checked; without Commit (or after a failure) the temporary is removed and
// the target stays as it was. A target that is a symbolic link is written
// through: the file it points to is replaced, the link stays. A target that is
// a device, a pipe or a socket is written in place (nothing can be kept for
// it). An existing target keeps its permission bits (and, where allowed, its
// owner); a new one gets 0666 less the umask.
class CAtomicFile {
  public:
    CAtomicFile() = default;
    ~CAtomicFile();  // aborts when not committed
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    // False with the cause filled in when the temporary cannot be made (the
    // folder is missing, the target is a folder or read-only, and so on).
    bool Begin(const std::string& path, CFileException::Cause* cause = nullptr,
               int* osError = nullptr);
    // The temporary file; its writes throw CFileException naming the target.
    CPosixFile& File() { return m_file; }
    // Syncs, names and renames over the target, then syncs the folder.
    // Throws CFileException (the temporary then removed) on failure.
    void Commit();
    // Removes the temporary; the target is untouched.
    void Abort();
    bool IsActive() const { return m_file.IsOpen(); }

    // False makes every later Begin use a named temporary, as on a file
    // system without O_TMPFILE (for tests of that path).
    static void SetUnnamedTemporaries(bool allowed);

  private:
    void RemoveStaleTemporaries();

    CPosixFile m_file;
    std::string m_path;      // as given, for messages
    std::string m_name;      // the replaced file's name in its folder (a link's target)
    std::string m_tempName;  // the temporary's name in the folder; empty while unnamed
    int m_dirFd = -1;
    bool m_inPlace = false;  // a device or pipe, written directly
    mode_t m_mode = 0;
    bool m_keepOwner = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};
