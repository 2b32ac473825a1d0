/*
 * Compares two measured lines for squareness or parallelism, each line read from its own file.
 * SetFile loads a line's document and step, OnApply takes over the typed numbers, and the combo
 * boxes choose kind, channel and method; each of these ends in Recompute. Recompute replaces
 * m_result and m_error, and UpdateView shows them in the table and the plot. Copying, preview and
 * PDF work from the stored result and do not evaluate again.
 */
#include "TwoLinesDlg.h"

#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <ctime>
#include <memory>
#include <new>

#include "BatchIo.h"
#include "ComparePage.h"
#include "GuiPrompts.h"
#include "Lvm5Doc.h"
#include "PageView.h"
#include "Report.h"
#include "TwoLinesPlot.h"
#include "TwoLinesReport.h"

using namespace lvm5::eval;

namespace {

constexpr unsigned kEditStyle = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;

// The template leaves room for the three combo boxes, the plot and the table, which OnInitDialog
// creates at the positions given by the constants below. Moving a control here may mean changing
// those constants too.
const DialogTemplate kTwoLinesTemplate{
    "直角度・平行度",
    "ＭＳ Ｐゴシック",
    10,
    440,
    336,
    {
        {DlgCtl::StaticLeft, IDC_TL_LABEL1, "軸 1", 7, 9, 24, 10},
        {DlgCtl::Edit, IDC_TL_FILE1, "", 34, 7, 330, 12, kEditStyle},
        {DlgCtl::PushButton, IDC_TL_BROWSE1, "参照...", 368, 6, 50, 14, WS_TABSTOP},
        {DlgCtl::StaticLeft, IDC_TL_LABEL2, "軸 2", 7, 25, 24, 10},
        {DlgCtl::Edit, IDC_TL_FILE2, "", 34, 23, 330, 12, kEditStyle},
        {DlgCtl::PushButton, IDC_TL_BROWSE2, "参照...", 368, 22, 50, 14, WS_TABSTOP},
        {DlgCtl::StaticLeft, -1, "種類", 7, 43, 24, 10},
        {DlgCtl::StaticLeft, -1, "チャンネル", 110, 43, 40, 10},
        {DlgCtl::StaticLeft, -1, "基準直線", 228, 43, 36, 10},
        {DlgCtl::StaticLeft, -1, "ステップ長 1", 7, 60, 46, 10},
        {DlgCtl::Edit, IDC_TL_STEP1, "", 54, 58, 40, 12, kEditStyle},
        {DlgCtl::StaticLeft, -1, "mm", 96, 60, 12, 10},
        {DlgCtl::StaticLeft, -1, "ステップ長 2", 112, 60, 46, 10},
        {DlgCtl::Edit, IDC_TL_STEP2, "", 160, 58, 40, 12, kEditStyle},
        {DlgCtl::StaticLeft, -1, "mm", 202, 60, 12, 10},
        {DlgCtl::StaticLeft, -1, "直角定規の誤差", 218, 60, 56, 10},
        {DlgCtl::Edit, IDC_TL_SQUARE, "", 276, 58, 40, 12, kEditStyle},
        {DlgCtl::StaticLeft, -1, "秒", 318, 60, 10, 10},
        {DlgCtl::DefPushButton, IDC_TL_APPLY, "再計算", 368, 57, 50, 14, WS_TABSTOP},
        {DlgCtl::StaticLeft, IDC_TL_CONVENTION, "", 242, 230, 191, 76},
        {DlgCtl::StaticLeft, IDC_TL_STATUS, "", 7, 308, 426, 10, SS_PATHELLIPSIS},
        {DlgCtl::PushButton, IDC_TL_COPY, "結果をコピー", 7, 318, 60, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDC_TL_PREVIEW, "印刷プレビュー", 71, 318, 64, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDC_TL_PDF, "PDF で保存...", 139, 318, 64, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDCANCEL, "閉じる", 383, 318, 50, 14, WS_TABSTOP},
    }};

// Dialog units, matched to the template. The plot ends at 76 + 150 = 226, above the table at 230,
// which ends at 306, above the status line at 308. The width of 426 is the dialog's 440 less a
// margin of 7 on both sides.
constexpr int kChoiceY = 41, kChoiceWidth = 70;
constexpr int kPlotY = 76, kPlotHeight = 150;
constexpr int kFiguresY = 230, kFiguresWidth = 230, kFiguresHeight = 76;
constexpr int kWidth = 426, kMargin = 7;

const char* const kFilter = "ﾌﾟﾗﾆｸｽﾌｧｲﾙ (*.lv5)|*.lv5|すべてのﾌｧｲﾙ (*.*)|*.*||";

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// Both steps start from the setting; SetFile replaces a line's step when its file brings a record.
CTwoLinesDlg::CTwoLinesDlg(double stepMm)
    : CDialog(kTwoLinesTemplate), m_setting(stepMm), m_step{stepMm, stepMm} {
    OnCommand(IDC_TL_BROWSE1, [this] { OnBrowse(0); });
    OnCommand(IDC_TL_BROWSE2, [this] { OnBrowse(1); });
    OnCommand(IDC_TL_APPLY, [this] { OnApply(); });
    OnCommand(IDC_TL_COPY, [this] { OnCopy(); });
    OnCommand(IDC_TL_PREVIEW, [this] { OnPage(IDC_TL_PREVIEW); });
    OnCommand(IDC_TL_PDF, [this] { OnPage(IDC_TL_PDF); });
}

CTwoLinesDlg::~CTwoLinesDlg() = default;

const DialogTemplate& CTwoLinesDlg::Template() {
    return kTwoLinesTemplate;
}

bool CTwoLinesDlg::OnInitDialog() {
    const bool result = CDialog::OnInitDialog();
    QDialog* win = GetDialogWindow();
    auto px = [this](int x, int y, int cx, int cy) { return DialogUnitsRect(x, y, cx, cy); };
    // The path fields only show m_path. Typing there would change the text without loading a
    // document, so they are read-only.
    for (int id : {IDC_TL_FILE1, IDC_TL_FILE2})
        if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(id)->GetSafeHwnd()))
            edit->setReadOnly(true);  // chosen with 参照...

    m_kind = new QComboBox(win);
    m_kind->setGeometry(px(34, kChoiceY, kChoiceWidth, 12));
    // The order matters: Kind() takes index 1 for parallelism and anything else for squareness.
    for (TwoLineKind k : {TwoLineKind::Squareness, TwoLineKind::Parallelism})
        m_kind->addItem(Text(TwoLineKindName(k)));
    m_channel = new QComboBox(win);
    m_channel->setGeometry(px(152, kChoiceY, kChoiceWidth, 12));
    // Only the first two channels are offered, and the item's index is used directly as the
    // channel index in Recompute.
    for (std::size_t c = 0; c < 2; ++c)
        m_channel->addItem(QString::fromLatin1(kChannels[c].name));
    m_method = new QComboBox(win);
    m_method->setGeometry(px(266, kChoiceY, kChoiceWidth, 12));
    for (const char* name : kMethodNames)
        m_method->addItem(Text(name));
    m_method->setCurrentIndex(static_cast<int>(Method::LeastSquares));
    // Connected only after the items and the default method are set. Filling the boxes changes
    // their index too, and would otherwise run Recompute before the plot and the table exist.
    for (QComboBox* box : {m_kind, m_channel, m_method})
        QObject::connect(box, &QComboBox::currentIndexChanged, win, [this] { Recompute(); });
    // These boxes are created after the template's controls, so they are chained in by hand
    // between the second browse button and the first step field.
    QWidget::setTabOrder(GetDlgItem(IDC_TL_BROWSE2)->GetSafeHwnd(), m_kind);
    QWidget::setTabOrder(m_kind, m_channel);
    QWidget::setTabOrder(m_channel, m_method);
    QWidget::setTabOrder(m_method, GetDlgItem(IDC_TL_STEP1)->GetSafeHwnd());

    m_plot = new CTwoLinesPlot(win);
    m_plot->setGeometry(px(kMargin, kPlotY, kWidth, kPlotHeight));
    m_figures = new QTableWidget(win);
    m_figures->setGeometry(px(kMargin, kFiguresY, kFiguresWidth, kFiguresHeight));
    m_figures->setColumnCount(2);
    m_figures->horizontalHeader()->hide();
    m_figures->verticalHeader()->hide();
    m_figures->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_figures->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_figures->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    if (auto* convention = qobject_cast<QLabel*>(GetDlgItem(IDC_TL_CONVENTION)->GetSafeHwnd())) {
        convention->setWordWrap(true);
        convention->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    SetDlgItemText(IDC_TL_SQUARE, ShortestNumber(m_squareError));
    // Shows what SetFile may have stored before the window existed.
    for (int i = 0; i < 2; ++i) {
        SetDlgItemText(i ? IDC_TL_FILE2 : IDC_TL_FILE1, m_path[i]);
        SetDlgItemText(i ? IDC_TL_STEP2 : IDC_TL_STEP1, ShortestNumber(m_step[i]));
    }
    Recompute();
    return result;
}

