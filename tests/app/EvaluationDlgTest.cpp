// The "真直度評価" command and dialog in the program, offscreen: enabled from 2
// points, the table and plot of a known file, the step length kept in the
// settings file, a refused step, the copy of the table.
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTableWidget>

#include "AppTestUtil.h"
#include "DeviationPlot.h"
#include "Dialog.h"
#include "EvaluationDlg.h"
#include "Print.h"
#include "RecordDlg.h"
#include "Report.h"
#include "Resource.h"
#include "TestEnv.h"

namespace {

// An absent item gives an empty string, so a cell that was not filled fails the text comparison
// instead of dereferencing null.
std::string Cell(QTableWidget* t, int row, int column) {
    const QTableWidgetItem* item = t->item(row, column);
    return item ? item->text().toStdString() : std::string();
}

}  // namespace

// RunDialog installs a dialog hook, triggers the menu command and removes the hook again. A test
// hands its steps over as drive, which runs while the dialog is open, so checks on what the dialog
// leaves behind belong after the call.
class EvaluationDlgTest : public AppTest {
  protected:
    // Runs the command from the menu; drive sees the dialog once.
    void RunDialog(const std::function<void(CEvaluationDlg&)>& drive) {
        // The hook captures this counter and drive by reference, so it must be removed before
        // RunDialog returns.
        int shown = 0;
        CDialog::SetTestHook([&](CDialog& d) {
            if (auto* dlg = dynamic_cast<CEvaluationDlg*>(&d)) {
                ++shown;
                drive(*dlg);
                // drive may have closed the dialog itself, as the last part of the step length
                // test does with Close(). Cancel is pressed only when it is still running.
                if (dlg->IsRunning())
                    dlg->PressButton(IDCANCEL);
            }
        });
        Frame()->FindMenuAction(ID_MEASURE_EVALUATE)->trigger();
        CDialog::SetTestHook(nullptr);
        // A count of 0 would mean that drive and all expectations in it were skipped, and the test
        // would otherwise pass without checking anything.
        EXPECT_EQ(shown, 1);
    }
};

// Three things have to agree for each point count: the menu item's state, what ExecuteCommand
// returns, and whether a dialog really appears. With 1 point all three are false, with 2 all are
// true.
TEST_F(EvaluationDlgTest, TheCommandNeedsTwoPoints) {
    const struct {
        int points;
        bool enabled;
    } cases[] = {{0, false}, {1, false}, {2, true}, {5, true}};
    for (const auto& c : cases) {
        // For 0 points the program starts without a file, so the empty document is covered as
        // well.
        const std::vector<std::string> args =
            c.points ? std::vector<std::string>{MakeFile("p.lv5", c.points)}
                     : std::vector<std::string>{};
        ASSERT_TRUE(Start(args));
        Frame()->UpdateCommandUI();
        EXPECT_EQ(Frame()->FindMenuAction(ID_MEASURE_EVALUATE)->isEnabled(), c.enabled)
            << c.points << " points";
        bool shown = false;
        // This hook counts a dialog of any kind, so a refused command may not open some other
        // dialog either. Cancel lets ExecuteCommand return.
        CDialog::SetTestHook([&](CDialog& d) {
            shown = true;
            d.PressButton(IDCANCEL);
        });
        EXPECT_EQ(Frame()->ExecuteCommand(ID_MEASURE_EVALUATE), c.enabled);
        EXPECT_EQ(shown, c.enabled);
        // shown belongs to this pass of the loop, so the hook that refers to it has to go before
        // the pass ends.
        CDialog::SetTestHook(nullptr);
        End();
        m_app.reset();
    }
}

