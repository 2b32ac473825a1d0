/*
 * Lets the operator edit the capture options and the y axis label setting, both kept in the
 * settings file. OnCreate reads the file into plain members, DoDataExchange moves those to and
 * from the controls and checks them, and OnOK saves and closes. The checked options are put
 * together in a copy that replaces m_options only when every field has passed.
 */
#include "MeasureOptionsDlg.h"

#include <cmath>

#include "CaptureOptions.h"
#include "Format.h"
#include "MeasureRules.h"

namespace lvm5 {
// The limits are written out in these texts, apart from the constants DoDataExchange checks
// against, so both have to be changed together.
const char* const kOptionWindowText = "許容幅は 0.001 から 10000 までの数で入力して下さい。";
const char* const kOptionDwellText = "整定時間は 100 から 60000 までの整数 (ms) で入力して下さい。";
const char* const kOptionNoChannelText = "整定を見るチャンネルを一つ以上選んで下さい。";
const char* const kOptionSaveFailedText = "測定オプションを設定ファイルに保存できませんでした。";
}  // namespace lvm5

namespace {

constexpr unsigned kEditStyle = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;

const DialogTemplate kOptionsTemplate{
    "測定オプション",
    "ＭＳ Ｐゴシック",
    14,
    200,
    174,
    {
        {DlgCtl::CheckBox, IDC_OPT_EXTENDED, "拡張測定を使う", 10, 8, 150, 12, WS_TABSTOP},
        {DlgCtl::GroupBox, -1, "整定を見るチャンネル", 7, 24, 186, 42},
        {DlgCtl::CheckBox, IDC_OPT_WATCH_HORZ, "Horizontal", 16, 36, 70, 12, WS_TABSTOP},
        {DlgCtl::CheckBox, IDC_OPT_WATCH_VERT, "Vertical", 100, 36, 70, 12, WS_TABSTOP},
        {DlgCtl::CheckBox, IDC_OPT_WATCH_YAW, "Yawing", 16, 50, 70, 12, WS_TABSTOP},
        {DlgCtl::CheckBox, IDC_OPT_WATCH_PITCH, "Pitching", 100, 50, 70, 12, WS_TABSTOP},
        {DlgCtl::Edit, IDC_OPT_WINDOW_UM, "", 110, 72, 50, 12, kEditStyle},
        {DlgCtl::Edit, IDC_OPT_WINDOW_SEC, "", 110, 88, 50, 12, kEditStyle},
        {DlgCtl::Edit, IDC_OPT_DWELL_MS, "", 110, 104, 50, 12, kEditStyle},
        {DlgCtl::CheckBox, IDC_OPT_AVERAGE, "整定中の平均を記録する", 10, 122, 180, 12, WS_TABSTOP},
        {DlgCtl::CheckBox, IDC_OPT_Y_DECIMALS, "y 軸の目盛を値に合う桁数で表示する", 10, 136, 186,
         12, WS_TABSTOP},
        {DlgCtl::DefPushButton, IDOK, "OK", 40, 154, 50, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDCANCEL, "ｷｬﾝｾﾙ", 110, 154, 50, 14, WS_TABSTOP},
        {DlgCtl::StaticLeft, -1, "許容幅 (um, ±)", 12, 74, 95, 10},
        {DlgCtl::StaticLeft, -1, "許容幅 (sec, ±)", 12, 90, 95, 10},
        {DlgCtl::StaticLeft, -1, "整定時間 (ms)", 12, 106, 95, 10},
    }};

// A number within [lo, hi] (a whole one when `whole`) into value; else the
// message, and the exchange stops at this field.
bool DDV_OptionNumber(CDataExchange* pDX, const std::string& text, double lo, double hi, bool whole,
                      const char* message, double& value) {
    // When the controls are being filled there is nothing to check, and false is returned with
    // value untouched. False alone therefore does not mean a refused entry; callers look at
    // m_bFailed.
    if (!pDX->m_bSaveAndValidate)
        return false;
    const std::optional<double> v = lvm5::ParseOptionNumber(text);
    // Both limits are allowed. With whole set, 250.5 is refused because its floor is 250, while
    // 250.0 passes.
    if (v && *v >= lo && *v <= hi && (!whole || *v == std::floor(*v))) {
        value = *v;
        return true;
    }
    pDX->m_pDlgWnd->MessageBox(message, lvm5::kWarningCaption, MB_OK | MB_ICONEXCLAMATION);
    pDX->Fail();
    return false;
}

}  // namespace

CMeasureOptionsDlg::CMeasureOptionsDlg() : CDialog(kOptionsTemplate) {}

CMeasureOptionsDlg::~CMeasureOptionsDlg() = default;

