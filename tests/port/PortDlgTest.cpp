// The port dialog in the program, offscreen: the list from a temporary tree,
// the choice stored as "Port" and used by the next measurement with
// LVM5_COM1 unset, LVM5_COM1 still winning, the connection test off the
// window's thread, the refresh while open, and refused input.
#include "PortDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "Conditions.h"
#include "DocTemplate.h"
#include "GuiPrompts.h"
#include "InstrumentLink.h"
#include "Lvm5App.h"
#include "Lvm5Doc.h"
#include "MainFrm.h"
#include "MeasureDlg.h"
#include "MeasureRules.h"
#include "PortConfig.h"
#include "PortTree.h"
#include "Resource.h"
#include "ScriptedPrompts.h"
#include "ScriptedSim.h"
#include "TemplateTable.h"

using lvm5::test::Lv5Sim;
using lvm5::test::ScopedEnv;
using port_test::PortTree;

namespace {

// LVM5_COM1 unset for the scope (the test main sets it to an absent path).
class UnsetCom1 {
  public:
    // Removed in the body, after m_env has been constructed: m_env puts an empty value in place,
    // and removing it has to come last for the variable to be absent rather than empty.
    UnsetCom1() : m_env("LVM5_COM1", "") { ::unsetenv("LVM5_COM1"); }

  private:
    ScopedEnv m_env;
};

// Starts the program for a test, with its frame, document and settings file, and answers its
// message boxes from a script. Tests act through menu commands and a dialog hook, then check the
// document, the settings file or the stored choice.
class PortDlgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Message boxes are answered with OK at once, so none waits for an operator; they are also
        // recorded in m_boxes, where tests can look at them.
        m_prompts.m_onBox = [](const CScriptedPrompts::Box&) { return IDOK; };
        // Every test starts without settings.
        m_app.SetRegistryKey(kRegistryKey);
        // The path is asked for after the key is set, and the file is removed before InitInstance,
        // so the program starts with no port chosen by the test before.
        m_settingsPath = m_app.SettingsFilePath();
        std::filesystem::remove(m_settingsPath);
        // These globals outlive m_app. They are reset here and the division count again in
        // TearDown, or one test's measurement length would carry over into the next.
        g_nDivisionCount = 0;
        g_strSampleName.clear();
        // A fatal failure here makes gtest skip the test body, so no test runs with m_frame and
        // m_doc still null.
        ASSERT_TRUE(m_app.InitInstance());
        m_frame = static_cast<CMainFrame*>(m_app.GetDocTemplate()->GetFrame());
        m_doc = static_cast<CLvm5Doc*>(m_app.GetDocTemplate()->GetDocument());
    }
    void TearDown() override {
        // The hook is shared by the dialogs of the process, and the measurement tests leave theirs
        // installed. It captures locals of the test body by reference, which are gone by now, so
        // it is dropped before the program shuts down.
        CDialog::SetTestHook(nullptr);
        m_app.ExitInstance();
        g_nDivisionCount = 0;
    }

    // Opens the dialog from the menu command and runs `drive` in it.
    void RunDialog(const std::function<void(CPortDlg&)>& drive) {
        // Counted before drive runs, so an early return from a failed ASSERT inside drive does not
        // also look like a dialog that did not open.
        int shown = 0;
        CDialog::SetTestHook([&](CDialog& dlg) {
            if (auto* port = dynamic_cast<CPortDlg*>(&dlg)) {
                ++shown;
                drive(*port);
            }
        });
        // The command returns once the dialog has ended, so drive has to press OK or Cancel
        // itself. The hook's references to shown and drive stay valid for that whole time.
        EXPECT_TRUE(m_frame->OnCmdMsg(ID_MEASURE_PORT, nullptr));
        CDialog::SetTestHook(nullptr);
        EXPECT_EQ(shown, 1);
    }

    // Reads the file itself instead of going through the settings functions, so a test sees what
    // is really stored. A file that does not exist gives an empty string.
    std::string Settings() const {
        std::ifstream in(m_settingsPath);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static QListWidget* List(CPortDlg& dlg) {
        return dynamic_cast<CListBox*>(dlg.GetDlgItem(IDC_PORT_LIST))->GetListWidget();
    }
    // The cast is not checked: id must belong to a CStatic in the dialog, just as IDC_PORT_LIST
    // must be a CListBox above.
    static QLabel* Label(CPortDlg& dlg, int id) {
        return dynamic_cast<CStatic*>(dlg.GetDlgItem(id))->GetLabel();
    }

    // Declared before m_app, so the prompts exist before the program is constructed and are
    // destroyed after it.
    CScriptedPrompts m_prompts;
    CLvm5App m_app;
    CMainFrame* m_frame = nullptr;
    CLvm5Doc* m_doc = nullptr;
    std::string m_settingsPath;
};