TEST_F(EvaluationDlgTest, TheCommandFollowsTheDocument) {
    ASSERT_TRUE(Start());
    // The same action is looked at in every step, so the item itself has to change its state.
    QAction* item = Frame()->FindMenuAction(ID_MEASURE_EVALUATE);
    auto* menu = qobject_cast<QMenu*>(item->parent());
    ASSERT_NE(menu, nullptr);
    // As the menu opens, the item says whether the document now shown has
    // enough points. File > New keeps the measurement, and so the item.
    const struct {
        const char* step;
        int points;  // -1: File > New
        bool enabled;
    } steps[] = {{"open 5", 5, true},
                 {"open 1", 1, false},
                 {"new", -1, false},
                 {"open 2", 2, true},
                 {"new", -1, true}};
    // New after the 1-point file must leave the item off, and New after the 2-point file must
    // leave it on. An item that New set to one fixed state would fail one of the two.
    for (const auto& s : steps) {
        if (s.points < 0)
            ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_NEW));
        else
            ASSERT_NE(m_app->OpenDocumentFile(
                          MakeFile(QString("f%1.lv5").arg(s.points).toStdString(), s.points)),
                      nullptr);
        // No menu is opened on screen, so the signal is sent by hand. The state is read before
        // aboutToHide, as a user would see it in the open menu.
        emit menu->aboutToShow();
        EXPECT_EQ(item->isEnabled(), s.enabled) << s.step;
        emit menu->aboutToHide();
    }
    EXPECT_TRUE(m_prompts.m_boxes.empty());
}

TEST_F(EvaluationDlgTest, TableAndPlotOfAKnownFile) {
    ASSERT_TRUE(Start({MakeEvaluationFile("eval.lv5")}));
    RunDialog([&](CEvaluationDlg& dlg) {
        EXPECT_EQ(dlg.GetDialogWindow()->windowTitle().toStdString(), "真直度評価");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_EVAL_STEP), "100");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_EVAL_POINTS), "測定点数 10");
        QTableWidget* t = dlg.Table();
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->columnCount(), 7);
        EXPECT_EQ(t->horizontalHeaderItem(2)->text().toStdString(), "真直度 (um)");
        // Horizontal by three lines, Vertical's reason on one row, then the
        // angle channels.
        ASSERT_EQ(t->rowCount(), 10);
        // Row 1 is the least squares line. The 900 in column 5 is the measured length: 10 points
        // have 9 intervals of 100 mm.
        const std::vector<std::string> ls = {"Horizontal", "最小二乗法", "0.7036",  "7.6545",
                                             "1.5789",     "900.0000",   "600.0000"};
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(Cell(t, 1, c), ls[c]) << c;
        // Together with row 1 the three lines give 0.8667, 0.7036 and 0.6500. The minimum zone has
        // to be the smallest, as no other line encloses the same points more closely.
        EXPECT_EQ(Cell(t, 0, 2), "0.8667");
        EXPECT_EQ(Cell(t, 2, 2), "0.6500");
        EXPECT_EQ(Cell(t, 2, 3), "7.8333");
        EXPECT_EQ(Cell(t, 3, 0), "Vertical");
        EXPECT_EQ(Cell(t, 3, 2), lvm5::eval::kTextNotFinite);
        // The reason takes the place of the figures: from column 2 it spans 5 of the 7 columns,
        // that is 2 to 6.
        EXPECT_EQ(t->columnSpan(3, 2), 5);
        EXPECT_EQ(Cell(t, 4, 0), "Yawing");
        EXPECT_EQ(Cell(t, 4, 1), "両端点法");

        // The plot: Horizontal by the minimum zone to begin with.
        const PlotData& plot = dlg.Plot()->Data();
        EXPECT_EQ(plot.x.size(), 10u);
        // The zone lies evenly about its centre line, so the width 0.6500 shows as +0.325 and
        // -0.325.
        EXPECT_NEAR(plot.zoneHigh, 0.325, 1e-6);
        EXPECT_NEAR(plot.zoneLow, -0.325, 1e-6);
        EXPECT_NE(plot.caption.find("0.6500"), std::string::npos) << plot.caption;
        // Yawing: 10 readings are 11 heights.
        dlg.ChannelChoice()->setCurrentIndex(2);
        EXPECT_EQ(dlg.Plot()->Data().x.size(), 11u);
        // Each angle reading covers one step of 100 mm, so the last height stands at 10 * 100 =
        // 1000, while the plot of Horizontal has one height per reading.
        EXPECT_EQ(dlg.Plot()->Data().x.back(), 1000.0);
        // Vertical: the reason in place of a plot.
        dlg.ChannelChoice()->setCurrentIndex(1);
        EXPECT_EQ(dlg.Plot()->Data().message, lvm5::eval::kTextNotFinite);
        EXPECT_TRUE(dlg.Plot()->Data().x.empty());

        // The expected text is built from the dialog's own result. This checks that the copy holds
        // that result whole, not how TableTsv lays it out.
        dlg.PressButton(IDC_EVAL_COPY);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
                  lvm5::eval::TableTsv(dlg.Result()));
    });
    EXPECT_TRUE(m_prompts.m_boxes.empty());
    EXPECT_FALSE(Doc()->IsModified()) << "the evaluation changes nothing";
}

