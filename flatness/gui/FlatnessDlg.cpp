/*
 * Runs the window in which a flatness job is laid out, measured line by line, evaluated, saved and
 * reported. The handlers change m_job, set m_bModified and call Refresh, which evaluates the job
 * into m_result, refills the tables and repaints the panes. Sample and operator names wait in
 * their edits until ReadFields pulls them in. m_filling marks changes made by the code itself, so
 * that the Qt signals they raise are not taken for the user's. Each measured line keeps a journal
 * in m_journals until the job is saved, replaced or given up.
 */
#include "FlatnessDlg.h"

#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableWidget>
#include <cmath>
#include <ctime>
#include <new>
#include <optional>

#include "AfxRes.h"
#include "CaptureOptions.h"
#include "DrawingPane.h"
#include "FlatnessDrawing.h"
#include "FlatnessPage.h"
#include "FlatnessSummary.h"
#include "Format.h"
#include "GuiPrompts.h"
#include "JobFile.h"
#include "LineTarget.h"
#include "PageElements.h"
#include "PageView.h"
#include "Print.h"
#include "RunJournal.h"
#include "WaitCursor.h"

using namespace lvm5::flat;

namespace {

constexpr unsigned kEditStyle = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr const char* kCaption = "平面度測定";
constexpr const char* kJobFilter = "平面度ジョブ (*.lvf)|*.lvf|すべてのﾌｧｲﾙ (*.*)|*.*||";

// The gaps in this layout are filled by OnInitDialog, which places the combo boxes, tables and
// drawing panes in the same dialog units. Moving a control here may therefore need a matching
// change there.
const DialogTemplate kFlatnessTemplate{
    kCaption,
    "ＭＳ Ｐゴシック",
    10,
    640,
    422,
    {
        {DlgCtl::StaticLeft, -1, "方式", 7, 9, 30, 10},
        {DlgCtl::StaticLeft, -1, "チャンネル", 140, 9, 40, 10},
        {DlgCtl::StaticLeft, -1, "定盤 (mm)", 7, 24, 40, 10},
        {DlgCtl::Edit, IDC_FL_PLATE_L, "", 50, 22, 35, 12, kEditStyle},
        {DlgCtl::StaticLeft, -1, "×", 88, 24, 6, 10},
        {DlgCtl::Edit, IDC_FL_PLATE_W, "", 95, 22, 35, 12, kEditStyle},
        {DlgCtl::StaticLeft, -1, "余白", 137, 24, 20, 10},
        {DlgCtl::Edit, IDC_FL_MARGIN, "25", 158, 22, 28, 12, kEditStyle},
        {DlgCtl::StaticLeft, -1, "mm", 189, 24, 14, 10},
        {DlgCtl::StaticLeft, -1, "辺の足間隔", 7, 39, 42, 10},
        {DlgCtl::Edit, IDC_FL_SIDE_STEP, "100", 50, 37, 35, 12, kEditStyle},
        {DlgCtl::StaticLeft, -1, "mm", 88, 39, 14, 10},
        {DlgCtl::PushButton, IDC_FL_PROPOSE, "配置を提案", 137, 36, 66, 14, WS_TABSTOP},
        {DlgCtl::StaticLeft, -1, "格子 列", 7, 54, 30, 10},
        {DlgCtl::Edit, IDC_FL_COLUMNS, "5", 37, 52, 18, 12, kEditStyle},
        {DlgCtl::StaticLeft, -1, "行", 58, 54, 10, 10},
        {DlgCtl::Edit, IDC_FL_ROWS, "5", 68, 52, 18, 12, kEditStyle},
        {DlgCtl::StaticLeft, -1, "X", 90, 54, 8, 10},
        {DlgCtl::Edit, IDC_FL_XSTEP, "100", 98, 52, 28, 12, kEditStyle},
        {DlgCtl::StaticLeft, -1, "Y", 129, 54, 8, 10},
        {DlgCtl::Edit, IDC_FL_YSTEP, "100", 137, 52, 28, 12, kEditStyle},
        {DlgCtl::PushButton, IDC_FL_MAKE_GRID, "格子を作る", 169, 51, 50, 14, WS_TABSTOP},
        {DlgCtl::CheckBox, IDC_FL_INVERT, "符号を反転", 7, 69, 70, 10, WS_TABSTOP},
        {DlgCtl::StaticLeft, -1, "基準", 85, 69, 20, 10},
        {DlgCtl::StaticLeft, -1, "試料名", 7, 84, 30, 10},
        {DlgCtl::Edit, IDC_FL_SAMPLE, "", 37, 82, 85, 12, kEditStyle},
        {DlgCtl::StaticLeft, -1, "測定者", 127, 84, 26, 10},
        {DlgCtl::Edit, IDC_FL_OPERATOR, "", 155, 82, 80, 12, kEditStyle},
        {DlgCtl::DefPushButton, IDC_FL_MEASURE, "測定", 7, 200, 50, 14, WS_TABSTOP},
        {DlgCtl::StaticLeft, IDC_FL_STATUS, "", 62, 202, 173, 10, SS_PATHELLIPSIS},
        {DlgCtl::PushButton, IDC_FL_OPEN, "開く...", 7, 402, 50, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDC_FL_SAVE, "保存...", 61, 402, 50, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDC_FL_PREVIEW, "印刷プレビュー", 125, 402, 62, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDC_FL_PRINT, "印刷...", 191, 402, 50, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDC_FL_PDF, "PDF で保存...", 245, 402, 62, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDC_FL_COPY, "表をコピー", 321, 402, 55, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDCANCEL, "閉じる", 583, 402, 50, 14, WS_TABSTOP},
    }};

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

std::optional<double> PositiveNumber(const std::string& text) {
    const QString t = Text(text).trimmed();
    bool ok = false;
    const double v = t.toDouble(&ok);  // the C locale's "."
    if (!ok || !std::isfinite(v) || v <= 0)
        return std::nullopt;
    return v;
}

// Zero and negative numbers pass, so the range is left to the callers: OnMakeGrid asks
// CheckGridSpec and OnLineEdited has its own limits. Text such as "5.0" is not a whole number
// here.
std::optional<int> WholeNumber(const std::string& text) {
    bool ok = false;
    const int v = Text(text).trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Rebuilds the table from nothing; cells beyond the titles are dropped and short rows leave their
// last cells empty. firstText keeps column 0 left-aligned as a label. The table owns the items
// once they are set.
void FillTable(QTableWidget* t, const std::vector<std::string>& titles, const Rows& rows,
               bool firstText) {
    t->clear();
    t->setColumnCount(static_cast<int>(titles.size()));
    QStringList headers;
    for (const std::string& s : titles)
        headers << Text(s);
    t->setHorizontalHeaderLabels(headers);
    t->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& cells = rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < static_cast<int>(cells.size()) && c < t->columnCount(); ++c) {
            auto* item = new QTableWidgetItem(Text(cells[static_cast<std::size_t>(c)]));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (c > 0 || !firstText)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            t->setItem(r, c, item);
        }
    }
    t->resizeColumnsToContents();
}

