/*
 * Builds the main window from a menu table and keeps menus, toolbar buttons and message line in
 * step with the state of each command. LoadFrame makes the window and its popups, lets OnCreate
 * add the rest, then starts the idle updates. A chosen item runs ExecuteCommand, which asks for
 * the state first; both the question and the run travel through OnCmdMsg, told apart by whether a
 * CCmdUI is passed. m_menuActions ties actions to command ids for the updates and for
 * SetMenuRange. The window owns the Qt menus, so DestroyWindow clears the frame's pointers before
 * deleting it.
 */
#include "FrameWnd.h"

#include "KeyLock.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

#include "AfxRes.h"
#include "WinApp.h"

// A table string holds the prompt, a newline, then the tooltip: "Open a file\nOpen" gives "Open a
// file" here and "Open" from TooltipOf. Without a newline the whole string is the prompt and the
// tooltip is empty.
std::string PromptOf(const StringTable& strings, unsigned id) {
    auto it = strings.find(id);
    if (it == strings.end())
        return {};
    return it->second.substr(0, it->second.find('\n'));
}

std::string TooltipOf(const StringTable& strings, unsigned id) {
    auto it = strings.find(id);
    if (it == strings.end())
        return {};
    const auto nl = it->second.find('\n');
    return nl == std::string::npos ? std::string() : it->second.substr(nl + 1);
}

namespace {
// Lets Strings() return a valid reference when the frame has no table; lookups then find nothing.
const StringTable kNoStrings;

// The message line follows the pointer over toolbar buttons.
class PromptFilter : public QObject {
  public:
    // WirePrompt passes the watched widget as parent, so the filter is deleted along with it.
    PromptFilter(CFrameWnd* frame, unsigned id, QObject* parent)
        : QObject(parent), m_frame(frame), m_id(id) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Enter)
            m_frame->SetMessageText(PromptOf(m_frame->Strings(), m_id));
        else if (e->type() == QEvent::Leave)
            m_frame->ShowIdleMessage();
        // False passes the event on, so the button still gets its own hover handling.
        return false;
    }

  private:
    CFrameWnd* m_frame;
    unsigned m_id;
};

// The pointer over a separator or outside every item of an open menu blanks
// the message line (Qt highlights nothing there and says nothing).
class MenuFilter : public QObject {
  public:
    MenuFilter(CFrameWnd* frame, QMenu* menu) : QObject(menu), m_frame(frame), m_menu(menu) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseMove) {
            // The position is relative to the menu, which is what actionAt expects.
            const QPoint pos = static_cast<QMouseEvent*>(e)->position().toPoint();
            QAction* a = m_menu->actionAt(pos);
            if (!a || a->isSeparator())
                m_frame->SetMessageText({});
        }
        return false;
    }

  private:
    CFrameWnd* m_frame;
    QMenu* m_menu;
};
}  // namespace

// Passes the window's close request to the owning frame. The frame decides through OnQueryClose,
// and OnClosed follows only after a yes; a no leaves the window open.
class CFrameWnd::Window : public QMainWindow {
  public:
    explicit Window(CFrameWnd* owner) : m_owner(owner) {}

  protected:
    void closeEvent(QCloseEvent* e) override {
        if (m_owner->OnQueryClose()) {
            e->accept();
            m_owner->OnClosed();
        } else {
            e->ignore();
        }
    }
    bool event(QEvent* e) override {
        // The message line is ours; Qt's status tips would replace it.
        if (e->type() == QEvent::StatusTip)
            return true;
        return QMainWindow::event(e);
    }

  private:
    CFrameWnd* m_owner;
};

// ---- frame

CFrameWnd::CFrameWnd() {
    // The toggles flip what IsToolBarShown and IsStatusBarShown report, and the update handlers
    // read the same functions, so the check marks need no state of their own.
    OnCommand(ID_VIEW_TOOLBAR, [this] { ShowToolBar(!IsToolBarShown()); });
    OnUpdateCommand(ID_VIEW_TOOLBAR, [this](CCmdUI* ui) {
        ui->Enable(m_pToolBar != nullptr);
        ui->SetCheck(IsToolBarShown() ? 1 : 0);
    });
    OnCommand(ID_VIEW_STATUS_BAR, [this] { ShowStatusBar(!IsStatusBarShown()); });
    OnUpdateCommand(ID_VIEW_STATUS_BAR, [this](CCmdUI* ui) {
        ui->Enable(m_pStatusBar != nullptr);
        ui->SetCheck(IsStatusBarShown() ? 1 : 0);
    });
}

