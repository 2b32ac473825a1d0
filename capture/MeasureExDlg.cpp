/*
 * Runs a measurement point by point while a query loop delivers readings from its own thread.
 * Events are queued to the UI thread, where each one updates the displays and feeds two settle
 * evaluators: one drives the steadiness indicators, the other decides when an armed point may be
 * taken. A settled capture and an immediate one both end in Store, which hands the values to the
 * run's target before showing the point as finished and moving on. The status line is worked out
 * from the current state each time, so handlers change the state first and refresh afterwards.
 */
#include "MeasureExDlg.h"

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <algorithm>
#include <cmath>

#include "CaptureOptions.h"
#include "Format.h"
#include "LiveChart.h"
#include "MeasureRules.h"
#include "Reading.h"
#include "SettleTrace.h"

namespace lvm5 {

// A negative remainder counts as zero. For example 1201 ms becomes 13 tenths and shows 1.3, while
// 1200 ms shows 1.2.
std::string WaitDwellText(int point, std::int64_t remainingMs) {
    // Tenths rounded up: the wait is not over while any of it remains.
    const std::int64_t tenths = (std::max<std::int64_t>(remainingMs, 0) + 99) / 100;
    return FormatC("測定点　%3d　点目：整定を待っています（あと %.1f 秒）。", point,
                   static_cast<double>(tenths) / 10.0);
}

std::string WaitReadingsText(int point, int count) {
    return FormatC("測定点　%3d　点目：整定を待っています（読み取り %d 回、%d 回以上要ります）。",
                   point, count, CSettleCapture::kMinReadings);
}

// Names a single channel; UpdateStatus picks the one furthest outside its window.
std::string WaitSettleText(int point, int channel, double spread, double window) {
    return FormatC("測定点　%3d　点目：整定を待っています（%s ±%.3f %s、許容 ±%.3f）。", point,
                   kChannels[channel].name, spread, kChannels[channel].unit, window);
}

std::string NoReadingYetText(int point) {
    return FormatC("測定点　%3d　点目：まだ読み取りがありません。", point);
}

std::string AbandonedText(int point) {
    return FormatC("測定点　%3d　点目の取得を取りやめました。", point);
}

const char* const kUnsettledMark = "未整定";

// Tenths are cut off here, not rounded up as in WaitDwellText, since this is time already passed:
// 9990 ms shows 9.9 without the hint, 10000 ms shows 10.0 with it.
std::string WaitedText(std::int64_t waitedMs) {
    std::string text = FormatC(
        "待ち %.1f 秒。", static_cast<double>(std::max<std::int64_t>(waitedMs, 0) / 100) / 10.0);
    if (waitedMs >= kTakeNowHintMs)
        text += "整定しないときは「今すぐ取得」で取れます。";
    return text;
}

std::string UnsettledFinishedText(int point) {
    return FormatC("測定点　%3d　点目の測定終了（%s）。", point, kUnsettledMark);
}

std::string MarkedResultText(const CaptureResult& r) {
    return r.settled ? ResultText(r) : ResultText(r) + " " + kUnsettledMark;
}

// Only watched channels are listed, each by the first letter of its name, so a line gets shorter
// as fewer are watched.
std::string StoredPointText(int point, const Values& values,
                            const std::array<bool, kChannelCount>& watched, bool unsettled) {
    std::string text = FormatC("%3d", point);
    for (int c = 0; c < kChannelCount; ++c)
        if (watched[c])
            text += FormatC("  %c %.2f", kChannels[c].name[0], static_cast<double>(values[c]));
    if (unsettled)
        text += std::string("  ") + kUnsettledMark;
    return text;
}

std::string RetakeText(int point) {
    return FormatC("測定点　%3d　点目を取り直します。データ取得ボタンで読み込みます。", point);
}

std::string ResultText(const CaptureResult& r) {
    return FormatC("n = %d　σ  H %.3f  V %.3f  Y %.3f  P %.3f", r.count, r.stddev[kHorizontal],
                   r.stddev[kVertical], r.stddev[kYawing], r.stddev[kPitching]);
}

std::string ProgressText(int stored, int total) {
    return FormatC("%d / %d", stored, total);
}

// A channel that is not watched shows its spread alone, because it has no say in whether the point
// counts as settled.
std::string SettleIndicatorText(bool watched, bool settled, double spread) {
    if (!watched)
        return FormatC("±%.3f", spread);
    return FormatC("%s ±%.3f", settled ? "整定" : "揺れ", spread);
}

}  // namespace lvm5

