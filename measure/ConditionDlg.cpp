#include "ConditionDlg.h"

#include <QLineEdit>
#include <QToolTip>

#include "Conditions.h"
#include "MeasureRules.h"
#include "SampleNameValidator.h"

namespace {

constexpr unsigned kEditStyle = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;

// The sample-name edit, and the dialog with it, are wider than first drawn so
// that the widest name it holds (twenty "W") shows whole.
const DialogTemplate kConditionTemplate{
    "ﾌﾟﾗﾆｸｽ LV-5 測定条件設定",
    "ＭＳ Ｐゴシック",
    14,
    204,
    75,
    {
        {DlgCtl::Edit, IDC_DIVISION_COUNT, "", 64, 10, 35, 12, kEditStyle},
        {DlgCtl::Edit, IDC_SAMPLE_NAME, "", 64, 30, 132, 12, kEditStyle},
        {DlgCtl::DefPushButton, IDOK, "OK", 20, 54, 50, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDCANCEL, "ｷｬﾝｾﾙ", 90, 54, 50, 14, WS_TABSTOP},
        {DlgCtl::StaticLeft, -1, "測定分割数", 12, 13, 38, 10},
        {DlgCtl::StaticLeft, -1, "サンプル名", 12, 33, 38, 10},
    }};

QLineEdit* LineEdit(CDialog& dlg, int id) {
    auto* edit = dynamic_cast<CEdit*>(dlg.GetDlgItem(id));
    return edit ? edit->GetLineEdit() : nullptr;
}

// Says at the edit why what was typed did not go in.
void ShowRefusal(QLineEdit* edit, const char* text) {
    QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), QString::fromUtf8(text), edit);
}

}  // namespace

CConditionDlg::CConditionDlg() : CDialog(kConditionTemplate) {}

CConditionDlg::~CConditionDlg() = default;

const DialogTemplate& CConditionDlg::Template() {
    return kConditionTemplate;
}

int CConditionDlg::OnCreate() {
    if (CDialog::OnCreate() == -1)
        return -1;
    m_strDivision = lvm5::FormatDivisionCount(g_nDivisionCount);
    m_strSample = g_strSampleName;
    return 0;
}

bool CConditionDlg::OnInitDialog() {
    const bool result = CDialog::OnInitDialog();
    // Only the characters that OK reads can be typed, so what is read is what
    // is shown.
    if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(IDC_DIVISION_COUNT)))
        edit->LimitText(lvm5::kDivisionCountChars);
    if (QLineEdit* count = LineEdit(*this, IDC_DIVISION_COUNT))
        QObject::connect(count, &QLineEdit::inputRejected, count,
                         [count] { ShowRefusal(count, lvm5::kCountTooLongText); });
    // A name that could not be stored as shown is refused where it is typed.
    if (QLineEdit* sample = LineEdit(*this, IDC_SAMPLE_NAME)) {
        auto* validator = new CSampleNameValidator(sample);
        sample->setValidator(validator);
        QObject::connect(sample, &QLineEdit::inputRejected, sample, [sample, validator] {
            ShowRefusal(sample, lvm5::SampleNameProblemText(validator->LastProblem()));
        });
    }
    return result;
}

void CConditionDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_DIVISION_COUNT, m_strDivision);
    DDX_Text(pDX, IDC_SAMPLE_NAME, m_strSample);
    DDV_MaxChars(pDX, m_strSample, static_cast<int>(lvm5::kSampleNameBytes));
}

void CConditionDlg::OnOK() {
    const int value = lvm5::ParseDivisionCount(GetDlgItemText(IDC_DIVISION_COUNT));
    if (!lvm5::IsValidDivisionCount(value)) {
        MessageBox(lvm5::kBadDivisionCountText, lvm5::kWarningCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_wDivision = static_cast<std::uint16_t>(value);
    g_nDivisionCount = m_wDivision;
    g_strSampleName = lvm5::LimitSampleName(GetDlgItemText(IDC_SAMPLE_NAME));
    CDialog::OnOK();
}

void CConditionDlg::OnCancel() {
    CDialog::OnCancel();
}