// Reads into a new document and hands it over only after a successful read. On failure the line
// keeps its earlier file, path and step, and false is returned once the message has been shown.
bool CTwoLinesDlg::SetFile(int line, const std::string& given) {
    const std::string path = AbsolutePath(given);
    std::unique_ptr<CLvm5Doc> doc;
    try {
        doc = std::make_unique<CLvm5Doc>();
    } catch (const std::bad_alloc&) {
        MessageBox(kTextNoMemory, kTwoLinesTemplate.caption, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (const std::string why = ReadMeasurementFile(path, *doc); !why.empty()) {
        MessageBox(why, kTwoLinesTemplate.caption, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // The step of the file's own record goes before the setting. It also replaces a step applied
    // earlier for this line, since that belonged to the previous file.
    m_step[line] = doc->m_record ? doc->m_record->stepMm : m_setting;
    m_path[line] = path;
    m_doc[line] = std::move(doc);
    // m_kind is null until OnInitDialog has run. Before that there are no controls to update, and
    // the values are only stored.
    if (m_kind) {
        SetDlgItemText(line ? IDC_TL_FILE2 : IDC_TL_FILE1, path);
        SetDlgItemText(line ? IDC_TL_STEP2 : IDC_TL_STEP1, ShortestNumber(m_step[line]));
        Recompute();
    }
    return true;
}

void CTwoLinesDlg::OnBrowse(int line) {
    IGuiPrompts* prompts = InstalledGuiPrompts();
    if (!prompts)
        return;
    FileDialogRequest request;
    request.open = true;
    request.title = Kind() == TwoLineKind::Squareness
                        ? (line ? "軸 2 の測定ファイル" : "軸 1 の測定ファイル")
                        : (line ? "線 2 の測定ファイル" : "線 1 の測定ファイル");
    request.filters = ParseFilterString(kFilter);
    request.flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    request.initialName = m_path[line];
    // A cancelled file dialog gives no path, and the line stays as it was.
    if (const std::optional<std::string> path = prompts->FileDialog(GetDialogWindow(), request))
        SetFile(line, *path);
}

// All fields are parsed before any member is assigned, so a bad second step does not leave the
// first one half applied. A refused field gets the focus with its text selected.
void CTwoLinesDlg::OnApply() {
    auto refuse = [this](int id, const char* why) {
        MessageBox(why, kTwoLinesTemplate.caption, MB_OK | MB_ICONEXCLAMATION);
        if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(id))) {
            edit->SetFocus();
            edit->SetSel(0, -1);
        }
    };
    const std::optional<double> s1 = ParseStepLength(GetDlgItemText(IDC_TL_STEP1));
    if (!s1)
        return refuse(IDC_TL_STEP1, kTextBadStep);
    const std::optional<double> s2 = ParseStepLength(GetDlgItemText(IDC_TL_STEP2));
    if (!s2)
        return refuse(IDC_TL_STEP2, kTextBadStep);
    // For parallelism the square's error field is disabled, so its text is not parsed and the last
    // applied value is kept for a return to squareness.
    std::optional<double> e = m_squareError;
    if (Kind() == TwoLineKind::Squareness) {
        e = ParseSeconds(GetDlgItemText(IDC_TL_SQUARE));
        if (!e)
            return refuse(IDC_TL_SQUARE, kTextBadSquareError);
    }
    m_step[0] = *s1;
    m_step[1] = *s2;
    m_squareError = *e;
    Recompute();
}

void CTwoLinesDlg::OnCopy() {
    if (!m_result)
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(Text(TwoLinesTsv(*m_result, m_path[0], m_path[1])));
}

void CTwoLinesDlg::OnPage(int id) {
    // Without a result there is no page to draw, so the reason left by Recompute is shown instead.
    if (!m_result) {
        MessageBox(m_error, kTwoLinesTemplate.caption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The drawing function is copied into the view, and the copies share this one page through the
    // pointer. The time is taken once here, so however often the page is drawn it shows the same
    // data.
    const auto page = std::make_shared<lvm5::report::TwoLinesPageData>(
        lvm5::report::MakeTwoLinesPage(*m_result, m_path[0], m_path[1], std::time(nullptr)));
    const PageDrawing draw = [page](CDC* dc, const CRect& area) {
        lvm5::report::DrawTwoLinesPage(dc, area, *page);
    };
    const std::string title = std::string(TwoLineKindName(m_result->kind)) + "測定記録";
    if (id == IDC_TL_PREVIEW)
        PreviewPage(title, draw);
    else
        SavePagePdfAs(
            this, title, draw, m_path[0],
            m_result->kind == TwoLineKind::Squareness ? "-squareness.pdf" : "-parallelism.pdf");
}

TwoLineKind CTwoLinesDlg::Kind() const {
    // Before the combo box exists the kind counts as squareness.
    return m_kind && m_kind->currentIndex() == 1 ? TwoLineKind::Parallelism
                                                 : TwoLineKind::Squareness;
}

// Works from the applied values in m_step and m_squareError, not from the text in the fields.
// Changing a combo box therefore ignores a step that was typed but not yet applied.
void CTwoLinesDlg::Recompute() {
    const TwoLineKind kind = Kind();
    const bool square = kind == TwoLineKind::Squareness;
    SetDlgItemText(IDC_TL_LABEL1, square ? "軸 1" : "線 1");
    SetDlgItemText(IDC_TL_LABEL2, square ? "軸 2" : "線 2");
    GetDlgItem(IDC_TL_SQUARE)->GetSafeHwnd()->setEnabled(square);
    SetDlgItemText(IDC_TL_CONVENTION, TwoLineConvention(kind));
    // The old result goes first, so that a failed evaluation cannot leave figures of another
    // choice to be copied or printed.
    m_result.reset();
    m_error.clear();
    // currentIndex() is -1 when nothing is selected; clamping to 0 keeps the index valid for the
    // tables.
    const std::size_t channel = static_cast<std::size_t>(std::max(0, m_channel->currentIndex()));
    const Method method = static_cast<Method>(std::max(0, m_method->currentIndex()));
    if (!m_doc[0] || !m_doc[1]) {
        m_error = square ? "「参照...」で軸 1 と軸 2 の測定ファイルを選んでください。"
                         : "「参照...」で線 1 と線 2 の測定ファイルを選んでください。";
    } else {
        LineInput in[2];
        for (int i = 0; i < 2; ++i)
            in[i] = {m_path[i], m_step[i], m_doc[i]->m_nDataCount,
                     ChannelReadings(*m_doc[i], channel)};
        const TwoLineOutcome o =
            EvaluateTwoLines(kind, channel, method, in[0], in[1], m_squareError);
        if (o.error.empty())
            m_result = o.result;
        else
            m_error = o.error;
    }
    // After a successful evaluation m_error is empty, which clears the status line.
    SetDlgItemText(IDC_TL_STATUS, m_error);
    UpdateView();
}

// Redraws table and plot from m_result. Without a result the table stays empty and the plot gets
// the error text as its message.
void CTwoLinesDlg::UpdateView() {
    TwoLinesPlotData data;
    data.kind = Kind();
    const std::size_t channel = static_cast<std::size_t>(std::max(0, m_channel->currentIndex()));
    data.caption = std::string(kChannels[channel].name) + "  " +
                   kMethodNames[std::max(0, m_method->currentIndex())] +
                   "  (偏差は誇張して描いています)";
    m_figures->clearContents();
    m_figures->setRowCount(0);
    if (!m_result) {
        data.message = m_error;
        m_plot->SetData(std::move(data));
        return;
    }
    const TwoLineResult& r = *m_result;
    const auto figures = TwoLineFigures(r);
    m_figures->setRowCount(static_cast<int>(figures.size()));
    for (int row = 0; row < static_cast<int>(figures.size()); ++row) {
        const auto& [label, value] = figures[static_cast<std::size_t>(row)];
        // The table takes ownership of the items; clearContents() above deletes those of the
        // previous run.
        m_figures->setItem(row, 0, new QTableWidgetItem(Text(label)));
        auto* v = new QTableWidgetItem(Text(value));
        v->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_figures->setItem(row, 1, v);
    }
    m_figures->resizeRowsToContents();
    for (int i = 0; i < 2; ++i) {
        data.x[i] = r.profiles[i].x;
        data.y[i] = r.profiles[i].y;
        data.line[i] = r.Line(static_cast<std::size_t>(i)).line;
    }
    // Only the figure of the evaluated kind is shown: squareness in seconds with its sense,
    // parallelism in seconds and in um/m.
    data.angleText =
        r.kind == TwoLineKind::Squareness
            ? "直角度誤差 " + Fixed4(r.squarenessSec) + " 秒: " + SquarenessSense(r.squarenessSec)
            : "平行度 " + Fixed4(r.parallelismSec) + " 秒 (" + Fixed4(r.parallelismUmPerM) +
                  " um/m)";
    m_plot->SetData(std::move(data));
}
