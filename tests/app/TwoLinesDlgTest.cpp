// The "直角度・平行度" command and dialog in the program, offscreen: two files
// chosen, the figures as the library makes them, the square's error, the
// kinds, the channel and line, each file's recorded step, and refusals.
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QTableWidget>

#include "AppTestUtil.h"
#include "Dialog.h"
#include "DocFile.h"
#include "Lv5Record.h"
#include "Report.h"
#include "Resource.h"
#include "TestEnv.h"
#include "TwoLinesDlg.h"
#include "TwoLinesPlot.h"
#include "TwoLinesReport.h"

using namespace lvm5::eval;
using lvm5::test::PdfText;

namespace {

// Gives an empty string for a null table or an empty cell, so a comparison with real text fails
// instead of crashing the test.
std::string Cell(QTableWidget* t, int row, int column) {
    const QTableWidgetItem* item = t ? t->item(row, column) : nullptr;
    return item ? item->text().toStdString() : std::string();
}

}  // namespace

// RunDialog() opens the dialog from its menu command and hands it to the test; Expected()
// evaluates the same two files directly for comparison. Both tests call MakeFiles() before
// Start(), and Expected() depends on the paths it sets.
class TwoLinesDlgTest : public AppTest {
  protected:
    // The hook receives the dialog while the menu command is still running, and drive works on it
    // from there. Other dialogs pass through untouched. The count shows afterwards that the dialog
    // came up exactly once.
    void RunDialog(const std::function<void(CTwoLinesDlg&)>& drive) {
        int shown = 0;
        CDialog::SetTestHook([&](CDialog& d) {
            if (auto* dlg = dynamic_cast<CTwoLinesDlg*>(&d)) {
                ++shown;
                drive(*dlg);
                // Drive may have closed the dialog itself. A failed ASSERT inside drive leaves
                // only that lambda, so the cancel here still closes the window and the menu
                // command can return.
                if (dlg->IsRunning())
                    dlg->PressButton(IDCANCEL);
            }
        });
        Frame()->FindMenuAction(ID_MEASURE_TWO_LINES)->trigger();
        // The hook refers to locals of this function, so it must not outlive the call.
        CDialog::SetTestHook(nullptr);
        EXPECT_EQ(shown, 1);
    }
    TwoLineResult Expected(TwoLineKind kind, std::size_t channel, Method method, double e,
                           double step1, double step2) {
        // Reads the files from disk again, so the expected figures do not depend on anything the
        // dialog holds.
        CLvm5Doc a, b;
        EXPECT_TRUE(ReadDocumentFile(a, m_axis1).ok);
        EXPECT_TRUE(ReadDocumentFile(b, m_axis2).ok);
        const LineInput l1{m_axis1, step1, a.m_nDataCount, ChannelReadings(a, channel)};
        const LineInput l2{m_axis2, step2, b.m_nDataCount, ChannelReadings(b, channel)};
        return EvaluateTwoLines(kind, channel, method, l1, l2, e).result;
    }
    void MakeFiles() {
        const std::vector<float> zero(11, 0.0f);
        m_axis1 = MakeReadingsFile(
            "x.lv5", {SlopedReadings(11, 0.8f, 2), SlopedReadings(11, 0.5f, 0), zero, zero});
        m_axis2 = MakeReadingsFile(
            "y.lv5", {SlopedReadings(11, -1.8f, -4), SlopedReadings(11, 1.2f, 3), zero, zero});
        // The second file keeps a step length of 50 mm in its record.
        CLvm5Doc doc;
        // Read, changed and written back, so the readings stay and only the record is new. With 50
        // mm steps the eleven points of y.lv5 span 500 mm, against 1000 mm for x.lv5.
        ASSERT_TRUE(ReadDocumentFile(doc, m_axis2).ok);
        // The record has to be created before a field in it can be set.
        doc.m_record = lvm5::Lv5Record{};
        doc.m_record->stepMm = 50;
        ASSERT_TRUE(WriteDocumentFile(doc, m_axis2).ok);
    }
    std::string m_axis1, m_axis2;
};

