#pragma once
// The journal of the measurement in a document, on disk until the measurement
// is safe: each stored point is appended and synced (fdatasync) before the
// dialog shows it as finished, so a killed program, a crash or a power loss
// loses at most the point in progress. The journal ends (its file removed)
// when the measurement is saved or deliberately given up.
//
//     CRunJournal journal;
//     journal.SetFolder(DefaultFolder());        // none: journalling is off
//     journal.Begin({count, name, startTime});   // a run starts
//     journal.Store({i, t, h, v, y, p});         // after each point
//     journal.End();                             // saved, or discarded
//
// While a journal lives, the copy of the program that writes it holds an
// exclusive flock on it, so that another copy never mistakes it for one left
// by a crash (FindOrphans). The lock goes with the process.
#include <sys/types.h>

#include <string>
#include <vector>

#include "JournalFormat.h"

namespace lvm5::journal {

// Where journals live: $XDG_STATE_HOME/lvm5 (an absolute XDG_STATE_HOME),
// else $HOME/.local/state/lvm5; empty when neither is set.
std::string DefaultFolder();

// Journal files end so; others in the folder are not journals.
inline constexpr const char* kJournalSuffix = ".lvj";

class COrphanJournal;

class CRunJournal {
  public:
    CRunJournal() = default;
    // Lets go of the file without removing it: a measurement not yet safe
    // stays journalled for a later start.
    ~CRunJournal();
    CRunJournal(const CRunJournal&) = delete;
    CRunJournal& operator=(const CRunJournal&) = delete;

    // Journals are written into folder (made when missing, mode 0700).
    // Without a folder journalling is off: nothing is written, nothing fails.
    void SetFolder(const std::string& folder);
    bool IsEnabled() const { return m_bEnabled; }

    // A journal for a run starting now; an earlier one is ended first. False
    // when it cannot be written (Failed() then tells so).
    bool Begin(const RunConditions& run);
    // Appends point p (p.index is the number of points so far) or replaces an
    // earlier one (a lower index), synced before it returns. False when it
    // could not be written, now or earlier in this run: nothing more is then
    // written, and what the file holds stays readable.
    bool Store(const Point& p);
    // The measurement is safe (saved) or given up: the file is removed.
    void End();
    // Takes over a journal found at start-up (its lock already held) as the
    // journal of the measurement restored from it.
    void Adopt(COrphanJournal& orphan);

    bool IsOpen() const { return m_fd >= 0; }
    // This run's journal could not be written (the run itself goes on).
    bool Failed() const { return m_bFailed; }
    int Count() const { return m_nCount; }
    const std::string& Path() const { return m_strPath; }

    // Test hook: behave as on a file system that refuses unnamed files
    // (O_TMPFILE), so the named temporary is used.
    static bool s_refuseUnnamedFiles;

  private:
    void Close();
    bool Create(const RunConditions& run);
    bool Fail();

    std::string m_strFolder;
    bool m_bEnabled = false;
    int m_fd = -1;
    int m_dirFd = -1;       // the folder, for removing the file by its name there
    std::string m_strName;  // in the folder; empty while it has none
    std::string m_strPath;
    off_t m_size = 0;  // bytes written and synced
    int m_nCount = 0;
    bool m_bFailed = false;
};

// A journal whose writer is gone: its lock was free and is now held by this
// object until it is discarded, set aside, adopted or destroyed (which keeps
// the file for a later start).
class COrphanJournal {
  public:
    COrphanJournal() = default;
    ~COrphanJournal();
    COrphanJournal(COrphanJournal&& other) noexcept;
    COrphanJournal& operator=(COrphanJournal&& other) noexcept;
    COrphanJournal(const COrphanJournal&) = delete;
    COrphanJournal& operator=(const COrphanJournal&) = delete;

    const std::string& Path() const { return m_strPath; }
    // Nothing when the file cannot be read.
    const std::optional<Contents>& GetContents() const { return m_contents; }
    // The run's start, or the file's modification time when unreadable.
    std::time_t SortTime() const { return m_sortTime; }

    // Removes the file (the measurement is given up).
    void Discard();
    // Renames an unreadable file out of the way (".damaged" after its name,
    // numbered if that exists); the new path, empty when it could not be
    // renamed.
    std::string SetAside();
    // Keeps the file for a later start and releases the lock.
    void Release();

  private:
    friend class CRunJournal;
    friend std::vector<COrphanJournal> FindOrphans(const std::string& folder);
    int m_fd = -1;
    int m_dirFd = -1;
    std::string m_strName;  // in the folder
    std::string m_strPath;
    std::optional<Contents> m_contents;
    std::time_t m_sortTime = 0;
};

// The journals in folder that no running copy holds, newest first, each
// locked; leftover temporaries of an interrupted start are removed.
std::vector<COrphanJournal> FindOrphans(const std::string& folder);

}  // namespace lvm5::journal
