// The main frame: menu table, toolbar, status bar, version dialog.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTest>
#include <QToolBar>

#include "AboutDlg.h"
#include "AfxRes.h"
#include "AppTestUtil.h"
#include "Dialog.h"
#include "Resource.h"
#include "Startup.h"

namespace {
// One expected menu entry. Rows of the same menu must stand in display order, because the test
// matches them by position.
struct Row {
    // Index into Menus(), from 0 for the file menu to 4 for help.
    int menu;
    const char* text;  // nullptr: separator
    unsigned id;
    // Status bar text while the item is highlighted; "" for an item without one, such as the CSV
    // export.
    const char* prompt;
    bool enabled;  // after a plain start
};

// The whole menu, in order, as it stands after a plain start.
const Row kMenu[] = {
    {0, "新規作成(&N)\tCtrl+N", 57600, "新規にﾌｧｲﾙを作成", true},
    {0, "開く(&O)...\tCtrl+O", 57601, "既存のﾌｧｲﾙを開く", true},
    {0, "上書き保存(&S)\tCtrl+S", 57603, "作業中のﾌｧｲﾙを上書きして保存", true},
    {0, "名前を付けて保存(&A)...", 57604, "作業中のﾌｧｲﾙを新しい名前で保存", true},
    {0, nullptr, 0, "", false},
    {0, "CSVで保存", 32773, "", true},
    {0, nullptr, 0, "", false},
    {0, "印刷(&P)...\tCtrl+P", 57607, "作業中のﾌｧｲﾙを印刷", true},
    {0, "印刷ﾌﾟﾚﾋﾞｭｰ(&V)", 57609, "印刷ｲﾒｰｼﾞを表示", true},
    {0, "ﾌﾟﾘﾝﾀの設定(&R)...", 57606, "ﾌﾟﾘﾝﾀ/印刷ｵﾌﾟｼｮﾝの変更", true},
    {0, nullptr, 0, "", false},
    {0, "最近使ったﾌｧｲﾙ", 57616, "指定のﾌｧｲﾙを開く", false},
    {0, nullptr, 0, "", false},
    {0, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", 57665, "ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示", true},
    {1, "元に戻す(&U)\tCtrl+Z", 57643, "直前に行った動作を元に戻す", false},
    {1, nullptr, 0, "", false},
    {1, "切り取り(&T)\tCtrl+X", 57635, "選択範囲を切り取ってｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存", false},
    {1, "ｺﾋﾟｰ(&C)\tCtrl+C", 57634, "選択範囲をｺﾋﾟｰしてｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存", false},
    {1, "貼り付け(&P)\tCtrl+V", 57637, "ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容を貼り付け", false},
    {2, "ﾂｰﾙ ﾊﾞｰ(&T)", 59392, "ﾂｰﾙ ﾊﾞｰの 表示/非表示", true},
    {2, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)", 59393, "ｽﾃｰﾀｽ ﾊﾞｰの 表示/非表示", true},
    {3, "測定条件設定", 32771, "測定条件を設定します", true},
    {3, "測定開始", 32772, "測定を開始します。", true},
    {3, nullptr, 0, "", false},
    // The evaluation needs 2 points: a plain start has none.
    {3, "通信ポート設定...", 32774, "測定器をつなぐ通信ポートを選びます", true},
    {3, "真直度評価...", 32775, "測定データの真直度を評価します", false},
    {3, "測定オプション...", 32776, "拡張測定のオプションを設定します", true},
    // A job of its own: enabled without a measurement.
    {3, "平面度測定...", 32777, "定盤などの平面度を線ごとに測定して評価します", true},
    // It reads files of its own: enabled without a measurement.
    {3, "繰り返し測定の比較...", 32778, "繰り返し測定・反転測定を比較します", true},
    {3, "直角度・平行度...", 32779, "2 つの測定から直角度または平行度を求めます", true},
    {4, "lvm5 のﾊﾞｰｼﾞｮﾝ情報(&A)...", 57664, "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示", true},
};
}  // namespace

// Walks the table with one counter per menu. Each row must match the action at its place, and the
// counts at the end catch items that the table does not have.
TEST_F(AppTest, MenuBarHasEveryItemWithItsIdPromptAndState) {
    ASSERT_TRUE(Start());
    CMainFrame* f = Frame();
    const auto& menus = f->Menus();
    // A missing menu ends the test here, before the loops index menus by number.
    ASSERT_EQ(menus.size(), 5u);
    const char* titles[] = {"ﾌｧｲﾙ(&F)", "編集(&E)", "表示(&V)", "プラニクス(LV-5)", "ﾍﾙﾌﾟ(&H)"};
    for (int m = 0; m < 5; ++m)
        EXPECT_EQ(menus[m]->title().toStdString(), titles[m]);

    // Enabled states and check marks are brought up to date here, so this comes before any of them
    // is read.
    f->UpdateCommandUI();
    std::vector<int> seen(5, 0);
    for (const Row& row : kMenu) {
        const QList<QAction*> actions = menus[row.menu]->actions();
        // Separators use up a position too: in the file menu, New is 0, Save As is 3 and the first
        // separator is 4.
        const int i = seen[row.menu]++;
        ASSERT_LT(i, actions.size()) << row.menu;
        QAction* a = actions[i];
        if (!row.text) {
            EXPECT_TRUE(a->isSeparator()) << "menu " << row.menu << " item " << i;
            continue;
        }
        EXPECT_EQ(a->text().toStdString(), row.text);
        EXPECT_EQ(a->property("lvm5_id").toUInt(), row.id) << row.text;
        EXPECT_EQ(a->isEnabled(), row.enabled) << row.text;
        // Highlights the item without a pointer. This works on disabled items as well, whose
        // prompts are also expected.
        a->hover();
        EXPECT_EQ(f->GetMessageText(), row.prompt) << row.text;
    }
    // The loop above finds missing or changed items only; an extra item at the end of a menu shows
    // as a count above the number of rows.
    for (int m = 0; m < 5; ++m)
        EXPECT_EQ(seen[m], menus[m]->actions().size()) << "no extra items in menu " << m;

    // The View toggles carry check marks while their bars are shown.
    EXPECT_TRUE(f->FindMenuAction(ID_VIEW_TOOLBAR)->isChecked());
    EXPECT_TRUE(f->FindMenuAction(ID_VIEW_STATUS_BAR)->isChecked());
}

TEST_F(AppTest, ToolbarButtonsTooltipsAndPrompts) {
    ASSERT_TRUE(Start());
    CMainFrame* f = Frame();
    // The buttons' enabled states are compared below, so they are refreshed first.
    f->UpdateCommandUI();
    QToolBar* bar = f->m_wndToolBar.GetToolBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isMovable());
    EXPECT_FALSE(bar->isFloatable());
    EXPECT_EQ(f->GetMainWindow()->toolBarArea(bar), Qt::TopToolBarArea);
    EXPECT_EQ(bar->iconSize(), QSize(16, 15));