namespace {

constexpr unsigned kSunken = SS_SUNKEN;

// The chart and trace entries are only frames: OnInitDialog lays the real widgets over them, so
// moving a frame here moves its widget too. Labels carry -1 because no code looks them up.
const DialogTemplate kMeasureExTemplate{
    "LV-5 Measure（拡張測定）",
    "ＭＳ Ｐゴシック",
    16,
    300,
    262,
    {
        {DlgCtl::DefPushButton, IDOK, "データ取得", 6, 242, 56, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDC_EX_TAKE_NOW, "今すぐ取得", 66, 242, 56, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDC_EX_ABANDON, "待機中止", 126, 242, 48, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDC_EX_RETAKE, "前の点を取り直す", 178, 242, 70, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDCANCEL, "中　断", 252, 242, 42, 14, WS_TABSTOP},
        {DlgCtl::StaticLeft, -1, "Horizontal", 6, 10, 42, 10},
        {DlgCtl::StaticLeft, -1, "Vertical", 6, 26, 42, 10},
        {DlgCtl::StaticLeft, -1, "Yawing", 6, 42, 42, 10},
        {DlgCtl::StaticLeft, -1, "Pitching", 6, 58, 42, 10},
        {DlgCtl::StaticLeft, IDC_EX_HORIZONTAL, "", 50, 10, 36, 10, kSunken},
        {DlgCtl::StaticLeft, IDC_EX_VERTICAL, "", 50, 26, 36, 10, kSunken},
        {DlgCtl::StaticLeft, IDC_EX_YAWING, "", 50, 42, 36, 10, kSunken},
        {DlgCtl::StaticLeft, IDC_EX_PITCHING, "", 50, 58, 36, 10, kSunken},
        {DlgCtl::StaticLeft, -1, "um", 89, 10, 16, 10},
        {DlgCtl::StaticLeft, -1, "um", 89, 26, 16, 10},
        {DlgCtl::StaticLeft, -1, "sec", 89, 42, 16, 10},
        {DlgCtl::StaticLeft, -1, "sec", 89, 58, 16, 10},
        {DlgCtl::StaticLeft, IDC_EX_SETTLE_HORZ, "", 106, 10, 70, 10, kSunken},
        {DlgCtl::StaticLeft, IDC_EX_SETTLE_VERT, "", 106, 26, 70, 10, kSunken},
        {DlgCtl::StaticLeft, IDC_EX_SETTLE_YAW, "", 106, 42, 70, 10, kSunken},
        {DlgCtl::StaticLeft, IDC_EX_SETTLE_PITCH, "", 106, 58, 70, 10, kSunken},
        {DlgCtl::StaticLeft, IDC_EX_CHART, "", 182, 8, 112, 78, kSunken},
        {DlgCtl::StaticLeft, -1, "取得済み", 6, 76, 42, 10},
        {DlgCtl::StaticCenter, IDC_EX_PROGRESS, "", 50, 76, 70, 10, kSunken},
        {DlgCtl::StaticLeft, -1, "前の点", 6, 92, 28, 10},
        {DlgCtl::StaticLeft, IDC_EX_RESULT, "", 36, 92, 258, 10, kSunken},
        {DlgCtl::StaticLeft, IDC_EX_TRACE, "", 6, 106, 176, 88, kSunken},
        {DlgCtl::ListBox, IDC_EX_POINTS, "", 186, 106, 108, 88, WS_BORDER},
        {DlgCtl::StaticCenter, IDC_EX_STATUS, "", 6, 198, 288, 26, kSunken},
        {DlgCtl::StaticLeft, IDC_EX_WAITED, "", 6, 227, 288, 10},
    }};

}  // namespace

CMeasureExDlg::CMeasureExDlg() : CDialog(kMeasureExTemplate) {
    OnCommand(IDC_EX_TAKE_NOW, [this] { OnTakeNow(); });
    OnCommand(IDC_EX_ABANDON, [this] { OnAbandon(); });
    OnCommand(IDC_EX_RETAKE, [this] { OnRetake(); });
}

