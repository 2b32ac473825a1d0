// The measurement journal on a real file system: its format, the writer, the
// locks that tell a living copy's journal from a crashed one, and the search
// for journals left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

#include "JournalFormat.h"
#include "RunJournal.h"
#include "TestEnv.h"

namespace {

namespace fs = std::filesystem;
using lvm5::journal::CRunJournal;
using lvm5::journal::FindOrphans;
using lvm5::journal::ParseJournal;
using lvm5::journal::Point;
using lvm5::journal::RunConditions;
using lvm5::test::ScopedEnv;
using lvm5::test::TempDir;

// A file that cannot be opened gives an empty string, not an error, so a missing journal shows up
// as a failed ParseJournal in the test that reads it.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces whatever the file held. The temporary stream closes at the end of the statement, so the
// bytes can be read by the next step.
void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A folder that does not exist gives an empty list, because the error goes into ec instead of
// being thrown. Names that start with a dot are listed too, so leftover temporaries are seen. The
// order of a directory walk is unspecified, hence the sort.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Point k with values of every kind a reading can take, NaN and -0 included.
Point PointAt(int k) {
    // The horizontal value cycles with k: point 1 gets -0, point 4 NaN, and point 7 again 1234.56
    // (7 % 5 = 2). Five consecutive points therefore cover the whole list.
    const float odd[] = {0.0f, -0.0f, 1234.56f, -9999.99f, std::numeric_limits<float>::quiet_NaN()};
    return Point{k,      static_cast<float>(k), odd[k % 5], 0.01f * static_cast<float>(k), -1.5f,
                 3.0e38f};
}

// Compares bits because == would call NaN different from itself and -0 equal to 0. The unsettled
// flag is left out; tests that care about it check it separately.
bool SameBits(const Point& a, const Point& b) {
    return a.index == b.index &&
           std::bit_cast<std::uint32_t>(a.time) == std::bit_cast<std::uint32_t>(b.time) &&
           std::bit_cast<std::uint32_t>(a.horz) == std::bit_cast<std::uint32_t>(b.horz) &&
           std::bit_cast<std::uint32_t>(a.vert) == std::bit_cast<std::uint32_t>(b.vert) &&
           std::bit_cast<std::uint32_t>(a.yaw) == std::bit_cast<std::uint32_t>(b.yaw) &&
           std::bit_cast<std::uint32_t>(a.pitch) == std::bit_cast<std::uint32_t>(b.pitch);
}

const RunConditions kRun{12, "試料A-01", 1700000000};

// Builds in memory the bytes of a run that stored points 0 to points - 1 in order, so the format
// tests can cut and alter them without touching a file.
std::string JournalBytes(int points) {
    std::string bytes = lvm5::journal::EncodeHeader(kRun);
    for (int k = 0; k < points; ++k)
        bytes += lvm5::journal::EncodeRecord(PointAt(k));
    return bytes;
}

// Besides the ordinary run, the cases cover an empty name with no start time, a name in half-width
// katakana and a start time before 1970. Seven points take in the whole cycle of PointAt.
TEST(JournalFormat, HeaderAndRecordsReadBackBitForBit) {
    for (const RunConditions& run :
         {kRun, RunConditions{2, "", std::nullopt}, RunConditions{9999, "ｻﾝﾌﾟﾙ", -5}}) {
        std::string bytes = lvm5::journal::EncodeHeader(run);
        for (int k = 0; k < 7; ++k)
            bytes += lvm5::journal::EncodeRecord(PointAt(k));
        const auto c = ParseJournal(bytes);
        ASSERT_TRUE(c.has_value()) << run.sampleName;
        EXPECT_EQ(c->run.divisionCount, run.divisionCount);
        EXPECT_EQ(c->run.sampleName, run.sampleName);
        EXPECT_EQ(c->run.startTime, run.startTime);
        EXPECT_FALSE(c->tornTail);
        EXPECT_EQ(c->validBytes, bytes.size());
        ASSERT_EQ(c->points.size(), 7u);
        for (int k = 0; k < 7; ++k)
            EXPECT_TRUE(SameBits(c->points[k], PointAt(k))) << k;
    }
    // A settled point takes exactly one record of fixed size. The tests that cut or alter journals
    // work out their offsets from this.
    EXPECT_EQ(lvm5::journal::EncodeRecord(PointAt(1)).size(), lvm5::journal::kRecordBytes);
}

// The record order here is 0, 1, 2, 1, 3. The second record for point 1 overwrites the first in
// place and does not move the next expected index, so point 3 still follows and four points
// result.
TEST(JournalFormat, LaterRecordOfAPointReplacesIt) {
    Point again = PointAt(1);
    again.horz = 77.0f;
    const auto c = ParseJournal(JournalBytes(3) + lvm5::journal::EncodeRecord(again) +
                                lvm5::journal::EncodeRecord(PointAt(3)));
    ASSERT_TRUE(c.has_value());
    ASSERT_EQ(c->points.size(), 4u);
    EXPECT_EQ(c->points[1].horz, 77.0f);
    EXPECT_TRUE(SameBits(c->points[3], PointAt(3)));
}

// With keep = 0 the file ends on a record boundary and nothing is torn; from 1 up to one byte
// short of a record the tail is torn. In both cases validBytes stops at lastStart, the end of the
// last whole record.
TEST(JournalFormat, CutLastRecordIsDroppedAtEveryOffset) {
    const std::string whole = JournalBytes(4);
    const std::size_t lastStart = whole.size() - lvm5::journal::kRecordBytes;
    for (std::size_t keep = 0; keep < lvm5::journal::kRecordBytes; ++keep) {
        const auto c = ParseJournal(whole.substr(0, lastStart + keep));
        ASSERT_TRUE(c.has_value()) << keep;
        EXPECT_EQ(c->points.size(), 3u) << keep;
        EXPECT_EQ(c->tornTail, keep != 0) << keep;
        EXPECT_EQ(c->validBytes, lastStart) << keep;
    }
    // A last record of full length whose check fails (its bytes never reached
    // the disk) is a cut one too.
    std::string zeroed = whole;
    std::fill(zeroed.begin() + static_cast<long>(lastStart), zeroed.end(), '\0');
    const auto c = ParseJournal(zeroed);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->points.size(), 3u);
    EXPECT_TRUE(c->tornTail);
}