    // The expected buttons from left to right, without the separators.
    const struct {
        unsigned id;
        const char* tip;
        bool enabled;
    } buttons[] = {
        {57600, "新規ﾌｧｲﾙ", true},  {57601, "開く", true},        {57603, "保存", true},
        {57635, "切り取り", false}, {57634, "ｺﾋﾟｰ", false},       {57637, "貼り付け", false},
        {57607, "印刷", true},      {57664, "ﾊﾞｰｼﾞｮﾝ情報", true},
    };
    // Actions() holds the 8 buttons alone, while the bar's own list also holds the 3 separators.
    // They are therefore counted from different lists.
    const auto& actions = f->m_wndToolBar.Actions();
    ASSERT_EQ(actions.size(), 8u);
    int separators = 0;
    // Each separator adds 1, since a bool counts as 0 or 1 in the sum.
    for (QAction* a : bar->actions())
        separators += a->isSeparator();
    EXPECT_EQ(separators, 3);
    for (std::size_t i = 0; i < 8; ++i) {
        QAction* a = actions[i];
        EXPECT_EQ(a->property("lvm5_id").toUInt(), buttons[i].id);
        EXPECT_EQ(a->toolTip().toStdString(), buttons[i].tip);
        EXPECT_EQ(a->isEnabled(), buttons[i].enabled) << buttons[i].tip;
        EXPECT_FALSE(a->icon().isNull());
    }