// A grid line whose name begins with R runs west to east, and other grid lines run south to north.
// A Union Jack line tells its direction by its name, where only the first dash becomes an arrow:
// "NE-NW" shows as "NE→NW".
std::string Direction(const Job& job, const Line& line) {
    if (job.method == Method::Grid)
        return !line.name.empty() && line.name[0] == 'R' ? "西→東" : "南→北";
    std::string s = line.name;
    if (const auto dash = s.find('-'); dash != std::string::npos)
        s.replace(dash, 1, "→");
    return s;
}

// The conversion to a fixed offset makes the text carry the local offset from UTC; Qt writes a
// plain local time in ISO form without one.
std::string NowIso() {
    return QDateTime::currentDateTime()
        .toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
        .toString(Qt::ISODate)
        .toStdString();
}

// Either dialog, pointed at the line's target.
template <class Dlg>
void RunDialog(Dlg& dlg, lvm5::IPointTarget& target) {
    dlg.m_pTarget = &target;
    dlg.m_nPointIndex = 0;
    dlg.DoModal();
    // The target is a local of MeasureLine, while the dialogs are members that live on, so the
    // pointer must not outlast this call.
    dlg.m_pTarget = nullptr;
}

}  // namespace

// Binds the commands and prepares a first job before any window exists. The measure button uses
// m_selected as it is when pressed, so it follows the selection.
CFlatnessDlg::CFlatnessDlg() : CDialog(kFlatnessTemplate) {
    OnCommand(IDC_FL_PROPOSE, [this] { OnPropose(); });
    OnCommand(IDC_FL_MAKE_GRID, [this] { OnMakeGrid(); });
    OnCommand(IDC_FL_MEASURE, [this] { MeasureLine(m_selected); });
    OnCommand(IDC_FL_OPEN, [this] { OnOpen(); });
    OnCommand(IDC_FL_SAVE, [this] { OnSave(); });
    OnCommand(IDC_FL_PREVIEW, [this] { OnReport(IDC_FL_PREVIEW); });
    OnCommand(IDC_FL_PRINT, [this] { OnReport(IDC_FL_PRINT); });
    OnCommand(IDC_FL_PDF, [this] { OnReport(IDC_FL_PDF); });
    OnCommand(IDC_FL_COPY, [this] { OnCopy(); });
    OnCommand(IDC_FL_INVERT, [this] {
        auto* box = dynamic_cast<CButton*>(GetDlgItem(IDC_FL_INVERT));
        m_job.invertSign = box && box->GetCheck() == 1;
        m_bModified = true;
        Refresh();
    });
    // A job to begin with: the proposal for a 1000 x 630 plate.
    UnionJackSetup s;
    // Margin 25 and spacing 100 are also the texts the template puts in those edits, so the fields
    // agree with the first job. The job is not marked as modified here.
    if (ProposeUnionJack(1000, 630, 25, 100, s).empty()) {
        m_job = MakeUnionJackJob(s);
        m_job.plateMm = std::array<double, 2>{1000, 630};
    }
}

