// No measurement lost: a copy of the program killed in the middle of a run (a
// child process against lv5sim) leaves a journal that the next start offers
// back, bit for bit; a living copy's journal is never taken; saving or giving
// up the measurement ends it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <bit>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "Conditions.h"
#include "Cp932.h"
#include "DocTemplate.h"
#include "Format.h"
#include "GuiPrompts.h"
#include "JournalFormat.h"
#include "JournalRecovery.h"
#include "Lvm5App.h"
#include "Lvm5Doc.h"
#include "MainFrm.h"
#include "MeasureDlg.h"
#include "MeasureRules.h"
#include "Resource.h"
#include "RunJournal.h"
#include "ScriptedPrompts.h"
#include "ScriptedSim.h"
#include "TestEnv.h"

namespace {

namespace fs = std::filesystem;
using lvm5::journal::Point;
using measure_test::ScriptedSim;

constexpr const char* kUntitled = "ﾌﾟﾗﾆｸｽ測定";

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A copy of the program measuring in a child process.
class Child {
  public:
    ~Child() { Kill(); }

    // Starts it and reads what its dialog stored; false when it did not get
    // as far as that within a minute.
    bool Run(int divisions, int presses, const std::string& name) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return false;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            const std::string d = std::to_string(divisions), p = std::to_string(presses);
            ::execl(LVM5_JOURNAL_CHILD, LVM5_JOURNAL_CHILD, d.c_str(), p.c_str(), name.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (text.find("READY\n") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd pfd{out[0], POLLIN, 0};
            if (::poll(&pfd, 1, 1000) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0)
                break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        ::close(out[0]);
        std::istringstream lines(text);
        std::string tag;
        while (lines >> tag && tag == "P") {
            Point p;
            unsigned bits[5];
            lines >> p.index >> std::hex >> bits[0] >> bits[1] >> bits[2] >> bits[3] >> bits[4] >>
                std::dec;
            p.time = std::bit_cast<float>(bits[0]);
            p.horz = std::bit_cast<float>(bits[1]);
            p.vert = std::bit_cast<float>(bits[2]);
            p.yaw = std::bit_cast<float>(bits[3]);
            p.pitch = std::bit_cast<float>(bits[4]);
            m_points.push_back(p);
        }
        return tag == "READY";
    }

    // SIGKILL: nothing of the program runs after it.
    void Kill() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }

    const std::vector<Point>& Points() const { return m_points; }

  private:
    pid_t m_pid = -1;
    std::vector<Point> m_points;
};

bool SameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

class JournalRecoveryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The conditions in force in the next start; a restore leaves them.
        g_nDivisionCount = 7;
        g_strSampleName = "今の条件";
    }
    void TearDown() override {
        CDialog::SetTestHook(nullptr);
        EndApp();
        g_nDivisionCount = 0;
        g_strSampleName.clear();
    }

    // The next start of the program, in this process.
    CLvm5Doc* StartApp() {
        EndApp();
        m_prompts.m_boxes.clear();
        m_app = std::make_unique<CLvm5App>();
        EXPECT_TRUE(m_app->InitInstance());
        return static_cast<CLvm5Doc*>(m_app->GetDocTemplate()->GetDocument());
    }
    void EndApp() {
        if (m_app)
            m_app->ExitInstance();
        m_app.reset();
    }
    CMainFrame* Frame() const {
        return static_cast<CMainFrame*>(m_app->GetDocTemplate()->GetFrame());
    }

    std::vector<std::string> Journals() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Folder(), ec))
            names.push_back(e.path().filename().string());
        return names;
    }
    std::string Folder() const { return m_state.File("lvm5"); }

    // The restored document holds exactly what the child's dialog stored.
    static void ExpectRestored(const CLvm5Doc& doc, const std::vector<Point>& stored,
                               const std::string& name) {
        ASSERT_EQ(doc.m_nDataCount, static_cast<int>(stored.size()));
        for (const Point& p : stored) {
            const auto i = static_cast<std::size_t>(p.index);
            EXPECT_TRUE(SameBits(doc.m_pfTimes[i], p.time)) << i;
            EXPECT_TRUE(SameBits(doc.m_pfHorz[i], p.horz)) << i;
            EXPECT_TRUE(SameBits(doc.m_pfVert[i], p.vert)) << i;
            EXPECT_TRUE(SameBits(doc.m_pfYaw[i], p.yaw)) << i;
            EXPECT_TRUE(SameBits(doc.m_pfPitch[i], p.pitch)) << i;
            // And they are the instrument's readings.
            EXPECT_EQ(p.horz, measure_test::Scaled(measure_test::ScriptPoint(p.index)[0])) << i;
        }
        EXPECT_EQ(doc.m_strSampleName, name);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(doc.GetPathName(), "");
        EXPECT_EQ(doc.GetTitle(), kUntitled);
        EXPECT_EQ(g_nDivisionCount, 7);
        EXPECT_EQ(g_strSampleName, "今の条件");
    }

    lvm5::test::TempDir m_state;
    lvm5::test::ScopedEnv m_stateHome{"XDG_STATE_HOME", m_state.Path()};
    ScriptedSim m_sim;
    CScriptedPrompts m_prompts;
    std::unique_ptr<CLvm5App> m_app;
};

