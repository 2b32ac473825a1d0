#include "MeasureDlg.h"

#include <QLabel>
#include <QThread>

#include "MeasureRules.h"
#include "PortConfig.h"
#include "Reading.h"

namespace {

constexpr unsigned kValueStyle = SS_SUNKEN;

// The value fields and the "Horizontal", "Vertical" and "Pitching" labels are
// wider than first drawn, to the right into the free space, so that the
// widest reading ("-9999.99") and the labels show whole with the substituted
// Gothic faces. The dialog and its status line are wider too, so that a
// finished point's text with the journal's note after it shows whole; where
// the face is wider still, the status line keeps the note and shortens what
// comes before it.
const DialogTemplate kMeasureTemplate{
    "LV-5 Measure",
    "ＭＳ Ｐゴシック",
    16,
    228,
    99,
    {
        {DlgCtl::DefPushButton, IDOK, "データ取得", 45, 79, 50, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDCANCEL, "中　断", 130, 79, 50, 14, WS_TABSTOP},
        {DlgCtl::StaticCenter, -1, "Horizontal", 14, 15, 40, 10},
        {DlgCtl::StaticCenter, -1, "Vertical", 124, 15, 31, 10},
        {DlgCtl::StaticCenter, -1, "Yawing", 24, 37, 25, 10},
        {DlgCtl::StaticCenter, -1, "Pitching", 124, 37, 31, 10},
        {DlgCtl::StaticCenter, IDC_MEASURE_STATUS, "", 5, 57, 219, 10,
         kValueStyle | SS_PATHELLIPSIS},
        {DlgCtl::StaticLeft, IDC_HORIZONTAL, "", 60, 15, 36, 10, kValueStyle},
        {DlgCtl::StaticLeft, IDC_VERTICAL, "", 155, 15, 36, 10, kValueStyle},
        {DlgCtl::StaticLeft, IDC_YAWING, "", 60, 37, 36, 10, kValueStyle},
        {DlgCtl::StaticLeft, IDC_PITCHING, "", 155, 37, 36, 10, kValueStyle},
        {DlgCtl::StaticLeft, -1, "um", 100, 15, 15, 10},
        {DlgCtl::StaticLeft, -1, "um", 195, 15, 15, 10},
        {DlgCtl::StaticLeft, -1, "sec", 195, 37, 20, 10},
        {DlgCtl::StaticLeft, -1, "sec", 100, 37, 20, 10},
    }};

// More than the driver's input queue holds, in reads of one reply's size.
constexpr int kMaxStaleReads = 2048 / CInstrumentLink::kMaxReplyBytes + 1;

}  // namespace

CMeasureDlg::CMeasureDlg() : CDialog(kMeasureTemplate) {}

CMeasureDlg::~CMeasureDlg() = default;

const DialogTemplate& CMeasureDlg::Template() {
    return kMeasureTemplate;
}

void CMeasureDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_YAWING, m_stYawing);
    DDX_Control(pDX, IDC_VERTICAL, m_stVertical);
    DDX_Control(pDX, IDC_MEASURE_STATUS, m_stStatus);
    DDX_Control(pDX, IDC_PITCHING, m_stPitching);
    DDX_Control(pDX, IDC_HORIZONTAL, m_stHorizontal);
}

bool CMeasureDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_bRunOver = false;
    m_bInPress = false;
    m_bJournalNoticeShown = false;
    if (m_link.OpenLink(lvm5::port::ResolveCom1().device) != 0)
        SetStatus(m_link.DescribeFailure());
    else
        SetStatus(lvm5::kMeasureOpeningPrompt);
    return true;
}

void CMeasureDlg::OnOK() {
    // A press never re-enters mid-point, and input that was queued while the
    // run ended acquires nothing.
    if (m_bInPress || m_bRunOver)
        return;
    m_bInPress = true;
    AcquirePoint();
    m_bInPress = false;
}

void CMeasureDlg::OnCancel() {
    m_bRunOver = true;
    m_link.CloseLink();
    CDialog::OnCancel();
}

void CMeasureDlg::SetStatus(const std::string& text) {
    m_stStatus.SetWindowText(text);
    // The line is narrow; the whole text stays readable as a tip.
    if (QWidget* w = m_stStatus.GetWidget())
        w->setToolTip(QString::fromStdString(text));
}

void CMeasureDlg::DiscardStaleReplies() {
    for (int n = 0; n < kMaxStaleReads; ++n)
        if (m_link.ReceiveReply(CInstrumentLink::kMaxReplyBytes) == 0)
            break;
}

void CMeasureDlg::AcquirePoint() {
    const int i = m_nPointIndex;
    if (!m_pTarget || i < 0 || i >= m_pTarget->PointCount())
        return;

    // The port could not be opened, or the device went away: try it afresh,
    // so a run goes on once the instrument is back.
    if (!m_link.IsOpen() || m_link.IsLost()) {
        m_link.ReopenLink(lvm5::port::ResolveCom1().device);
        if (!m_link.IsOpen()) {
            SetStatus(m_link.DescribeFailure());
            return;
        }
    }
    DiscardStaleReplies();

    SetStatus(lvm5::MeasuringPointText(i));
    // Painted now, so the operator sees it through the pause; no input is
    // taken meanwhile.
    m_stStatus.UpdateWindow();
    float h = 0.0f, v = 0.0f, y = 0.0f, p = 0.0f;
    m_link.QueryValues(&h, &v, &y, &p);
    if (!m_link.IsLost())
        QThread::msleep(kQueryPauseMs);
    // Only the answer to the first query's command, read by the second, is
    // this point's reading.
    const int got = m_link.QueryValues(&h, &v, &y, &p);
    if (got != CInstrumentLink::kReading) {
        if (m_link.TakeLossNotice())
            SetStatus(m_link.DescribeFailure());
        else if (got == CInstrumentLink::kUnreadable)
            SetStatus(lvm5::UnreadableReplyText(i));
        else
            SetStatus(lvm5::NoReplyText(i));
        return;
    }

    const lvm5::PointValues values = {lvm5::ScaleReading(h), lvm5::ScaleReading(v),
                                      lvm5::ScaleReading(y), lvm5::ScaleReading(p)};
    // Kept (and on disk) before the point shows as finished. A journal that
    // cannot be written costs the point nothing: the run goes on, and says so
    // once.
    std::string finished = lvm5::PointFinishedText(i);
    if (!m_pTarget->StorePoint(i, values, false) && !m_bJournalNoticeShown) {
        finished += lvm5::kJournalFailedNote;
        m_bJournalNoticeShown = true;
    }
    m_stHorizontal.SetWindowText(lvm5::FormatReading(values[lvm5::kHorizontal]));
    m_stVertical.SetWindowText(lvm5::FormatReading(values[lvm5::kVertical]));
    m_stYawing.SetWindowText(lvm5::FormatReading(values[lvm5::kYawing]));
    m_stPitching.SetWindowText(lvm5::FormatReading(values[lvm5::kPitching]));
    SetStatus(finished);

    m_nPointIndex = i + 1;
    if (m_nPointIndex < m_pTarget->PointCount())
        return;
    m_bRunOver = true;
    m_link.CloseLink();
    CDialog::OnOK();
}
