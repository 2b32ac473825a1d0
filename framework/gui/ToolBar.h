#pragma once
// The frame's toolbar: one button per command of a toolbar resource, wired to
// the frame's command routing and message line.
#include <vector>

#include "Resources.h"
#include "Wnd.h"

class QAction;
class QToolBar;
class CFrameWnd;

class CToolBar : public CWnd {
  public:
    bool CreateEx(CFrameWnd* parent, unsigned ctrlStyle = TBSTYLE_FLAT,
                  unsigned style = WS_CHILD | WS_VISIBLE | CBRS_TOP, unsigned id = 59392);
    bool LoadToolBar(const ToolBarRes& res);
    QToolBar* GetToolBar() const;
    // The button's action of a command (nullptr for none).
    QAction* FindAction(unsigned id) const;
    const std::vector<QAction*>& Actions() const { return m_actions; }

  private:
    CFrameWnd* m_pFrame = nullptr;
    std::vector<QAction*> m_actions;
};