    // The pointer resting on Print: its prompt; leaving it: the idle text.
    QWidget* print = bar->widgetForAction(f->m_wndToolBar.FindAction(ID_FILE_PRINT));
    // sendEvent delivers the event before it returns, so the message can be read on the next line
    // without running the event loop.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(print, &enter);
    EXPECT_EQ(f->GetMessageText(), "作業中のﾌｧｲﾙを印刷");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(print, &leave);
    EXPECT_EQ(f->GetMessageText(), "ﾚﾃﾞｨ");
}

TEST_F(AppTest, StatusBarPanesAndIdleText) {
    ASSERT_TRUE(Start());
    CMainFrame* f = Frame();
    EXPECT_EQ(f->m_wndStatusBar.GetCount(), 5);
    EXPECT_EQ(f->GetMessageText(), "ﾚﾃﾞｨ");
    // Offscreen there are no lock indicators: the panes stay empty.
    f->m_wndStatusBar.UpdateIndicators();
    // Starts at 1 to leave out the first pane; the four after it are the indicators.
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(f->m_wndStatusBar.GetPaneText(i), "");
}

// Hides both bars, shows the toolbar again, then starts the program a second time. Each toggle is
// followed by an update, because the check mark is read from the menu action.
TEST_F(AppTest, ViewTogglesHideTheBarsAndTakeTheCheckOff) {
    ASSERT_TRUE(Start());
    CMainFrame* f = Frame();
    ASSERT_TRUE(f->ExecuteCommand(ID_VIEW_TOOLBAR));
    f->UpdateCommandUI();
    EXPECT_FALSE(f->IsToolBarShown());
    EXPECT_FALSE(f->FindMenuAction(ID_VIEW_TOOLBAR)->isChecked());
    ASSERT_TRUE(f->ExecuteCommand(ID_VIEW_STATUS_BAR));
    f->UpdateCommandUI();
    EXPECT_FALSE(f->IsStatusBarShown());
    EXPECT_FALSE(f->FindMenuAction(ID_VIEW_STATUS_BAR)->isChecked());
    // Only the toolbar is brought back. The status bar is still hidden when the run ends, so the
    // second start would show it if that state were stored.
    ASSERT_TRUE(f->ExecuteCommand(ID_VIEW_TOOLBAR));
    f->UpdateCommandUI();
    EXPECT_TRUE(f->IsToolBarShown());
    EXPECT_TRUE(f->FindMenuAction(ID_VIEW_TOOLBAR)->isChecked());
    End();
    // Not stored: the next run shows both bars again.
    m_app.reset();
    // A second run in the same test: the first is ended and its application object released before
    // this start.
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Frame()->IsToolBarShown());
    EXPECT_TRUE(Frame()->IsStatusBarShown());
}

TEST_F(AppTest, EditingCommandsAreUnreachable) {
    ASSERT_TRUE(Start());
    CMainFrame* f = Frame();
    // Undo, cut, copy and paste, by their ids.
    for (unsigned id : {57643u, 57635u, 57634u, 57637u}) {
        EXPECT_FALSE(f->QueryCommand(id).m_bEnabled) << id;
        // A disabled command must also refuse a direct call, not just look grey in the menu.
        EXPECT_FALSE(f->ExecuteCommand(id)) << id;
        // The item's text still shows a key such as Ctrl+Z, but the action has no shortcut bound
        // to it.
        EXPECT_TRUE(f->FindMenuAction(id)->shortcut().isEmpty()) << id;
    }
    const struct {
        unsigned id;
        const char* keys;
    } bound[] = {{57600, "Ctrl+N"}, {57601, "Ctrl+O"}, {57603, "Ctrl+S"}, {57607, "Ctrl+P"}};
    for (const auto& b : bound)
        EXPECT_EQ(f->FindMenuAction(b.id)->shortcut(), QKeySequence(b.keys)) << b.keys;
}