CFlatnessDlg::~CFlatnessDlg() = default;

const DialogTemplate& CFlatnessDlg::Template() {
    return kFlatnessTemplate;
}

// The base class comes first, as the widgets below are made as children of the dialog window and
// set up among its template controls. The connections take that window as their context, so Qt
// drops them when it is destroyed.
bool CFlatnessDlg::OnInitDialog() {
    const bool result = CDialog::OnInitDialog();
    QDialog* win = GetDialogWindow();
    auto px = [this](int x, int y, int cx, int cy) { return DialogUnitsRect(x, y, cx, cy); };
    m_method = new QComboBox(win);
    m_method->setGeometry(px(40, 7, 90, 12));
    m_method->addItem(QStringLiteral("ユニオンジャック"));
    m_method->addItem(QStringLiteral("格子"));
    m_channel = new QComboBox(win);
    m_channel->setGeometry(px(182, 7, 53, 12));
    m_channel->addItem(QStringLiteral("Pitching"));
    m_channel->addItem(QStringLiteral("Yawing"));
    m_reference = new QComboBox(win);
    m_reference->setGeometry(px(106, 67, 90, 12));
    m_reference->addItem(Text(ReferenceName(Reference::Autocollimator)));
    m_reference->addItem(Text(ReferenceName(Reference::Level)));

    m_lines = new QTableWidget(win);
    m_lines->setGeometry(px(7, 97, 228, 100));
    m_lines->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lines->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lines->verticalHeader()->hide();
    m_readings = new QTableWidget(win);
    m_readings->setGeometry(px(7, 218, 228, 178));
    m_results = new QTableWidget(win);
    m_results->setGeometry(px(437, 7, 196, 193));
    // m_lines is left out because its spacing and count cells are edited in place; FillLines
    // decides by item flags which cells those are.
    for (QTableWidget* t : {m_readings, m_results}) {
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->verticalHeader()->hide();
    }
    m_results->setWordWrap(true);
    // Set before the first fill, so that new rows take a height that follows the font.
    for (QTableWidget* t : {m_lines, m_readings, m_results})
        t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);

    m_layout = new CDrawingPane(win);
    m_layout->setGeometry(px(242, 7, 190, 193));
    m_maps = new QTabWidget(win);
    m_maps->setGeometry(px(242, 205, 391, 191));
    // These panes are made without a parent because addTab hands them to the tab widget, which
    // then owns them.
    m_iso = new CDrawingPane;
    m_plan = new CDrawingPane;
    m_residuals = new CDrawingPane;
    m_maps->addTab(m_iso, QStringLiteral("等角図"));
    m_maps->addTab(m_plan, QStringLiteral("平面図 (高さ um)"));
    m_maps->addTab(m_residuals, QStringLiteral("調整の残差"));

    // Changing the method only switches which set-up fields can be used. The job keeps its method
    // and lines until a proposal or a new grid replaces it. The plate size stays enabled for both
    // methods, and the reference can be chosen for the Union Jack only.
    QObject::connect(m_method, &QComboBox::currentIndexChanged, win, [this](int i) {
        // The set-up fields of the other method are not used.
        for (int id : {IDC_FL_MARGIN, IDC_FL_SIDE_STEP, IDC_FL_PROPOSE})
            GetDlgItem(id)->GetSafeHwnd()->setEnabled(i == 0);
        for (int id : {IDC_FL_COLUMNS, IDC_FL_ROWS, IDC_FL_XSTEP, IDC_FL_YSTEP, IDC_FL_MAKE_GRID})
            GetDlgItem(id)->GetSafeHwnd()->setEnabled(i == 1);
        m_reference->setEnabled(i == 0);
    });
    // Without the m_filling check, ShowFields would mark a job just opened as modified whenever
    // its channel differs from the one shown before. The reference handler below needs the check
    // for the same reason.
    QObject::connect(m_channel, &QComboBox::currentIndexChanged, win, [this](int i) {
        if (m_filling)
            return;
        m_job.channel = i == 1 ? Channel::Yawing : Channel::Pitching;
        m_bModified = true;
        Refresh();
    });
    QObject::connect(m_reference, &QComboBox::currentIndexChanged, win, [this](int i) {
        if (m_filling)
            return;
        m_job.reference = i == 1 ? Reference::Level : Reference::Autocollimator;
        m_bModified = true;
        Refresh();
    });
    // FillLines and SelectLine disturb the selection themselves; the flag keeps that from leading
    // back into SelectLine.
    QObject::connect(m_lines, &QTableWidget::itemSelectionChanged, win, [this] {
        if (m_filling)
            return;
        const auto rows = m_lines->selectionModel()->selectedRows();
        if (!rows.isEmpty())
            SelectLine(rows.front().row());
    });
    // cellChanged is also raised when FillLines puts in its items. Taken for edits, these would
    // call OnLineEdited, whose Refresh fills the table again.
    QObject::connect(m_lines, &QTableWidget::cellChanged, win, [this](int row, int column) {
        if (!m_filling)
            OnLineEdited(row, column);
    });
    // The drawings read m_job, m_selected and m_result when they are painted, not when they are
    // set here. After a change an update() of the pane is therefore enough.
    m_layout->SetDrawing(
        [this](CDC* dc, const CRect& r) { draw::DrawLayout(dc, r, m_job, m_selected); });
    m_iso->SetDrawing([this](CDC* dc, const CRect& r) {
        if (!m_result.Ok()) {
            lvm5::report::ScopedFont font(dc, 8);
            dc->TextOut(r.left, r.top, m_result.error);
            return;
        }
        if (!m_result.adjusted) {
            draw::DrawIsoMap(dc, r, m_result, draw::MapHeights::Moody, "格子の高さ");
            return;
        }
        // Two maps share the width with a gap of 40 units: an area from 0 to 1000 gives 0 to 480
        // for Moody's heights and 520 to 1000 for the adjusted ones. Without an adjustment the
        // single map above takes the whole width.
        const int mid = (r.left + r.right) / 2;
        draw::DrawIsoMap(dc, {r.left, r.top, mid - 20, r.bottom}, m_result, draw::MapHeights::Moody,
                         "Moody の方法");
        draw::DrawIsoMap(dc, {mid + 20, r.top, r.right, r.bottom}, m_result,
                         draw::MapHeights::Adjusted, "最小二乗の調整");
    });
    m_plan->SetDrawing([this](CDC* dc, const CRect& r) { draw::DrawPlanView(dc, r, m_result); });
    m_residuals->SetDrawing([this](CDC* dc, const CRect& r) {
        if (!m_result.Ok() || !m_result.adjusted)
            return;
        // With a redundancy of 2 or less a note goes under the bars, which give up 90 units (9 mm)
        // of height for it.
        const bool note = m_result.adjusted->redundancy <= 2;
        CRect bars = r;
        if (note)
            bars.bottom -= 90;
        draw::DrawResiduals(dc, bars, m_result);
        if (note) {
            lvm5::report::ScopedFont font(dc, 7);
            int y = bars.bottom + 10;
            for (const std::string& line :
                 lvm5::report::WrapText(dc, kRedundancyNoteText, r.Width(), 3)) {
                dc->TextOut(r.left, y, line);
                y += font.Height() + 4;
            }
        }
    });
    // The fields are set from the job first; Refresh then evaluates it and fills the tables and
    // panes made above.
    ShowFields();
    Refresh();
    return result;
}

