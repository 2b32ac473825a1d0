// "測定オプション" from the instrument menu: what it shows, what it stores in
// the settings file, what it refuses; the options read again at the next start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include "CaptureOptions.h"
#include "Dialog.h"
#include "DocTemplate.h"
#include "GuiPrompts.h"
#include "Lvm5App.h"
#include "Lvm5View.h"
#include "MainFrm.h"
#include "MeasureOptionsDlg.h"
#include "MeasureRules.h"
#include "Resource.h"
#include "ScriptedPrompts.h"

namespace {

// Each test drives a whole application through its menu command, with message boxes answered by
// m_prompts and a settings file that SetUp and TearDown remove. Finish followed by Begin stands
// for a restart: what survives it came from the settings file.
class MeasureOptionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every message box is answered with OK at once, so a refusal cannot leave a test waiting;
        // the tests read m_boxes afterwards to see what was said.
        m_prompts.m_onBox = [](const CScriptedPrompts::Box&) { return IDOK; };
        Begin();
        // The path is asked of the application, so Begin has to come first.
        QFile::remove(QString::fromStdString(m_app->SettingsFilePath()));
    }
    void TearDown() override {
        CDialog::SetTestHook(nullptr);
        Finish();
        // Finish has already destroyed m_app, so a temporary application is built just to ask for
        // the path.
        QFile::remove(QString::fromStdString(CLvm5App().SettingsFilePath()));
    }
    // Replaces the application and fetches m_frame anew, as the earlier pointer belongs to the
    // application before it.
    void Begin() {
        m_app = std::make_unique<CLvm5App>();
        ASSERT_TRUE(m_app->InitInstance());
        m_frame = static_cast<CMainFrame*>(m_app->GetDocTemplate()->GetFrame());
    }
    // Does nothing when no application is left, so TearDown may follow a test that already called
    // it. m_frame keeps its old value and must not be used until the next Begin.
    void Finish() {
        if (m_app)
            m_app->ExitInstance();
        m_app.reset();
    }
    // Runs the command; the hook works the dialog.
    void Run(const std::function<void(CDialog&)>& hook) {
        // The lambda refers to the caller's hook by reference, so it must be taken out again
        // before Run returns.
        CDialog::SetTestHook([&](CDialog& dlg) { hook(dlg); });
        m_frame->OnCmdMsg(ID_MEASURE_OPTIONS, nullptr);
        CDialog::SetTestHook(nullptr);
    }
    // Tells a refused OK from an accepted one: after a refusal the window is still visible. A
    // dialog without a window counts as closed.
    static bool Open(CDialog& dlg) {
        return dlg.GetDialogWindow() && dlg.GetDialogWindow()->isVisible();
    }
    // Gives false also when the id is no button, so only a true result shows that the control is
    // there.
    static bool Checked(CDialog& dlg, int id) {
        auto* b = dynamic_cast<CButton*>(dlg.GetDlgItem(id));
        return b && b->GetCheck() == 1;
    }
    // An unreadable file gives an empty string, in which the searches for a setting then fail.
    std::string SettingsText() const {
        QFile f(QString::fromStdString(m_app->SettingsFilePath()));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

    CScriptedPrompts m_prompts;
    std::unique_ptr<CLvm5App> m_app;
    CMainFrame* m_frame = nullptr;
};