TEST_F(AppTest, ConditionsCommandRunsTheFramesDialog) {
    ASSERT_TRUE(Start());
    std::string caption;
    // The hook runs while the dialog is up. It has to close the dialog, or ExecuteCommand would
    // not return.
    CDialog::SetTestHook([&](CDialog& d) {
        caption = d.GetDialogWindow()->windowTitle().toStdString();
        d.PressButton(IDCANCEL);
    });
    // True means that the command was carried out, even though the dialog was cancelled.
    EXPECT_TRUE(Frame()->ExecuteCommand(ID_MEASURE_CONDITION));
    EXPECT_EQ(caption, "ﾌﾟﾗﾆｸｽ LV-5 測定条件設定");
}

TEST_F(AppTest, VersionDialogTextsGeometryAndPlace) {
    ASSERT_TRUE(Start());
    QMainWindow* main = Frame()->GetMainWindow();
    // A known place and size for the main window, which the dialog's position is measured against.
    main->setGeometry(100, 100, 800, 600);
    int runs = 0;
    CDialog::SetTestHook([&](CDialog& d) {
        ++runs;
        QDialog* w = d.GetDialogWindow();
        EXPECT_EQ(w->windowTitle().toStdString(), "lvm5のﾊﾞｰｼﾞｮﾝ情報");
        const QSize base = CDialog::DialogBaseUnits(w->font());
        // Dialog units turned into pixels, a quarter of the base width each. Adding 2, half the
        // divisor, rounds to the nearest: with a base width of 6, (1410 + 2) / 4 = 353 for an
        // exact 352.5.
        EXPECT_EQ(w->width(), (235 * base.width() + 2) / 4);
        // Vertical units are an eighth of the base height, so 4 is added here: with a base height
        // of 13, (715 + 4) / 8 = 89 for an exact 89.375.
        EXPECT_EQ(w->height(), (55 * base.height() + 4) / 8);
        std::vector<std::string> texts;
        for (QLabel* l : w->findChildren<QLabel*>())
            texts.push_back(l->text().toStdString());
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Planix sample V 1.0"), texts.end());
        // Centred over the main window.
        EXPECT_LE(std::abs(w->geometry().center().x() - main->frameGeometry().center().x()), 2);
        // Two pixels of tolerance, since the centre of a rectangle is a whole pixel and halves are
        // lost for both windows.
        EXPECT_LE(std::abs(w->geometry().center().y() - main->frameGeometry().center().y()), 2);
        // Each run leaves the dialog another way: OK, then Escape, then closing the window. All
        // three must end it and let the command return.
        if (runs == 1)
            d.PressButton(IDOK);
        else if (runs == 2)
            d.SendKey(Qt::Key_Escape);
        else
            d.Close();
    });
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Frame()->ExecuteCommand(ID_APP_ABOUT));
    // The checks sit inside the hook, so without this count the test would pass even if no dialog
    // ever appeared.
    EXPECT_EQ(runs, 3);
}