// Copies the job into the fields with m_filling set, so the channel and reference handlers leave
// the job alone. Plate and grid edits are written only when the job has such values; otherwise
// they keep their earlier text.
void CFlatnessDlg::ShowFields() {
    m_filling = true;
    m_method->setCurrentIndex(m_job.method == Method::Grid ? 1 : 0);
    m_channel->setCurrentIndex(m_job.channel == Channel::Yawing ? 1 : 0);
    m_reference->setCurrentIndex(m_job.reference == Reference::Level ? 1 : 0);
    if (auto* box = dynamic_cast<CButton*>(GetDlgItem(IDC_FL_INVERT)))
        box->SetCheck(m_job.invertSign ? 1 : 0);
    SetDlgItemText(IDC_FL_SAMPLE, m_job.sampleName);
    SetDlgItemText(IDC_FL_OPERATOR, m_job.operatorName);
    if (m_job.plateMm) {
        SetDlgItemText(IDC_FL_PLATE_L, lvm5::FormatC("%g", (*m_job.plateMm)[0]));
        SetDlgItemText(IDC_FL_PLATE_W, lvm5::FormatC("%g", (*m_job.plateMm)[1]));
    }
    if (m_job.method == Method::Grid) {
        SetDlgItemText(IDC_FL_COLUMNS, std::to_string(m_job.grid.columns));
        SetDlgItemText(IDC_FL_ROWS, std::to_string(m_job.grid.rows));
        SetDlgItemText(IDC_FL_XSTEP, lvm5::FormatC("%g", m_job.grid.xStepMm));
        SetDlgItemText(IDC_FL_YSTEP, lvm5::FormatC("%g", m_job.grid.yStepMm));
    }
    // setCurrentIndex signals only a change of index. A Union Jack shown first is already at index
    // 0, so without the signal raised by hand below the grid fields would stay enabled.
    m_filling = false;
    // The enabled set-up follows the method.
    emit m_method->currentIndexChanged(m_method->currentIndex());
}