TEST_F(MeasureOptionsTest, ShowsTheDefaultsAndStoresWhatOkAccepts) {
    // Refreshes the enabled state of the commands before the menu entry is asked for it.
    m_frame->UpdateCommandUI();
    ASSERT_NE(m_frame->FindMenuAction(ID_MEASURE_OPTIONS), nullptr);
    EXPECT_TRUE(m_frame->FindMenuAction(ID_MEASURE_OPTIONS)->isEnabled());
    // Without this flag the checks inside the hook would be skipped unnoticed if the command
    // opened no dialog.
    bool shown = false;
    Run([&](CDialog& dlg) {
        shown = true;
        EXPECT_EQ(dlg.GetDialogWindow()->windowTitle().toStdString(), "測定オプション");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_OPT_EXTENDED), "拡張測定を使う");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_OPT_AVERAGE), "整定中の平均を記録する");
        EXPECT_FALSE(Checked(dlg, IDC_OPT_EXTENDED));
        EXPECT_TRUE(Checked(dlg, IDC_OPT_WATCH_HORZ));
        EXPECT_TRUE(Checked(dlg, IDC_OPT_WATCH_VERT));
        EXPECT_FALSE(Checked(dlg, IDC_OPT_WATCH_YAW));
        EXPECT_FALSE(Checked(dlg, IDC_OPT_WATCH_PITCH));
        EXPECT_TRUE(Checked(dlg, IDC_OPT_AVERAGE));
        EXPECT_EQ(dlg.GetDlgItemText(IDC_OPT_WINDOW_UM), "0.05");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_OPT_WINDOW_SEC), "0.2");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_OPT_DWELL_MS), "1000");

        // Each press flips a box from the default checked above: Extended goes on, Vertical off,
        // Pitching on and Average off, which leaves Horizontal and Pitching watched.
        dlg.PressButton(IDC_OPT_EXTENDED);
        dlg.PressButton(IDC_OPT_WATCH_VERT);
        dlg.PressButton(IDC_OPT_WATCH_PITCH);
        dlg.PressButton(IDC_OPT_AVERAGE);
        dlg.TypeText(IDC_OPT_WINDOW_UM, "0.125");
        // The leading blank is accepted and does not reach the file, where WindowSec=1.5 is
        // expected.
        dlg.TypeText(IDC_OPT_WINDOW_SEC, " 1.5");
        dlg.TypeText(IDC_OPT_DWELL_MS, "2500");
        dlg.PressButton(IDOK);
    });
    ASSERT_TRUE(shown);
    EXPECT_TRUE(m_prompts.m_boxes.empty());
    const std::string ini = SettingsText();
    EXPECT_NE(ini.find("[Measure]"), std::string::npos) << ini;
    for (const char* line :
         {"Extended=1", "WindowUm=0.125", "WindowSec=1.5", "DwellMs=2500", "Average=0"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
    // The INI writer may quote a value that holds a comma.
    EXPECT_TRUE(ini.find("Watched=Horizontal,Pitching") != std::string::npos ||
                ini.find("Watched=\"Horizontal,Pitching\"") != std::string::npos)
        << ini;

    // The next start reads them, and the dialog shows them.
    Finish();
    Begin();
    lvm5::CaptureOptions expected;
    expected.bExtended = true;
    // The order is horizontal, vertical, yawing, pitching. The defaults {true, true, false, false}
    // become this after vertical and pitching are flipped.
    expected.watched = {true, false, false, true};
    expected.windowUm = 0.125;
    expected.windowSec = 1.5;
    expected.dwellMs = 2500;
    expected.bAverage = false;
    EXPECT_EQ(lvm5::LoadCaptureOptions(), expected);
    Run([&](CDialog& dlg) {
        EXPECT_TRUE(Checked(dlg, IDC_OPT_EXTENDED));
        EXPECT_FALSE(Checked(dlg, IDC_OPT_WATCH_VERT));
        EXPECT_TRUE(Checked(dlg, IDC_OPT_WATCH_PITCH));
        EXPECT_FALSE(Checked(dlg, IDC_OPT_AVERAGE));
        EXPECT_EQ(dlg.GetDlgItemText(IDC_OPT_WINDOW_SEC), "1.5");
        // Cancel stores nothing.
        dlg.PressButton(IDC_OPT_EXTENDED);
        // Both edits differ from what is stored, so the comparison after Run would fail if Cancel
        // saved either.
        dlg.TypeText(IDC_OPT_DWELL_MS, "9000");
        dlg.PressButton(IDCANCEL);
    });
    EXPECT_EQ(lvm5::LoadCaptureOptions(), expected);
}

// The chart's y-label option: off by default, stored as Chart/YLabelDecimals
// by OK, in force in the chart at once and at the next start.
TEST_F(MeasureOptionsTest, YLabelDecimalsAreStoredAndReachTheChart) {
    // Looked up at each use, because the restart below replaces the frame and its view; a pointer
    // kept across it would dangle.
    auto view = [this] { return dynamic_cast<CLvm5View*>(m_frame->GetActiveView()); };
    ASSERT_NE(view(), nullptr);
    EXPECT_FALSE(view()->YLabelDecimals());
    // The first pass goes from the default off to on, the second from on, as read after the
    // restart, back to off. So the box must show !on before it is pressed.
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        Run([&](CDialog& dlg) {
            EXPECT_EQ(dlg.GetDlgItemText(IDC_OPT_Y_DECIMALS), "y 軸の目盛を値に合う桁数で表示する");
            EXPECT_EQ(Checked(dlg, IDC_OPT_Y_DECIMALS), !on);
            dlg.PressButton(IDC_OPT_Y_DECIMALS);
            dlg.PressButton(IDOK);
        });
        // Heading and key are searched as one string, so the key has to stand directly below
        // [Chart].
        EXPECT_NE(SettingsText().find(std::string("[Chart]\nYLabelDecimals=") + (on ? "1" : "0")),
                  std::string::npos)
            << SettingsText();
        EXPECT_EQ(view()->YLabelDecimals(), on);
        EXPECT_EQ(lvm5::LoadCaptureOptions(), lvm5::CaptureOptions{}) << "the others untouched";
        // Only the stored "on" is worth a restart, since "off" is also the default and would look
        // the same if nothing were read.
        if (on) {
            Finish();
            Begin();
            EXPECT_TRUE(view()->YLabelDecimals()) << "read at the next start";
        }
    }
    // Cancel changes nothing.
    Run([&](CDialog& dlg) {
        // The second pass left the option off, so this press turns it on in the dialog only; view
        // and file must both still say off.
        dlg.PressButton(IDC_OPT_Y_DECIMALS);
        dlg.PressButton(IDCANCEL);
    });
    EXPECT_FALSE(view()->YLabelDecimals());
    EXPECT_FALSE(lvm5::LoadYLabelDecimals());
}

