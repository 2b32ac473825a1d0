// The "繰り返し測定の比較" command and dialog in the program, offscreen: three
// files added at once, one marked backward, the figures as the library makes
// them, the plot's curves, a reversal that needs other runs, the step length,
// an unreadable file, the copy.
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QTableWidget>
#include <algorithm>

#include "AppTestUtil.h"
#include "CompareDlg.h"
#include "ComparePlot.h"
#include "CompareReport.h"
#include "Comparison.h"
#include "Dialog.h"
#include "DocFile.h"
#include "Report.h"
#include "Resource.h"
#include "TestEnv.h"

using namespace lvm5::eval;
using lvm5::test::PdfText;

namespace {

// A missing table or an empty cell reads as an empty string, so a wrong row or column fails the
// comparison and does not crash the dialog's test.
std::string Cell(QTableWidget* t, int row, int column) {
    const QTableWidgetItem* item = t ? t->item(row, column) : nullptr;
    return item ? item->text().toStdString() : std::string();
}

// Six points of a shape with the run's own offset and tilt, reversed for a
// run measured backward.
std::array<std::vector<float>, 4> Readings(float offset, float tilt, float wobble, bool backward) {
    // The wobble is at point 3 of the first channel and on all points of the third. The order is
    // turned last, so a backward run holds point 3 at index 2: with offset 12, tilt 0.75 and
    // wobble -0.25 that reading is 2 + 12 + 2.25 - 0.25 = 16.
    const float shape[] = {0, 1.5f, -0.5f, 2, 0.25f, 1};
    std::array<std::vector<float>, 4> ch;
    for (std::size_t k = 0; k < 6; ++k) {
        ch[0].push_back(shape[k] + offset + tilt * static_cast<float>(k) + (k == 3 ? wobble : 0));
        ch[1].push_back(-shape[k]);
        ch[2].push_back(shape[k] + wobble);
        ch[3].push_back(1);
    }
    if (backward)
        for (auto& c : ch)
            std::reverse(c.begin(), c.end());
    return ch;
}

}  // namespace

class CompareDlgTest : public AppTest {
  protected:
    // The command opens a modal dialog, so the test's steps have to run from inside it, through
    // the hook. A failed ASSERT in drive leaves only that function; the cancel after it still
    // closes the dialog, without which trigger would not return.
    void RunDialog(const std::function<void(CCompareDlg&)>& drive) {
        int shown = 0;
        CDialog::SetTestHook([&](CDialog& d) {
            // Other dialogs that reach the hook are left alone and not counted.
            if (auto* dlg = dynamic_cast<CCompareDlg*>(&d)) {
                ++shown;
                drive(*dlg);
                if (dlg->IsRunning())
                    dlg->PressButton(IDCANCEL);
            }
        });
        Frame()->FindMenuAction(ID_MEASURE_COMPARE)->trigger();
        // The hook refers to locals of this function and must not outlive it.
        CDialog::SetTestHook(nullptr);
        // Had the command opened no dialog, none of the checks in drive would have run and the
        // test would pass without them.
        EXPECT_EQ(shown, 1);
    }
    // The comparison of these files by the library.
    Comparison Expected(CompareKind kind, const std::vector<std::pair<std::string, bool>>& files,
                        double step = 100) {
        m_docs.clear();
        std::vector<RunInput> runs;
        for (const auto& [path, backward] : files) {
            m_docs.push_back(std::make_unique<CLvm5Doc>());
            EXPECT_TRUE(ReadDocumentFile(*m_docs.back(), path).ok);
            RunInput r;
            r.name = path;
            r.backward = backward;
            // The step sets the x positions and has to be the dialog's own for the two results to
            // agree.
            r.stepMm = step;
            r.points = m_docs.back()->m_nDataCount;
            for (std::size_t c = 0; c < 4; ++c)
                r.channels[c] = ChannelReadings(*m_docs.back(), c);
            runs.push_back(r);
        }
        return Compare(kind, runs);
    }
    std::vector<std::unique_ptr<CLvm5Doc>> m_docs;
};

