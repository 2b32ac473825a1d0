#pragma once
// The main frame: menu, toolbar and status bar, and the conditions dialog.
#include "ConditionDlg.h"
#include "FrameWnd.h"
#include "MeasureOptionsDlg.h"

class CLvm5Doc;

class CMainFrame : public CFrameWnd {
  public:
    CMainFrame();
    ~CMainFrame() override;

    bool PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate() override;
    void OnMeasureCondition();
    void OnMeasureOptions();
    // The port dialog, made for each opening like the version dialog.
    void OnMeasurePort();
    // The evaluation of the measurement shown; only with 2 points or more.
    void OnMeasureEvaluate();
    // Repeat and reversal runs from files compared.
    void OnMeasureCompare();

    CConditionDlg m_dlgCondition;
    CMeasureOptionsDlg m_dlgOptions;
    CStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar;

  private:
    CLvm5Doc* Measurement() const;
};