int CFrameWnd::OnCreate() {
    // With no m_createClient set the creation succeeds; only a callback that returns false gives
    // -1.
    return m_createClient && !m_createClient(this) ? -1 : 0;
}

CFrameWnd::~CFrameWnd() {
    // Harmless after a derived destructor has already called it: the widget pointer is null by
    // then and deleting null does nothing.
    DestroyWindow();
}

void CFrameWnd::DestroyWindow() {
    // The bars belong to the derived frame: nothing may reach them once the
    // window goes.
    m_pToolBar = nullptr;
    m_pStatusBar = nullptr;
    m_pActiveView = nullptr;
    // m_widget is emptied before the delete, so an UpdateCommandUI call during the teardown
    // returns at its first check instead of touching dying actions.
    QWidget* w = m_widget.data();
    m_widget = nullptr;
    m_menuActions.clear();
    m_menus.clear();
    delete w;
}

// An override that returns false stops LoadFrame before any window exists.
bool CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
    cs.style = WS_OVERLAPPEDWINDOW;
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
    return true;
}

QMainWindow* CFrameWnd::GetMainWindow() const {
    return qobject_cast<QMainWindow*>(m_widget.data());
}

const StringTable& CFrameWnd::Strings() const {
    return m_pStrings ? *m_pStrings : kNoStrings;
}

std::string CFrameWnd::LoadString(unsigned id) const {
    auto it = Strings().find(id);
    return it == Strings().end() ? std::string() : it->second;
}

bool CFrameWnd::LoadFrame(const std::vector<MenuRes>& menu, const StringTable* strings) {
    // Only the pointer is kept, so the table must outlive its use by the frame.
    m_pStrings = strings;
    CREATESTRUCT cs;
    if (!PreCreateWindow(cs))
        return false;
    auto* win = new Window(this);
    // Set before the menus and OnCreate, so code called from there can reach the window through
    // GetMainWindow.
    m_widget = win;
    // The platform's default size for a new top-level window: most of the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        win->resize(screen->availableGeometry().size() * 3 / 4);
    for (const MenuRes& popup : menu) {
        if (popup.kind != MenuRes::kPopup)
            continue;
        QMenu* m = win->menuBar()->addMenu(QString::fromStdString(popup.text));
        m_menus.push_back(m);
        m->installEventFilter(new MenuFilter(this, m));
        // Counts open top-level popups; submenus are not counted. When the pointer slides to the
        // next menu and that one opens before the old one closes, the count goes 1, 2, 1 and the
        // idle text stays away. With win as context, the connections end with the window.
        QObject::connect(m, &QMenu::aboutToShow, win, [this] {
            ++m_nMenusOpen;
            UpdateCommandUI();
            SetMessageText({});
        });
        QObject::connect(m, &QMenu::aboutToHide, win, [this] {
            if (--m_nMenusOpen <= 0) {
                m_nMenusOpen = 0;
                ShowIdleMessage();
            }
        });
        BuildMenu(m, popup.items);
    }
    // Runs once the menus exist. On failure DestroyWindow also clears the menu lists, which would
    // otherwise point into the deleted window.
    if (OnCreate() == -1) {
        DestroyWindow();
        return false;
    }
    // Idle: states are worked out again whenever the event loop runs dry.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, win,
                         [this] { UpdateCommandUI(); });
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // The lock indicators follow the X server's events; where it sends
        // none they are asked for once a second.
        auto update = [this] {
            if (m_pStatusBar)
                m_pStatusBar->UpdateIndicators();
        };
        if (!WatchKeyLocks(win, update)) {
            auto* timer = new QTimer(win);
            QObject::connect(timer, &QTimer::timeout, win, update);
            timer->start(1000);
        }
        // Shows the present lock state at once rather than after the first key event or timer
        // tick.
        update();
    }
    ShowIdleMessage();
    UpdateCommandUI();
    return true;
}

// Calls itself for submenus, yet every item lands in the one flat m_menuActions list, in menu
// order, so the updates reach all depths without walking the menus.
void CFrameWnd::BuildMenu(QMenu* menu, const std::vector<MenuRes>& items) {
    for (const MenuRes& item : items) {
        switch (item.kind) {
            case MenuRes::kSeparator:
                menu->addSeparator();
                break;
            case MenuRes::kPopup: {
                QMenu* sub = menu->addMenu(QString::fromStdString(item.text));
                BuildMenu(sub, item.items);
                break;
            }
            case MenuRes::kItem: {
                QAction* a = menu->addAction(QString::fromStdString(item.text));
                // A starting state only: the first UpdateCommandUI replaces it with what the
                // command routing answers.
                a->setEnabled(!item.grayed);
                WireMenuAction(a, item.id);
                QObject::connect(a, &QAction::hovered, a,
                                 [this, id = item.id] { SetMessageText(PromptOf(Strings(), id)); });
                m_menuActions.emplace_back(a, item.id);
                break;
            }
        }
    }
}