// Members are destroyed in reverse order, so the receiver would go before the loop. Stopping the
// loop first keeps its thread from posting to a deleted object.
CMeasureExDlg::~CMeasureExDlg() {
    if (m_pLoop)
        m_pLoop->Stop();
}

const DialogTemplate& CMeasureExDlg::Template() {
    return kMeasureExTemplate;
}

int CMeasureExDlg::DoModal() {
    const int result = CDialog::DoModal();
    // However the run ended (also when a test's guard ended it), the loop and
    // its port go with the window.
    if (m_pLoop)
        m_pLoop->Stop();
    // The loop goes before the receiver it posts to; deleting the receiver also discards events
    // still queued for it.
    m_pLoop.reset();
    m_pReceiver.reset();
    // The window owns both widgets, so these pointers must not be used once the run has ended.
    m_pChart = nullptr;
    m_pTrace = nullptr;
    m_bRunOver = true;
    return result;
}

// Sets the state of a run afresh, so the same dialog object can be run again. The target and
// m_nPointIndex have to be set by the owner before this.
bool CMeasureExDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_capture = lvm5::CSettleCapture(lvm5::LoadCaptureOptions());
    // The monitor gets the same options, so the indicators judge by the same windows and dwell as
    // the capture.
    m_monitor = lvm5::CSettleCapture(m_capture.Options());
    // A run can continue an earlier one: with 5 points stored the next is point 5, and points 0 to
    // 4 are listed from the target.
    m_nNextPoint = std::max(0, m_nPointIndex);
    m_bRunOver = false;
    m_lastResult.reset();
    m_live.reset();
    m_strPortFailure.clear();
    m_strLineTrouble.clear();
    m_nMisses = 0;
    m_bJournalNoticeShown = false;
    m_strBase = lvm5::kMeasureOpeningPrompt;

    if (auto* status = dynamic_cast<CStatic*>(GetDlgItem(IDC_EX_STATUS));
        status && status->GetLabel())
        status->GetLabel()->setWordWrap(true);
    if (CWnd* frame = GetDlgItem(IDC_EX_CHART); frame && frame->GetWidget()) {
        QWidget* f = frame->GetWidget();
        m_pChart = new CLiveChart(GetDialogWindow());
        // Two pixels inside the frame on each side, which leaves its sunken border visible.
        m_pChart->setGeometry(f->geometry().adjusted(2, 2, -2, -2));
        m_pChart->setObjectName(QStringLiteral("lvm5_live_chart"));
        m_pChart->show();
    }
    if (CWnd* frame = GetDlgItem(IDC_EX_TRACE); frame && frame->GetWidget()) {
        QWidget* f = frame->GetWidget();
        m_pTrace = new CSettleTrace(GetDialogWindow());
        m_pTrace->setGeometry(f->geometry().adjusted(2, 2, -2, -2));
        m_pTrace->setObjectName(QStringLiteral("lvm5_settle_trace"));
        m_pTrace->SetOptions(m_capture.Options());
        m_pTrace->show();
    }
    m_unsettled.assign(static_cast<std::size_t>(std::max(0, PointCount())), false);
    ShowPointList();
    ShowProgress();
    ShowChart();
    UpdateStatus();
    UpdateButtons();

    // The loop's events come over to this thread; the receiver outlives the
    // window until the loop has stopped.
    m_pReceiver = std::make_unique<QObject>();
    QObject* receiver = m_pReceiver.get();
    // This callback runs on the loop's thread and must not touch the window itself. The event is
    // captured by value because the reference may be gone when the queued call runs.
    m_pLoop = std::make_unique<lvm5::CQueryLoop>([this, receiver](const lvm5::QueryEvent& e) {
        QMetaObject::invokeMethod(
            receiver, [this, e] { OnQueryEvent(e); }, Qt::QueuedConnection);
    });
    // Started last, when the widgets and state that OnQueryEvent uses are in place.
    m_pLoop->Start();
    return true;
}

