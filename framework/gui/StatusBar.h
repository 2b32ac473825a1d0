#pragma once
// The frame's status bar: the message line and the keyboard lock indicators.
#include <string>
#include <vector>

#include "Wnd.h"

class QLabel;
class QStatusBar;
class CFrameWnd;

class CStatusBar : public CWnd {
  public:
    bool Create(CFrameWnd* parent, unsigned style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                unsigned id = 59393);
    // Pane 0 (ID_SEPARATOR) is the message line; the others are indicators.
    bool SetIndicators(const unsigned* ids, int count);
    QStatusBar* GetStatusBar() const;
    std::string GetPaneText(int index) const;
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    void SetPaneText(int index, const std::string& text);
    // Shows the indicators whose keys are locked on.
    void UpdateIndicators();

  private:
    std::vector<unsigned> m_ids;
    std::vector<QLabel*> m_panes;
};