// Follows one choice all the way: list row, path field, settings file, ResolveCom1, then a
// measurement whose stored values can only match if the simulator behind the chosen name answered.
TEST_F(PortDlgTest, TheChosenAdapterIsStoredAndTheNextMeasurementUsesIt) {
    UnsetCom1 unset;
    PortTree tree;
    lvm5::test::TempDir dir;
    {
        // The inner block closes the stream, and so flushes the script, before the simulator is
        // started on it.
        std::ofstream script(dir.File("script"));
        for (const measure_test::Raw& r : measure_test::kScript)
            script << r[0] << ' ' << r[1] << ' ' << r[2] << ' ' << r[3] << '\n';
    }
    Lv5Sim sim;
    ASSERT_TRUE(sim.Start({"--script", dir.File("script")}));
    lvm5::test::PtyPair uart;
    ASSERT_TRUE(uart.Ok());
    // The adapter's name in the tree leads to the simulator's line, so opening the by-id name
    // later reaches the simulator. ttyS4 below is a bare pty with nobody answering.
    tree.Device("ttyUSB0", sim.SlavePath());
    tree.UsbSysfs("ttyUSB0", "FTDI", "FT232R USB UART", "A50285BI", "1-1");
    const std::string byId = tree.ById("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");
    tree.Device("ttyS4", uart.SlavePath());
    // Type 4 gets the port listed as a UART; the list test shows that type 0 is left out.
    tree.UartSysfs("ttyS4", 4);

    RunDialog([&](CPortDlg& dlg) {
        measure_test::ExpectWindowFollowsTemplate(dlg);
        EXPECT_EQ(dlg.GetDialogWindow()->windowTitle().toStdString(), "通信ポート設定");
        QListWidget* list = List(dlg);
        ASSERT_EQ(list->count(), 2);
        // Each row: the description, then the name stored, elided in the
        // middle to fit; the tip holds both whole and the device behind it.
        const struct {
            std::string description, path, device;
        } rows[] = {{"FTDI FT232R USB UART", byId, "ttyUSB0"},
                    {"シリアルポート (UART)", tree.Dev("ttyS4"), "ttyS4"}};
        for (int i = 0; i < 2; ++i) {
            const QListWidgetItem* item = list->item(i);
            const std::string text = item->text().toStdString();
            const std::string tip = item->toolTip().toStdString();
            // rfind with position 0 tests for a prefix: the row must start with the whole
            // description, so the elision may touch just the path after it.
            EXPECT_EQ(text.rfind(rows[i].description, 0), 0u) << text;
            EXPECT_LE(list->fontMetrics().horizontalAdvance(item->text()),
                      list->viewport()->width());
            EXPECT_NE(tip.find(rows[i].description + "\n" + rows[i].path), std::string::npos)
                << tip;
            EXPECT_NE(tip.find(rows[i].device), std::string::npos) << tip;
        }
        // U+2026 is the ellipsis. The by-id name is too long for the row, which proves that the
        // width check above passed through elision.
        EXPECT_TRUE(list->item(0)->text().contains(QChar(0x2026)));
        // Nothing chosen yet: the fallback is in force, and said so.
        const std::string inForce = Label(dlg, IDC_PORT_IN_FORCE)->toolTip().toStdString();
        EXPECT_NE(inForce.find(tree.Places().fallbackDevice), std::string::npos) << inForce;
        EXPECT_NE(inForce.find("既定"), std::string::npos) << inForce;

        // Selecting the row copies its stored name into the path field, and OK saves what that
        // field holds.
        list->setCurrentRow(0);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_PORT_PATH), byId);
        dlg.PressButton(IDOK);
    });
    EXPECT_NE(Settings().find("[Settings]"), std::string::npos) << Settings();
    EXPECT_NE(Settings().find("Port=" + byId), std::string::npos) << Settings();
    EXPECT_EQ(lvm5::port::ResolveCom1().device, byId);

    // A whole measurement on the chosen device, LVM5_COM1 unset.
    const int watch = lvm5::test::OpenRawTty(sim.SlavePath());
    // The descriptor has to be open before the measurement takes the port, which then keeps others
    // out. It sees the answers arrive without reading them away from the program.
    ASSERT_GE(watch, 0);
    // Two divisions have three end points, hence three presses below and three stored readings.
    g_nDivisionCount = 2;
    CDialog::SetTestHook([&](CDialog& dlg) {
        if (!dynamic_cast<CMeasureDlg*>(&dlg))
            return;
        for (int k = 0; k < 3; ++k) {
            dlg.PressButton(IDOK);
            // The next press must wait until the answer to this one's second command is queued.
            // Nothing follows the third press, so it needs no wait.
            if (k < 2) {
                ASSERT_TRUE(lvm5::test::WaitQueued(watch, 31, 5000));
            }
        }
    });
    EXPECT_TRUE(m_frame->OnCmdMsg(ID_MEASURE_START, nullptr));
    ::close(watch);
    // Fatal, because the loop below indexes the document's arrays up to this count.
    ASSERT_EQ(m_doc->m_nDataCount, 3);
    for (int k = 0; k < 3; ++k) {
        const measure_test::Raw raw = measure_test::ScriptPoint(k);
        EXPECT_EQ(m_doc->m_pfHorz[k], measure_test::Scaled(raw[0])) << k;
        EXPECT_EQ(m_doc->m_pfPitch[k], measure_test::Scaled(raw[3])) << k;
    }

    // The dialog opens again on the stored choice, its row selected.
    RunDialog([&](CPortDlg& dlg) {
        EXPECT_EQ(dlg.GetDlgItemText(IDC_PORT_PATH), byId);
        EXPECT_EQ(List(dlg)->currentRow(), 0);
        const std::string inForce = Label(dlg, IDC_PORT_IN_FORCE)->toolTip().toStdString();
        EXPECT_NE(inForce.find(byId), std::string::npos) << inForce;
        dlg.PressButton(IDCANCEL);
    });
}