TEST_F(JournalRecoveryTest, KilledRunIsOfferedBackBitForBit) {
    struct Case {
        const char* name;
        int divisions, presses;
        std::string sample;
    } cases[] = {
        {"one point", 5, 1, "試料A-01"},
        {"several points", 5, 4, "ｻﾝﾌﾟﾙ"},
        {"a completed run never saved", 2, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_sim.Stop();
        ASSERT_TRUE(m_sim.Start());
        Child child;
        ASSERT_TRUE(child.Run(c.divisions, c.presses, c.sample));
        ASSERT_EQ(child.Points().size(), static_cast<std::size_t>(c.presses));
        child.Kill();
        ASSERT_EQ(Journals().size(), 1u);

        m_prompts.m_answers = {IDYES};
        CLvm5Doc* doc = StartApp();
        ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
        const auto& box = m_prompts.m_boxes[0];
        ASSERT_TRUE(doc->m_timeMeasured.has_value());
        EXPECT_EQ(box.text, RecoveryQuestion(c.presses, *doc->m_timeMeasured));
        EXPECT_EQ(box.type, unsigned{MB_YESNOCANCEL | MB_ICONQUESTION});
        EXPECT_NE(box.text.find("（" + std::to_string(c.presses) + " 点、"), std::string::npos);
        EXPECT_LE(std::time(nullptr) - *doc->m_timeMeasured, 120);
        ExpectRestored(*doc, child.Points(), c.sample);
        // The journal goes on with the restored measurement until it is safe.
        EXPECT_EQ(Journals().size(), 1u);
        doc->SetModifiedFlag(false);
        doc->OnChangesDiscarded();  // given up: the journal ends
        EXPECT_TRUE(Journals().empty());
    }
}

TEST_F(JournalRecoveryTest, KilledBeforeTheFirstPointLeavesNothingToOffer) {
    ASSERT_TRUE(m_sim.Start());
    Child child;
    ASSERT_TRUE(child.Run(5, 0, "x"));
    // The journal begins with the run's first point.
    ASSERT_EQ(Journals().size(), 0u);
    child.Kill();
    CLvm5Doc* doc = StartApp();
    EXPECT_TRUE(m_prompts.m_boxes.empty());
    EXPECT_TRUE(Journals().empty());  // removed silently
    EXPECT_EQ(doc->m_nDataCount, 0);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(JournalRecoveryTest, LastRecordCutAtEveryOffset) {
    ASSERT_TRUE(m_sim.Start());
    Child child;
    ASSERT_TRUE(child.Run(6, 4, "切断"));
    child.Kill();
    ASSERT_EQ(Journals().size(), 1u);
    const std::string path = Folder() + "/" + Journals()[0];
    const std::string whole = Slurp(path);
    const std::size_t last = whole.size() - lvm5::journal::kRecordBytes;
    const std::vector<Point> three(child.Points().begin(), child.Points().begin() + 3);
    for (std::size_t keep = 0; keep < lvm5::journal::kRecordBytes; ++keep) {
        SCOPED_TRACE(keep);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, last + keep);
        m_prompts.m_answers = {IDYES};
        CLvm5Doc* doc = StartApp();
        ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
        EXPECT_NE(m_prompts.m_boxes[0].text.find("（3 点、"), std::string::npos);
        ExpectRestored(*doc, three, "切断");
        EndApp();  // the restored measurement's journal stays for the next round
    }
}

TEST_F(JournalRecoveryTest, LivingCopysJournalIsNeitherOfferedNorRemoved) {
    ASSERT_TRUE(m_sim.Start());
    Child first;
    ASSERT_TRUE(first.Run(5, 2, "一号機"));
    const std::vector<std::string> before = Journals();
    ASSERT_EQ(before.size(), 1u);
    StartApp();
    EXPECT_TRUE(m_prompts.m_boxes.empty());
    EXPECT_EQ(Journals(), before);
    EndApp();

    first.Kill();
    m_prompts.m_answers = {IDCANCEL};
    StartApp();
    ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
    EXPECT_NE(m_prompts.m_boxes[0].text.find("（2 点、"), std::string::npos);
    EXPECT_EQ(Journals(), before) << "Cancel keeps it for a later start";
    m_prompts.m_answers = {IDNO};
    CLvm5Doc* doc = StartApp();
    EXPECT_EQ(m_prompts.m_boxes.size(), 1u);
    EXPECT_TRUE(Journals().empty()) << "No discards it";
    EXPECT_FALSE(doc->IsModified());
    StartApp();
    EXPECT_TRUE(m_prompts.m_boxes.empty());
}

// Journals written here, by runs of the program in this process.
class JournalLifeTest : public JournalRecoveryTest {
  protected:
    // A run through the start command: presses, then an abort when the run
    // is not complete by then.
    std::vector<std::string> Run(int presses) {
        std::vector<std::string> statuses;
        CDialog::SetTestHook([&](CDialog& dlg) {
            if (!dynamic_cast<CMeasureDlg*>(&dlg))
                return;
            auto* measure = static_cast<CMeasureDlg*>(&dlg);
            for (int k = 0; k < presses; ++k) {
                dlg.PressButton(IDOK);
                statuses.push_back(dlg.GetDlgItemText(IDC_MEASURE_STATUS));
                m_tips.push_back(
                    dlg.GetDlgItem(IDC_MEASURE_STATUS)->GetWidget()->toolTip().toStdString());
                if (k + 1 < presses) {
                    EXPECT_TRUE(m_sim.Pace());
                }
            }
            if (static_cast<unsigned>(measure->m_nPointIndex) <= g_nDivisionCount)
                dlg.PressButton(IDCANCEL);
        });
        EXPECT_TRUE(Frame()->OnCmdMsg(ID_MEASURE_START, nullptr));
        CDialog::SetTestHook(nullptr);
        return statuses;
    }
    std::vector<std::string> m_tips;  // the status line's tooltip after each press
    int JournalledPoints() const {
        const auto names = Journals();
        if (names.size() != 1)
            return -1;
        const auto c = lvm5::journal::ParseJournal(Slurp(Folder() + "/" + names[0]));
        return c ? static_cast<int>(c->points.size()) : -1;
    }
    void SetUp() override {
        JournalRecoveryTest::SetUp();
        g_nDivisionCount = 4;
        ASSERT_TRUE(m_sim.Start());
        m_doc = StartApp();
        m_file = m_state.File("m.lv5");
    }
    CLvm5Doc* m_doc = nullptr;
    std::string m_file;
};

TEST_F(JournalLifeTest, EachWayOfMakingTheMeasurementSafeEndsTheJournal) {
    struct Case {
        const char* name;
        unsigned command;
        int answer;  // to the save prompt, or 0
        bool saved;
    } cases[] = {
        {"Save", ID_FILE_SAVE, 0, true},
        {"Save As", ID_FILE_SAVE_AS, 0, true},
        {"No at the save prompt", ID_FILE_NEW, IDNO, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(m_file.c_str());
        m_doc->SetModifiedFlag(false);
        m_sim.Stop();
        ASSERT_TRUE(m_sim.Start());
        Run(2);
        EXPECT_EQ(JournalledPoints(), 2);
        if (c.answer)
            m_prompts.m_answers = {c.answer};
        else
            m_prompts.m_files = {m_file};
        Frame()->ExecuteCommand(c.command);
        EXPECT_TRUE(Journals().empty());
        EXPECT_EQ(fs::exists(m_file), c.saved);
        EXPECT_FALSE(m_doc->IsModified());
        EXPECT_EQ(m_prompts.m_nUnexpected, 0);
    }
}

// No at the save prompt gives the measurement up only once what was to
// replace it has: an Open that fails before reading, or an end of session
// that another program calls off, leaves it on screen and modified, so its
// journal stays; a New or closing the program after No ends it.
TEST_F(JournalLifeTest, NoAtTheSavePromptEndsTheJournalOnlyWhenTheMeasurementIsGone) {
    Run(2);
    ASSERT_EQ(JournalledPoints(), 2);

    m_prompts.m_files = {m_state.File("absent.lv5")};
    m_prompts.m_answers = {IDNO, IDOK};  // the save prompt, then the open's failure
    Frame()->ExecuteCommand(ID_FILE_OPEN);
    EXPECT_TRUE(m_prompts.m_answers.empty());
    EXPECT_EQ(m_prompts.m_nUnexpected, 0);
    EXPECT_TRUE(m_doc->IsModified());
    EXPECT_EQ(m_doc->m_nDataCount, 2);
    EXPECT_EQ(JournalledPoints(), 2) << "an Open that failed replaced nothing";

    m_prompts.m_answers = {IDNO};
    EXPECT_TRUE(m_app->OnQueryEndSession());
    EXPECT_EQ(JournalledPoints(), 2) << "the session may still be called off";

    // The measurement stays safe until it is really given up.
    m_prompts.m_answers = {IDNO};
    Frame()->ExecuteCommand(ID_FILE_NEW);
    EXPECT_TRUE(Journals().empty());

    Run(1);
    ASSERT_EQ(JournalledPoints(), 1);
    m_prompts.m_answers = {IDNO};
    EXPECT_TRUE(m_app->SaveAllModified());
    EndApp();
    EXPECT_TRUE(Journals().empty()) << "closing after No ends it";
}

TEST_F(JournalLifeTest, NewRunReplacesTheJournalAfterThePrompt) {
    Run(2);
    const auto first = Journals();
    ASSERT_EQ(first.size(), 1u);
    m_prompts.m_answers = {IDCANCEL};
    Run(0);
    EXPECT_EQ(Journals(), first) << "Cancel starts nothing";
    // No, then an abort before the first point: the measurement stays, and
    // its journal with it.
    m_prompts.m_answers = {IDNO};
    Run(0);
    EXPECT_EQ(Journals(), first);
    EXPECT_EQ(JournalledPoints(), 2);
    EXPECT_EQ(m_doc->m_nDataCount, 2);
    EXPECT_TRUE(m_doc->IsModified());
    m_prompts.m_answers = {IDNO};
    m_sim.Stop();
    ASSERT_TRUE(m_sim.Start());
    Run(1);
    const auto second = Journals();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second, first);
    EXPECT_EQ(JournalledPoints(), 1);
}

TEST_F(JournalLifeTest, CompletedRunNeverSavedKeepsItsJournalAndAFailedSaveToo) {
    Run(5);
    EXPECT_EQ(m_doc->m_nDataCount, 5);
    EXPECT_EQ(JournalledPoints(), 5);
    m_prompts.m_files = {m_state.File("no/such/folder/m.lv5")};
    m_prompts.m_onBox = [](const CScriptedPrompts::Box&) { return IDOK; };
    Frame()->ExecuteCommand(ID_FILE_SAVE);
    EXPECT_TRUE(m_doc->IsModified());
    EXPECT_EQ(JournalledPoints(), 5);
    EndApp();
    EXPECT_EQ(JournalledPoints(), 5);
}

TEST_F(JournalLifeTest, JournalThatCannotBeWrittenStopsNothingAndSaysSoOnce) {
    EndApp();
    // The state folder cannot be made: a regular file stands in its place.
    std::ofstream(m_state.File("blocked")) << "x";
    lvm5::test::ScopedEnv blocked("XDG_STATE_HOME", m_state.File("blocked"));
    m_doc = StartApp();
    const auto statuses = Run(5);
    ASSERT_EQ(statuses.size(), 5u);
    EXPECT_EQ(statuses[0], "測定点　  0　点目の測定終了です。（復元用データを保存できません）");
    // Longer than the status line, so drawn ending in "…": whole in its tooltip.
    ASSERT_EQ(m_tips.size(), 5u);
    EXPECT_EQ(m_tips[0], statuses[0]);
    for (int k = 1; k < 5; ++k)
        EXPECT_EQ(statuses[k], lvm5::FormatC("測定点　%3d　点目の測定終了です。", k));
    ASSERT_EQ(m_doc->m_nDataCount, 5);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(m_doc->m_pfVert[k], measure_test::Scaled(measure_test::ScriptPoint(k)[1]));
    EXPECT_TRUE(m_prompts.m_boxes.empty());
}

// The state folder made read-only: by its mode, or for root (who writes into
// any folder) by a read-only file system mounted on it, where that is allowed.
TEST_F(JournalLifeTest, ReadOnlyFolder) {
    EndApp();
    const std::string ro = m_state.File("ro");
    fs::create_directory(ro);
    ASSERT_EQ(::chmod(ro.c_str(), 0500), 0);
    bool mounted = false;
    if (::access(ro.c_str(), W_OK) == 0) {
        mounted = ::mount("tmpfs", ro.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
        if (!mounted)
            GTEST_SKIP() << "root writes into any folder, and no read-only mount is allowed";
    }
    struct Undo {
        std::string path;
        bool mounted;
        ~Undo() {
            if (mounted)
                ::umount2(path.c_str(), MNT_DETACH);
            ::chmod(path.c_str(), 0700);
        }
    } undo{ro, mounted};
    lvm5::test::ScopedEnv state("XDG_STATE_HOME", ro);
    m_doc = StartApp();
    const auto statuses = Run(5);
    ASSERT_EQ(statuses.size(), 5u);
    EXPECT_EQ(statuses[0], "測定点　  0　点目の測定終了です。（復元用データを保存できません）");
    EXPECT_EQ(statuses[4], "測定点　  4　点目の測定終了です。");
    EXPECT_EQ(m_doc->m_nDataCount, 5);
    EndApp();
}

TEST_F(JournalLifeTest, UnreadableJournalIsSetAsideWithAMessage) {
    EndApp();
    fs::create_directories(Folder());
    std::ofstream(Folder() + "/run-x.lvj") << "not a journal";
    CLvm5Doc* doc = StartApp();
    ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
    EXPECT_EQ(m_prompts.m_boxes[0].text, "復元用データ " + Folder() +
                                             "/run-x.lvj を読み取れません。" + Folder() +
                                             "/run-x.lvj.damaged として残しました。");
    EXPECT_EQ(Journals(), std::vector<std::string>{"run-x.lvj.damaged"});
    EXPECT_FALSE(doc->IsModified());
    StartApp();
    EXPECT_TRUE(m_prompts.m_boxes.empty());
}

TEST_F(JournalLifeTest, SeveralJournalsOneAtATimeNewestFirstUntilOneIsRestored) {
    EndApp();
    for (std::time_t start :
         {std::time_t{1000000000}, std::time_t{1100000000}, std::time_t{1200000000}}) {
        lvm5::journal::CRunJournal j;
        j.SetFolder(Folder());
        ASSERT_TRUE(j.Begin({4, "s" + std::to_string(start), start}));
        for (int k = 0; k < 2; ++k)
            ASSERT_TRUE(j.Store({k, float(k), 1, 2, 3, 4}));
    }
    m_prompts.m_answers = {IDNO, IDYES};
    CLvm5Doc* doc = StartApp();
    ASSERT_EQ(m_prompts.m_boxes.size(), 2u);
    EXPECT_EQ(m_prompts.m_boxes[0].text, RecoveryQuestion(2, 1200000000));
    EXPECT_EQ(m_prompts.m_boxes[1].text, RecoveryQuestion(2, 1100000000));
    EXPECT_EQ(doc->m_strSampleName, "s1100000000");
    EXPECT_EQ(doc->m_timeMeasured, std::optional<std::time_t>(1100000000));
    EXPECT_EQ(Journals().size(), 2u);  // the restored one and the oldest, not offered
}

// A journal whose check is valid may still hold a name the conditions dialog
// would refuse (written by hand or by another program): the points come back,
// the name does not, and the operator is told; the report then has an empty
// name line instead of an injected field or row.
TEST_F(JournalLifeTest, JournalledNameIsCheckedAsATypedOne) {
    EndApp();
    struct Case {
        const char* what;
        std::string name;
        const char* reason;
    } cases[] = {
        {"a comma", "X,INJECTED", lvm5::kSampleNameCommaText},
        {"CR LF and a line", "a\r\nINJECTED", lvm5::kSampleNameCharText},
        {"invalid UTF-8", "ab\xFF\xFE", lvm5::kSampleNameCharText},
        {"21 bytes", std::string(21, 'n'), lvm5::kSampleNameTooLongText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            lvm5::journal::CRunJournal j;
            j.SetFolder(Folder());
            ASSERT_TRUE(j.Begin({4, c.name, std::time_t{1200000000}}));
            for (int k = 0; k < 3; ++k)
                ASSERT_TRUE(j.Store({k, float(k), 1.5f, 2, 3, 4}));
        }
        m_prompts.m_answers = {IDYES, IDOK};
        CLvm5Doc* doc = StartApp();
        ASSERT_EQ(m_prompts.m_boxes.size(), 2u);
        EXPECT_EQ(m_prompts.m_boxes[1].text,
                  std::string(
                      "復元用データのサンプル名は使えないため、サンプル名なしで復元しました。\n") +
                      c.reason);
        EXPECT_EQ(m_prompts.m_boxes[1].caption, lvm5::kWarningCaption);
        EXPECT_EQ(m_prompts.m_nUnexpected, 0);
        ASSERT_EQ(doc->m_nDataCount, 3);
        EXPECT_EQ(doc->m_pfHorz[2], 1.5f);
        EXPECT_EQ(doc->m_strSampleName, "");
        EXPECT_EQ(doc->m_timeMeasured, std::optional<std::time_t>(1200000000));

        const std::string csv = Folder() + "/../r.csv";
        ASSERT_TRUE(doc->WriteCsv(csv));
        const std::string report = Slurp(csv);
        EXPECT_NE(report.find("\r\n" + *lvm5::cp932::FromUtf8("サンプル名,") + "\r\n"),
                  std::string::npos);
        EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 13);  // 10 lines, 3 rows
        doc->SetModifiedFlag(false);
        doc->OnChangesDiscarded();  // given up: the journal ends
        EndApp();
    }
}

TEST_F(JournalLifeTest, UnattendedRunsNeitherOfferNorWriteJournals) {
    Run(2);
    EndApp();
    const auto before = Journals();
    ASSERT_EQ(before.size(), 1u);
    lvm5::test::ScopedEnv unattended("LVM5_UNATTENDED", "1");
    m_doc = StartApp();
    EXPECT_TRUE(m_prompts.m_boxes.empty());
    m_sim.Stop();
    ASSERT_TRUE(m_sim.Start());
    Run(2);
    EXPECT_EQ(m_doc->m_nDataCount, 2);
    EXPECT_EQ(Journals(), before);
    EXPECT_EQ(JournalledPoints(), 2);
}

TEST(RecoveryText, StartTimeInLocalTime) {
    {
        lvm5::test::ScopedEnv tz("TZ", "JST-9");
        tzset();
        EXPECT_EQ(
            RecoveryQuestion(12, 1700000000),
            "前回の測定データ（12 点、2023/11/15 07:13）が保存されていません。復元しますか？");
    }
    {
        lvm5::test::ScopedEnv tz("TZ", "UTC0");
        tzset();
        EXPECT_EQ(RecoveryQuestion(1, 0),
                  "前回の測定データ（1 点、1970/01/01 00:00）が保存されていません。復元しますか？");
    }
    tzset();
}

}  // namespace