// Only a bad last record is forgiven, since an interrupted write can explain it. Damage to the
// header or to a record with others after it makes ParseJournal refuse the whole journal instead
// of returning the points before it.
TEST(JournalFormat, DamageElsewhereMakesItUnreadable) {
    const std::string whole = JournalBytes(4);
    const std::size_t header = lvm5::journal::EncodeHeader(kRun).size();
    struct Case {
        std::string name;
        std::string bytes;
    };
    std::vector<Case> cases;
    // Includes cut = 0, the empty file. The header has no shorter form that is accepted.
    for (std::size_t cut = 0; cut < header; ++cut)
        cases.push_back({"header cut after " + std::to_string(cut), whole.substr(0, cut)});
    for (std::size_t at : {std::size_t{0}, std::size_t{5}, std::size_t{9}, header - 1}) {
        std::string b = whole;
        b[at] = static_cast<char>(b[at] ^ 0x40);
        cases.push_back({"header byte " + std::to_string(at) + " changed", b});
    }
    std::string middle = whole;
    // This byte must stay clear of the last record, where a failed check counts as a cut tail and
    // the journal would still be read. It lies in the second record as long as kRecordBytes is
    // over 15 and at most 30.
    middle[header + 30] = static_cast<char>(middle[header + 30] ^ 1);
    cases.push_back({"second record changed", middle});
    // The records in this case and the next are encoded whole, so it is their indexes that must
    // get them refused: point 2 cannot follow point 0.
    cases.push_back({"a point skipped", lvm5::journal::EncodeHeader(kRun) +
                                            lvm5::journal::EncodeRecord(PointAt(0)) +
                                            lvm5::journal::EncodeRecord(PointAt(2))});
    cases.push_back({"negative index",
                     lvm5::journal::EncodeHeader(kRun) + lvm5::journal::EncodeRecord(Point{-1})});
    for (const Case& c : cases)
        EXPECT_FALSE(ParseJournal(c.bytes).has_value()) << c.name;
}