TEST_F(CompareDlgTest, ThreeFilesOneBackward) {
    const std::string a = MakeReadingsFile("a.lv5", Readings(5, 0.25f, 0, false));
    const std::string b = MakeReadingsFile("b.lv5", Readings(-3, -0.5f, 0.5f, false));
    const std::string c = MakeReadingsFile("c.lv5", Readings(12, 0.75f, -0.25f, true));
    ASSERT_TRUE(Start());
    RunDialog([&](CCompareDlg& dlg) {
        EXPECT_EQ(dlg.GetDialogWindow()->windowTitle().toStdString(), "繰り返し測定の比較");
        EXPECT_FALSE(dlg.Result());
        EXPECT_FALSE(dlg.Plot()->Data().message.empty()) << "asks for files";

        // One entry answers one file prompt, here with three paths at once.
        m_prompts.m_fileLists = {{a, b, c}};
        dlg.PressButton(IDC_CMP_ADD);
        ASSERT_EQ(m_prompts.m_fileRequests.size(), 1u);
        EXPECT_TRUE(m_prompts.m_fileRequests[0].flags & OFN_ALLOWMULTISELECT);
        QTableWidget* files = dlg.FileTable();
        ASSERT_EQ(files->rowCount(), 3);
        EXPECT_EQ(Cell(files, 2, 1), c);
        // The result is there as soon as the files are added, without the apply button. ASSERT,
        // since the result is dereferenced below.
        ASSERT_TRUE(dlg.Result());
        EXPECT_EQ(dlg.GetDlgItemText(IDC_CMP_STATUS), "3 測定 (前進 3、後退 0)");

        // c was measured from the far end.
        files->item(2, 0)->setCheckState(Qt::Checked);
        // The tick alone makes the comparison anew, with c now counted as backward.
        ASSERT_TRUE(dlg.Result());
        EXPECT_EQ(dlg.GetDlgItemText(IDC_CMP_STATUS), "3 測定 (前進 2、後退 1)");
        const Comparison want = Expected(CompareKind::Repeat, {{a, false}, {b, false}, {c, true}});
        // This refers into the result as it stands now. The steps below that change the kind, the
        // files or the step length lead to another result, so the check of the PDF takes a
        // reference of its own.
        const ChannelComparison& h = dlg.Result()->channels[0];
        EXPECT_EQ(h.mean, want.channels[0].mean);
        EXPECT_EQ(h.stddev, want.channels[0].stddev);
        EXPECT_EQ(h.backwardMean, want.channels[0].backwardMean);
        // Only the wobble differs once each run's offset and tilt are gone.
        EXPECT_NEAR(h.range[3], 0.75, 1e-6);
        EXPECT_NEAR(h.range[1], 0.0, 1e-6);

        // The tables of the channel shown.
        QTableWidget* points = dlg.PointTable();
        ASSERT_EQ(points->rowCount(), 6);
        EXPECT_EQ(points->horizontalHeaderItem(2)->text().toStdString(), "標準偏差 (um)");
        // Point 3 at the step of 100 mm, with four decimals.
        EXPECT_EQ(Cell(points, 3, 0), "300.0000");
        EXPECT_EQ(Cell(points, 3, 3), Fixed4(h.range[3]));
        QTableWidget* summary = dlg.SummaryTable();
        // The label counts runs from 1, so row 2 is run 3, and it gives the file's name without
        // its folder.
        EXPECT_EQ(Cell(summary, 2, 0), "3 後退 c.lv5");
        EXPECT_EQ(Cell(summary, 2, 3), Fixed4(h.runResults[2].methods[2].error));
        EXPECT_EQ(Cell(summary, 5, 0), "平均プロファイル");

        // The plot: three runs, the mean, its band of 2 sigma.
        const ComparePlotData& plot = dlg.Plot()->Data();
        EXPECT_TRUE(plot.message.empty()) << plot.message;
        EXPECT_EQ(plot.runs.size(), 3u);
        EXPECT_EQ(plot.mean, h.mean);
        // The band runs from two deviations below the mean to two above, so its width is four.
        EXPECT_DOUBLE_EQ(plot.bandHigh[3] - plot.bandLow[3], 4 * h.stddev[3]);
        EXPECT_TRUE(plot.separated.empty());
        // An angle channel: 6 angles are 7 heights.
        dlg.ChannelChoice()->setCurrentIndex(2);
        EXPECT_EQ(dlg.Plot()->Data().x.size(), 7u);
        EXPECT_EQ(dlg.PointTable()->rowCount(), 7);

        dlg.PressButton(IDC_CMP_COPY);
        // The copy takes the channel chosen at that moment, here index 2, not the first.
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), CompareTsv(*dlg.Result(), 2));

        // A straightedge reversal needs one forward and one backward run.
        dlg.KindChoice()->setCurrentIndex(2);
        // The third channel, chosen above, holds angles, which this kind does not compare, so the
        // choice moves back to the first.
        EXPECT_EQ(dlg.ChannelChoice()->currentIndex(), 0) << "a displacement channel";
        // Two forward runs and one backward are too many. The reason stands in the status line and
        // in the plot, with no message box, as the check after the dialog confirms.
        EXPECT_FALSE(dlg.Result());
        EXPECT_NE(dlg.GetDlgItemText(IDC_CMP_STATUS).find(kTextReversalRuns), std::string::npos);
        EXPECT_NE(dlg.Plot()->Data().message.find(kTextReversalRuns), std::string::npos);
        // Row 1 is b. What remains is a, forward, and c, whose backward mark has to stay with it
        // when its row moves up.
        files->selectRow(1);
        dlg.PressButton(IDC_CMP_REMOVE);
        ASSERT_EQ(files->rowCount(), 2);
        ASSERT_TRUE(dlg.Result());
        EXPECT_EQ(dlg.Plot()->Data().separated.size(), 2u);
        EXPECT_EQ(dlg.Plot()->Data().separated[0].label, "直定規");
        dlg.TypeText(IDC_CMP_STEP, "50");
        dlg.PressButton(IDC_CMP_APPLY);
        EXPECT_EQ(dlg.Result()->stepMm, 50.0);
        // Six points have five steps between them: 5 x 50 = 250.
        EXPECT_EQ(dlg.Result()->channels[0].x.back(), 250.0);

        // The record page of the channel shown, as a PDF.
        const std::string pdf = Path("compare.pdf");
        m_prompts.m_files = {pdf};
        dlg.PressButton(IDC_CMP_PDF);
        // The name offered is made from the first file, a.lv5, and lies in the same folder.
        ASSERT_EQ(m_prompts.m_fileRequests.back().initialName, Path("a-compare.pdf"));
        const std::string text = PdfText(pdf);
        ASSERT_FALSE(text.empty()) << "pdftotext (poppler-utils) is needed";
        // Taken after the last change. Its second separated profile is the slideway, and the
        // figure looked for in the PDF is that profile's minimum-zone error.
        const ChannelComparison& h2 = dlg.Result()->channels[0];
        for (const std::string& part :
             {std::string("繰り返し測定の比較記録"), std::string("直定規の反転測定"),
              std::string("Horizontal"), std::string("c.lv5"), std::string("承認者"),
              Fixed4(h2.separated[1].result.methods[2].error), std::string("案内面")})
            EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    });
    EXPECT_TRUE(m_prompts.m_boxes.empty());
    // The dialog was closed with cancel, yet the step length that was applied is kept in the
    // settings.
    EXPECT_NE(SettingsText().find("StepLength=50"), std::string::npos) << SettingsText();
}