// Four evaluable channels by three lines: all twelve rows show at once, no
// row hidden below the table's edge.
TEST_F(EvaluationDlgTest, EveryRowOfTheTableShowsWithoutScrolling) {
    ASSERT_TRUE(Start({MakeFile("six.lv5", 6)}));
    RunDialog([&](CEvaluationDlg& dlg) {
        QTableWidget* t = dlg.Table();
        ASSERT_NE(t, nullptr);
        // The count is asserted first, because a table with fewer rows could fit its viewport and
        // pass for the wrong reason.
        ASSERT_EQ(t->rowCount(), 12);
        // The header's length is the height of all rows together, and the viewport is the part
        // left for them without the column header.
        EXPECT_LE(t->verticalHeader()->length(), t->viewport()->height())
            << "rows " << t->verticalHeader()->length() << " px in " << t->viewport()->height();
    });
}

TEST_F(EvaluationDlgTest, TheStepLengthIsKeptInTheSettingsFile) {
    const std::string file = MakeEvaluationFile("eval.lv5");
    ASSERT_TRUE(Start({file}));
    RunDialog([&](CEvaluationDlg& dlg) {
        dlg.TypeText(IDC_EVAL_STEP, "50");
        dlg.SendKey(Qt::Key_Return);  // the default button: 再計算
        // Return must recalculate and leave the dialog open, not accept and close it.
        EXPECT_TRUE(dlg.IsRunning());
        EXPECT_EQ(dlg.Result().stepMm, 50.0);
        // Half the step doubles this figure: 7.6545 at 100 mm becomes 15.3091 at 50 mm (doubled
        // before rounding). The length halves to 9 * 50 = 450.
        EXPECT_EQ(Cell(dlg.Table(), 1, 3), "15.3091");
        EXPECT_EQ(Cell(dlg.Table(), 1, 5), "450.0000");

        // A step that is no number greater than 0 is refused and said.
        for (const char* bad : {"0", "-1", "abc", "1,5", ""}) {
            dlg.TypeText(IDC_EVAL_STEP, bad);
            dlg.PressButton(IDC_EVAL_APPLY);
            // A refused step leaves the last good result in place, so the table does not go blank
            // or change.
            EXPECT_EQ(dlg.Result().stepMm, 50.0) << bad;
        }
        dlg.TypeText(IDC_EVAL_STEP, "12.5");
        dlg.PressButton(IDC_EVAL_APPLY);
    });
    // One box for each of the five refused texts, and none for 50 or 12.5.
    ASSERT_EQ(m_prompts.m_boxes.size(), 5u);
    for (const auto& box : m_prompts.m_boxes) {
        EXPECT_EQ(box.text, lvm5::eval::kTextBadStep);
        EXPECT_EQ(box.caption, "真直度評価");
    }
    // The last accepted step is the one stored; the earlier 50 has been replaced.
    EXPECT_NE(SettingsText().find("[Evaluation]\nStepLength=12.5\n"), std::string::npos)
        << SettingsText();

    // The next opening, and the next start, begin with it.
    RunDialog([&](CEvaluationDlg& dlg) { EXPECT_EQ(dlg.GetDlgItemText(IDC_EVAL_STEP), "12.5"); });
    // Ending the program and starting it anew shows that the value comes back from the file and
    // not from memory.
    End();
    m_app.reset();
    ASSERT_TRUE(Start({file}));
    RunDialog([&](CEvaluationDlg& dlg) {
        // The result is checked here, not the field: the first evaluation on opening must already
        // use the stored step.
        EXPECT_EQ(dlg.Result().stepMm, 12.5);
        dlg.Close();
    });
}