// The name lies in the tree's by-id folder, but no link is made for it, as with an adapter that
// has been unplugged since it was chosen.
TEST_F(PortDlgTest, TheMeasurementNamesTheChosenDeviceWhenItIsMissing) {
    UnsetCom1 unset;
    PortTree tree;
    const std::string chosen =
        tree.Places().byIdDir + "/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    // Storing succeeds although the device is absent: a choice is not checked for existence when
    // it is written.
    ASSERT_TRUE(CPortDlg::WriteChoice(chosen));
    g_nDivisionCount = 2;
    std::string status;
    CDialog::SetTestHook([&](CDialog& dlg) {
        if (!dynamic_cast<CMeasureDlg*>(&dlg))
            return;
        // Read before a button is pressed, so opening the measurement dialog is enough to report
        // the missing port.
        status = dlg.GetDlgItemText(IDC_MEASURE_STATUS);
        dlg.PressButton(IDCANCEL);
    });
    EXPECT_TRUE(m_frame->OnCmdMsg(ID_MEASURE_START, nullptr));
    EXPECT_NE(status.find(chosen), std::string::npos) << status;
    EXPECT_NE(status.find("見つかりません"), std::string::npos) << status;
}

// Two simulators tell the sources apart: the stored choice leads to the silent one, the variable
// to the other. The path field must show the first and the text in force the second.
TEST_F(PortDlgTest, Lvm5Com1StillWinsOverTheChoice) {
    PortTree tree;
    Lv5Sim chosen, fromEnv;
    ASSERT_TRUE(chosen.Start({"--silent"}));
    ASSERT_TRUE(fromEnv.Start());
    ASSERT_TRUE(CPortDlg::WriteChoice(chosen.SlavePath()));
    ScopedEnv com1("LVM5_COM1", fromEnv.SlavePath());

    RunDialog([&](CPortDlg& dlg) {
        EXPECT_EQ(dlg.GetDlgItemText(IDC_PORT_PATH), chosen.SlavePath());
        const std::string inForce = Label(dlg, IDC_PORT_IN_FORCE)->toolTip().toStdString();
        EXPECT_NE(inForce.find(fromEnv.SlavePath()), std::string::npos) << inForce;
        EXPECT_NE(inForce.find("LVM5_COM1"), std::string::npos) << inForce;
        dlg.PressButton(IDCANCEL);
    });
    CInstrumentLink link;
    // OpenLink returns 0 on success. The device path is then compared on the opened port, so the
    // check covers the real connection and not just the text.
    ASSERT_EQ(link.OpenLink(lvm5::port::ResolveCom1().device), 0);
    EXPECT_EQ(link.Port()->DevicePath(), fromEnv.SlavePath());
}