// Runs on the UI thread. Events queued before the loop stopped can still arrive after the run is
// over, and the first test drops them.
void CMeasureExDlg::OnQueryEvent(const lvm5::QueryEvent& e) {
    if (m_bRunOver)
        return;
    using K = lvm5::QueryEvent::Kind;
    switch (e.kind) {
        case K::Reading:
            m_strLineTrouble.clear();
            m_nMisses = 0;
            m_live = e.values;
            m_capture.AddReading(e.queryMs, e.values);
            // Store and OnRetake reset only m_capture, so the monitor keeps its readings and the
            // indicators carry on from one point to the next.
            m_monitor.AddReading(e.queryMs, e.values);
            if (m_pTrace)
                m_pTrace->AddReading(e.queryMs, e.values);
            for (int c = 0; c < lvm5::kChannelCount; ++c)
                SetDlgItemText(kValueIds[c], lvm5::FormatReading(e.values[c]));
            if (m_pChart)
                m_pChart->SetLive(m_nNextPoint, m_live);
            break;
        case K::NoReply:
            // A single miss among readings is not worth a word; two in a row are.
            if (++m_nMisses >= 2)
                m_strLineTrouble = lvm5::NoReplyText(m_nNextPoint);
            break;
        // The count is shared with missing replies: one missing and then one unreadable reply make
        // two, and the text follows the latest kind.
        case K::Unreadable:
            if (++m_nMisses >= 2)
                m_strLineTrouble = lvm5::UnreadableReplyText(m_nNextPoint);
            break;
        // The shown values are blanked because they are no longer live. An armed capture is left
        // armed, and the failure text stays until the port is ready again.
        case K::PortFailure:
            m_strPortFailure = e.text;
            m_live.reset();
            for (int id : kValueIds)
                SetDlgItemText(id, "");
            if (m_pChart)
                m_pChart->SetLive(m_nNextPoint, std::nullopt);
            break;
        case K::PortReady:
            m_strPortFailure.clear();
            break;
    }
    Evaluate();
}

// Called for each loop event and on arming; there is no timer here, so the time shown advances
// with the events. One time is used for trace, indicators and capture so that they all judge the
// same moment.
void CMeasureExDlg::Evaluate() {
    const std::int64_t now = lvm5::CQueryLoop::SteadyMs();
    if (m_pTrace)
        m_pTrace->SetNow(now);
    // The indicators follow every reading of the last dwell, armed or not.
    const lvm5::SettleState m = m_monitor.Evaluate(now);
    for (int c = 0; c < lvm5::kChannelCount; ++c) {
        const bool watched = m_monitor.Options().watched[c];
        SetDlgItemText(kSettleIds[c],
                       m.count > 0 ? lvm5::SettleIndicatorText(watched, !m.outside[c], m.spread[c])
                                   : std::string());
    }
    const lvm5::SettleState s = m_capture.Evaluate(now);
    // Store refreshes the status itself and may have ended the dialog, so nothing more is done
    // here.
    if (s.result) {
        Store(*s.result);
        return;
    }
    UpdateStatus(s);
}

// Does not call the base class, so Enter arms the capture and leaves the dialog open. While armed
// it is ignored, so a second press does not start the wait again.
void CMeasureExDlg::OnOK() {
    if (m_bRunOver || m_capture.IsArmed() || !m_pTarget)
        return;
    m_armedMs = lvm5::CQueryLoop::SteadyMs();
    m_capture.Arm(m_armedMs);
    UpdateButtons();
    // Shows the wait at once, without waiting for the next event.
    Evaluate();
}

// Works armed or not; it needs only a reading to take.
void CMeasureExDlg::OnTakeNow() {
    if (m_bRunOver || !m_pTarget)
        return;
    const std::optional<lvm5::CaptureResult> r = m_capture.TakeNow(lvm5::CQueryLoop::SteadyMs());
    // The message goes straight to the control and not into m_strBase, so the next status update
    // replaces it.
    if (!r) {
        // Said at once, whatever the wait shows next.
        SetDlgItemText(IDC_EX_STATUS, lvm5::NoReadingYetText(m_nNextPoint));
        return;
    }
    Store(*r);
    FocusCapture();
}

// The point number stays, so the next arming is for the same point.
void CMeasureExDlg::OnAbandon() {
    if (m_bRunOver || !m_capture.IsArmed())
        return;
    m_capture.Disarm();
    m_strBase = lvm5::AbandonedText(m_nNextPoint);
    UpdateButtons();
    UpdateStatus();
    FocusCapture();
}