void CFrameWnd::WireMenuAction(QAction* action, unsigned id) {
    // UpdateCommandUI reads the id back from this property for toolbar actions, which it takes
    // from the bar and not from m_menuActions.
    action->setProperty("lvm5_id", id);
    QObject::connect(action, &QAction::triggered, action, [this, id] { ExecuteCommand(id); });
}

void CFrameWnd::WirePrompt(QWidget* widget, unsigned id) {
    widget->installEventFilter(new PromptFilter(this, id, widget));
}

void CFrameWnd::SetActiveView(CView* view) {
    m_pActiveView = view;
}

// The first target that returns true ends the search, so the view can override the document's
// commands, these the frame, and the frame the application. A non-null pUI asks for the state,
// null runs the command.
bool CFrameWnd::OnCmdMsg(unsigned id, CCmdUI* pUI) {
    if (m_pActiveView && m_pActiveView->OnCmdMsg(id, pUI))
        return true;
    if (m_pDocCommands && m_pDocCommands->OnCmdMsg(id, pUI))
        return true;
    if (CCmdTarget::OnCmdMsg(id, pUI))
        return true;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id, pUI);
}

CCmdUI CFrameWnd::QueryCommand(unsigned id) {
    CCmdUI ui(id);
    if (!OnCmdMsg(id, &ui))
        ui.m_bEnabled = false;
    return ui;
}

bool CFrameWnd::ExecuteCommand(unsigned id) {
    // The state is asked for afresh, since the action's own enabled flag dates from the last
    // update.
    if (!QueryCommand(id).m_bEnabled)
        return false;
    return OnCmdMsg(id, nullptr);
}

// Each property is written only when it differs, so an idle pass without changes leaves the action
// alone.
void CFrameWnd::UpdateAction(QAction* action, unsigned id) {
    const CCmdUI ui = QueryCommand(id);
    if (action->isEnabled() != ui.m_bEnabled)
        action->setEnabled(ui.m_bEnabled);
    // An action becomes checkable the first time a handler sets a check and stays so. Qt flips a
    // checkable action itself when it is clicked; the next pass restores what the handler reports.
    if (ui.m_bCheckSet) {
        if (!action->isCheckable())
            action->setCheckable(true);
        if (action->isChecked() != (ui.m_nCheck != 0))
            action->setChecked(ui.m_nCheck != 0);
    }
    if (!ui.m_strText.empty() && action->text().toStdString() != ui.m_strText)
        action->setText(QString::fromStdString(ui.m_strText));
}

void CFrameWnd::UpdateCommandUI() {
    // The flag stops a nested call, for instance from a handler that itself asks for an update,
    // from starting a second pass inside the loops.
    if (m_bUpdating || !m_widget)
        return;
    m_bUpdating = true;
    for (auto& [action, id] : m_menuActions)
        UpdateAction(action, id);
    if (m_pToolBar)
        for (QAction* a : m_pToolBar->Actions())
            UpdateAction(a, a->property("lvm5_id").toUInt());
    m_bUpdating = false;
}

void CFrameWnd::SetMessageText(const std::string& text) {
    // Pane 0 is the message line; before the panes exist the text is dropped.
    if (m_pStatusBar && m_pStatusBar->GetCount() > 0)
        m_pStatusBar->SetPaneText(0, text);
}

std::string CFrameWnd::GetMessageText() const {
    return m_pStatusBar ? m_pStatusBar->GetPaneText(0) : std::string();
}

void CFrameWnd::ShowIdleMessage() {
    // While a menu is open its prompts own the line, so a pointer leaving a toolbar button must
    // not bring back the idle text.
    if (m_nMenusOpen == 0)
        SetMessageText(LoadString(AFX_IDS_IDLEMESSAGE));
}

QAction* CFrameWnd::FindMenuAction(unsigned id) const {
    for (auto& [action, aid] : m_menuActions)
        if (aid == id)
            return action;
    return nullptr;
}