TEST_F(TwoLinesDlgTest, SquarenessThenParallelismOfTwoFiles) {
    MakeFiles();
    ASSERT_TRUE(Start());
    RunDialog([&](CTwoLinesDlg& dlg) {
        EXPECT_EQ(dlg.GetDialogWindow()->windowTitle().toStdString(), "直角度・平行度");
        EXPECT_FALSE(dlg.Result());
        EXPECT_FALSE(dlg.Plot()->Data().message.empty()) << "asks for the files";
        // Answers for the file prompts, used in order: the first browse gets x.lv5, the second
        // y.lv5.
        m_prompts.m_files = {m_axis1, m_axis2};
        dlg.PressButton(IDC_TL_BROWSE1);
        dlg.PressButton(IDC_TL_BROWSE2);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_TL_FILE2), m_axis2);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_TL_STEP1), "100") << "the setting";
        EXPECT_EQ(dlg.GetDlgItemText(IDC_TL_STEP2), "50") << "the file's record";
        ASSERT_TRUE(dlg.Result());
        // The same steps as shown in the two fields: 100 for the first file and 50 for the second.
        TwoLineResult want = Expected(TwoLineKind::Squareness, 0, Method::LeastSquares, 0, 100, 50);
        EXPECT_EQ(dlg.Result()->theta1Sec, want.theta1Sec);
        EXPECT_EQ(dlg.Result()->theta2Sec, want.theta2Sec);
        EXPECT_EQ(dlg.Result()->squarenessSec, want.squarenessSec);

        // The square's error, and the end-point lines on Vertical.
        dlg.TypeText(IDC_TL_SQUARE, "-2.5");
        // Typed figures count only once Apply is pressed, whereas the two choices below take
        // effect at once.
        dlg.PressButton(IDC_TL_APPLY);
        dlg.ChannelChoice()->setCurrentIndex(1);
        // Index 0 is the end-point method; the dialog opened on least squares.
        dlg.MethodChoice()->setCurrentIndex(0);
        want = Expected(TwoLineKind::Squareness, 1, Method::EndPoint, -2.5, 100, 50);
        ASSERT_TRUE(dlg.Result());
        EXPECT_EQ(dlg.Result()->squarenessSec, want.squarenessSec);
        QTableWidget* figures = dlg.Figures();
        ASSERT_EQ(figures->rowCount(), 5);
        // Column 1 holds the values. Row 2 is the square's error, row 3 the squareness and row 4
        // the sense in words that belongs to its sign.
        EXPECT_EQ(Cell(figures, 2, 1), "-2.5000");
        EXPECT_EQ(Cell(figures, 3, 1), Fixed4(want.squarenessSec));
        EXPECT_EQ(Cell(figures, 4, 1), SquarenessSense(want.squarenessSec));
        const TwoLinesPlotData& plot = dlg.Plot()->Data();
        EXPECT_EQ(plot.x[0].size(), 11u);
        // Ten steps of 50 mm: the plot's axis uses the step of the second file, not the setting.
        EXPECT_EQ(plot.x[1].back(), 500.0);
        EXPECT_EQ(plot.line[1].slope, want.Line(1).line.slope);
        // The angle written in the plot must show the same four decimals as the table.
        EXPECT_NE(plot.angleText.find(Fixed4(want.squarenessSec)), std::string::npos);
        EXPECT_NE(dlg.GetDlgItemText(IDC_TL_CONVENTION).find("90°"), std::string::npos);
        dlg.PressButton(IDC_TL_COPY);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
                  TwoLinesTsv(want, m_axis1, m_axis2));

        // Parallelism: the lines' names, no square, the common length.
        dlg.KindChoice()->setCurrentIndex(1);
        // The labels change with the kind, and the square's field is disabled because its error
        // plays no part in parallelism.
        EXPECT_EQ(dlg.GetDlgItemText(IDC_TL_LABEL1), "線 1");
        EXPECT_FALSE(dlg.GetDlgItem(IDC_TL_SQUARE)->GetSafeHwnd()->isEnabled());
        ASSERT_TRUE(dlg.Result());
        // Channel and method stay as chosen before the switch. The error is 0 here although -2.5
        // was applied for the squareness.
        want = Expected(TwoLineKind::Parallelism, 1, Method::EndPoint, 0, 100, 50);
        EXPECT_EQ(dlg.Result()->parallelismSec, want.parallelismSec);
        // The shorter of 1000 mm and 500 mm.
        EXPECT_EQ(dlg.Result()->commonLengthMm, 500.0);
        EXPECT_EQ(Cell(dlg.Figures(), 5, 1), Fixed4(want.deviationUm));

        // The record page as a PDF.
        const std::string pdf = Path("lines.pdf");
        // Set before the button is pressed, since the save prompt takes its answer from here.
        m_prompts.m_files = {pdf};
        dlg.PressButton(IDC_TL_PDF);
        // The suggested name is made from the first file's name and the kind, in that file's
        // folder.
        EXPECT_EQ(m_prompts.m_fileRequests.back().initialName, Path("x-parallelism.pdf"));
        // The text is taken back out of the written file, so this checks the page itself and not
        // only that a file appeared.
        const std::string text = PdfText(pdf);
        ASSERT_FALSE(text.empty()) << "pdftotext (poppler-utils) is needed";
        for (const std::string& part :
             {std::string("平行度測定記録"), std::string("線 2"), std::string("y.lv5"),
              Fixed4(want.parallelismSec), Fixed4(want.deviationUm), std::string("測定者")})
            EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    });
    // The whole run, with its valid input, must raise no message box.
    EXPECT_TRUE(m_prompts.m_boxes.empty());
}