const DialogTemplate& CMeasureOptionsDlg::Template() {
    return kOptionsTemplate;
}

int CMeasureOptionsDlg::OnCreate() {
    if (CDialog::OnCreate() == -1)
        return -1;
    // Read from the file on each creation, so changes given up with cancel do not come back the
    // next time.
    m_options = lvm5::LoadCaptureOptions();
    m_nExtended = m_options.bExtended ? 1 : 0;
    for (int c = 0; c < lvm5::kChannelCount; ++c)
        m_nWatched[c] = m_options.watched[c] ? 1 : 0;
    m_nAverage = m_options.bAverage ? 1 : 0;
    m_bYLabelDecimals = lvm5::LoadYLabelDecimals();
    m_nYLabelDecimals = m_bYLabelDecimals ? 1 : 0;
    m_strWindowUm = lvm5::FormatOptionNumber(m_options.windowUm);
    m_strWindowSec = lvm5::FormatOptionNumber(m_options.windowSec);
    m_strDwellMs = lvm5::FormatOptionNumber(m_options.dwellMs);
    return 0;
}

// Serves both directions, chosen by m_bSaveAndValidate. The edit members take the typed text even
// when a check fails; m_options does not.
void CMeasureOptionsDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    lvm5::CaptureOptions o = m_options;
    DDX_Check(pDX, IDC_OPT_EXTENDED, m_nExtended);
    bool anyWatched = false;
    for (int c = 0; c < lvm5::kChannelCount; ++c) {
        DDX_Check(pDX, kWatchIds[c], m_nWatched[c]);
        anyWatched = anyWatched || m_nWatched[c] != 0;
    }
    // Checked only when saving, and before the number fields. With no channel watched there would
    // be nothing to judge settling by.
    if (pDX->m_bSaveAndValidate && !anyWatched) {
        MessageBox(lvm5::kOptionNoChannelText, lvm5::kWarningCaption, MB_OK | MB_ICONEXCLAMATION);
        pDX->Fail();
        return;
    }
    DDX_Text(pDX, IDC_OPT_WINDOW_UM, m_strWindowUm);
    DDV_OptionNumber(pDX, m_strWindowUm, lvm5::kMinWindow, lvm5::kMaxWindow, false,
                     lvm5::kOptionWindowText, o.windowUm);
    // Stopping at the first refused field gives one message per attempt.
    if (pDX->m_bFailed)
        return;
    DDX_Text(pDX, IDC_OPT_WINDOW_SEC, m_strWindowSec);
    DDV_OptionNumber(pDX, m_strWindowSec, lvm5::kMinWindow, lvm5::kMaxWindow, false,
                     lvm5::kOptionWindowText, o.windowSec);
    if (pDX->m_bFailed)
        return;
    DDX_Text(pDX, IDC_OPT_DWELL_MS, m_strDwellMs);
    // The check works on doubles, so the dwell goes through one. It is copied back only when
    // accepted, and the cast loses nothing because the number is whole and within the limits.
    double dwell = o.dwellMs;
    if (DDV_OptionNumber(pDX, m_strDwellMs, lvm5::kMinDwellMs, lvm5::kMaxDwellMs, true,
                         lvm5::kOptionDwellText, dwell))
        o.dwellMs = static_cast<int>(dwell);
    if (pDX->m_bFailed)
        return;
    DDX_Check(pDX, IDC_OPT_AVERAGE, m_nAverage);
    // Not part of CaptureOptions, so it stays in its own member and OnOK saves it separately.
    DDX_Check(pDX, IDC_OPT_Y_DECIMALS, m_nYLabelDecimals);
    if (!pDX->m_bSaveAndValidate)
        return;
    o.bExtended = m_nExtended != 0;
    for (int c = 0; c < lvm5::kChannelCount; ++c)
        o.watched[c] = m_nWatched[c] != 0;
    o.bAverage = m_nAverage != 0;
    m_options = o;
}

// A refused field has already shown its message during UpdateData, so this returns silently and
// leaves the dialog open.
void CMeasureOptionsDlg::OnOK() {
    if (!UpdateData(true))
        return;
    // Nothing typed is lost: the dialog stays open when the file refuses.
    const bool decimals = m_nYLabelDecimals != 0;
    // The label setting is written only after the capture options were saved; a failure of either
    // shows the same message.
    if (!lvm5::SaveCaptureOptions(m_options) || !lvm5::SaveYLabelDecimals(decimals)) {
        MessageBox(lvm5::kOptionSaveFailedText, lvm5::kWarningCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Changed only after both saves, so it does not run ahead of the file.
    m_bYLabelDecimals = decimals;
    EndDialog(IDOK);
}