void CFrameWnd::SetMenuRange(unsigned first, unsigned last, const std::vector<std::string>& texts,
                             const std::string& placeholder) {
    // The item with id first is never removed, so later calls can find it again as the anchor.
    QAction* anchor = FindMenuAction(first);
    if (!anchor)
        return;
    QMenu* menu = nullptr;
    // m_menus holds top-level popups only, so an anchor inside a submenu is not found and the call
    // changes nothing.
    for (QMenu* m : m_menus)
        if (m->actions().contains(anchor))
            menu = m;
    if (!menu)
        return;
    // Drop the items after the first; the first becomes entry 1 or the placeholder.
    for (auto it = m_menuActions.begin(); it != m_menuActions.end();) {
        if (it->second > first && it->second <= last) {
            menu->removeAction(it->first);
            delete it->first;
            it = m_menuActions.erase(it);
        } else {
            ++it;
        }
    }
    if (texts.empty()) {
        anchor->setText(QString::fromStdString(placeholder));
        // The next UpdateCommandUI sets the state from the command's handler, so that handler must
        // report disabled while the list is empty.
        anchor->setEnabled(false);
        return;
    }
    anchor->setText(QString::fromStdString(texts[0]));
    const QList<QAction*> actions = menu->actions();
    // Stays null when the anchor is the last item, and insertAction then appends. New items all go
    // before this same action, which keeps them in the order of texts.
    QAction* before = nullptr;
    const int at = actions.indexOf(anchor);
    if (at + 1 < actions.size())
        before = actions[at + 1];
    auto pos = std::find_if(m_menuActions.begin(), m_menuActions.end(),
                            [anchor](const auto& p) { return p.first == anchor; });
    ++pos;
    // With first 100 and last 103, three texts give ids 100 to 102; a fifth text would need 104
    // and is dropped.
    for (std::size_t i = 1; i < texts.size() && first + i <= last; ++i) {
        auto* a = new QAction(QString::fromStdString(texts[i]), menu);
        const unsigned id = first + static_cast<unsigned>(i);
        menu->insertAction(before, a);
        WireMenuAction(a, id);
        QObject::connect(a, &QAction::hovered, a,
                         [this, first] { SetMessageText(PromptOf(Strings(), first)); });
        // insert may move the vector's storage, so pos is taken from its result.
        pos = m_menuActions.insert(pos, {a, id});
        ++pos;
    }
    UpdateCommandUI();
}

void CFrameWnd::ShowToolBar(bool show) {
    if (m_pToolBar && m_pToolBar->GetSafeHwnd())
        m_pToolBar->GetSafeHwnd()->setVisible(show);
}

void CFrameWnd::ShowStatusBar(bool show) {
    if (m_pStatusBar && m_pStatusBar->GetSafeHwnd())
        m_pStatusBar->GetSafeHwnd()->setVisible(show);
}

// isHidden, unlike isVisible, does not depend on the parent, so a bar counts as shown even before
// the frame itself is on screen.
bool CFrameWnd::IsToolBarShown() const {
    return m_pToolBar && m_pToolBar->GetSafeHwnd() && !m_pToolBar->GetSafeHwnd()->isHidden();
}

bool CFrameWnd::IsStatusBarShown() const {
    return m_pStatusBar && m_pStatusBar->GetSafeHwnd() && !m_pStatusBar->GetSafeHwnd()->isHidden();
}

namespace {
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text; otherwise replacing "[*]" by "[*][*]" would find
    // its own output for ever. from must not be empty.
    for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}
}  // namespace

void CFrameWnd::SetWindowText(const std::string& text) {
    // Qt reads a single "[*]" in a title as its modified marker and a doubled one as literal text:
    // "a[*].txt" is stored as "a[*][*].txt", and GetWindowText turns it back.
    CWnd::SetWindowText(ReplaceAll(text, "[*]", "[*][*]"));
}

std::string CFrameWnd::GetWindowText() const {
    return ReplaceAll(CWnd::GetWindowText(), "[*][*]", "[*]");
}

void CFrameWnd::SetTitleParts(const std::string& docTitle, const std::string& fixedTitle) {
    SetWindowText(docTitle + " - " + fixedTitle);
}

bool CFrameWnd::OnQueryClose() {
    CWinApp* app = AfxGetApp();
    // Without an application object there is nothing to save and the window may close.
    return !app || app->SaveAllModified();
}

void CFrameWnd::OnClosed() {
    if (CWinApp* app = AfxGetApp())
        app->OnMainFrameClosed(this);
}