void CMeasureExDlg::OnRetake() {
    if (m_bRunOver || m_nNextPoint <= 0)
        return;
    // The carriage goes back: what was read for the later point is not this one's.
    m_capture.Reset();
    // m_nPointIndex is left alone, so the old values stay stored and charted until Store replaces
    // them. Each press goes one further back: from point 5, two presses lead to point 3, and
    // storing 3 moves on to 4, which is then taken again too.
    --m_nNextPoint;
    m_strBase = lvm5::RetakeText(m_nNextPoint);
    ShowProgress();
    ShowChart();
    UpdateButtons();
    UpdateStatus();
    FocusCapture();
}

// Enter stays "データ取得" after the other buttons: a clicked button keeps the
// focus (and one that disables itself hands it to its neighbour), and Enter
// there would take the next point at once or step back unasked.
void CMeasureExDlg::FocusCapture() {
    if (CWnd* w = GetDlgItem(IDOK))
        w->SetFocus();
}

// Both ways of taking a point end here. The result lives in the caller's local variable, so
// resetting the capture below does not disturb it.
void CMeasureExDlg::Store(const lvm5::CaptureResult& r) {
    const int i = m_nNextPoint;
    if (!m_pTarget || i < 0 || i >= PointCount())
        return;
    // A reading goes into one point only: the next starts with none.
    m_capture.Reset();
    // Kept (and on disk) before the point shows as finished; a point taken
    // again replaces its record. A journal that cannot be written costs the
    // point nothing: the run goes on, and says so once.
    const bool safe = m_pTarget->StorePoint(i, r.values, !r.settled);
    // Taking an earlier point again must not lower the count: with 6 stored, storing point 3 keeps
    // 6 while the next point becomes 4.
    m_nPointIndex = std::max(m_nPointIndex, i + 1);
    m_nNextPoint = i + 1;
    m_lastResult = r;
    if (static_cast<std::size_t>(i) < m_unsettled.size())
        m_unsettled[static_cast<std::size_t>(i)] = !r.settled;
    m_strBase = r.settled ? lvm5::PointFinishedText(i) : lvm5::UnsettledFinishedText(i);
    if (!safe && !m_bJournalNoticeShown) {
        // Appended to the base text, so the note stays up until another action changes that text.
        m_strBase += lvm5::kJournalFailedNote;
        m_bJournalNoticeShown = true;
    }

    for (int c = 0; c < lvm5::kChannelCount; ++c)
        SetDlgItemText(kValueIds[c], lvm5::FormatReading(r.values[c]));
    SetDlgItemText(IDC_EX_RESULT, lvm5::MarkedResultText(r));
    ShowProgress();
    ShowChart();
    ShowPointList();
    UpdateButtons();
    UpdateStatus();
    if (m_nNextPoint < PointCount())
        return;
    // Storing the last point ends the run: with 10 points, storing point 9 makes the next one 10.
    Finish(IDOK);
}

void CMeasureExDlg::OnCancel() {
    Finish(IDCANCEL);
}

// The flag is set first so that events already queued are ignored. DoModal stops the loop once
// more afterwards, so Stop has to bear repeated calls.
void CMeasureExDlg::Finish(int result) {
    m_bRunOver = true;
    m_capture.Disarm();
    if (m_pLoop)
        m_pLoop->Stop();
    EndDialog(result);
}

// Counts stored points, not the current one, so stepping back does not lower it.
void CMeasureExDlg::ShowProgress() {
    SetDlgItemText(IDC_EX_PROGRESS, lvm5::ProgressText(m_nPointIndex, PointCount()));
}

void CMeasureExDlg::ShowChart() {
    if (!m_pChart || !m_pTarget)
        return;
    std::vector<lvm5::Values> points;
    for (int i = 0; i < m_nPointIndex; ++i)
        points.push_back(m_pTarget->StoredPoint(i));
    // Limited to the marks that exist, so that the end iterator cannot pass the end of the vector.
    std::vector<bool> marks(
        m_unsettled.begin(),
        m_unsettled.begin() + std::min<std::ptrdiff_t>(
                                  m_nPointIndex, static_cast<std::ptrdiff_t>(m_unsettled.size())));
    m_pChart->SetPoints(std::move(points), std::move(marks), PointCount() - 1);
    // Sent again because the next point may have changed since the last reading.
    m_pChart->SetLive(m_nNextPoint, m_live);
}

