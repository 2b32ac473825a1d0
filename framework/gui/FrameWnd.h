#pragma once
// The main frame on QMainWindow: menu bar from a resource table, toolbar and
// status bar, command routing (active view, the document's commands, the
// frame, the application), the enabled and checked states worked out when a
// menu opens and when the application is idle, and the message line:
// the idle text (string AFX_IDS_IDLEMESSAGE), a command's prompt while its
// menu item is highlighted or the pointer rests on its toolbar button, blank
// for items without one.
//
//     class CMainFrame : public CFrameWnd {
//         int OnCreate() override {         // after the menu, before showing
//             if (CFrameWnd::OnCreate() == -1) return -1;
//             if (!m_wndToolBar.CreateEx(this) || !m_wndToolBar.LoadToolBar(kToolBar)) return -1;
//             ...
//         }
//     };
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "AfxRes.h"
#include "Resources.h"
#include "StatusBar.h"
#include "ToolBar.h"
#include "View.h"
#include "Wnd.h"

class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QStatusBar;
class QToolBar;
class CFrameWnd;
class CDocument;

class CFrameWnd : public CWnd {
  public:
    CFrameWnd();
    ~CFrameWnd() override;

    virtual bool PreCreateWindow(CREATESTRUCT& cs);
    // The window and its menu, then OnCreate; false (window destroyed) when
    // OnCreate fails.
    bool LoadFrame(const std::vector<MenuRes>& menu, const StringTable* strings);
    // The base's part of the creation (the view, through m_createClient); -1 stops it.
    virtual int OnCreate();
    std::function<bool(CFrameWnd*)> m_createClient;
    // Destroys the window; a frame that holds bars as members calls it in its
    // own destructor, before they go.
    void DestroyWindow();

    QMainWindow* GetMainWindow() const;
    const StringTable& Strings() const;
    std::string LoadString(unsigned id) const;

    void SetActiveView(CView* view);
    CView* GetActiveView() const { return m_pActiveView; }
    // Save and Save As act on the active document through this target.
    void SetDocumentCommands(CCmdTarget* target) { m_pDocCommands = target; }

    bool OnCmdMsg(unsigned id, CCmdUI* pUI) override;
    // Runs a command as its menu item or button would: only when enabled.
    bool ExecuteCommand(unsigned id);
    // The state of a command as the menu shows it (routed; unhandled: disabled).
    CCmdUI QueryCommand(unsigned id);
    // Works out every menu item's and button's state now.
    void UpdateCommandUI();

    // The message line.
    void SetMessageText(const std::string& text);
    std::string GetMessageText() const;
    void ShowIdleMessage();

    // The menu item of a command (nullptr for none); the popup menus in order.
    QAction* FindMenuAction(unsigned id) const;
    const std::vector<QMenu*>& Menus() const { return m_menus; }
    // Replaces the item with id first (and those after it up to last) by the
    // given texts; with none, the placeholder text, disabled.
    void SetMenuRange(unsigned first, unsigned last, const std::vector<std::string>& texts,
                      const std::string& placeholder);

    CToolBar* m_pToolBar = nullptr;
    CStatusBar* m_pStatusBar = nullptr;

    // Shows or hides a bar (View menu).
    void ShowToolBar(bool show);
    void ShowStatusBar(bool show);
    bool IsToolBarShown() const;
    bool IsStatusBarShown() const;

    // The caption: title, " - ", then the fixed part.
    void SetTitleParts(const std::string& docTitle, const std::string& fixedTitle);
    // The caption as given: Qt's "[*]" placeholder is escaped, so a file name
    // holding it is shown whole.
    void SetWindowText(const std::string& text) override;
    std::string GetWindowText() const override;

    // Called when the user asks to close (close box or Exit): true lets it close.
    virtual bool OnQueryClose();
    // The frame was closed.
    virtual void OnClosed();

    // For the bars.
    void WireMenuAction(QAction* action, unsigned id);
    void WirePrompt(QWidget* widget, unsigned id);

  private:
    class Window;
    void BuildMenu(QMenu* menu, const std::vector<MenuRes>& items);
    void UpdateAction(QAction* action, unsigned id);

    const StringTable* m_pStrings = nullptr;
    CView* m_pActiveView = nullptr;
    CCmdTarget* m_pDocCommands = nullptr;
    std::vector<QMenu*> m_menus;
    std::vector<std::pair<QAction*, unsigned>> m_menuActions;
    QPointer<QLabel> m_message;
    int m_nMenusOpen = 0;
    bool m_bUpdating = false;
};
