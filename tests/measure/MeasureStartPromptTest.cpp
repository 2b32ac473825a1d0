// What stands between a new run and a measurement that was never saved: the
// save prompt before the run, the overwrite question at the first Save of a
// titled document after a run, and a start that fails for want of memory.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "Conditions.h"
#include "DocFile.h"
#include "DocTemplate.h"
#include "GuiPrompts.h"
#include "Lvm5App.h"
#include "Lvm5Doc.h"
#include "MainFrm.h"
#include "MeasureDlg.h"
#include "Resource.h"
#include "ScriptedPrompts.h"
#include "ScriptedSim.h"
#include "TestEnv.h"

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string SavePrompt(const std::string& name) {
    return name + " への変更を保存しますか?";
}

std::string OverwriteQuestion(const std::string& name, int filePoints, int runPoints) {
    return name + "（" + std::to_string(filePoints) + " 点）を新しい測定データ（" +
           std::to_string(runPoints) + " 点）で上書きしますか？";
}

class MeasureStartPromptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_sim.Start());
        g_nDivisionCount = 4;
        g_strSampleName = "新";
        m_file = m_dir.filePath("a.lv5").toStdString();
        WriteFile(m_file, 3);
        ASSERT_TRUE(m_app.InitInstance());
        m_doc = static_cast<CLvm5Doc*>(m_app.GetDocTemplate()->GetDocument());
        m_frame = static_cast<CMainFrame*>(m_app.GetDocTemplate()->GetFrame());
    }
    void TearDown() override {
        CDialog::SetTestHook(nullptr);
        CLvm5Doc::s_allocHook = nullptr;
        m_app.ExitInstance();
        g_nDivisionCount = 0;
        g_strSampleName.clear();
    }

    static void WriteFile(const std::string& path, int points) {
        CLvm5Doc doc;
        ASSERT_TRUE(doc.PrepareData(points));
        for (int i = 0; i < points; ++i) {
            doc.m_pfTimes[i] = static_cast<float>(i);
            doc.m_pfHorz[i] = doc.m_pfVert[i] = doc.m_pfYaw[i] = doc.m_pfPitch[i] = 7.0f;
        }
        doc.m_nDataCount = points;
        doc.CalcStatistics();
        ASSERT_TRUE(WriteDocumentFile(doc, path).ok);
    }

    void Open(const std::string& path) {
        ASSERT_TRUE(m_app.OpenDocumentFile(path));
        ASSERT_EQ(m_doc->GetPathName(), path);
    }

    // The start command; the dialog, when it opens, takes `presses` points
    // and is aborted. Returns whether it opened.
    bool StartAndAbort(int presses = 1) {
        bool opened = false;
        CDialog::SetTestHook([&](CDialog& dlg) {
            opened = true;
            for (int k = 0; k < presses; ++k) {
                dlg.PressButton(IDOK);
                if (k + 1 < presses) {
                    EXPECT_TRUE(m_sim.Pace());
                }
            }
            dlg.PressButton(IDCANCEL);
        });
        EXPECT_TRUE(m_frame->OnCmdMsg(ID_MEASURE_START, nullptr));
        CDialog::SetTestHook(nullptr);
        return opened;
    }

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& b : m_prompts.m_boxes)
            texts.push_back(b.text);
        return texts;
    }

    measure_test::ScriptedSim m_sim;
    CScriptedPrompts m_prompts;
    QTemporaryDir m_dir;
    // Journals of this test's runs stay with it.
    lvm5::test::ScopedEnv m_state{"XDG_STATE_HOME", m_dir.filePath("state").toStdString()};
    std::string m_file;
    CLvm5App m_app;
    CLvm5Doc* m_doc = nullptr;
    CMainFrame* m_frame = nullptr;
};

TEST_F(MeasureStartPromptTest, UnmodifiedMeasurementIsReplacedWithoutAsking) {
    Open(m_file);
    EXPECT_TRUE(StartAndAbort());
    EXPECT_TRUE(m_prompts.m_boxes.empty());
    EXPECT_EQ(m_doc->m_nDataCount, 1);
    EXPECT_EQ(m_doc->m_strSampleName, "新");
    EXPECT_TRUE(m_doc->IsModified());
    EXPECT_EQ(m_doc->GetPathName(), m_file);  // the run keeps title and path
}

