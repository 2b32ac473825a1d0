/*
 * Builds the main window and turns its measurement commands into dialogs and runs. The constructor
 * ties the commands to handlers; OnCreate later adds the toolbar, status bar, shortcut keys and
 * icon, once there is a window to hold them. Handlers that work on the measurement shown reach it
 * through Measurement(), which goes from the active view to its document and can return null. The
 * condition and options dialogs are members living as long as the frame, while the others are made
 * for each opening.
 */
#include "MainFrm.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>

#include "AfxRes.h"
#include "AppResources.h"
#include "CompareDlg.h"
#include "EvaluationDlg.h"
#include "FlatnessDlg.h"
#include "Icons.h"
#include "Lvm5Doc.h"
#include "Lvm5View.h"
#include "PortDlg.h"
#include "Resource.h"
#include "TwoLinesDlg.h"
#include "View.h"
#include "WinApp.h"

namespace {
// The leading ID_SEPARATOR is the pane for prompts, as usual in MFC; the others show key states.
const unsigned kIndicators[] = {
    ID_SEPARATOR, ID_INDICATOR_KANA, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL,
};

// Only the file commands get their keys; the editing ones stay unreachable.
const struct {
    unsigned id;
    const char* keys;
} kShortcuts[] = {
    {ID_FILE_NEW, "Ctrl+N"},
    {ID_FILE_OPEN, "Ctrl+O"},
    {ID_FILE_SAVE, "Ctrl+S"},
    {ID_FILE_PRINT, "Ctrl+P"},
};
}  // namespace

CMainFrame::CMainFrame() {
    OnCommand(ID_MEASURE_CONDITION, [this] { OnMeasureCondition(); });
    OnCommand(ID_MEASURE_START, [this] { OnMeasureStart(); });
    OnCommand(ID_MEASURE_OPTIONS, [this] { OnMeasureOptions(); });
    OnCommand(ID_MEASURE_PORT, [this] { OnMeasurePort(); });
    OnCommand(ID_MEASURE_EVALUATE, [this] { OnMeasureEvaluate(); });
    OnCommand(ID_MEASURE_COMPARE, [this] { OnMeasureCompare(); });
    OnCommand(ID_MEASURE_TWO_LINES, [this] { OnMeasureTwoLines(); });
    OnCommand(ID_MEASURE_FLATNESS, [this] { OnMeasureFlatness(); });
    // Greys the item below 2 points. OnMeasureEvaluate tests the same limit again, so change both
    // together.
    OnUpdateCommand(ID_MEASURE_EVALUATE, [this](CCmdUI* ui) {
        const CLvm5Doc* doc = Measurement();
        ui->Enable(doc && doc->m_nDataCount >= 2);
    });
}

CMainFrame::~CMainFrame() {
    // Must happen here, while the toolbar, status bar and other members still exist; by the time
    // the base destructor runs they are gone.
    DestroyWindow();
}

bool CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    return CFrameWnd::PreCreateWindow(cs);
}

int CMainFrame::OnCreate() {
    // The base comes first because the bars need its window as parent. Any -1 here reports that
    // creation failed.
    if (CFrameWnd::OnCreate() == -1)
        return -1;
    if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT, 0x50402834, AFX_IDW_TOOLBAR) ||
        !m_wndToolBar.LoadToolBar(MainToolBar()))
        return -1;
    if (!m_wndStatusBar.Create(this, 0x50008200, AFX_IDW_STATUS_BAR) ||
        !m_wndStatusBar.SetIndicators(kIndicators, sizeof kIndicators / sizeof kIndicators[0]))
        return -1;
    // The key is set on the menu's own action, so it runs the same command; an id the menu lacks
    // is skipped.
    for (const auto& s : kShortcuts)
        if (QAction* a = FindMenuAction(s.id))
            a->setShortcut(QKeySequence(QString::fromLatin1(s.keys)));
    GetMainWindow()->setWindowIcon(AppIcon());
    return 0;
}

void CMainFrame::OnMeasureCondition() {
    m_dlgCondition.DoModal();
}

void CMainFrame::OnMeasureStart() {
    // A document found here means there is an active view too, so the view passed to Start is not
    // null.
    if (CLvm5Doc* doc = Measurement())
        m_run.Start(*doc, GetActiveView());
}

void CMainFrame::OnMeasureOptions() {
    // The dialog stores what OK accepts; "測定開始" reads it at each run,
    // the chart at once.
    if (m_dlgOptions.DoModal() != IDOK)
        return;
    if (auto* view = dynamic_cast<CLvm5View*>(GetActiveView()))
        view->SetYLabelDecimals(m_dlgOptions.m_bYLabelDecimals);
}

CLvm5Doc* CMainFrame::Measurement() const {
    CView* view = GetActiveView();
    // A missing document and one of another type both give null, which callers must test.
    return view ? dynamic_cast<CLvm5Doc*>(view->GetDocument()) : nullptr;
}

void CMainFrame::OnMeasureEvaluate() {
    CLvm5Doc* doc = Measurement();
    CWinApp* app = AfxGetApp();
    if (!doc || doc->m_nDataCount < 2 || !app)
        return;
    // The dialog stores each step length it applies; a measurement with a
    // record begins with its own.
    CEvaluationDlg dlg(*doc, doc->m_record ? doc->m_record->stepMm : lvm5::eval::LoadStepLength());
    dlg.DoModal();
}

void CMainFrame::OnMeasureCompare() {
    // The dialog reads its own files; it needs no measurement shown.
    CCompareDlg dlg(lvm5::eval::LoadStepLength());
    dlg.DoModal();
}

void CMainFrame::OnMeasureTwoLines() {
    CTwoLinesDlg dlg(lvm5::eval::LoadStepLength());
    dlg.DoModal();
}

void CMainFrame::OnMeasureFlatness() {
    OpenFlatnessJob({});
}

void CMainFrame::OpenFlatnessJob(const std::string& path) {
    // The window keeps its own job; the measurement shown is not touched.
    CFlatnessDlg dlg;
    // Set before OpenJob so that the folder is already known when a job is loaded; it is empty in
    // unattended runs.
    dlg.SetJournalFolder(m_strJournalFolder);
    if (!path.empty())
        dlg.OpenJob(path);
    dlg.DoModal();
}

void CMainFrame::OnMeasurePort() {
    CPortDlg dlg;
    dlg.DoModal();
}