// A point taken before its reading settled carries a mark record after its
// own; runs without such points write exactly the records they always did.
TEST(JournalFormat, MarksOfPointsTakenBeforeTheySettled) {
    using lvm5::journal::EncodeRecord;
    using lvm5::journal::kRecordBytes;
    // Works on its own copy of the point, so the caller's stays settled.
    auto unsettled = [](Point p) {
        p.unsettled = true;
        return p;
    };
    // The point's own record comes first, identical to that of a settled point, and the mark is a
    // second record of the same size behind it.
    EXPECT_EQ(EncodeRecord(unsettled(PointAt(1))).size(), 2 * kRecordBytes);
    EXPECT_EQ(EncodeRecord(unsettled(PointAt(1))).substr(0, kRecordBytes),
              EncodeRecord(PointAt(1)));
    const std::string header = lvm5::journal::EncodeHeader(kRun);
    const std::string marked = header + EncodeRecord(PointAt(0)) +
                               EncodeRecord(unsettled(PointAt(1))) + EncodeRecord(PointAt(2));
    // Each case lists the mark expected for each point. Storing a point again clears its mark
    // unless a new mark follows. In the last case the cut falls 11 bytes into the mark record, so
    // point 1 itself survives and reads as settled.
    const struct {
        const char* name;
        std::string bytes;
        std::vector<bool> marks;
    } cases[] = {
        {"one marked", marked, {false, true, false}},
        {"taken again, settled", marked + EncodeRecord(PointAt(1)), {false, false, false}},
        {"taken again, unsettled",
         marked + EncodeRecord(PointAt(1)) + EncodeRecord(unsettled(PointAt(1))),
         {false, true, false}},
        {"the last point's mark cut off",
         header + EncodeRecord(PointAt(0)) +
             EncodeRecord(unsettled(PointAt(1))).substr(0, kRecordBytes + 11),
         {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto j = ParseJournal(c.bytes);
        ASSERT_TRUE(j.has_value());
        ASSERT_EQ(j->points.size(), c.marks.size());
        for (std::size_t k = 0; k < c.marks.size(); ++k) {
            EXPECT_EQ(j->points[k].unsettled, c.marks[k]) << k;
            // The mark must change only the flag and leave the measured values as the point's own
            // record gave them.
            EXPECT_TRUE(SameBits(j->points[k], PointAt(static_cast<int>(k)))) << k;
        }
    }
    // A mark of a point not yet recorded was not written by a run.
    Point ahead = PointAt(2);
    // A negative index sets a mark apart from a point. Only point 0 is on record when this one
    // comes, so it has nothing to refer to. Point 1 is put after it so that the mark is not the
    // last record.
    ahead.index = -3;
    EXPECT_FALSE(ParseJournal(header + EncodeRecord(PointAt(0)) + EncodeRecord(ahead) +
                              EncodeRecord(PointAt(1)))
                     .has_value());
}

class JournalFiles : public ::testing::Test {
  protected:
    // Neither state nor lvm5 is created by the fixture, so Begin has to make both levels. Tests
    // that place files here themselves must create the folder first or run after a Begin.
    std::string Folder() const { return m_dir.File("state/lvm5"); }
    TempDir m_dir;
};

// Runs the same sequence for both ways of creating the file. End removes the file of the first
// pass, which is why the second again expects exactly one entry.
TEST_F(JournalFiles, EachStoredPointIsOnDiskAndEndRemovesTheFile) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed file");
        // The flag is static and so shared by all journals in the process. It matters only while
        // Begin creates the file and is put back right after.
        CRunJournal::s_refuseUnnamedFiles = named;
        CRunJournal journal;
        journal.SetFolder(Folder());
        ASSERT_TRUE(journal.Begin(kRun));
        CRunJournal::s_refuseUnnamedFiles = false;
        EXPECT_TRUE(fs::is_directory(Folder()));
        // Folder and file are open to their owner alone, 0700 and 0600.
        EXPECT_EQ(fs::status(Folder()).permissions() & fs::perms::all, fs::perms::owner_all);
        ASSERT_EQ(Entries(Folder()).size(), 1u);
        EXPECT_EQ(fs::path(journal.Path()).parent_path(), fs::path(Folder()));
        EXPECT_EQ(fs::path(journal.Path()).extension(), ".lvj");
        EXPECT_EQ(fs::status(journal.Path()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        for (int k = 0; k < 5; ++k) {
            ASSERT_TRUE(journal.Store(PointAt(k)));
            // Reads through a separate descriptor while the journal is still open, so a record
            // held back in a buffer of the writer would be missed here.
            const auto c = ParseJournal(Slurp(journal.Path()));
            ASSERT_TRUE(c.has_value());
            ASSERT_EQ(c->points.size(), static_cast<std::size_t>(k + 1));
            EXPECT_TRUE(SameBits(c->points.back(), PointAt(k)));
        }
        EXPECT_EQ(journal.Count(), 5);
        // Out of order is refused and ends this journal's writing.
        EXPECT_FALSE(journal.Store(PointAt(7)));
        // The failure sticks: even point 5, which would have been the next in order, is refused
        // afterwards. The refused points leave no bytes behind, so the file still parses to five.
        EXPECT_TRUE(journal.Failed());
        EXPECT_FALSE(journal.Store(PointAt(5)));
        EXPECT_EQ(ParseJournal(Slurp(journal.Path()))->points.size(), 5u);
        journal.End();
        // End clears the failure and removes the file even when the journal had stopped writing.
        EXPECT_FALSE(journal.Failed());
        EXPECT_TRUE(Entries(Folder()).empty());
    }
}

TEST_F(JournalFiles, MarkedPointsReachTheFileAndComeBack) {
    CRunJournal j;
    j.SetFolder(Folder());
    ASSERT_TRUE(j.Begin(kRun));
    Point first = PointAt(0);
    first.unsettled = true;
    ASSERT_TRUE(j.Store(first));
    ASSERT_TRUE(j.Store(PointAt(1)));
    // Count is in points, not records: the file now holds three records, two of them for point 0.
    EXPECT_EQ(j.Count(), 2);
    std::ifstream in(j.Path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const auto c = ParseJournal(bytes);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->validBytes, bytes.size());
    ASSERT_EQ(c->points.size(), 2u);
    EXPECT_TRUE(c->points[0].unsettled);
    EXPECT_FALSE(c->points[1].unsettled);
    j.End();
}

TEST_F(JournalFiles, NewRunEndsTheEarlierJournalAndDestructionKeepsIt) {
    std::string kept;
    {
        CRunJournal journal;
        journal.SetFolder(Folder());
        ASSERT_TRUE(journal.Begin(kRun));
        const std::string first = journal.Path();
        ASSERT_TRUE(journal.Store(PointAt(0)));
        // Begin on an open journal ends the earlier one and deletes its file. The new file gets
        // another name although the run conditions are the same.
        ASSERT_TRUE(journal.Begin(kRun));
        EXPECT_FALSE(fs::exists(first));
        EXPECT_NE(journal.Path(), first);
        ASSERT_TRUE(journal.Store(PointAt(0)));
        // The path is copied before the journal goes out of scope. Destruction closes the file
        // without deleting it; only End or a new Begin removes it, which is what leaves an
        // unfinished run to be found later.
        kept = journal.Path();
    }
    EXPECT_EQ(Entries(Folder()), std::vector<std::string>{fs::path(kept).filename().string()});
}

// Without a call to SetFolder the journal is off, and Begin and Store report success, so a caller
// need not treat that case apart. Setting an empty folder is different: it counts as a failure, as
// the next test shows.
TEST_F(JournalFiles, OffWithoutAFolder) {
    CRunJournal journal;
    EXPECT_FALSE(journal.IsEnabled());
    EXPECT_TRUE(journal.Begin(kRun));
    EXPECT_TRUE(journal.Store(PointAt(0)));
    EXPECT_FALSE(journal.IsOpen());
    EXPECT_FALSE(journal.Failed());
}

TEST_F(JournalFiles, FolderThatCannotBeMadeFailsWithoutStopping) {
    // A regular file in the place of a parent folder stops the folder from being made whatever
    // rights the test runs with, root included.
    Put(m_dir.File("file"), "x");
    struct Case {
        const char* name;
        std::string folder;
    } cases[] = {
        {"under a regular file", m_dir.File("file/lvm5")},
        {"no folder known", ""},
    };
    for (const Case& c : cases) {
        CRunJournal journal;
        journal.SetFolder(c.folder);
        EXPECT_FALSE(journal.Begin(kRun)) << c.name;
        EXPECT_TRUE(journal.Failed()) << c.name;
        EXPECT_FALSE(journal.Store(PointAt(0))) << c.name;
        // End has to cope with a journal that never opened a file.
        journal.End();
    }
}

// A full file system (a small tmpfs, where the test may mount one): the points
// journalled before the disk filled stay readable.
TEST_F(JournalFiles, FullDiskStopsTheJournalAndKeepsWhatItHolds) {
    const std::string mnt = m_dir.File("small");
    fs::create_directory(mnt);
    // Mounting needs privileges that a test run often lacks, so the test is skipped there, not
    // failed.
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    // Declared before the journal and therefore destroyed after it, also when an ASSERT returns
    // early. MNT_DETACH takes the mount out of the tree even if a file on it is still open.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{mnt};
    CRunJournal journal;
    journal.SetFolder(mnt + "/lvm5");
    ASSERT_TRUE(journal.Begin(kRun));
    ASSERT_TRUE(journal.Store(PointAt(0)));
    ASSERT_TRUE(journal.Store(PointAt(1)));
    {
        // Offers 64 blocks of 4096 bytes, 256 KiB for a 64 KiB file system, and stops once the
        // stream fails. The inner scope closes the file, so its buffer is written out before the
        // journal goes on.
        std::ofstream fill(mnt + "/fill", std::ios::binary);
        const std::string block(4096, 'x');
        for (int i = 0; i < 64 && fill; ++i)
            fill << block;
    }
    // The first stores may still succeed in space the journal's file already has, so the loop goes
    // on to the first refusal. The limit of 2000 only keeps it from running forever.
    bool failed = false;
    for (int k = 2; k < 2000 && !failed; ++k)
        failed = !journal.Store(PointAt(k));
    ASSERT_TRUE(failed);
    EXPECT_TRUE(journal.Failed());
    const auto c = ParseJournal(Slurp(journal.Path()));
    ASSERT_TRUE(c.has_value());
    // The store that failed must not leave part of a record behind, and Count must not include it,
    // so the file and the counter agree.
    EXPECT_FALSE(c->tornTail);
    EXPECT_EQ(static_cast<int>(c->points.size()), journal.Count());
}

TEST_F(JournalFiles, LivingJournalIsNoOrphan) {
    CRunJournal living;
    living.SetFolder(Folder());
    ASSERT_TRUE(living.Begin(kRun));
    ASSERT_TRUE(living.Store(PointAt(0)));
    // Its lock is held (also against another descriptor of this process).
    EXPECT_TRUE(FindOrphans(Folder()).empty());
    EXPECT_TRUE(fs::exists(living.Path()));
}

// The lock lives exactly as long as the writer's own descriptor: probing the
// journal through other descriptors (which are closed again) never drops it,
// and a program started meanwhile (a helper that outlives a crash) does not
// inherit it, so the journal is offered once the writer is gone.
TEST_F(JournalFiles, LockIsTheWritersOwnAndNotInheritedByProgramsItStarts) {
    // Held by pointer so that the writer can be destroyed at a chosen moment, while the helper is
    // still running.
    auto living = std::make_unique<CRunJournal>();
    living->SetFolder(Folder());
    ASSERT_TRUE(living->Begin(kRun));
    ASSERT_TRUE(living->Store(PointAt(0)));
    for (int probe = 0; probe < 3; ++probe)
        EXPECT_TRUE(FindOrphans(Folder()).empty()) << probe;

    // The helper says so once it runs its own code: its exec, and with it the
    // closing of close-on-exec descriptors, is over by then.
    int ready[2];
    // Both ends close on exec, so the helper keeps only the copy made on its standard output. The
    // test closes its own write end before reading; otherwise a helper that died early would leave
    // the read waiting forever.
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], STDOUT_FILENO);
    char shPath[] = "/bin/sh";
    char dashC[] = "-c";
    // echo sends the newline the test waits for. exec puts sleep in the place of the shell under
    // the same process id, so the later kill reaches it directly.
    char script[] = "echo; exec sleep 30";
    char* argv[] = {shPath, dashC, script, nullptr};
    pid_t helper = -1;
    ASSERT_EQ(::posix_spawn(&helper, shPath, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    char line = 0;
    EXPECT_EQ(::read(ready[0], &line, 1), 1);
    ::close(ready[0]);
    living.reset();  // the writer's descriptors close; its file stays
    // The search must run while the helper is alive, or an inherited lock would go unnoticed. Its
    // result is checked only after the helper is killed and reaped, so a failed check leaves no
    // process behind.
    const auto orphans = FindOrphans(Folder());
    ::kill(helper, SIGKILL);
    ::waitpid(helper, nullptr, 0);
    ASSERT_EQ(orphans.size(), 1u) << "the started program holds the lock";
    ASSERT_TRUE(orphans[0].GetContents());
    EXPECT_EQ(orphans[0].GetContents()->points.size(), 1u);
}

TEST_F(JournalFiles, OrphansNewestFirstLockedWhileHeld) {
    std::vector<std::string> paths;
    // The start times are out of order on purpose, so the expected order 3000, 2000, 1000 is
    // paths[1], paths[0], paths[2] and differs from the order of creation. Each journal is
    // destroyed at the end of its pass, which frees its lock.
    for (std::time_t start : {std::time_t{2000}, std::time_t{3000}, std::time_t{1000}}) {
        CRunJournal j;
        j.SetFolder(Folder());
        ASSERT_TRUE(j.Begin({5, "s", start}));
        ASSERT_TRUE(j.Store(PointAt(0)));
        paths.push_back(j.Path());
    }
    Put(Folder() + "/notes.txt", "not a journal");
    // Opening a pipe for reading normally waits for a writer, and this one has none. The search
    // has to pass over it despite its extension; the four orphans are the three runs and bad.lvj.
    ASSERT_EQ(::mkfifo((Folder() + "/pipe.lvj").c_str(), 0600), 0);  // must not block
    Put(Folder() + "/bad.lvj", "garbage");

    auto orphans = FindOrphans(Folder());
    ASSERT_EQ(orphans.size(), 4u);
    // The unreadable one goes by the file's time (now), the others by their start.
    EXPECT_EQ(orphans[0].Path(), Folder() + "/bad.lvj");
    EXPECT_EQ(orphans[1].Path(), paths[1]);
    EXPECT_EQ(orphans[2].Path(), paths[0]);
    EXPECT_EQ(orphans[3].Path(), paths[2]);
    EXPECT_FALSE(orphans[0].GetContents().has_value());
    EXPECT_EQ(orphans[1].GetContents()->run.startTime, std::optional<std::time_t>(3000));
    // Held by this search: another one finds none of them.
    EXPECT_TRUE(FindOrphans(Folder()).empty());

    orphans[1].Discard();
    EXPECT_FALSE(fs::exists(paths[1]));
    // The unreadable file is renamed, not deleted, and its bytes stay as they were. Under the new
    // name later searches no longer pick it up.
    const std::string aside = orphans[0].SetAside();
    EXPECT_EQ(aside, Folder() + "/bad.lvj.damaged");
    EXPECT_EQ(Slurp(aside), "garbage");
    // Release gives up the lock and leaves the file. Clearing the list does the same for the entry
    // still held, so the next search finds the runs of 2000 and 1000.
    orphans[2].Release();
    orphans.clear();
    EXPECT_EQ(FindOrphans(Folder()).size(), 2u);

    // A second unreadable file of the same name is set aside beside the first.
    Put(Folder() + "/bad.lvj", "again");
    // The list returned by FindOrphans lives until the loop ends, so the locks are held
    // throughout. The readable journals are left alone.
    for (auto& o : FindOrphans(Folder())) {
        if (!o.GetContents()) {
            EXPECT_EQ(o.SetAside(), Folder() + "/bad.lvj.damaged.1");
        }
    }
}

TEST_F(JournalFiles, LeftoverTemporaryOfAnInterruptedStartIsRemoved) {
    fs::create_directories(Folder());
    // Holds a complete header, yet it is removed and not offered as an orphan: under a temporary
    // name it never became a journal with points.
    Put(Folder() + "/.lvj-tmp-99999-1", lvm5::journal::EncodeHeader(kRun));
    // One still held by a living writer stays.
    Put(Folder() + "/.lvj-tmp-99999-2", "");
    // A flock lock belongs to the open file description, so this one blocks the search's own
    // descriptor even within the same process.
    const int held = ::open((Folder() + "/.lvj-tmp-99999-2").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_TRUE(FindOrphans(Folder()).empty());
    EXPECT_EQ(Entries(Folder()), std::vector<std::string>{".lvj-tmp-99999-2"});
    ::close(held);
}

TEST_F(JournalFiles, AdoptedJournalEndsWithTheMeasurement) {
    {
        CRunJournal j;
        j.SetFolder(Folder());
        ASSERT_TRUE(j.Begin(kRun));
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(j.Store(PointAt(k)));
    }
    // The writer above is already destroyed, so its lock is free and the search can take it.
    auto orphans = FindOrphans(Folder());
    ASSERT_EQ(orphans.size(), 1u);
    const std::string path = orphans[0].Path();
    CRunJournal adopted;
    adopted.SetFolder(Folder());
    // Adopt takes over the file together with its lock and the three points already in it, so
    // Count starts at 3. From then on End removes the file as for a journal begun here.
    adopted.Adopt(orphans[0]);
    EXPECT_EQ(adopted.Count(), 3);
    EXPECT_EQ(adopted.Path(), path);
    EXPECT_TRUE(FindOrphans(Folder()).empty());  // still locked, now by its new holder
    adopted.End();
    EXPECT_FALSE(fs::exists(path));
}

// An absolute XDG_STATE_HOME wins; a relative or empty one falls back to .local/state under HOME.
// With neither the result is empty, which SetFolder accepts but Begin then reports as a failure.
TEST(JournalFolder, FromTheEnvironment) {
    struct Case {
        const char* name;
        const char* state;
        const char* home;
        std::string expected;
    } cases[] = {
        {"state home", "/s/state", "/h", "/s/state/lvm5"},
        {"relative state home is ignored", "rel/state", "/h", "/h/.local/state/lvm5"},
        {"empty state home", "", "/h", "/h/.local/state/lvm5"},
        {"neither", "", "", ""},
    };
    for (const Case& c : cases) {
        ScopedEnv state("XDG_STATE_HOME", c.state);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(lvm5::journal::DefaultFolder(), c.expected) << c.name;
    }
}

}  // namespace