TEST_F(AppTest, MessageLineWhileAMenuIsOpen) {
    ASSERT_TRUE(Start());
    CMainFrame* f = Frame();
    QMenu* file = f->Menus()[0];
    // popup() returns at once, unlike exec(), so the test can go on while the menu is open.
    file->popup(QPoint(0, 0));
    EXPECT_EQ(f->GetMessageText(), "") << "a menu title highlighted";
    // The CSV item has no prompt. The line must be blank, not keep an earlier text.
    f->FindMenuAction(ID_FILE_SAVE_CSV)->hover();
    EXPECT_EQ(f->GetMessageText(), "") << "no prompt: blank";
    f->FindMenuAction(ID_FILE_OPEN)->hover();
    EXPECT_EQ(f->GetMessageText(), "既存のﾌｧｲﾙを開く");
    // The pointer moving onto a separator blanks the line again.
    QAction* separator = file->actions().at(4);
    // Position 4 follows New, Open, Save and Save As. If the menu changes, the test stops here and
    // does not move the pointer onto a command.
    ASSERT_TRUE(separator->isSeparator());
    const QPoint at = file->actionGeometry(separator).center();
    // The event takes the point both in the menu's coordinates and on the screen. No button is
    // down, so this is plain pointer movement and not a drag or a click.
    QMouseEvent move(QEvent::MouseMove, at, file->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(file, &move);
    EXPECT_EQ(f->GetMessageText(), "");
    // Closing the menu brings the idle text back.
    file->hide();
    EXPECT_EQ(f->GetMessageText(), "ﾚﾃﾞｨ");
}

TEST_F(AppTest, MainWindowStartsMaximisedAsTheViewAsks) {
    ASSERT_TRUE(Start());
    // The window state is a set of flags, so the maximised bit is tested alone.
    EXPECT_TRUE(Frame()->GetMainWindow()->windowState() & Qt::WindowMaximized);
    // The view fills the client area inside its sunken edge.
    auto* client = qobject_cast<QFrame*>(Frame()->GetMainWindow()->centralWidget());
    // The cast gives null if the central widget is not a QFrame, which would make the checks below
    // crash.
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(Frame()->GetActiveView()->GetSafeHwnd()->parentWidget(), client);
    // contentsRect() leaves out the frame's border, so equality means that the view fills the
    // inside without covering the sunken edge.
    EXPECT_EQ(Frame()->GetActiveView()->GetSafeHwnd()->geometry(), client->contentsRect());
}

TEST_F(AppTest, FileShortcutsReachTheirCommandsAndEditingKeysNothing) {
    ASSERT_TRUE(Start());
    QMainWindow* main = Frame()->GetMainWindow();
    main->activateWindow();
    // Shortcuts work only in the active window, and activation may take a while, so the keys wait
    // for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    // With unsaved changes New has to ask first, which makes the effect of Ctrl+N visible as a
    // message box.
    Doc()->SetModifiedFlag(true);
    // Cancel stops New at its question, so the document is kept for the Ctrl+O that follows.
    m_prompts.m_answers = {IDCANCEL, IDCANCEL};
    for (int key : {Qt::Key_Z, Qt::Key_X, Qt::Key_C, Qt::Key_V})
        QTest::keyClick(main, static_cast<Qt::Key>(key), Qt::ControlModifier);
    // Checked before Ctrl+N, whose own box would hide one raised by an editing key.
    EXPECT_TRUE(m_prompts.m_boxes.empty());
    QTest::keyClick(main, Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(m_prompts.m_boxes.size(), 1u) << "Ctrl+N runs New, which asks first";
    EXPECT_EQ(m_prompts.m_boxes[0].text, SavePrompt("ﾌﾟﾗﾆｸｽ測定"));
    // No file name: the file dialog is answered as if cancelled, so nothing is opened and only the
    // request is counted.
    m_prompts.m_files = {std::nullopt};
    QTest::keyClick(main, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(m_prompts.m_fileRequests.size(), 1u) << "Ctrl+O opens the file dialog";
}

TEST_F(AppTest, QtsOwnTextsAreJapanese) {
    // Called without Start(): translations, icon and style are checked with no frame or document.
    InitUiEnvironment();
    // translate() returns the source text when no translation is loaded, so getting "&Yes" back
    // would mean that the Japanese texts are absent.
    const QString yes = QCoreApplication::translate("QPlatformTheme", "&Yes");
    EXPECT_NE(yes, "&Yes");
    EXPECT_TRUE(yes.contains(QString::fromUtf8("はい"))) << yes.toStdString();
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_TRUE(QApplication::style()->styleHint(QStyle::SH_Menu_AllowActiveAndDisabled))
        << "disabled items can be highlighted, so their prompts show";
}