TEST_F(TwoLinesDlgTest, RefusalsAreSaidWhereTheyAreTyped) {
    MakeFiles();
    const std::string one = MakeFile("one.lv5", 1);
    ASSERT_TRUE(Start());
    RunDialog([&](CTwoLinesDlg& dlg) {
        // A file that cannot be read keeps the one chosen before.
        m_prompts.m_files = {m_axis1, Path("missing.lv5")};
        m_prompts.m_answers = {IDOK};
        dlg.PressButton(IDC_TL_BROWSE1);
        dlg.PressButton(IDC_TL_BROWSE1);
        ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
        EXPECT_NE(m_prompts.m_boxes[0].text.find("missing.lv5"), std::string::npos);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_TL_FILE1), m_axis1);

        // One point is no line: said in place of the figures.
        ASSERT_TRUE(dlg.SetFile(1, one));
        EXPECT_FALSE(dlg.Result());
        EXPECT_NE(dlg.GetDlgItemText(IDC_TL_STATUS).find(kTextTooFewPoints), std::string::npos);
        EXPECT_NE(dlg.Plot()->Data().message.find("one.lv5"), std::string::npos);
        // A usable file brings the result back, which the loop below needs for its check of the
        // step.
        ASSERT_TRUE(dlg.SetFile(1, m_axis2));
        ASSERT_TRUE(dlg.Result());

        const struct {
            int id;
            const char* text;
            // The expected box text, compared whole.
            const char* says;
        } bad[] = {{IDC_TL_STEP1, "0", kTextBadStep},
                   {IDC_TL_STEP2, "abc", kTextBadStep},
                   {IDC_TL_SQUARE, "1,5", kTextBadSquareError}};
        // Zero, letters and a decimal comma are each refused on Apply with a box of their own.
        for (const auto& b : bad) {
            m_prompts.m_boxes.clear();
            m_prompts.m_answers = {IDOK};
            dlg.TypeText(b.id, b.text);
            dlg.PressButton(IDC_TL_APPLY);
            ASSERT_EQ(m_prompts.m_boxes.size(), 1u) << b.text;
            EXPECT_EQ(m_prompts.m_boxes[0].text, b.says);
            // The result from before the refusal is still there, with the second file's 50 mm.
            EXPECT_EQ(dlg.Result()->stepMm[1], 50.0) << "nothing applied";
            // Puts a valid value back, so that the next row's Apply fails for its own field and
            // not for this one.
            dlg.TypeText(b.id, b.id == IDC_TL_SQUARE ? "0" : b.id == IDC_TL_STEP1 ? "100" : "50");
        }
    });
}