// A run aborted before its first point leaves the opened file's measurement
// as it was: its points, title, path and modified flag; a Save then writes
// those points without a question.
TEST_F(MeasureStartPromptTest, AnAbortedRunWithoutPointsOverAFileChangesNothing) {
    Open(m_file);
    const std::string original = Slurp(m_file);
    const std::string caption = m_frame->GetWindowText();
    EXPECT_TRUE(StartAndAbort(0));
    EXPECT_TRUE(m_prompts.m_boxes.empty());
    EXPECT_EQ(m_doc->m_nDataCount, 3);
    EXPECT_EQ(m_doc->m_pfHorz[2], 7.0f);
    EXPECT_EQ(m_doc->m_fHorzMax, 7.0f);
    EXPECT_EQ(m_doc->GetPathName(), m_file);
    EXPECT_EQ(m_doc->GetTitle(), "a.lv5");
    EXPECT_EQ(m_frame->GetWindowText(), caption);
    EXPECT_FALSE(m_doc->IsModified());
    ASSERT_TRUE(m_frame->ExecuteCommand(ID_FILE_SAVE));
    EXPECT_TRUE(m_prompts.m_boxes.empty());
    EXPECT_EQ(Slurp(m_file).substr(0, 4), original.substr(0, 4));

    // After a run with points, an empty one (its save prompt answered No)
    // keeps those points, unsaved, and the question of the first Save.
    EXPECT_TRUE(StartAndAbort(2));
    m_prompts.m_answers = {IDNO};
    EXPECT_TRUE(StartAndAbort(0));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{SavePrompt("a.lv5")});
    EXPECT_EQ(m_doc->m_nDataCount, 2);
    EXPECT_TRUE(m_doc->IsModified());
    m_prompts.m_boxes.clear();
    m_prompts.m_answers = {IDCANCEL};
    ASSERT_TRUE(m_frame->ExecuteCommand(ID_FILE_SAVE));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{OverwriteQuestion("a.lv5", 3, 2)});
    EXPECT_EQ(Slurp(m_file), original);
    EXPECT_EQ(m_prompts.m_nUnexpected, 0);
    m_doc->SetModifiedFlag(false);
}

TEST_F(MeasureStartPromptTest, SavePromptBeforeARunOverModifiedPoints) {
    const std::string saved = m_dir.filePath("saved.lv5").toStdString();
    struct Case {
        const char* name;
        std::deque<int> answers;
        std::deque<std::optional<std::string>> files;
        bool runs;
    } cases[] = {
        {"Cancel starts nothing", {IDCANCEL}, {}, false},
        {"No replaces the measurement", {IDNO}, {}, true},
        {"Yes saves it first", {IDYES}, {saved}, true},
        {"Yes, then Save As cancelled, starts nothing", {IDYES}, {std::nullopt}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three points of an untitled, modified measurement.
        m_doc->SetModifiedFlag(false);
        ASSERT_TRUE(m_frame->ExecuteCommand(ID_FILE_NEW));
        ASSERT_TRUE(m_doc->PrepareData(3));
        m_doc->m_nDataCount = 3;
        m_doc->m_pfHorz[2] = 42.0f;
        m_doc->SetModifiedFlag(true);
        const float* before = m_doc->m_pfHorz;
        m_prompts.m_boxes.clear();
        m_prompts.m_answers = c.answers;
        m_prompts.m_files = c.files;

        EXPECT_EQ(StartAndAbort(), c.runs);
        ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
        EXPECT_EQ(m_prompts.m_boxes[0].text, SavePrompt("ﾌﾟﾗﾆｸｽ測定"));
        EXPECT_EQ(m_prompts.m_nUnexpected, 0);
        EXPECT_TRUE(m_doc->IsModified());
        if (c.runs) {
            EXPECT_EQ(m_doc->m_nDataCount, 1);
        } else {
            EXPECT_EQ(m_doc->m_pfHorz, before);
            EXPECT_EQ(m_doc->m_nDataCount, 3);
            EXPECT_EQ(m_doc->m_pfHorz[2], 42.0f);
        }
        if (c.files.size() == 1 && c.files[0]) {
            // Saved before the run replaced it; the document now names that file.
            EXPECT_EQ(Slurp(saved).substr(0, 4), std::string("\x03\0\0\0", 4));
            EXPECT_EQ(m_doc->GetPathName(), saved);
            m_doc->SetModifiedFlag(false);
        }
    }
}

TEST_F(MeasureStartPromptTest, FirstSaveAfterARunOverAFileAsks) {
    const std::string other = m_dir.filePath("other.lv5").toStdString();
    struct Case {
        const char* name;
        int answer;
        std::deque<std::optional<std::string>> files;
        bool fileReplaced;
        std::string pathAfter;  // empty: still the opened file
        bool asksAgain;
    } cases[] = {
        {"Yes overwrites", IDYES, {}, true, "", false},
        {"No saves under another name", IDNO, {other}, false, other, false},
        {"No, then Save As cancelled", IDNO, {std::nullopt}, false, "", true},
        {"Cancel saves nothing", IDCANCEL, {}, false, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(m_file, 3);
        const std::string original = Slurp(m_file);
        std::remove(other.c_str());
        ASSERT_TRUE(m_frame->ExecuteCommand(ID_FILE_NEW));
        Open(m_file);
        ASSERT_TRUE(StartAndAbort());
        m_prompts.m_boxes.clear();
        m_prompts.m_answers = {c.answer};
        m_prompts.m_files = c.files;
        ASSERT_TRUE(m_frame->ExecuteCommand(ID_FILE_SAVE));
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{OverwriteQuestion("a.lv5", 3, 1)});
        EXPECT_EQ(m_prompts.m_boxes[0].type,
                  unsigned{MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2});
        EXPECT_EQ(m_prompts.m_boxes[0].caption, "lvm5");
        EXPECT_EQ(m_prompts.m_nUnexpected, 0);
        EXPECT_EQ(Slurp(m_file) == original, !c.fileReplaced);
        if (c.fileReplaced) {
            EXPECT_EQ(Slurp(m_file).substr(0, 4), std::string("\x01\0\0\0", 4));  // the run's point
        }
        EXPECT_EQ(m_doc->GetPathName(), c.pathAfter.empty() ? m_file : c.pathAfter);
        EXPECT_EQ(m_doc->IsModified(), c.asksAgain);

        // The next Save asks again only when nothing was saved.
        m_doc->SetModifiedFlag(true);
        m_prompts.m_boxes.clear();
        m_prompts.m_answers = {IDCANCEL};
        m_prompts.m_files = {};
        ASSERT_TRUE(m_frame->ExecuteCommand(ID_FILE_SAVE));
        EXPECT_EQ(BoxTexts().size(), c.asksAgain ? 1u : 0u);
        m_doc->SetModifiedFlag(false);
    }
}

TEST_F(MeasureStartPromptTest, SavePromptYesAfterARunAsksTheOverwriteQuestionToo) {
    Open(m_file);
    ASSERT_TRUE(StartAndAbort());
    const std::string original = Slurp(m_file);
    // New over the run's points: save? Yes; overwrite a.lv5? Cancel.
    m_prompts.m_answers = {IDYES, IDCANCEL};
    ASSERT_TRUE(m_frame->ExecuteCommand(ID_FILE_NEW));
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{SavePrompt("a.lv5"), OverwriteQuestion("a.lv5", 3, 1)}));
    EXPECT_EQ(Slurp(m_file), original);
    EXPECT_EQ(m_doc->GetPathName(), m_file);  // New did not go ahead
    EXPECT_TRUE(m_doc->IsModified());
}