// Only the device name gives way: the words around it (why it is in force, the
// test's outcome) show whole, for a short path as for a long one.
TEST_F(PortDlgTest, OnlyTheDeviceNameIsElidedNeverTheWordsAroundIt) {
    PortTree tree;
    Lv5Sim sim;
    ASSERT_TRUE(sim.Start());
    // The first element is spelled as std::string so that both have one type and the list can be
    // deduced. The second path has 22 + 120 = 142 characters, too long for the label.
    for (const std::string& device :
         {std::string("/tmp/lvm5-sim/com1"), "/dev/serial/by-id/usb-" + std::string(120, 'x')}) {
        SCOPED_TRACE(device);
        ScopedEnv com1("LVM5_COM1", device);
        RunDialog([&](CPortDlg& dlg) {
            QLabel* inForce = Label(dlg, IDC_PORT_IN_FORCE);
            // The slash belongs to the path: elision in the middle keeps the start of the name, so
            // it must still follow the leading words.
            EXPECT_TRUE(inForce->text().startsWith("COM1 は /")) << inForce->text().toStdString();
            EXPECT_TRUE(inForce->text().endsWith(
                "（環境変数 LVM5_COM1 による指定。ここで選んだポートより優先されます）"))
                << inForce->text().toStdString();
            EXPECT_EQ(inForce->toolTip().toStdString(),
                      lvm5::port::DescribeResolution(lvm5::port::ResolveCom1()));
            dlg.PressButton(IDCANCEL);
        });
    }
    RunDialog([&](CPortDlg& dlg) {
        const std::string device = "/dev/serial/by-id/usb-" + std::string(120, 'y');
        dlg.TypeText(IDC_PORT_PATH, device);
        dlg.PressButton(IDC_PORT_TEST);
        // qWaitFor keeps processing events, which lets the result reach the window. The 15 seconds
        // are a limit for a slow machine, not a fixed delay.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.IsTesting(); }, 15000));
        QLabel* status = Label(dlg, IDC_PORT_TEST_STATUS);
        EXPECT_TRUE(status->text().startsWith("ポート /")) << status->text().toStdString();
        // Text and tip differ only if something was elided; without this the checks on the ends
        // would also pass for an unshortened line.
        EXPECT_NE(status->text(), status->toolTip());
        const std::string tip = status->toolTip().toStdString();
        // The tail is what follows the device name in the full message, so the test does not
        // depend on which outcome an absent device gives.
        const std::string tail = tip.substr(tip.find(device) + device.size());
        EXPECT_TRUE(status->text().endsWith(QString::fromStdString(tail)))
            << status->text().toStdString();
        dlg.PressButton(IDCANCEL);
    });
}

