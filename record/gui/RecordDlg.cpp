/*
 * Builds the record settings dialog from a computed template and turns its fields back into a
 * record. OnInitDialog fills the fields from m_record and adds the reference line's combo box by
 * hand, since the template has no such control. OnOK reads everything into a copy and checks it
 * field by field; the first bad field goes to Refuse and leaves the dialog open. Only when all
 * checks pass does the copy replace m_record, so a cancelled or refused input leaves the record as
 * it was.
 */
#include "RecordDlg.h"

#include <QComboBox>
#include <QDialog>
#include <cmath>

#include "Evaluation.h"
#include "Format.h"

using namespace lvm5;

namespace {

constexpr unsigned kEdit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
const char* const kLabels[kRecordTextCount] = {"測定者", "測定器", "被測定物", "備考"};

// Positions are dialog units. Control ids are computed from row and column, and OnInitDialog and
// OnOK repeat the same arithmetic, so the three must change together. For channel 2 the row is at
// y = 108 + 32 = 140 and its fields have the ids IDC_RECORD_TOLERANCE + 6 to + 8.
std::vector<DlgControl> Controls() {
    std::vector<DlgControl> c;
    for (int t = 0; t < 4; ++t) {
        c.push_back({DlgCtl::StaticLeft, -1, kLabels[t], 7, 9 + 16 * t, 50, 10});
        c.push_back({DlgCtl::Edit, IDC_RECORD_TEXT + t, "", 60, 7 + 16 * t, 233, 12, kEdit});
    }
    c.push_back({DlgCtl::StaticLeft, -1, "判定の基準直線", 7, 75, 55, 10});
    c.push_back({DlgCtl::StaticLeft, -1, "公差 (um)", 84, 95, 60, 10});
    c.push_back({DlgCtl::StaticLeft, -1, "局部の長さ (mm)", 154, 95, 70, 10});
    c.push_back({DlgCtl::StaticLeft, -1, "局部公差 (um)", 224, 95, 70, 10});
    for (int ch = 0; ch < 4; ++ch) {
        const int y = 108 + 16 * ch;
        c.push_back({DlgCtl::StaticLeft, -1, eval::kChannels[ch].name, 7, y + 2, 70, 10});
        for (int k = 0; k < 3; ++k)
            c.push_back({DlgCtl::Edit, IDC_RECORD_TOLERANCE + 3 * ch + k, "", 84 + 70 * k, y, 60,
                         12, kEdit});
    }
    c.push_back({DlgCtl::StaticLeft, -1,
                 "空欄は公差なし (判定しません)。局部の長さはステップ長の 2 倍以上、測定長以下。",
                 7, 174, 286, 20});
    c.push_back({DlgCtl::DefPushButton, IDOK, "OK", 187, 198, 50, 14, WS_TABSTOP});
    c.push_back({DlgCtl::PushButton, IDCANCEL, "キャンセル", 243, 198, 50, 14, WS_TABSTOP});
    return c;
}

const DialogTemplate kRecordTemplate{"記録の設定", "ＭＳ Ｐゴシック", 10, 300, 219, Controls()};

// An absent value gives an empty field, which OnOK reads back as absent.
std::string Number(const std::optional<double>& v) {
    return v ? eval::ShortestNumber(*v) : std::string();
}

}  // namespace

CRecordDlg::CRecordDlg(const Lv5Record& record, std::int64_t points)
    : CDialog(kRecordTemplate), m_record(record), m_points(points) {}

CRecordDlg::~CRecordDlg() = default;

const DialogTemplate& CRecordDlg::Template() {
    return kRecordTemplate;
}

bool CRecordDlg::OnInitDialog() {
    const bool result = CDialog::OnInitDialog();
    QDialog* win = GetDialogWindow();
    const QSize base = DialogBaseUnits(win->font());
    m_method = new QComboBox(win);
    // Dialog units become pixels here: a quarter of the base width across and an eighth of the
    // base height down, with half the divisor added to round. With a base width of 7, x = (62 * 7
    // + 2) / 4 = 109.
    m_method->setGeometry((62 * base.width() + 2) / 4, (73 * base.height() + 4) / 8,
                          (90 * base.width() + 2) / 4, (12 * base.height() + 4) / 8);
    for (const char* name : eval::kMethodNames)
        m_method->addItem(QString::fromUtf8(name));
    // A method number outside the known names would select nothing useful, so it falls back to
    // index 2.
    m_method->setCurrentIndex(m_record.method < eval::kMethodCount ? m_record.method : 2);
    // The combo box is created after the template's controls, so it has to be put into the tab
    // order between the last text and the first tolerance.
    QWidget::setTabOrder(GetDlgItem(IDC_RECORD_TEXT + 3)->GetSafeHwnd(), m_method);
    QWidget::setTabOrder(m_method, GetDlgItem(IDC_RECORD_TOLERANCE)->GetSafeHwnd());
    for (int t = 0; t < 4; ++t)
        SetDlgItemText(IDC_RECORD_TEXT + t, m_record.texts[t]);
    for (int ch = 0; ch < 4; ++ch) {
        const ChannelTolerance& tol = m_record.tolerances[ch];
        SetDlgItemText(IDC_RECORD_TOLERANCE + 3 * ch, Number(tol.toleranceUm));
        SetDlgItemText(IDC_RECORD_TOLERANCE + 3 * ch + 1, Number(tol.localLengthMm));
        SetDlgItemText(IDC_RECORD_TOLERANCE + 3 * ch + 2, Number(tol.localToleranceUm));
    }
    return result;
}