TEST_F(MeasureStartPromptTest, SaveOfAFileNotMeasuredOverDoesNotAsk) {
    Open(m_file);
    m_doc->SetModifiedFlag(true);
    ASSERT_TRUE(m_frame->ExecuteCommand(ID_FILE_SAVE));
    EXPECT_TRUE(m_prompts.m_boxes.empty());
    EXPECT_FALSE(m_doc->IsModified());
    // Nor after a run over an untitled document that was then saved as a file.
    ASSERT_TRUE(m_frame->ExecuteCommand(ID_FILE_NEW));
    ASSERT_TRUE(StartAndAbort());
    const std::string b = m_dir.filePath("b.lv5").toStdString();
    m_prompts.m_files = {b};
    ASSERT_TRUE(m_frame->ExecuteCommand(ID_FILE_SAVE));
    m_doc->SetModifiedFlag(true);
    ASSERT_TRUE(m_frame->ExecuteCommand(ID_FILE_SAVE));
    EXPECT_TRUE(m_prompts.m_boxes.empty());
    EXPECT_EQ(m_prompts.m_nUnexpected, 0);
}

// An allocation failure at the start leaves the document as it was before
// the command, modified or not, and asks nothing else.
TEST_F(MeasureStartPromptTest, AllocationFailureLeavesTheDocumentAsItWas) {
    for (const bool modified : {false, true}) {
        SCOPED_TRACE(modified ? "modified" : "saved");
        Open(m_file);
        m_doc->m_timeMeasured = 1234;
        m_doc->SetModifiedFlag(modified);
        const float* horz = m_doc->m_pfHorz;
        const std::string name = m_doc->m_strSampleName;
        const std::string caption = m_frame->GetWindowText();
        m_prompts.m_boxes.clear();
        CLvm5Doc::s_allocHook = [](int index, std::uint64_t) { return index != 3; };
        EXPECT_FALSE(StartAndAbort());
        CLvm5Doc::s_allocHook = nullptr;
        ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
        EXPECT_EQ(m_prompts.m_boxes[0].text, "領域が確保できませんでした。");
        EXPECT_EQ(m_prompts.m_boxes[0].caption, "WARNING");
        EXPECT_EQ(m_doc->m_pfHorz, horz);
        EXPECT_EQ(m_doc->m_nDataCount, 3);
        EXPECT_EQ(m_doc->m_pfPitch[2], 7.0f);
        EXPECT_EQ(m_doc->m_fHorzMax, 7.0f);
        EXPECT_EQ(m_doc->m_timeMeasured, std::optional<std::time_t>(1234));
        EXPECT_EQ(m_doc->m_strSampleName, name);
        EXPECT_EQ(m_doc->GetPathName(), m_file);
        EXPECT_EQ(m_doc->GetTitle(), "a.lv5");
        EXPECT_EQ(m_frame->GetWindowText(), caption);
        EXPECT_EQ(m_doc->IsModified(), modified);
        // And a later Save writes the same points, without any question.
        m_doc->SetModifiedFlag(true);
        ASSERT_TRUE(m_frame->ExecuteCommand(ID_FILE_SAVE));
        EXPECT_EQ(m_prompts.m_boxes.size(), 1u);
        EXPECT_EQ(Slurp(m_file).substr(0, 4), std::string("\x03\0\0\0", 4));
        m_doc->SetModifiedFlag(false);
    }
}

}  // namespace