TEST_F(CompareDlgTest, AFileThatCannotBeReadIsSaidAndLeftOut) {
    const std::string a = MakeFile("a.lv5", 4);
    const std::string b = MakeFile("b.lv5", 4);
    const std::string missing = Path("missing.lv5");
    ASSERT_TRUE(Start());
    RunDialog([&](CCompareDlg& dlg) {
        // The answer to the message box is set before the button that brings it up.
        m_prompts.m_answers = {IDOK};
        // The missing file stands between two good ones, so the two rows below show that reading
        // goes on after the failure.
        m_prompts.m_fileLists = {{a, missing, b}};
        dlg.PressButton(IDC_CMP_ADD);
        EXPECT_EQ(dlg.FileTable()->rowCount(), 2);
        ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
        EXPECT_NE(m_prompts.m_boxes[0].text.find(missing), std::string::npos);
        EXPECT_TRUE(dlg.Result());
        // A step that is no length is refused where it is typed.
        m_prompts.m_answers = {IDOK};
        dlg.TypeText(IDC_CMP_STEP, "0");
        dlg.PressButton(IDC_CMP_APPLY);
        // The boxes add up over the test, so the second one, at index 1, is the step's.
        ASSERT_EQ(m_prompts.m_boxes.size(), 2u);
        EXPECT_EQ(m_prompts.m_boxes[1].text, kTextBadStep);
        // The refused step leaves the earlier result in place, still at 100 mm.
        EXPECT_EQ(dlg.Result()->stepMm, 100.0);
    });
}