bool CRecordDlg::Refuse(int id, const std::string& text) {
    MessageBox(text, kRecordTemplate.caption, MB_OK | MB_ICONEXCLAMATION);
    if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(id))) {
        edit->SetFocus();
        edit->SetSel(0, -1);
    }
    return false;
}

void CRecordDlg::OnOK() {
    Lv5Record r = m_record;
    for (int t = 0; t < 4; ++t) {
        const std::string text = GetDlgItemText(IDC_RECORD_TEXT + t);
        if (CheckRecordText(text, kRecordTextLimits[t]) != RecordTextProblem::None) {
            Refuse(IDC_RECORD_TEXT + t,
                   FormatC("%sは %zu 文字以内で、改行などの制御文字を含めずに入力してください。",
                           kLabels[t], kRecordTextLimits[t]));
            return;
        }
        r.texts[t] = text;
    }
    r.method = static_cast<std::uint8_t>(std::max(0, m_method->currentIndex()));
    for (int ch = 0; ch < 4; ++ch) {
        const char* name = eval::kChannels[ch].name;
        std::optional<double> v[3];
        for (int k = 0; k < 3; ++k) {
            const int id = IDC_RECORD_TOLERANCE + 3 * ch + k;
            const std::string text = GetDlgItemText(id);
            // A blank field leaves v[k] without a value, which is valid; anything else must parse
            // as a positive number.
            if (text.find_first_not_of(" \t") == std::string::npos)
                continue;
            v[k] = eval::ParsePositiveNumber(text);
            if (!v[k]) {
                Refuse(id, FormatC("%s: %sは 0 より大きい有限の数値で入力してください。", name,
                                   k == 1 ? "局部の長さ (mm) " : "公差 (um) "));
                return;
            }
        }
        if (v[1].has_value() != v[2].has_value()) {
            // The message goes to the one of the pair that is empty: with a length typed, the
            // local tolerance (2), otherwise the length (1).
            Refuse(IDC_RECORD_TOLERANCE + 3 * ch + (v[1] ? 2 : 1),
                   FormatC("%s: 局部の長さと局部公差は両方入力するか、両方空欄にしてください。",
                           name));
            return;
        }
        if (v[1]) {
            // An angle channel spans one step per reading, the others one step fewer than the
            // readings. With 11 readings at 100 mm that is 1100 mm against 1000 mm. The max keeps
            // the length from going negative when there are no readings.
            const double steps = static_cast<double>(m_points) -
                                 (eval::kChannels[ch].kind == eval::ChannelKind::Angle ? 0 : 1);
            const double measured = std::max(0.0, steps) * r.stepMm;
            // The relative margin of 1e-9 here and below absorbs floating-point rounding. Three
            // steps of 0.7 mm multiply to slightly less than 2.1, and a typed 2.1 must still pass
            // as the full length.
            if (*v[1] < 2 * r.stepMm * (1 - 1e-9)) {
                Refuse(IDC_RECORD_TOLERANCE + 3 * ch + 1,
                       FormatC("%s: 局部の長さはステップ長の 2 倍 (%s mm) 以上にしてください。",
                               name, eval::ShortestNumber(2 * r.stepMm).c_str()));
                return;
            }
            if (*v[1] > measured * (1 + 1e-9)) {
                Refuse(IDC_RECORD_TOLERANCE + 3 * ch + 1,
                       FormatC("%s: 局部の長さは測定長 (%s mm) 以下にしてください。", name,
                               eval::ShortestNumber(measured).c_str()));
                return;
            }
        }
        r.tolerances[ch] = {v[0], v[1], v[2]};
    }
    m_record = r;
    CDialog::OnOK();
}