void CMeasureExDlg::ShowPointList() {
    auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_EX_POINTS));
    if (!list)
        return;
    list->ResetContent();
    if (!m_pTarget)
        return;
    for (int i = 0; i < m_nPointIndex; ++i) {
        const bool unsettled = static_cast<std::size_t>(i) < m_unsettled.size() &&
                               m_unsettled[static_cast<std::size_t>(i)];
        list->AddString(lvm5::StoredPointText(i, m_pTarget->StoredPoint(i),
                                              m_capture.Options().watched, unsettled));
    }
    // Keeps the latest points in view after the list has been rebuilt.
    if (QListWidget* lw = list->GetListWidget())
        lw->scrollToBottom();
}

// Order of precedence: a port failure, then for an armed capture line trouble, the dwell, too few
// readings and the swing; unarmed, line trouble and then the base text. Evaluate passes the state
// it already has; other callers let it be worked out here.
void CMeasureExDlg::UpdateStatus(const std::optional<lvm5::SettleState>& state) {
    std::string text = m_strBase;
    std::string waited;
    if (!m_strPortFailure.empty()) {
        text = m_strPortFailure;
    } else if (m_capture.IsArmed()) {
        const lvm5::SettleState s =
            state ? *state : m_capture.Evaluate(lvm5::CQueryLoop::SteadyMs());
        using W = lvm5::SettleState::Wait;
        const bool swinging =
            std::any_of(s.outside.begin(), s.outside.end(), [](bool b) { return b; });
        // A swing is said as soon as it is seen, also in the first dwell.
        if (!m_strLineTrouble.empty())
            text = m_strLineTrouble;
        else if (s.wait == W::Dwell && !swinging)
            text = lvm5::WaitDwellText(m_nNextPoint, s.remainingMs);
        else if (s.wait == W::TooFew)
            text = lvm5::WaitReadingsText(m_nNextPoint, s.count);
        else if (swinging) {
            int worst = 0;
            // Below any real ratio, so the first channel outside its window is taken. Spreads are
            // compared relative to their windows because um and sec do not compare directly: 0.03
            // against 0.01 (3 times) outranks 0.5 against 0.25 (2 times).
            double ratio = -1;
            for (int c = 0; c < lvm5::kChannelCount; ++c)
                if (s.outside[c] && s.spread[c] / m_capture.Options().Window(c) > ratio) {
                    ratio = s.spread[c] / m_capture.Options().Window(c);
                    worst = c;
                }
            text = lvm5::WaitSettleText(m_nNextPoint, worst, s.spread[worst],
                                        m_capture.Options().Window(worst));
        }
        // While it waits for the reading (not for the line) it says how long.
        if (m_strLineTrouble.empty() && m_strPortFailure.empty())
            waited = lvm5::WaitedText(lvm5::CQueryLoop::SteadyMs() - m_armedMs);
    } else if (!m_strLineTrouble.empty()) {
        text = m_strLineTrouble;
    }
    if (GetDlgItemText(IDC_EX_WAITED) != waited)
        SetDlgItemText(IDC_EX_WAITED, waited);
    // Compared with what the control shows, not with a remembered text, so a message written
    // directly by OnTakeNow is also replaced. An unchanged text is not set again with every
    // reading.
    if (GetDlgItemText(IDC_EX_STATUS) == text)
        return;
    SetDlgItemText(IDC_EX_STATUS, text);
    if (CWnd* w = GetDlgItem(IDC_EX_STATUS); w && w->GetWidget())
        w->GetWidget()->setToolTip(QString::fromStdString(text));
}

// Has to follow each change of the armed state or the next point. Point 0 has none before it to
// take again.
void CMeasureExDlg::UpdateButtons() {
    const bool armed = m_capture.IsArmed();
    if (CWnd* w = GetDlgItem(IDC_EX_ABANDON))
        w->EnableWindow(armed);
    if (CWnd* w = GetDlgItem(IDC_EX_RETAKE))
        w->EnableWindow(m_nNextPoint > 0);
}
