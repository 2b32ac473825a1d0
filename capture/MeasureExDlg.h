#pragma once
// The extended measurement dialog, run by "測定開始" when the options say so:
// the instrument is queried continuously on a thread of its own and the live
// values are shown with how steady the watched channels are; "データ取得"
// arms the capture of the current point, which is taken once the reading has
// settled for the dwell time. "今すぐ取得" takes it at once, "待機中止"
// abandons the wait, "前の点を取り直す" steps back one point to take it again
// (replacing it). The points go to the run's target (m_pTarget) as the
// original dialog stores them; closing or aborting keeps those taken.
#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Dialog.h"
#include "PointTarget.h"
#include "QueryLoop.h"
#include "SettleCapture.h"

class CLiveChart;
class CSettleTrace;

enum : int {
    IDD_MEASURE_EX = 137,
    IDC_EX_STATUS = 1120,
    IDC_EX_HORIZONTAL = 1121,
    IDC_EX_VERTICAL = 1122,
    IDC_EX_YAWING = 1123,
    IDC_EX_PITCHING = 1124,
    IDC_EX_SETTLE_HORZ = 1125,
    IDC_EX_SETTLE_VERT = 1126,
    IDC_EX_SETTLE_YAW = 1127,
    IDC_EX_SETTLE_PITCH = 1128,
    IDC_EX_PROGRESS = 1129,
    IDC_EX_RESULT = 1130,
    IDC_EX_CHART = 1131,
    IDC_EX_TAKE_NOW = 1132,
    IDC_EX_ABANDON = 1133,
    IDC_EX_RETAKE = 1134,
    IDC_EX_TRACE = 1135,
    IDC_EX_POINTS = 1136,
    IDC_EX_WAITED = 1137,
};

class CMeasureExDlg : public CDialog {
  public:
    CMeasureExDlg();
    ~CMeasureExDlg() override;

    static const DialogTemplate& Template();
    static constexpr int kValueIds[lvm5::kChannelCount] = {IDC_EX_HORIZONTAL, IDC_EX_VERTICAL,
                                                           IDC_EX_YAWING, IDC_EX_PITCHING};
    static constexpr int kSettleIds[lvm5::kChannelCount] = {IDC_EX_SETTLE_HORZ, IDC_EX_SETTLE_VERT,
                                                            IDC_EX_SETTLE_YAW, IDC_EX_SETTLE_PITCH};

    // Set by the owner of the run before each run, as for the original
    // dialog: each point, and each point taken again, is kept there (and on
    // disk) before it is shown as finished. After the run m_nPointIndex is the
    // number of points stored.
    lvm5::IPointTarget* m_pTarget = nullptr;
    int m_nPointIndex = 0;

    int DoModal() override;

    // ---- state, for the status line and tests
    int NextPoint() const { return m_nNextPoint; }
    bool IsArmed() const { return m_capture.IsArmed(); }
    // The summary of the latest point stored.
    const std::optional<lvm5::CaptureResult>& LastResult() const { return m_lastResult; }
    const lvm5::CaptureOptions& Options() const { return m_capture.Options(); }
    // Per point of the run: taken by "今すぐ取得" before its reading settled.
    const std::vector<bool>& UnsettledPoints() const { return m_unsettled; }
    const CSettleTrace* Trace() const { return m_pTrace; }

  protected:
    bool OnInitDialog() override;
    // "データ取得", Enter: arms the capture of the next point.
    void OnOK() override;
    // "中　断", Escape, the close box: ends the run, keeping the points taken.
    void OnCancel() override;

  private:
    void OnTakeNow();
    void OnAbandon();
    void OnRetake();
    void OnQueryEvent(const lvm5::QueryEvent& e);
    void Evaluate();
    void Store(const lvm5::CaptureResult& r);
    void Finish(int result);
    void ShowProgress();
    void ShowChart();
    void ShowPointList();
    void UpdateStatus(const std::optional<lvm5::SettleState>& state = std::nullopt);
    void UpdateButtons();
    void FocusCapture();
    int PointCount() const { return m_pTarget ? m_pTarget->PointCount() : 0; }

    lvm5::CSettleCapture m_capture;
    lvm5::CSettleCapture m_monitor;  // never armed: how steady the last dwell was
    std::unique_ptr<lvm5::CQueryLoop> m_pLoop;
    // Receives the loop's events on the UI thread; deleted after the loop stops.
    std::unique_ptr<QObject> m_pReceiver;
    CLiveChart* m_pChart = nullptr;    // owned by the window
    CSettleTrace* m_pTrace = nullptr;  // owned by the window
    std::vector<bool> m_unsettled;
    std::int64_t m_armedMs = 0;  // when データ取得 armed the capture
    int m_nNextPoint = 0;
    bool m_bRunOver = true;
    std::optional<lvm5::CaptureResult> m_lastResult;
    std::optional<lvm5::Values> m_live;
    std::string m_strPortFailure;        // while the port is away
    std::string m_strBase;               // what the status line says when nothing else does
    bool m_bJournalNoticeShown = false;  // the operator is told once per run
    std::string m_strLineTrouble;        // the latest queries brought no reading
    int m_nMisses = 0;                   // queries without a reading since the last one
};

namespace lvm5 {
// Status texts of the extended dialog.
std::string WaitDwellText(int point, std::int64_t remainingMs);
std::string WaitReadingsText(int point, int count);
std::string WaitSettleText(int point, int channel, double spread, double window);
std::string NoReadingYetText(int point);
std::string AbandonedText(int point);
// How long the armed capture has waited; from kTakeNowHintMs on, with the
// suggestion to take the point at once.
inline constexpr std::int64_t kTakeNowHintMs = 10000;
std::string WaitedText(std::int64_t waitedMs);
// The mark of a point taken at once before its reading settled.
extern const char* const kUnsettledMark;
// The finished point's status text and the 前の点 line, with the mark.
std::string UnsettledFinishedText(int point);
std::string MarkedResultText(const CaptureResult& r);
// The stored-points list's line of point i: the watched channels' values.
std::string StoredPointText(int point, const Values& values,
                            const std::array<bool, kChannelCount>& watched, bool unsettled);
std::string RetakeText(int point);
// "n = 8   σ  H 0.004  V 0.003  Y 0.010  P 0.020"
std::string ResultText(const CaptureResult& r);
// "k / n": points stored of the run's points.
std::string ProgressText(int stored, int total);
// One channel's steadiness over the last dwell.
std::string SettleIndicatorText(bool watched, bool settled, double spread);
}  // namespace lvm5