// Runs the connection test against a silent and an answering simulator in one dialog, then closes
// the dialog while a third test is under way.
TEST_F(PortDlgTest, TheConnectionTestRunsOffTheWindowThread) {
    PortTree tree;
    lvm5::test::TempDir dir;
    // The temporary stream is destroyed at the end of this statement, so the script is on disk
    // before the simulator starts.
    std::ofstream(dir.File("script")) << "123456 -1234 1234 0\n";
    Lv5Sim answering, silent;
    ASSERT_TRUE(answering.Start({"--script", dir.File("script")}));
    ASSERT_TRUE(silent.Start({"--silent"}));

    RunDialog([&](CPortDlg& dlg) {
        // Silent: the test waits its half second; the window's own timers
        // fire meanwhile and the button cannot start a second test.
        dlg.TypeText(IDC_PORT_PATH, silent.SlavePath());
        dlg.PressButton(IDC_PORT_TEST);
        EXPECT_TRUE(dlg.IsTesting());
        EXPECT_FALSE(dlg.GetDlgItem(IDC_PORT_TEST)->IsWindowEnabled());
        int ticksWhileTesting = 0;
        QTimer tick;
        // Adds 1 for a tick during the test and 0 otherwise. At 20 ms, half a second has room for
        // about 25 ticks; requiring 3 still shows that the event loop ran, even on a loaded
        // machine.
        QObject::connect(&tick, &QTimer::timeout, [&] { ticksWhileTesting += dlg.IsTesting(); });
        tick.start(20);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.IsTesting(); }, 15000));
        tick.stop();
        EXPECT_GE(ticksWhileTesting, 3);
        EXPECT_EQ(dlg.LastResult().outcome, lvm5::port::ConnectionOutcome::NoAnswer);
        EXPECT_EQ(Label(dlg, IDC_PORT_TEST_STATUS)->toolTip().toStdString(),
                  dlg.LastResult().message);
        EXPECT_TRUE(dlg.GetDlgItem(IDC_PORT_TEST)->IsWindowEnabled());

        // Answering: the four readings as the measurement dialog shows them.
        dlg.TypeText(IDC_PORT_PATH, answering.SlavePath());
        dlg.PressButton(IDC_PORT_TEST);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.IsTesting(); }, 15000));
        EXPECT_EQ(dlg.LastResult().outcome, lvm5::port::ConnectionOutcome::Reading);
        // Raw readings are hundredths, padded on the left to six characters: 123456 gives 1234.56,
        // 1234 gives 12.34 with one space before it, and 0 gives 0.00 with two.
        EXPECT_EQ(dlg.GetDlgItemText(IDC_PORT_HORIZONTAL), "1234.56");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_PORT_VERTICAL), "-12.34");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_PORT_YAWING), " 12.34");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_PORT_PITCHING), "  0.00");

        // A test still running when the dialog is closed ends first.
        dlg.TypeText(IDC_PORT_PATH, silent.SlavePath());
        dlg.PressButton(IDC_PORT_TEST);
        dlg.PressButton(IDCANCEL);
    });
    // Even the failed test reports in the status label; a message box here would mean that it
    // interrupted the operator.
    EXPECT_TRUE(m_prompts.m_boxes.empty())
        << (m_prompts.m_boxes.empty() ? "" : m_prompts.m_boxes[0].text);
    // Cancel stored nothing.
    EXPECT_EQ(CPortDlg::ReadChoice(), "");
}

// No refresh is requested here: the dialog has to notice by itself that a device appears in the
// tree and disappears again.
TEST_F(PortDlgTest, TheListFollowsDevicesComingAndGoing) {
    UnsetCom1 unset;
    PortTree tree;
    lvm5::test::PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    // A name too long for the line: elided in the middle, whole in the tip.
    const std::string longName(120, 'x');
    ASSERT_TRUE(CPortDlg::WriteChoice("/dev/serial/by-id/usb-" + longName));
    RunDialog([&](CPortDlg& dlg) {
        EXPECT_EQ(List(dlg)->count(), 0);
        QLabel* inForce = Label(dlg, IDC_PORT_IN_FORCE);
        EXPECT_NE(inForce->toolTip().toStdString().find(longName), std::string::npos);
        EXPECT_NE(inForce->text(), inForce->toolTip());
        EXPECT_TRUE(inForce->text().contains(QChar(0x2026)));

        tree.Device("ttyACM0", pty.SlavePath());
        // The wait runs the event loop, without which the open dialog could not update its list.
        EXPECT_TRUE(QTest::qWaitFor([&] { return List(dlg)->count() == 1; }, 5000));
        std::filesystem::remove(tree.Dev("ttyACM0"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return List(dlg)->count() == 0; }, 5000));
        dlg.PressButton(IDCANCEL);
    });
}

TEST_F(PortDlgTest, WithoutATreeTheDialogListsNoDeviceOfThisMachine) {
    UnsetCom1 unset;
    RunDialog([&](CPortDlg& dlg) {
        EXPECT_TRUE(dlg.Entries().empty());
        EXPECT_EQ(List(dlg)->count(), 0);
        const std::string inForce = Label(dlg, IDC_PORT_IN_FORCE)->toolTip().toStdString();
        // With neither a tree nor a choice, the fallback in force is the test program's own absent
        // path, so a real device name must not appear.
        EXPECT_EQ(inForce.find("/dev/"), std::string::npos) << inForce;
        dlg.PressButton(IDCANCEL);
    });
}

