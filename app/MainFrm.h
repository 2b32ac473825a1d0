#pragma once
// The main frame: menu, toolbar and status bar, the conditions dialog, and
// the measurement run that "測定開始" starts.
#include <string>

#include "ConditionDlg.h"
#include "FrameWnd.h"
#include "MeasureOptionsDlg.h"
#include "MeasureRun.h"

class CLvm5Doc;

class CMainFrame : public CFrameWnd {
  public:
    CMainFrame();
    ~CMainFrame() override;

    bool PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate() override;
    void OnMeasureCondition();
    // "測定開始": the run on the measurement shown.
    void OnMeasureStart();
    void OnMeasureOptions();
    // The port dialog, made for each opening like the version dialog.
    void OnMeasurePort();
    // The evaluation of the measurement shown; only with 2 points or more.
    void OnMeasureEvaluate();
    // Repeat and reversal runs from files compared.
    void OnMeasureCompare();
    // The squareness or parallelism of two lines from files.
    void OnMeasureTwoLines();
    // The flatness window: a surface measured line by line.
    void OnMeasureFlatness();
    // The flatness window with the job of this file open (as its "開く..." would).
    void OpenFlatnessJob(const std::string& path);

    CMeasureRun m_run;
    // Where the flatness window journals its lines; empty: no journal.
    std::string m_strJournalFolder;
    CConditionDlg m_dlgCondition;
    CMeasureOptionsDlg m_dlgOptions;
    CStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar;

  private:
    CLvm5Doc* Measurement() const;
};
