/*
 * Checks loading and saving of documents against the real file system, including failures that are
 * forced through locks, limits, signals, pipes and full devices. ReadDocumentFile and
 * WriteDocumentFile drive a document's Serialize through an archive and turn exceptions into a
 * result with a message. CAtomicFile collects new contents in a temporary, which takes the
 * target's place at Commit and vanishes if the writer is abandoned. The tests therefore look at
 * two things after a failure: the old contents of the target, and the folder listing, which would
 * betray a leftover temporary.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Archive.h"
#include "DocFile.h"
#include "Document.h"
#include "FileFaults.h"

namespace {

namespace fs = std::filesystem;

// A document that stores a fixed text and fails on demand.
class TextDoc : public CDocument {
  public:
    enum class Fail { none, endOfFile, archiveOther, file, user, other };
    // The transfer comes before the chosen exception, so a failing save has already handed its
    // text to the archive and a failing load has already read. This is what lets the tests see a
    // failure in the middle of the work.
    void Serialize(CArchive& ar) override {
        ++serializeCalls;
        if (ar.IsStoring()) {
            ar.Write(text.data(), text.size());
        } else {
            char buf[256];
            // Read fills buf before assign copies from it, and its return value limits the copy to
            // the bytes delivered, at most 256.
            loaded.assign(buf, ar.Read(buf, sizeof buf));
        }
        switch (fail) {
            case Fail::none:
                break;
            case Fail::endOfFile:
                throw CArchiveException(CArchiveException::endOfFile, "");
            case Fail::archiveOther:
                throw CArchiveException(CArchiveException::genericException, "");
            case Fail::file:
                throw CFileException(CFileException::hardIO, 5, "");
            case Fail::user:
                throw CUserException();
            case Fail::other:
                throw std::runtime_error("x");
        }
    }
    std::string text = "new contents";
    std::string loaded;
    Fail fail = Fail::none;
    int serializeCalls = 0;
};

class DocFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep parallel runs apart. A parameterised test's name
        // contains a slash, so its folder lies two levels deep and needs create_directories.
        dir = fs::temp_directory_path() /
              ("lvm5-docfile-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left, since the listings
        // below expect a known content.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A missing file also gives an empty string, so a comparison with non-empty text proves that
    // the file exists as well.
    static std::string Slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void Put(const fs::path& p, const std::string& bytes) {
        // The stream is a temporary object: it is flushed and closed at the end of this statement,
        // so the bytes are in the file when Put returns.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // Names in the folder, to show that no temporary file is left.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir;
};

TEST_F(DocFileTest, ReadsThroughSerialize) {
    Put(dir / "a.lv5", "stored bytes");
    TextDoc doc;
    const OpenResult r = ReadDocumentFile(doc, (dir / "a.lv5").string());
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.message.empty());
    EXPECT_EQ(doc.loaded, "stored bytes");
}

TEST_F(DocFileTest, EmptyFileIsAcceptedWithoutReading) {
    Put(dir / "empty.lv5", "");
    TextDoc doc;
    const OpenResult r = ReadDocumentFile(doc, (dir / "empty.lv5").string());
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.message.empty());
    // Serialize would meet the end of the file at once, so a size of 0 is settled before the
    // document is called.
    EXPECT_EQ(doc.serializeCalls, 0);
}

TEST_F(DocFileTest, OpenFailuresNameTheFileAndLeaveTheDocumentUntouched) {
    fs::create_directories(dir / "folder.lv5");
    // A path that leads through this regular file is a different error from a missing name, and it
    // has its own text.
    Put(dir / "plain", "x");
    struct Case {
        const char* name;
        fs::path path;
        const char* tail;
    } cases[] = {
        {"missing", dir / "missing.lv5", " が見つかりません。"},
        {"folder", dir / "folder.lv5", " はﾌｫﾙﾀﾞです。ﾌｧｲﾙとして開けません。"},
        {"under a file", dir / "plain" / "x.lv5",
         " は無効なﾊﾟｽです。ﾌｫﾙﾀﾞ名とﾌｧｲﾙ名を確認してください。"},
    };
    for (const Case& c : cases) {
        TextDoc doc;
        const OpenResult r = ReadDocumentFile(doc, c.path.string());
        EXPECT_FALSE(r.ok) << c.name;
        // readBegun tells a refusal at opening from a failure during Serialize, after which the
        // document may be half changed.
        EXPECT_FALSE(r.readBegun) << c.name;
        EXPECT_EQ(r.message, c.path.string() + c.tail) << c.name;
        EXPECT_EQ(doc.serializeCalls, 0) << c.name;
    }
}

TEST_F(DocFileTest, FileLockedForWritingIsASharingViolation) {
    Put(dir / "busy.lv5", "x");
    const int fd = ::open((dir / "busy.lv5").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file description, so a second open in the same process
    // conflicts with it. The load must not wait for the lock: this thread releases it only after
    // the call returns, so waiting would hang the test.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    TextDoc doc;
    const OpenResult r = ReadDocumentFile(doc, (dir / "busy.lv5").string());
    ::close(fd);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.readBegun);
    EXPECT_NE(r.message.find("使用中"), std::string::npos) << r.message;
}

TEST_F(DocFileTest, ReadFailuresMapToTheirTexts) {
    Put(dir / "a.lv5", "bytes");
    const std::string path = (dir / "a.lv5").string();
    struct Case {
        TextDoc::Fail fail;
        std::string message;
    } cases[] = {
        {TextDoc::Fail::endOfFile, "予期しないﾌｧｲﾙ形式です。"},
        {TextDoc::Fail::archiveOther, "ﾄﾞｷｭﾒﾝﾄを開くことに失敗しました。"},
        {TextDoc::Fail::file, path + " の読み込み中に I/O ｴﾗｰが発生しました。"},
        {TextDoc::Fail::user, ""},
        {TextDoc::Fail::other, "ﾄﾞｷｭﾒﾝﾄを開くことに失敗しました。"},
    };
    for (const Case& c : cases) {
        TextDoc doc;
        doc.fail = c.fail;
        const OpenResult r = ReadDocumentFile(doc, path);
        EXPECT_FALSE(r.ok) << c.message;
        EXPECT_TRUE(r.readBegun) << c.message;
        EXPECT_EQ(r.message, c.message);
    }
}

TEST_F(DocFileTest, WriteReplacesTheFileAndLeavesNoTemporary) {
    const fs::path target = dir / "a.lv5";
    // The 28 old bytes are longer than the 12 new ones, so writing over them without cutting the
    // file would leave a visible tail. The mode set next differs from common defaults and has to
    // be carried over to the replacement.
    Put(target, "old contents that are longer");
    ::chmod(target.c_str(), 0640);
    TextDoc doc;
    const SaveResult r = WriteDocumentFile(doc, target.string());
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(Slurp(target), "new contents");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
    EXPECT_EQ(Entries(), std::vector<std::string>{"a.lv5"});
}

TEST_F(DocFileTest, NewFileTakesTheUmask) {
    // A mask of 027 turns the usual 0666 into 0640. The mask belongs to the whole process, so it
    // is put back before anything is asserted.
    const mode_t old = ::umask(027);
    TextDoc doc;
    const SaveResult r = WriteDocumentFile(doc, (dir / "n.lv5").string());
    ::umask(old);
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(fs::status(dir / "n.lv5").permissions(), fs::perms(0640));
}

TEST_F(DocFileTest, FailedWriteKeepsTheOldFile) {
    const fs::path target = dir / "a.lv5";
    Put(target, "old");
    const std::string path = target.string();
    struct Case {
        TextDoc::Fail fail;
        std::string message;
    } cases[] = {
        {TextDoc::Fail::file, path + " の書き込み中に I/O ｴﾗｰが発生しました。"},
        {TextDoc::Fail::user, ""},
        {TextDoc::Fail::other, "ﾄﾞｷｭﾒﾝﾄの保存に失敗しました。"},
        {TextDoc::Fail::archiveOther, "ﾄﾞｷｭﾒﾝﾄの保存に失敗しました。"},
    };
    // The same target goes through all four failures, so each round also shows that the one before
    // left the file and the folder as they were.
    for (const Case& c : cases) {
        TextDoc doc;
        doc.fail = c.fail;
        const SaveResult r = WriteDocumentFile(doc, path);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(Slurp(target), "old");
        EXPECT_EQ(Entries(), std::vector<std::string>{"a.lv5"});
    }
}

TEST_F(DocFileTest, WriteFailuresBeforeWritingNameTheFile) {
    fs::create_directories(dir / "folder.lv5");
    Put(dir / "plain", "x");
    struct Case {
        const char* name;
        fs::path path;
        const char* tail;
    } cases[] = {
        {"missing folder", dir / "nofolder" / "a.lv5",
         " を作成できません。保存先のﾌｫﾙﾀﾞが見つかりません。"},
        {"target is a folder", dir / "folder.lv5", " はﾌｫﾙﾀﾞです。ﾌｧｲﾙとして保存できません。"},
        {"under a file", dir / "plain" / "a.lv5",
         " は無効なﾊﾟｽです。ﾌｫﾙﾀﾞ名とﾌｧｲﾙ名を確認してください。"},
    };
    for (const Case& c : cases) {
        TextDoc doc;
        const SaveResult r = WriteDocumentFile(doc, c.path.string());
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.message, c.path.string() + c.tail) << c.name;
        // These errors are found before the document is asked for its contents, so no work is
        // spent on a save that cannot land.
        EXPECT_EQ(doc.serializeCalls, 0) << c.name;
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"folder.lv5", "plain"}));
    EXPECT_TRUE(fs::is_empty(dir / "folder.lv5"));
}

TEST_F(DocFileTest, WritesThroughASymbolicLink) {
    fs::create_directories(dir / "real");
    Put(dir / "real" / "data.lv5", "old");
    // The link's text is relative to the folder that holds the link, not to the working directory.
    // The writer has to follow it first, since renaming a temporary onto the link's own name would
    // replace the link by a plain file.
    fs::create_symlink("real/data.lv5", dir / "link.lv5");
    fs::create_symlink("real/new.lv5", dir / "dangling.lv5");
    TextDoc doc;
    EXPECT_TRUE(WriteDocumentFile(doc, (dir / "link.lv5").string()).ok);
    EXPECT_TRUE(fs::is_symlink(dir / "link.lv5"));
    EXPECT_EQ(Slurp(dir / "real" / "data.lv5"), "new contents");
    // A link to a file that does not exist yet creates that file and stays a link.
    EXPECT_TRUE(WriteDocumentFile(doc, (dir / "dangling.lv5").string()).ok);
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.lv5"));
    EXPECT_EQ(Slurp(dir / "real" / "new.lv5"), "new contents");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"dangling.lv5", "link.lv5", "real"}));
}

// Every writer test runs with unnamed temporaries (O_TMPFILE, as this file
// system offers) and with the named fallback of file systems without them.
class TemporaryKinds : public DocFileTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        DocFileTest::SetUp();
        // The switch is static and outlasts the test, so TearDown sets it back to true for the
        // tests that take no parameter.
        CAtomicFile::SetUnnamedTemporaries(GetParam());
    }
    void TearDown() override {
        CAtomicFile::SetUnnamedTemporaries(true);
        DocFileTest::TearDown();
    }
    bool Unnamed() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Kinds, TemporaryKinds, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

TEST_P(TemporaryKinds, WithoutCommitTheTargetStaysAlone) {
    const fs::path target = dir / "r.csv";
    Put(target, "previous");
    {
        // The inner scope ends without Commit, so the destructor has to discard the temporary.
        CAtomicFile out;
        ASSERT_TRUE(out.Begin(target.string()));
        out.File().Write("partial", 7);
        // An unnamed temporary is not in the folder at all.
        EXPECT_EQ(Entries().size(), Unnamed() ? 1u : 2u);
    }
    EXPECT_EQ(Slurp(target), "previous");
    EXPECT_EQ(Entries(), std::vector<std::string>{"r.csv"});
    // A second writer on the same target then succeeds, which shows that the abandoned one left
    // nothing in its way.
    CAtomicFile out;
    ASSERT_TRUE(out.Begin(target.string()));
    out.File().Write("complete", 8);
    out.Commit();
    EXPECT_FALSE(out.IsActive());
    EXPECT_EQ(Slurp(target), "complete");
    EXPECT_EQ(Entries(), std::vector<std::string>{"r.csv"});
}

TEST_F(DocFileTest, ANamedPipeIsWrittenInPlaceNotReplaced) {
    const fs::path pipe = dir / "out.lv5";
    // The reader below has to be opened before the save, because opening a pipe for writing
    // normally waits for a reader. O_NONBLOCK lets the reader's own open return at once although
    // there is no writer yet.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A reader is waiting; the few bytes fit in the pipe's buffer.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    TextDoc doc;
    const SaveResult r = WriteDocumentFile(doc, pipe.string());
    char buf[64] = {};
    const ssize_t n = ::read(reader, buf, sizeof buf);
    ::close(reader);
    EXPECT_TRUE(r.ok) << r.message;
    // A failed read returns -1, which as an unsigned length would be enormous, hence the test for
    // n > 0.
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "new contents");
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.lv5"});
}

// A file-size limit makes the writes themselves fail part-way, as a full
// disk does.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // Exceeding the limit raises SIGXFSZ, which ends the process by default. When it is
        // ignored, the write returns an error that the code under test can report.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

  private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

TEST_F(DocFileTest, WriteFailingPartWayKeepsTheOldFile) {
    const fs::path target = dir / "a.lv5";
    Put(target, "old");
    TextDoc doc;
    doc.text.assign(1 << 20, 'x');
    // The result lives outside the block so that the limit, which binds every file the process
    // writes, is lifted before the checks run.
    SaveResult r;
    {
        // The limit is 64 KiB against 1 MiB of text, so the save has to fail after part of the
        // data is written.
        FileSizeLimit limit(64 * 1024);
        r = WriteDocumentFile(doc, target.string());
    }
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, target.string() + " は大きすぎるため、保存できません。");
    EXPECT_EQ(Slurp(target), "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"a.lv5"});
}

TEST_F(DocFileTest, OpenRefusesWhatIsNoStoredFileWithoutBlocking) {
    const fs::path fifo = dir / "fifo.lv5";
    // No writer ever opens this pipe, so a plain blocking open for reading would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    lvm5::test::BoundSocket socket((dir / "socket.lv5").string());
    ASSERT_TRUE(socket.Ok());
    fs::create_directories(dir / "folder.lv5");
    const std::string notRegular = "は通常のﾌｧｲﾙではないため、開けません";
    const struct {
        std::string path;
        std::string text;
    } cases[] = {
        {fifo.string(), notRegular},
        {(dir / "socket.lv5").string(), notRegular},
        {"/dev/zero", notRegular},
        {"/dev/urandom", notRegular},
        {"/dev/null", notRegular},
        {"/proc/self/mem", notRegular},     // a regular file of size 0
        {"/proc/self/status", notRegular},  // size 0, yet it yields bytes
        {"/sys/kernel/mm/transparent_hugepage/enabled", notRegular},
        {(dir / "folder.lv5").string(), "はﾌｫﾙﾀﾞです"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Some kernels and containers lack some of these paths, and a missing file would be
        // refused with another text.
        if (!fs::exists(c.path))
            continue;
        TextDoc doc;
        const OpenResult r = ReadDocumentFile(doc, c.path);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.readBegun);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(r.message.rfind(c.path + " ", 0), 0u) << r.message;
        EXPECT_NE(r.message.find(c.text), std::string::npos) << r.message;
        EXPECT_EQ(doc.serializeCalls, 0);
    }
    // A real empty file still opens, as before.
    Put(dir / "empty.lv5", "");
    TextDoc doc;
    EXPECT_TRUE(ReadDocumentFile(doc, (dir / "empty.lv5").string()).ok);
}

// A writer killed (SIGKILL) in the middle of a large write, in a child process.
void KillWriterMidWrite(const fs::path& target) {
    // The pipe is the child's signal that it has written its 16 blocks of 1 MiB, so the kill comes
    // while a large temporary exists and before any commit.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const std::vector<char> block(1 << 20, 'n');
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves only through _exit or the kill. A normal return would run the rest of the
    // test programme, fixture clean-up included, a second time.
    if (pid == 0) {
        ::close(ready[0]);
        CAtomicFile out;
        if (!out.Begin(target.string()))
            ::_exit(2);
        for (int i = 0; i < 16; ++i)
            out.File().Write(block.data(), block.size());
        if (::write(ready[1], "w", 1) != 1)
            ::_exit(3);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    // With the parent's copy of the write end closed, this read returns 0 if the child exits
    // early, so the test fails instead of hanging.
    const bool wrote = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Asserted only after the kill and the wait, so a failure leaves no child behind.
    ASSERT_TRUE(wrote) << "the writer did not get under way";
    ASSERT_TRUE(WIFSIGNALED(status));
}

TEST_P(TemporaryKinds, AKilledWriterLeavesThePreviousFileAndNoTemporaryBehind) {
    const fs::path target = dir / "a.lv5";
    const std::string previous(100000, 'p');
    Put(target, previous);
    for (int kill = 0; kill < 3; ++kill)
        KillWriterMidWrite(target);
    EXPECT_EQ(Slurp(target), previous);
    if (Unnamed()) {
        EXPECT_EQ(Entries(), std::vector<std::string>{"a.lv5"});
    } else {
        // A named temporary outlives a kill; the next write into the folder
        // removes it (each writer here removed the one killed before it),
        // but not one that a live writer holds.
        EXPECT_EQ(Entries().size(), 2u);
        // Begin removes the temporary of the third killed writer and adds its own, so the count
        // stays at 2.
        CAtomicFile live;
        ASSERT_TRUE(live.Begin(target.string()));
        EXPECT_EQ(Entries().size(), 2u);
        // This writer has another target in the same folder, so its clean-up passes over the live
        // temporary: a.lv5 and two temporaries make 3.
        CAtomicFile other;
        ASSERT_TRUE(other.Begin((dir / "b.csv").string()));
        EXPECT_EQ(Entries().size(), 3u) << "a live writer's temporary stays";
        other.Abort();
        live.File().Write("new", 3);
        live.Commit();
    }
    TextDoc doc;
    ASSERT_TRUE(WriteDocumentFile(doc, target.string()).ok);
    EXPECT_EQ(Entries(), std::vector<std::string>{"a.lv5"});
    EXPECT_EQ(Slurp(target), doc.text);
    // Only the program's own naming is cleaned up.
    Put(dir / ".a.lv5.swp", "editor");
    Put(dir / ".a.lv5.ABCDEF", "other");
    ASSERT_TRUE(WriteDocumentFile(doc, target.string()).ok);
    EXPECT_EQ(Entries(), (std::vector<std::string>{".a.lv5.ABCDEF", ".a.lv5.swp", "a.lv5"}));
}

// In a child: /proc gone from its view, and linkat's AT_EMPTY_PATH form
// refused as kernels before 6.10 refuse it to a process without
// CAP_DAC_READ_SEARCH (Debian 12's) - a container or chroot without /proc.
// False when this process may not arrange that.
bool LoseProcAndEmptyPathLinks() {
    // The private mount namespace confines the change to the calling process, and MS_PRIVATE keeps
    // the unmount below from spreading back to the original namespace.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    // Mounts can be stacked on /proc, so it is unmounted until the path is gone. MNT_DETACH works
    // even while files in it are in use.
    while (::access("/proc/self/fd", F_OK) == 0)
        if (::umount2("/proc", MNT_DETACH) != 0)
            return false;
    // The filter loads the system call number, and any call but linkat jumps 2 ahead to ALLOW. For
    // linkat it loads argument 4, the flags: with AT_EMPTY_PATH set it skips ALLOW and returns
    // ENOENT, otherwise it falls through to ALLOW.
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 2),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, AT_EMPTY_PATH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOENT),
    };
    sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    // Without no_new_privs, the kernel refuses a filter from a process that lacks CAP_SYS_ADMIN.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

TEST_F(DocFileTest, WithoutProcASaveFallsBackToANamedTemporary) {
    const fs::path target = dir / "a.lv5";
    Put(target, "previous");
    // A seccomp filter cannot be removed again, so the loss is confined to a child. An unnamed
    // temporary gets its name through /proc/self/fd or the empty-path link, and with both gone the
    // save needs a temporary that had a name from the start.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!LoseProcAndEmptyPathLinks())
            ::_exit(77);
        TextDoc doc;
        ::_exit(WriteDocumentFile(doc, target.string()).ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // The child's status keeps the cases apart: 77 means that the conditions could not be set up,
    // 1 that the save failed.
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "needs a mount namespace of its own (root)";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save failed";
    EXPECT_EQ(Slurp(target), "new contents");
    EXPECT_EQ(Entries(), std::vector<std::string>{"a.lv5"});
}

TEST_P(TemporaryKinds, AFolderMovedDuringTheWriteKeepsNoTemporary) {
    fs::create_directories(dir / "a");
    Put(dir / "a" / "x.csv", "old");
    {
        CAtomicFile out;
        ASSERT_TRUE(out.Begin((dir / "a" / "x.csv").string()));
        out.File().Write("new", 3);
        // The temporary moves with its folder and the path given to Begin no longer exists, so a
        // clean-up through that path would miss it.
        fs::rename(dir / "a", dir / "b");
    }  // abandoned: the temporary goes from the moved folder
    EXPECT_EQ(Slurp(dir / "b" / "x.csv"), "old");
    EXPECT_EQ(fs::directory_iterator(dir / "b")->path().filename(), "x.csv");
    // One entry in all, together with the name of the first, proves that x.csv is alone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "b"), fs::directory_iterator()), 1);
    {
        CAtomicFile out;
        ASSERT_TRUE(out.Begin((dir / "b" / "x.csv").string()));
        out.File().Write("new", 3);
        fs::rename(dir / "b", dir / "c");
        out.Commit();  // lands in the folder it was begun in
    }
    EXPECT_EQ(Slurp(dir / "c" / "x.csv"), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "c"), fs::directory_iterator()), 1);
}

TEST_P(TemporaryKinds, WritesThatFailOnARealDeviceKeepThePreviousFile) {
    TextDoc doc;
    doc.text.assign(300000, 'x');  // more than a pipe holds
    lvm5::test::SmallFileSystem small;
    lvm5::test::ClosingPipe pipe;
    ASSERT_TRUE(pipe.Ok());
    struct Case {
        std::string name;
        std::string path;
        CFileException::Cause cause;
        int error;
    };
    // A write to a pipe without a reader returns EPIPE only while SIGPIPE does not have its
    // default effect, which is to end the process.
    std::vector<Case> cases = {
        {"/dev/full", "/dev/full", CFileException::diskFull, ENOSPC},
        {"pipe closed early", pipe.Path(), CFileException::hardIO, EPIPE},
    };
    // The small file system may not be available here. The other two cases run regardless, and the
    // test is marked as skipped only after them.
    if (small.Ok()) {
        // The old file is stored before the filler takes the space, so there is something to
        // preserve when the save runs out of room.
        Put(small.File("a.lv5"), "previous");
        ASSERT_TRUE(small.Fill(8192));
        cases.push_back(
            {"full file system", small.File("a.lv5"), CFileException::diskFull, ENOSPC});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SaveResult r = WriteDocumentFile(doc, c.path);
        EXPECT_FALSE(r.ok);
        // The expected text comes from FileErrorText itself, so this checks the cause and error
        // number found, not the wording.
        EXPECT_EQ(r.message, FileErrorText(c.cause, c.error, c.path, true));
    }
    if (!small.Ok())
        GTEST_SKIP() << small.SkipReason();
    EXPECT_EQ(Slurp(small.File("a.lv5")), "previous");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(small.Path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.lv5", "filler"}));
}

TEST(FileErrorText, EveryCauseNamesTheFile) {
    const std::string path = "/home/user/測定/a.lv5";
    // The loop relies on the causes being consecutive numbers from none to notRegularFile; one
    // added after the last would not be covered.
    for (int c = CFileException::none; c <= CFileException::notRegularFile; ++c)
        for (bool writing : {false, true}) {
            const std::string text =
                FileErrorText(static_cast<CFileException::Cause>(c), 0, path, writing);
            EXPECT_EQ(text.rfind(path, 0), 0u) << c;
            // Sizes are in bytes, and a Japanese character takes 3 in UTF-8, so more than two such
            // characters must follow the path.
            EXPECT_GT(text.size(), path.size() + 6) << c;
        }
    // The generic cause has to show the system's error number, and the path contains no 22 that
    // could match by chance.
    EXPECT_NE(FileErrorText(CFileException::genericException, 22, path, true).find("22"),
              std::string::npos);
}

}  // namespace