// Reopening the dialog shows the choice in force, whether or not it is in the
// list; the list taking the focus (which makes its first row current) changes
// nothing, and OK without an edit writes nothing. A row the operator selects
// still becomes the choice.
TEST_F(PortDlgTest, ReopeningKeepsTheChoiceAndOkWithoutAnEditStoresNothing) {
    UnsetCom1 unset;
    PortTree tree;
    lvm5::test::PtyPair uart;
    ASSERT_TRUE(uart.Ok());
    tree.Device("ttyS0", uart.SlavePath());
    tree.UartSysfs("ttyS0", 4);
    lvm5::test::TempDir dir;
    const std::string com1 = dir.File("com1");  // a simulator's --link, not listed
    auto focusList = [](CPortDlg& dlg) {
        // Sent straight to the list, so the focus behaviour is exercised without depending on the
        // offscreen window being active.
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(List(dlg), &in);
    };
    // Covers a choice that is not in the list and no choice at all; in both cases row 0 is a
    // different port that could wrongly replace it.
    for (const std::string& saved : {com1, std::string()}) {
        SCOPED_TRACE(saved);
        ASSERT_TRUE(CPortDlg::WriteChoice(saved));
        const std::string before = Settings();
        // Repeated because a changed choice would be saved by OK and show up on the next opening.
        for (int round = 0; round < 3; ++round) {
            RunDialog([&](CPortDlg& dlg) {
                EXPECT_EQ(dlg.GetDlgItemText(IDC_PORT_PATH), saved);
                focusList(dlg);
                // A precondition: if the focus had not made a row current, the checks after it
                // would prove nothing.
                ASSERT_EQ(List(dlg)->currentRow(), 0) << "the focus made the first row current";
                dlg.RefreshList();
                EXPECT_EQ(dlg.GetDlgItemText(IDC_PORT_PATH), saved);
                dlg.PressButton(IDOK);
            });
            EXPECT_EQ(CPortDlg::ReadChoice(), saved);
            EXPECT_EQ(Settings(), before);
        }
    }
    RunDialog([&](CPortDlg& dlg) {
        focusList(dlg);
        // Row 0 is already current from the focus, so this call adds the selection. That, and not
        // the current row, is what must fill the path field.
        List(dlg)->setCurrentRow(0);  // picked with the keyboard or the mouse
        EXPECT_EQ(dlg.GetDlgItemText(IDC_PORT_PATH), tree.Dev("ttyS0"));
        dlg.PressButton(IDOK);
    });
    EXPECT_EQ(CPortDlg::ReadChoice(), tree.Dev("ttyS0"));
}

TEST_F(PortDlgTest, ANameThatIsNoPathIsRefusedAndAnEmptyOneClearsTheChoice) {
    PortTree tree;
    ASSERT_TRUE(CPortDlg::WriteChoice("/dev/ttyUSB0"));
    RunDialog([&](CPortDlg& dlg) {
        for (const char* bad : {"ttyUSB0", "COM1"}) {
            dlg.TypeText(IDC_PORT_PATH, bad);
            dlg.PressButton(IDOK);
            EXPECT_TRUE(dlg.IsRunning()) << bad;
            dlg.PressButton(IDC_PORT_TEST);
            EXPECT_FALSE(dlg.IsTesting()) << bad;
        }
        // Two bad names, each refused once by OK and once by the connection test, make four boxes.
        // Fatal, since box 0 is read next.
        ASSERT_EQ(m_prompts.m_boxes.size(), 4u);
        EXPECT_NE(m_prompts.m_boxes[0].text.find("/dev/ttyUSB0"), std::string::npos);
        EXPECT_EQ(m_prompts.m_boxes[0].caption, "WARNING");
        EXPECT_EQ(CPortDlg::ReadChoice(), "/dev/ttyUSB0");

        // Blanks alone count as empty, which is accepted and removes the entry instead of storing
        // an empty one.
        dlg.TypeText(IDC_PORT_PATH, "  ");
        dlg.PressButton(IDOK);
    });
    EXPECT_EQ(CPortDlg::ReadChoice(), "");
    EXPECT_EQ(Settings().find("Port="), std::string::npos) << Settings();
    // LVM5_COM1 is not unset in this test, so the path set by the test main is in force again.
    EXPECT_EQ(lvm5::port::ResolveCom1().device, "/nonexistent/lvm5-test-port");
}

}  // namespace