// The two name edits have no change handler, so this has to run before the job is measured, saved,
// reported, replaced or closed. Only a real difference marks the job as modified, so repeated
// calls do no harm. Without a window there is nothing to read and the names stay.
void CFlatnessDlg::ReadFields() {
    if (!GetDialogWindow())
        return;
    const std::string sample = GetDlgItemText(IDC_FL_SAMPLE);
    const std::string op = GetDlgItemText(IDC_FL_OPERATOR);
    if (sample != m_job.sampleName || op != m_job.operatorName)
        m_bModified = true;
    m_job.sampleName = sample;
    m_job.operatorName = op;
}

void CFlatnessDlg::ShowMessage(const std::string& text) {
    MessageBox(text, kCaption, MB_OK | MB_ICONEXCLAMATION);
}

// Puts a new layout in place of the job. The new job brings the method, lines, grid and plate;
// channel, sign, reference and names carry over from the old one. If any line is measured the user
// must agree first, with No as the default answer, and a refusal returns false with the old job
// unchanged.
bool CFlatnessDlg::ReplaceJob(lvm5::flat::Job job) {
    bool measured = false;
    for (const Line& l : m_job.lines)
        measured = measured || l.Measured();
    if (measured && MessageBox("測定済みの読み値は新しい配置では使われず、失われます。"
                               "配置を変えますか？",
                               kCaption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return false;
    // Must come before the names are copied, or a name typed since the last read would be lost
    // with the old job.
    ReadFields();
    job.channel = m_job.channel;
    job.invertSign = m_job.invertSign;
    job.reference = m_job.reference;
    job.sampleName = m_job.sampleName;
    job.operatorName = m_job.operatorName;
    m_job = std::move(job);
    m_bModified = true;
    m_selected = 0;
    // The journals belong to readings that have just been dropped with the old lines.
    EndJournals();
    Refresh();
    return true;
}

void CFlatnessDlg::OnPropose() {
    const auto L = PositiveNumber(GetDlgItemText(IDC_FL_PLATE_L));
    const auto W = PositiveNumber(GetDlgItemText(IDC_FL_PLATE_W));
    const std::string marginText = GetDlgItemText(IDC_FL_MARGIN);
    bool marginOk = false;
    // Parsed here rather than by PositiveNumber, because a margin of 0 is allowed.
    const double margin = Text(marginText).trimmed().toDouble(&marginOk);
    const auto step = PositiveNumber(GetDlgItemText(IDC_FL_SIDE_STEP));
    if (!L || !W) {
        ShowMessage("定盤の寸法 (mm) を 0 より大きい数値で入力してください。");
        return;
    }
    if (!marginOk || !std::isfinite(margin) || margin < 0) {
        ShowMessage("余白 (mm) を 0 以上の数値で入力してください。");
        return;
    }
    if (!step) {
        ShowMessage("辺の足間隔 (mm) を 0 より大きい数値で入力してください。");
        return;
    }
    UnionJackSetup s;
    if (const std::string why = ProposeUnionJack(*L, *W, margin, *step, s); !why.empty()) {
        ShowMessage(why);
        return;
    }
    lvm5::flat::Job job = MakeUnionJackJob(s);
    // The set-up holds only the measured rectangle, so the size of the plate itself is added to
    // the job here.
    job.plateMm = std::array<double, 2>{*L, *W};
    ReplaceJob(std::move(job));
}

void CFlatnessDlg::OnMakeGrid() {
    GridSpec g;
    const auto c = WholeNumber(GetDlgItemText(IDC_FL_COLUMNS));
    const auto r = WholeNumber(GetDlgItemText(IDC_FL_ROWS));
    const auto x = PositiveNumber(GetDlgItemText(IDC_FL_XSTEP));
    const auto y = PositiveNumber(GetDlgItemText(IDC_FL_YSTEP));
    if (!c || !r || !x || !y) {
        ShowMessage(
            "格子の列数と行数を整数で、間隔 X と Y (mm) を 0 より大きい数値で入力してください。");
        return;
    }
    g.columns = *c;
    g.rows = *r;
    g.xStepMm = *x;
    g.yStepMm = *y;
    if (const std::string why = CheckGridSpec(g); !why.empty()) {
        ShowMessage(why);
        return;
    }
    lvm5::flat::Job job;
    // The new job is built in a local, so running out of memory on a large grid leaves the present
    // job as it was.
    try {
        job = MakeGridJob(g);
    } catch (const std::bad_alloc&) {
        ShowMessage(kTextNoMemory);
        return;
    }
    job.method = Method::Grid;
    const auto L = PositiveNumber(GetDlgItemText(IDC_FL_PLATE_L));
    const auto W = PositiveNumber(GetDlgItemText(IDC_FL_PLATE_W));
    // The plate size is optional for a grid, whose lines follow from the counts and steps alone.
    // It is kept only when both numbers are valid.
    if (L && W)
        job.plateMm = std::array<double, 2>{*L, *W};
    ReplaceJob(std::move(job));
}

// Takes a cell edited in the line table into the job: column 2 is the foot spacing, column 3 the
// number of readings. A value that is refused gives a message and leaves the job unchanged.
void CFlatnessDlg::OnLineEdited(int row, int column) {
    if (row < 0 || row >= static_cast<int>(m_job.lines.size()))
        return;
    Line& line = m_job.lines[static_cast<std::size_t>(row)];
    const QTableWidgetItem* item = m_lines->item(row, column);
    const std::string text = item ? item->text().toStdString() : std::string();
    if (column == 2) {
        const auto step = PositiveNumber(text);
        if (!step)
            ShowMessage("足の間隔 (mm) は 0 より大きい数値で入力してください。");
        else if (m_job.method == Method::Grid)
            ShowMessage("格子の足間隔は「格子を作る」の X と Y で決まります。");
        else {
            line.stepMm = *step;
            m_bModified = true;
        }
    } else if (column == 3) {
        // The count is fixed once a line has readings, while the spacing may still be corrected.
        // It must be even so that a station falls on the middle of the line: 8 steps have station
        // 4 there, 7 steps have none.
        const auto n = WholeNumber(text);
        if (line.Measured() || m_job.method == Method::Grid)
            ShowMessage("読み数は測定前の線 (ユニオンジャック) だけ変えられます。");
        else if (!n || *n < 2 || *n % 2 != 0 || *n > 10000)
            ShowMessage("読み数は 2 以上 10000 以下の偶数で入力してください。");
        else {
            line.count = *n;
            m_bModified = true;
        }
    }
    // Runs after a refusal too, because refilling the table from the job puts the old value back
    // in the cell.
    Refresh();
}

// Makes a line the current one and shows its readings, status and place in the layout. Both a
// click in the table and Refresh come through here, and an index outside the lines changes
// nothing.
void CFlatnessDlg::SelectLine(int index) {
    if (index < 0 || index >= static_cast<int>(m_job.lines.size()))
        return;
    m_selected = index;
    FillReadings();
    const Line& l = m_job.lines[static_cast<std::size_t>(index)];
    SetDlgItemText(IDC_FL_STATUS,
                   lvm5::FormatC("線 %s: %d 読み値、足間隔 %g mm、%s", l.name.c_str(),
                                 l.PlannedCount(), l.stepMm, draw::LineState(l).c_str()));
    // After a click the table is already on this row. Otherwise selectRow raises the selection
    // signal, which m_filling keeps from calling this method again.
    if (m_lines && (m_lines->currentRow() != index)) {
        m_filling = true;
        m_lines->selectRow(index);
        m_filling = false;
    }
    m_layout->update();
}

// Measures one line in a modal dialog and takes the readings over only when all n points are
// there. A run that stops early leaves the line with the readings it had.
void CFlatnessDlg::MeasureLine(int index) {
    if (index < 0 || index >= static_cast<int>(m_job.lines.size()))
        return;
    Line& line = m_job.lines[static_cast<std::size_t>(index)];
    const int n = line.PlannedCount();
    // The target is given n - 1 as a 16-bit number. A count of 0 would wrap round to 65535, and
    // the upper limit keeps larger counts from being cut off.
    if (n < 1 || n > 65535) {
        ShowMessage("線 " + line.name + " の読み数を設定してください。");
        return;
    }
    if (line.Measured() &&
        MessageBox("線 " + line.name + " は測定済みです。測り直しますか？", kCaption,
                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    ReadFields();
    // The target works on this journal by reference. Moving the pointer into m_journals later does
    // not move the journal itself, so the reference holds until the method returns.
    auto journal = std::make_unique<lvm5::journal::CRunJournal>();
    if (!m_journalFolder.empty())
        journal->SetFolder(m_journalFolder);
    // Short enough for a measurement's sample name, which a restored journal becomes.
    const std::string name = "平面度 " + line.name;
    CLineTarget target(*journal, {static_cast<std::uint16_t>(n - 1), name, std::time(nullptr)}, n);
    if (lvm5::LoadCaptureOptions().bExtended)
        RunDialog(m_dlgMeasureEx, target);
    else
        RunDialog(m_dlgMeasure, target);
    if (target.Complete()) {
        target.CopyInto(line, m_job.channel);
        // The readings and the single points are narrowed to float and passed through
        // ReadingFromFloat in the same way, so both are stored in one form.
        for (double& v : line.readings)
            v = ReadingFromFloat(static_cast<float>(v));
        for (auto& p : line.points)
            for (double& v : p)
                v = ReadingFromFloat(static_cast<float>(v));
        // On a repeat measurement the old journal ends only now that the new readings are
        // complete. The check is needed because looking up a line without a journal creates an
        // empty pointer.
        if (auto& old = m_journals[line.name])
            old->End();
        m_journals[line.name] = std::move(journal);
        // Only the first completed line sets the time; later lines and repeats leave it as it is.
        if (m_job.measuredAt.empty())
            m_job.measuredAt = NowIso();
        m_bModified = true;
        // Moves on to the line due next, so that the measure button can be pressed line after
        // line. With none left the selection stays on the line just measured.
        const int next = draw::NextLine(m_job);
        m_selected = next >= 0 ? next : index;
    } else if (target.Stored() > 0) {
        journal->End();
        ShowMessage(
            lvm5::FormatC("線 %s は %d 点のうち %d 点で終わりました。"
                          "この線の読み値は元のままです。",
                          line.name.c_str(), n, target.Stored()));
    }
    Refresh();
}

// Called when the readings no longer need their journals: after the job is saved, or when its
// lines are replaced or given up.
void CFlatnessDlg::EndJournals() {
    for (auto& [name, journal] : m_journals)
        if (journal)
            journal->End();
    m_journals.clear();
}

// The file is loaded into a local job before anything else, so one that cannot be read leaves the
// present job alone and the user is not asked to discard it.
bool CFlatnessDlg::OpenJob(const std::string& path) {
    lvm5::flat::Job job;
    if (const std::string why = LoadJobFile(path, job); !why.empty()) {
        ShowMessage(why);
        return false;
    }
    if (m_bModified && MessageBox("今の平面度ジョブは保存されていません。破棄して開きますか？",
                                  kCaption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return false;
    EndJournals();
    m_job = std::move(job);
    m_path = path;
    m_bModified = false;
    // The selection goes to the next line to measure, or to the first line when none is left.
    const int next = draw::NextLine(m_job);
    m_selected = next >= 0 ? next : 0;
    // A job can be opened before the window exists. The fields are skipped then, and Refresh
    // evaluates the job without filling tables.
    if (GetDialogWindow())
        ShowFields();
    Refresh();
    return true;
}

// The path, the modified mark and the journals change only after the file is written. A failed
// save therefore leaves the job marked as it was and its journals running.
bool CFlatnessDlg::SaveJob(const std::string& path) {
    ReadFields();
    if (const std::string why = SaveJobFile(m_job, path); !why.empty()) {
        ShowMessage(why);
        return false;
    }
    m_path = path;
    m_bModified = false;
    // The job is safe on disk: the lines' journals are no longer needed.
    EndJournals();
    return true;
}

void CFlatnessDlg::OnOpen() {
    CFileDialog dialog(true, "lvf", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kJobFilter,
                       this);
    if (dialog.DoModal() == IDOK)
        OpenJob(dialog.GetPathName());
}

void CFlatnessDlg::OnSave() {
    CFileDialog dialog(false, "lvf", m_path.empty() ? nullptr : m_path.c_str(),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, kJobFilter,
                       this);
    if (dialog.DoModal() == IDOK)
        SaveJob(dialog.GetPathName());
}

namespace {

// The page of the job as it stands, and its title.
PageDrawing ReportPage(const Job& job, const Result& result, const std::string& file) {
    // The report is built once, here. The returned drawing holds it by shared pointer, so copies
    // of the drawing use the same data, which live as long as the last copy.
    auto data = std::make_shared<FlatnessReportData>(MakeFlatnessReport(job, result, file));
    return [data](CDC* dc, const CRect& area) { DrawFlatnessPage(dc, area, *data); };
}

std::string ReportTitle(const Job& job) {
    return job.sampleName.empty() ? std::string("平面度測定記録")
                                  : "平面度測定記録 " + job.sampleName;
}

}  // namespace

// Reads the names anew but prints m_result as the last Refresh left it. The inner block ends the
// wait cursor before a message can appear.
bool CFlatnessDlg::SaveReport(const std::string& path) {
    ReadFields();
    std::string error;
    bool saved = false;
    {
        CWaitCursor wait;
        saved = SavePagePdf(ReportTitle(m_job), ReportPage(m_job, m_result, m_path), path, &error);
    }
    if (!saved)
        ShowMessage(error);
    return saved;
}

// Preview, print and PDF share one title and one page drawing, so the three show the same content.
// Any id other than the first two means PDF.
void CFlatnessDlg::OnReport(int id) {
    ReadFields();
    const std::string title = ReportTitle(m_job);
    const PageDrawing page = ReportPage(m_job, m_result, m_path);
    if (id == IDC_FL_PREVIEW) {
        PreviewPage(title, page);
    } else if (id == IDC_FL_PRINT) {
        CPageView view(title, page);
        AfxViewFilePrint(&view, ID_FILE_PRINT);
    } else {
        SavePagePdfAs(this, title, page, m_path, "-record.pdf");
    }
}

// Joins the results and, below them, the readings of the selected line under its name. With no
// valid selection only the results are given.
std::string CFlatnessDlg::TablesText() const {
    std::string out = ToTsv({"項目", "値"}, ResultRows(m_job, m_result));
    if (m_selected >= 0 && m_selected < static_cast<int>(m_job.lines.size())) {
        const Line& l = m_job.lines[static_cast<std::size_t>(m_selected)];
        out += "\n線 " + l.name + "\n";
        out += ToTsv(ReadingTitles(), ReadingRows(m_job, l));
    }
    return out;
}

void CFlatnessDlg::OnCopy() {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(Text(TablesText()));
}

// Closes the window once nothing unsaved is left to decide. ReadFields comes first so that a name
// typed last counts as a change.
void CFlatnessDlg::OnCancel() {
    ReadFields();
    if (m_bModified) {
        const int answer = MessageBox("平面度ジョブは保存されていません。保存しますか？", kCaption,
                                      MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL)
            return;
        if (answer == IDYES) {
            CFileDialog dialog(false, "lvf", m_path.empty() ? nullptr : m_path.c_str(),
                               OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                               kJobFilter, this);
            // Leaving the file dialog or a failed save keeps the window open, so answering Yes
            // never closes it with the job unsaved.
            if (dialog.DoModal() != IDOK || !SaveJob(dialog.GetPathName()))
                return;
        } else {
            EndJournals();  // given up
        }
    }
    CDialog::OnCancel();
}

// Brings what is shown into line with m_job. The evaluation comes first because the tables and
// drawings read m_result, and it runs even when there is no window yet.
void CFlatnessDlg::Refresh() {
    try {
        Options o;
        o.closureLimitUm = LoadClosureLimit();
        m_result = Evaluate(m_job, o);
    } catch (const std::bad_alloc&) {
        // Clears the whole result, so that figures of the previous evaluation do not stay beside
        // the error text.
        m_result = {};
        m_result.error = kTextNoMemory;
    }
    if (!m_lines)
        return;
    FillLines();
    FillTable(m_results, {"項目", "値"}, ResultRows(m_job, m_result), true);
    // FillTable has aligned the values to the right as numbers, but here they can be text that
    // wraps, which reads better from the left.
    for (int r = 0; r < m_results->rowCount(); ++r)
        if (QTableWidgetItem* item = m_results->item(r, 1))
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The values wrap within the room left by the labels.
    m_results->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Has to follow the stretching of column 1, since the height of a wrapped row depends on the
    // width of its column.
    m_results->resizeRowsToContents();
    // Keeps the selection within the lines: 12 selected with 8 lines present becomes 7. A job
    // without lines gives -1, which SelectLine ignores.
    SelectLine(std::min(m_selected, static_cast<int>(m_job.lines.size()) - 1));
    for (CDrawingPane* p : {m_layout, m_iso, m_plan, m_residuals})
        p->update();
}

// Rebuilds the line table from the job, with an arrow after the name of the line to measure next.
// m_filling is set throughout, since clearing and filling raise the same signals as the user's
// edits and clicks.
void CFlatnessDlg::FillLines() {
    m_filling = true;
    m_lines->clear();
    m_lines->setColumnCount(5);
    m_lines->setHorizontalHeaderLabels({QStringLiteral("線"), QStringLiteral("方向"),
                                        QStringLiteral("足間隔 (mm)"), QStringLiteral("読み数"),
                                        QStringLiteral("状態")});
    m_lines->setRowCount(static_cast<int>(m_job.lines.size()));
    const int next = draw::NextLine(m_job);
    for (int r = 0; r < static_cast<int>(m_job.lines.size()); ++r) {
        const Line& l = m_job.lines[static_cast<std::size_t>(r)];
        const std::string cells[5] = {l.name + (r == next ? " ▶" : ""), Direction(m_job, l),
                                      lvm5::FormatC("%g", l.stepMm),
                                      std::to_string(l.PlannedCount()), draw::LineState(l)};
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(Text(cells[c]));
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            // These must be the columns that OnLineEdited handles. They are editable for a grid as
            // well, where OnLineEdited turns the edit down with a message.
            if (c == 2 || c == 3)
                flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            if (c >= 2 && c <= 3)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_lines->setItem(r, c, item);
        }
    }
    m_lines->resizeColumnsToContents();
    m_lines->horizontalHeader()->setStretchLastSection(true);
    m_filling = false;
}

// Shows the readings of the selected line, or the titles alone when the selection lies outside the
// lines. Its signals are not connected, so unlike FillLines it does not set m_filling.
void CFlatnessDlg::FillReadings() {
    if (!m_readings)
        return;
    Rows rows;
    if (m_selected >= 0 && m_selected < static_cast<int>(m_job.lines.size()))
        rows = ReadingRows(m_job, m_job.lines[static_cast<std::size_t>(m_selected)]);
    FillTable(m_readings, ReadingTitles(), rows, false);
}