namespace {

// Print dialogs that show nothing: the preview is counted, the print dialog
// cancelled.
struct QuietPrintDialogs : IPrintDialogs {
    // False stands for a cancelled dialog, so the print command can run without a printer.
    bool RunPrintDialog(QPrinter&, QWidget*, bool) override {
        ++printDialogs;
        return false;
    }
    void RunPreview(QPrintPreviewDialog&) override { ++previews; }
    int printDialogs = 0;
    int previews = 0;
};

}  // namespace

// 記録の設定 refuses what cannot be kept at the field, keeps the record in the
// measurement and as the next one's default, and the report goes to the
// preview, the print dialog and a PDF.
TEST_F(EvaluationDlgTest, TheRecordIsEnteredKeptAndReported) {
    ASSERT_TRUE(Start({MakeEvaluationFile("eval.lv5")}));
    QuietPrintDialogs printDialogs;
    // The replacement lives on this test's stack, so the previous dialogs are kept and put back
    // before the test ends.
    IPrintDialogs* previous = SetPrintDialogs(&printDialogs);
    const std::string pdf = m_dir.filePath("record.pdf").toStdString();
    // Each row names a field, the bad text, the text for the local tolerance beside it and a part
    // of the expected message. The first text has 33 characters, one over the limit. With a step
    // of 100 mm and a length of 900 mm, 150 is under 2 * 100 and 1000 is over 900.
    struct Bad {
        int id;
        const char* text;
        const char* localTolerance;
        const char* said;
    } bad[] = {
        {IDC_RECORD_TEXT, "１２３４５６７８９０１２３４５６７８９０１２３４５６７８９０１２３", "",
         "32 文字以内"},
        {IDC_RECORD_TEXT + 3, "tab\there", "", "制御文字"},
        {IDC_RECORD_TOLERANCE, "0", "", "0 より大きい"},
        {IDC_RECORD_TOLERANCE, "-0.7", "", "0 より大きい"},
        {IDC_RECORD_TOLERANCE, "inf", "", "0 より大きい"},
        {IDC_RECORD_TOLERANCE, "0,7", "", "0 より大きい"},
        {IDC_RECORD_TOLERANCE + 1, "150", "0.35", "2 倍 (200 mm) 以上"},
        {IDC_RECORD_TOLERANCE + 1, "1000", "0.35", "測定長 (900 mm) 以下"},
        {IDC_RECORD_TOLERANCE + 1, "300", "", "両方"},
        {IDC_RECORD_TOLERANCE + 1, "300", "0", "0 より大きい"},
    };
    for (std::size_t i = 0; i < std::size(bad); ++i)
        m_prompts.m_answers.push_back(IDOK);
    int records = 0;
    // This hook runs nested: it first gets the evaluation dialog, whose record button opens the
    // record dialog and enters the hook again. The first branch serves that inner call.
    CDialog::SetTestHook([&](CDialog& d) {
        if (auto* rec = dynamic_cast<CRecordDlg*>(&d)) {
            ++records;
            for (const Bad& b : bad) {
                rec->TypeText(b.id, b.text);
                rec->TypeText(IDC_RECORD_TOLERANCE + 2, b.localTolerance);
                // The number of boxes before OK is noted, so that each bad entry is seen to raise
                // exactly one message.
                const std::size_t boxes = m_prompts.m_boxes.size();
                rec->PressButton(IDOK);
                EXPECT_TRUE(rec->IsRunning()) << b.text;
                ASSERT_EQ(m_prompts.m_boxes.size(), boxes + 1) << b.text;
                EXPECT_NE(m_prompts.m_boxes.back().text.find(b.said), std::string::npos)
                    << b.text << ": " << m_prompts.m_boxes.back().text;
                // The field is cleared so that this bad value cannot be what gets the next row
                // refused.
                rec->TypeText(b.id, "");
            }
            rec->TypeText(IDC_RECORD_TEXT, "山田 太郎");
            rec->TypeText(IDC_RECORD_TEXT + 1, "LV-5 S/N 12345");
            rec->TypeText(IDC_RECORD_TEXT + 2, "MC-500 X軸");
            rec->TypeText(IDC_RECORD_TEXT + 3, "年次点検");
            rec->TypeText(IDC_RECORD_TOLERANCE, "0.7");
            rec->TypeText(IDC_RECORD_TOLERANCE + 1, "300");
            rec->TypeText(IDC_RECORD_TOLERANCE + 2, "0.35");
            rec->PressButton(IDOK);
            return;
        }
        auto* dlg = dynamic_cast<CEvaluationDlg*>(&d);
        // An ASSERT in a lambda leaves only the lambda; the test itself goes on to the checks
        // after the trigger.
        ASSERT_NE(dlg, nullptr);
        EXPECT_FALSE(Doc()->m_record.has_value());
        dlg->PressButton(IDC_EVAL_RECORD);
        // Still only the boxes of the bad rows: the valid record was accepted without a message.
        EXPECT_EQ(m_prompts.m_boxes.size(), std::size(bad));
        ASSERT_TRUE(Doc()->m_record.has_value());
        EXPECT_EQ(Doc()->m_record->tolerances[0].toleranceUm, 0.7);
        EXPECT_EQ(Doc()->m_record->tolerances[0].localLengthMm, 300.0);
        EXPECT_TRUE(Doc()->IsModified()) << "the record is the measurement's";
        // Horizontal: minimum zone 0.650 within 0.7, its runs of 300 mm within 0.35.
        EXPECT_NE(dlg->GetDlgItemText(IDC_EVAL_POINTS).find("Horizontal 合格"), std::string::npos)
            << dlg->GetDlgItemText(IDC_EVAL_POINTS);

        dlg->PressButton(IDC_EVAL_PREVIEW);
        dlg->PressButton(IDC_EVAL_PRINT);
        // The file name has to be queued before the PDF button is pressed, since the file dialog
        // takes its answer from there.
        m_prompts.m_files.push_back(pdf);
        dlg->PressButton(IDC_EVAL_PDF);
        dlg->PressButton(IDCANCEL);
    });
    Frame()->FindMenuAction(ID_MEASURE_EVALUATE)->trigger();
    CDialog::SetTestHook(nullptr);
    SetPrintDialogs(previous);
    EXPECT_EQ(records, 1);
    EXPECT_EQ(printDialogs.previews, 1);
    EXPECT_EQ(printDialogs.printDialogs, 1);
    EXPECT_EQ(m_prompts.m_nUnexpected, 0);
    ASSERT_EQ(m_prompts.m_fileRequests.size(), 1u);
    // rfind from position 0 can match only at the very start, so this asks whether the file begins
    // with the PDF signature.
    EXPECT_EQ(lvm5::test::ReadWholeFile(pdf).rfind("%PDF", 0), 0u);
    // The next measurement's defaults.
    for (const char* line : {"[Report]", "Operator=山田 太郎", "HorizontalTolerance=0.7",
                             "HorizontalLocalLength=300", "Reference=minimum_zone"})
        EXPECT_NE(SettingsText().find(line), std::string::npos) << line << "\n" << SettingsText();
    ASSERT_TRUE(lvm5::g_recordDefaults.has_value());
    EXPECT_EQ(*lvm5::g_recordDefaults, *Doc()->m_record);
    // The defaults are global and outlive this test, so they are cleared to keep the record out of
    // the tests that follow.
    lvm5::g_recordDefaults.reset();
}