TEST_F(MeasureOptionsTest, RefusesWhatCannotBeUsedAndKeepsTheDialogOpen) {
    // One field to spoil, the text typed into it and the message that must refuse it.
    struct Case {
        int id;
        const char* text;
        const char* message;
    };
    // The window fields refuse a decimal comma, an empty text, a sign and an exponent; the dwell
    // field refuses a fraction and a value as small as 99.
    const Case cases[] = {
        {IDC_OPT_WINDOW_UM, "0,05", lvm5::kOptionWindowText},
        {IDC_OPT_WINDOW_UM, "", lvm5::kOptionWindowText},
        {IDC_OPT_WINDOW_SEC, "-1", lvm5::kOptionWindowText},
        {IDC_OPT_WINDOW_SEC, "1e3", lvm5::kOptionWindowText},
        {IDC_OPT_DWELL_MS, "1000.5", lvm5::kOptionDwellText},
        {IDC_OPT_DWELL_MS, "99", lvm5::kOptionDwellText},
    };
    for (const Case& c : cases) {
        // Boxes pile up over the whole test, so the list is emptied for the count of one to belong
        // to this case.
        m_prompts.m_boxes.clear();
        Run([&](CDialog& dlg) {
            // A valid change goes along with the bad one: if the refused OK stored even part of
            // the options, the comparison with the defaults after Run would fail.
            dlg.PressButton(IDC_OPT_EXTENDED);
            dlg.TypeText(c.id, c.text);
            dlg.PressButton(IDOK);
            EXPECT_TRUE(Open(dlg)) << c.text;
            // Guards the index below, which needs a recorded box.
            ASSERT_EQ(m_prompts.m_boxes.size(), 1u) << c.text;
            EXPECT_EQ(m_prompts.m_boxes[0].text, c.message);
            EXPECT_EQ(m_prompts.m_boxes[0].caption, "WARNING");
            // The field keeps what was typed and has the focus, selected.
            auto* edit = dynamic_cast<CEdit*>(dlg.GetDlgItem(c.id));
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->GetWindowText(), c.text);
            EXPECT_EQ(dlg.GetDialogWindow()->focusWidget(), edit->GetLineEdit()) << c.text;
            EXPECT_EQ(edit->GetLineEdit()->selectedText().toStdString(), c.text);
            dlg.PressButton(IDCANCEL);
        });
        EXPECT_EQ(lvm5::LoadCaptureOptions(), lvm5::CaptureOptions{}) << c.text;
    }

    // No channel watched.
    m_prompts.m_boxes.clear();
    // Horizontal and vertical are the two watched by default, so flipping both leaves none.
    // Choosing yawing in the same dialog then lets OK through.
    Run([&](CDialog& dlg) {
        dlg.PressButton(IDC_OPT_WATCH_HORZ);
        dlg.PressButton(IDC_OPT_WATCH_VERT);
        dlg.PressButton(IDOK);
        EXPECT_TRUE(Open(dlg));
        ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
        EXPECT_EQ(m_prompts.m_boxes[0].text, lvm5::kOptionNoChannelText);
        dlg.PressButton(IDC_OPT_WATCH_YAW);
        dlg.PressButton(IDOK);
        EXPECT_FALSE(Open(dlg));
    });
    EXPECT_EQ(lvm5::LoadCaptureOptions().watched, (std::array<bool, 4>{false, false, true, false}));
}

TEST_F(MeasureOptionsTest, ASettingsFileThatCannotBeWrittenIsSaidAndNothingIsLost) {
    // A folder where the settings file should be.
    const QString path = QString::fromStdString(m_app->SettingsFilePath());
    // SetUp has removed the file, so a folder can take its name, and a folder cannot be opened for
    // writing as a file.
    ASSERT_TRUE(QDir().mkpath(path));
    Run([&](CDialog& dlg) {
        dlg.PressButton(IDC_OPT_EXTENDED);
        dlg.TypeText(IDC_OPT_DWELL_MS, "1500");
        dlg.PressButton(IDOK);
        EXPECT_TRUE(Open(dlg));
        ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
        EXPECT_EQ(m_prompts.m_boxes[0].text, lvm5::kOptionSaveFailedText);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_OPT_DWELL_MS), "1500");
        EXPECT_TRUE(Checked(dlg, IDC_OPT_EXTENDED));
        // Once the file can be written, OK stores it.
        QDir(path).removeRecursively();
        // Nothing is typed again, so the values stored now are those the dialog kept through the
        // failed save.
        dlg.PressButton(IDOK);
        EXPECT_FALSE(Open(dlg));
    });
    EXPECT_EQ(lvm5::LoadCaptureOptions().dwellMs, 1500);
    EXPECT_TRUE(lvm5::LoadCaptureOptions().bExtended);
}

}  // namespace
