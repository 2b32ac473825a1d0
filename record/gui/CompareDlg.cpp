/*
 * Runs the dialog that compares repeated measurements: it loads files, compares them and offers
 * the result as tables, a plot, a clipboard copy, a print preview and a PDF. A change to the
 * files, the backward ticks, the kind, the swap box or the applied step ends in Recompute, which
 * builds the inputs anew, sets or empties m_result and refreshes the views. A change of channel
 * only refreshes the views, since the result covers all channels. Row i of the file table stands
 * for m_runs[i], so the two must change together. Files may be added before the window exists.
 */
#include "CompareDlg.h"

#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <new>

#include "BatchIo.h"
#include "ComparePage.h"
#include "ComparePlot.h"
#include "CompareReport.h"
#include "Format.h"
#include "GuiPrompts.h"
#include "Lvm5Doc.h"
#include "PageView.h"
#include "Report.h"
#include "WinApp.h"

using namespace lvm5::eval;

namespace {

constexpr unsigned kEditStyle = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;

// Positions and sizes are in dialog units. The template leaves gaps that OnInitDialog fills with
// the tables, the combo boxes and the plot, so a control moved here must be checked against the
// constants below.
const DialogTemplate kCompareTemplate{
    "繰り返し測定の比較",
    "ＭＳ Ｐゴシック",
    10,
    460,
    384,
    {
        {DlgCtl::StaticLeft, -1, "測定ファイル (チェックしたものは後退: 終点側から測定)", 7, 7, 300,
         10},
        {DlgCtl::PushButton, IDC_CMP_ADD, "追加...", 312, 18, 50, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDC_CMP_REMOVE, "削除", 312, 35, 50, 14, WS_TABSTOP},
        {DlgCtl::StaticLeft, -1, "種類", 372, 7, 60, 10},
        {DlgCtl::StaticLeft, -1, "チャンネル", 372, 35, 60, 10},
        {DlgCtl::StaticLeft, -1, "ステップ長", 312, 66, 40, 10},
        {DlgCtl::Edit, IDC_CMP_STEP, "", 352, 64, 44, 12, kEditStyle},
        {DlgCtl::StaticLeft, -1, "mm", 399, 66, 12, 10},
        {DlgCtl::DefPushButton, IDC_CMP_APPLY, "再計算", 412, 63, 41, 14, WS_TABSTOP},
        {DlgCtl::CheckBox, IDC_CMP_SWAP, "直定規でなく被測定物を裏返した (役割を入れ替える)", 7, 86,
         200, 10, WS_TABSTOP},
        {DlgCtl::StaticLeft, IDC_CMP_STATUS, "", 212, 86, 241, 10, SS_PATHELLIPSIS},
        {DlgCtl::StaticLeft, IDC_CMP_CONVENTION, "", 7, 322, 446, 40},
        {DlgCtl::PushButton, IDC_CMP_COPY, "表をコピー", 7, 365, 60, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDC_CMP_PREVIEW, "印刷プレビュー", 71, 365, 64, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDC_CMP_PDF, "PDF で保存...", 139, 365, 64, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDCANCEL, "閉じる", 403, 365, 50, 14, WS_TABSTOP},
    }};

// The widgets without a template kind, in dialog units.
constexpr int kListY = 18, kListHeight = 64, kListWidth = 300;
constexpr int kChoiceX = 372, kChoiceWidth = 81;
// The plot ends at 100 + 118 = 218 and the tables run from 222 to 320, just above the convention
// text at 322. A change of one height has to be carried through to the positions below it.
constexpr int kPlotY = 100, kPlotHeight = 118;
constexpr int kTablesY = 222, kTablesHeight = 98;
constexpr int kSummaryWidth = 176;
constexpr int kWidth = 446, kMargin = 7;

const char* const kFilter = "ﾌﾟﾗﾆｸｽﾌｧｲﾙ (*.lv5)|*.lv5|すべてのﾌｧｲﾙ (*.*)|*.*||";
const char* const kTextNotStored =
    "設定ファイルに書き込めませんでした。ステップ長は保存されていません。";

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

// firstText: the first column holds names, the others numbers. A row of one
// cell is a line of text (a reason, a figure in words) across the table,
// wrapped to its width; it takes no part in the columns' widths.
void FillTable(QTableWidget* t, const std::vector<std::string>& titles,
               const std::vector<std::vector<std::string>>& rows, bool firstText) {
    t->clear();
    // Spans belong to the view and not to the items, so they are cleared separately; otherwise a
    // row that once held a line of text could stay merged when numbers are put in it.
    t->clearSpans();
    t->setColumnCount(static_cast<int>(titles.size()));
    QStringList headers;
    for (const std::string& s : titles)
        headers << Text(s);
    t->setHorizontalHeaderLabels(headers);
    t->setRowCount(static_cast<int>(rows.size()));
    std::vector<int> lines;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& cells = rows[static_cast<std::size_t>(r)];
        // Lines of text are set aside until the columns have been measured, since a long sentence
        // in column 0 would widen that column. In a table of one column, a single cell is an
        // ordinary cell.
        if (cells.size() == 1 && titles.size() > 1) {
            lines.push_back(r);
            continue;
        }
        for (int c = 0; c < static_cast<int>(cells.size()) && c < t->columnCount(); ++c) {
            auto* item = new QTableWidgetItem(Text(cells[static_cast<std::size_t>(c)]));
            if (c > 0 || !firstText)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            t->setItem(r, c, item);
        }
    }
    t->resizeColumnsToContents();
    t->resizeRowsToContents();
    int width = 0;
    for (int c = 0; c < t->columnCount(); ++c)
        width += t->columnWidth(c);
    width = std::max(width, t->viewport()->width());
    const QFontMetrics fm(t->font());
    for (int r : lines) {
        const QString text = Text(rows[static_cast<std::size_t>(r)][0]);
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        t->setItem(r, 0, item);
        t->setSpan(r, 0, 1, t->columnCount());
        // The height of 10000 is only an upper bound: boundingRect returns the height that the
        // wrapped text really takes, and the row gets that plus 6 pixels.
        const QRect need = fm.boundingRect(QRect(0, 0, width - 8, 10000), Qt::TextWordWrap, text);
        t->setRowHeight(r, need.height() + 6);
    }
}

}  // namespace

// stepMm is only the fallback for runs whose file has no record, until a step is applied in the
// dialog.
CCompareDlg::CCompareDlg(double stepMm) : CDialog(kCompareTemplate), m_setting(stepMm) {
    OnCommand(IDC_CMP_ADD, [this] { OnAdd(); });
    OnCommand(IDC_CMP_REMOVE, [this] { OnRemove(); });
    OnCommand(IDC_CMP_APPLY, [this] { OnApply(); });
    OnCommand(IDC_CMP_COPY, [this] { OnCopy(); });
    OnCommand(IDC_CMP_PREVIEW, [this] { OnPage(IDC_CMP_PREVIEW); });
    OnCommand(IDC_CMP_PDF, [this] { OnPage(IDC_CMP_PDF); });
    OnCommand(IDC_CMP_SWAP, [this] { Recompute(); });
}

// Defined here, where CLvm5Doc is a complete type, because destroying the runs also destroys the
// documents they own.
CCompareDlg::~CCompareDlg() = default;

const DialogTemplate& CCompareDlg::Template() {
    return kCompareTemplate;
}

// The base class has to make the window and the template's controls first, as the widgets added
// here take that window as their parent and are placed in the tab order among those controls. The
// closing OnKindChanged does the first computation, so the tables and the plot must exist by then.
bool CCompareDlg::OnInitDialog() {
    const bool result = CDialog::OnInitDialog();
    QDialog* win = GetDialogWindow();
    auto px = [this](int x, int y, int cx, int cy) { return DialogUnitsRect(x, y, cx, cy); };

    m_files = new QTableWidget(win);
    m_files->setGeometry(px(kMargin, kListY, kListWidth, kListHeight));
    m_files->setColumnCount(2);
    m_files->setHorizontalHeaderLabels({QStringLiteral("後退"), QStringLiteral("ファイル")});
    m_files->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_files->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_files->verticalHeader()->hide();
    m_files->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_files->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // itemChanged is also emitted when the program itself fills or changes a cell. m_filling holds
    // those back, so that only a tick set by the user in column 0 recomputes.
    QObject::connect(m_files, &QTableWidget::itemChanged, win, [this](QTableWidgetItem* item) {
        if (!m_filling && item->column() == 0)
            Recompute();
    });

    m_kind = new QComboBox(win);
    m_kind->setGeometry(px(kChoiceX, kListY, kChoiceWidth, 12));
    // The index in this list is cast back to CompareKind, so the items must be added in the order
    // of the enumeration's values.
    for (CompareKind k :
         {CompareKind::Repeat, CompareKind::LevelReversal, CompareKind::StraightedgeReversal})
        m_kind->addItem(Text(CompareKindName(k)));
    m_channel = new QComboBox(win);
    m_channel->setGeometry(px(kChoiceX, kListY + 27, kChoiceWidth, 12));
    for (const ChannelInfo& c : kChannels)
        m_channel->addItem(QString::fromLatin1(c.name));
    // Connected only after the lists are filled: the first addItem moves the current index from -1
    // to 0, and the signal would otherwise run the handlers before the plot and the tables are
    // made.
    QObject::connect(m_kind, &QComboBox::currentIndexChanged, win, [this] { OnKindChanged(); });
    QObject::connect(m_channel, &QComboBox::currentIndexChanged, win, [this] {
        FillTables();
        UpdatePlot();
    });

    m_plot = new CComparePlot(win);
    m_plot->setGeometry(px(kMargin, kPlotY, kWidth, kPlotHeight));
    m_summary = new QTableWidget(win);
    m_summary->setGeometry(px(kMargin, kTablesY, kSummaryWidth, kTablesHeight));
    m_points = new QTableWidget(win);
    m_points->setGeometry(
        px(kMargin + kSummaryWidth + 4, kTablesY, kWidth - kSummaryWidth - 4, kTablesHeight));
    for (QTableWidget* t : {m_summary, m_points}) {
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->verticalHeader()->hide();
    }

    // Widgets made after the template's controls would come last in the tab order. These calls put
    // the file list before the add button, and the two choices between the remove button and the
    // step length.
    QWidget::setTabOrder(m_files, GetDlgItem(IDC_CMP_ADD)->GetSafeHwnd());
    QWidget::setTabOrder(GetDlgItem(IDC_CMP_REMOVE)->GetSafeHwnd(), m_kind);
    QWidget::setTabOrder(m_kind, m_channel);
    QWidget::setTabOrder(m_channel, GetDlgItem(IDC_CMP_STEP)->GetSafeHwnd());
    if (auto* convention = qobject_cast<QLabel*>(GetDlgItem(IDC_CMP_CONVENTION)->GetSafeHwnd()))
        convention->setWordWrap(true);
    SetDlgItemText(IDC_CMP_STEP, ShortestNumber(m_setting));
    // Files given before the window was there show now.
    for (const Run& r : m_runs)
        ShowRun(r);
    OnKindChanged();
    return result;
}

// Loads each path into a document of its own and adds it to m_runs only once it has been read, so
// that each run in the list has its readings. A file that cannot be read is reported and skipped,
// while reaching kMaxRuns or running out of memory ends the loop. What was loaded before that
// stays, and one Recompute at the end serves all the files.
void CCompareDlg::AddFiles(const std::vector<std::string>& paths) {
    for (const std::string& given : paths) {
        if (m_runs.size() >= kMaxRuns) {
            MessageBox(kTextTooManyRuns, kCompareTemplate.caption, MB_OK | MB_ICONEXCLAMATION);
            break;
        }
        Run run;
        run.path = AbsolutePath(given);
        try {
            run.doc = std::make_unique<CLvm5Doc>();
        } catch (const std::bad_alloc&) {
            MessageBox(kTextNoMemory, kCompareTemplate.caption, MB_OK | MB_ICONEXCLAMATION);
            break;
        }
        if (const std::string why = ReadMeasurementFile(run.path, *run.doc); !why.empty()) {
            MessageBox(why, kCompareTemplate.caption, MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        m_runs.push_back(std::move(run));
        if (m_files)  // else shown once the window is made
            ShowRun(m_runs.back());
    }
    if (m_files)
        Recompute();
}

// Appends the row for a run and must be called in the order of m_runs, since Recompute finds a
// run's tick by its index. A new run starts unticked, which means measured forward.
void CCompareDlg::ShowRun(const Run& run) {
    m_filling = true;
    const int row = m_files->rowCount();
    m_files->insertRow(row);
    auto* check = new QTableWidgetItem;
    check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    check->setCheckState(Qt::Unchecked);
    m_files->setItem(row, 0, check);
    auto* name = new QTableWidgetItem(Text(run.path));
    name->setToolTip(Text(run.path));
    m_files->setItem(row, 1, name);
    m_filling = false;
}

void CCompareDlg::OnAdd() {
    IGuiPrompts* prompts = InstalledGuiPrompts();
    if (!prompts)
        return;
    FileDialogRequest request;
    request.open = true;
    request.title = "比較する測定ファイル";
    request.filters = ParseFilterString(kFilter);
    request.flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT;
    AddFiles(prompts->FileDialogMany(GetDialogWindow(), request));
}

void CCompareDlg::OnRemove() {
    std::vector<int> rows;
    for (const QModelIndex& i : m_files->selectionModel()->selectedRows())
        rows.push_back(i.row());
    // Sorting through the reverse iterators puts the highest row first. With rows 1 and 3
    // selected, 3 goes first and 1 still names the same run; the other way round, row 3 would have
    // become row 2 after the first removal.
    std::sort(rows.rbegin(), rows.rend());
    m_filling = true;
    for (int r : rows) {
        m_files->removeRow(r);
        m_runs.erase(m_runs.begin() + r);
    }
    m_filling = false;
    Recompute();
}

// A valid step replaces the step of every run, including those whose record has its own, and is
// also stored as the setting when there is an application object. If storing fails, the user is
// told and the comparison still uses the new step. A text that is not a valid step leaves the step
// and the result as they were.
void CCompareDlg::OnApply() {
    const std::optional<double> step = ParseStepLength(GetDlgItemText(IDC_CMP_STEP));
    if (!step) {
        MessageBox(kTextBadStep, kCompareTemplate.caption, MB_OK | MB_ICONEXCLAMATION);
        if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(IDC_CMP_STEP))) {
            edit->SetFocus();
            // Selects the whole text, so that typing replaces the rejected value.
            edit->SetSel(0, -1);
        }
        return;
    }
    m_step = *step;
    if (AfxGetApp() && !SaveStepLength(*step))
        MessageBox(kTextNotStored, kCompareTemplate.caption, MB_OK | MB_ICONEXCLAMATION);
    Recompute();
}

void CCompareDlg::OnCopy() {
    if (!m_result)
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(Text(CompareTsv(*m_result, Channel())));
}

void CCompareDlg::OnPage(int id) {
    // Without a result the status line holds the reason that Recompute put there, so that text is
    // what the user gets to see.
    if (!m_result) {
        MessageBox(GetDlgItemText(IDC_CMP_STATUS), kCompareTemplate.caption,
                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The drawing holds a share in the page data, so the data lives as long as any copy of the
    // drawing does, and copying the drawing does not copy the page.
    const auto page = std::make_shared<lvm5::report::ComparePageData>(
        lvm5::report::MakeComparePage(*m_result, Channel(), std::time(nullptr)));
    const PageDrawing draw = [page](CDC* dc, const CRect& area) {
        lvm5::report::DrawComparePage(dc, area, *page);
    };
    const std::string title = std::string("繰り返し測定の比較記録 ") + kChannels[Channel()].name;
    if (id == IDC_CMP_PREVIEW)
        PreviewPage(title, draw);
    else
        SavePagePdfAs(this, title, draw, m_runs.front().path, "-compare.pdf");
}

void CCompareDlg::OnKindChanged() {
    const CompareKind kind = static_cast<CompareKind>(std::max(0, m_kind->currentIndex()));
    // A reversal applies to one kind of channel: offer one of those.
    const ChannelKind wanted =
        kind == CompareKind::LevelReversal ? ChannelKind::Angle : ChannelKind::Linear;
    if (kind != CompareKind::Repeat && kChannels[Channel()].kind != wanted) {
        // Without the blocker, the change of channel would refresh the tables and the plot from
        // the result of the previous kind. Recompute below refreshes them once, with the new one.
        const QSignalBlocker block(m_channel);
        // Relies on the order of kChannels, with an angle channel at index 2 and a linear one at
        // index 0. Choosing the level reversal while channel 0 is shown thus moves the choice to
        // 2.
        m_channel->setCurrentIndex(wanted == ChannelKind::Angle ? 2 : 0);
    }
    GetDlgItem(IDC_CMP_SWAP)->GetSafeHwnd()->setEnabled(kind == CompareKind::StraightedgeReversal);
    Recompute();
}

// The step applied in the dialog comes first, then the one in the file's record, then the setting
// given to the constructor. With 100 applied, a run recorded at 50 is compared at 100.
double CCompareDlg::StepOf(const Run& run) const {
    if (m_step)
        return *m_step;
    return run.doc->m_record ? run.doc->m_record->stepMm : m_setting;
}

// A combo box without a selection returns -1, which becomes 0 here, so the value can index the
// four channels directly.
std::size_t CCompareDlg::Channel() const {
    return static_cast<std::size_t>(std::clamp(m_channel->currentIndex(), 0, 3));
}

// Builds the inputs from the loaded documents, has CheckRuns look for a reason against the
// comparison, and calls Compare only when there is none. Afterwards m_result holds either the new
// comparison or nothing, and the status line says which.
void CCompareDlg::Recompute() {
    const CompareKind kind = static_cast<CompareKind>(std::max(0, m_kind->currentIndex()));
    std::vector<RunInput> runs;
    std::size_t backward = 0;
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        const Run& r = m_runs[i];
        RunInput in;
        in.name = r.path;
        const QTableWidgetItem* check = m_files->item(static_cast<int>(i), 0);
        in.backward = check && check->checkState() == Qt::Checked;
        backward += in.backward;
        in.stepMm = StepOf(r);
        in.points = r.doc->m_nDataCount;
        for (std::size_t c = 0; c < kChannelCount; ++c)
            in.channels[c] = ChannelReadings(*r.doc, c);
        // A run that lacks the readings of even one channel is given as having no points, so that
        // its point count never promises data behind a null pointer.
        if (in.points > 0 && std::any_of(in.channels.begin(), in.channels.end(),
                                         [](const float* p) { return p == nullptr; }))
            in.points = 0;
        runs.push_back(std::move(in));
    }
    // Shows the step of the first run; until one is applied, the other runs may have different
    // steps from their own records.
    if (!runs.empty())
        SetDlgItemText(IDC_CMP_STEP, ShortestNumber(runs.front().stepMm));
    const bool swap = GetDlgItem(IDC_CMP_SWAP) &&
                      dynamic_cast<CButton*>(GetDlgItem(IDC_CMP_SWAP))->GetCheck() == 1;
    SetDlgItemText(IDC_CMP_CONVENTION, CompareConventionText(kind, swap));
    std::string why = CheckRuns(kind, runs);
    // Emptied before the new attempt, so that a refusal or a failed allocation does not leave the
    // previous comparison on show.
    m_result.reset();
    if (why.empty()) {
        try {
            m_result = Compare(kind, runs, swap);
        } catch (const std::bad_alloc&) {
            why = kTextNoMemory;
        }
    }
    // Set before UpdatePlot, which reads the reason back from this control. Five runs with two
    // ticked count as 3 forward and 2 backward.
    SetDlgItemText(IDC_CMP_STATUS, why.empty()
                                       ? lvm5::FormatC("%zu 測定 (前進 %zu、後退 %zu)", runs.size(),
                                                       runs.size() - backward, backward)
                                       : why);
    FillTables();
    UpdatePlot();
}

// Without a result the summary keeps its titles, but the table of points loses its columns, as
// their titles are made from the result.
void CCompareDlg::FillTables() {
    if (!m_result) {
        FillTable(m_summary, SummaryTitles(), {}, true);
        FillTable(m_points, {}, {}, false);
        return;
    }
    FillTable(m_summary, SummaryTitles(), SummaryRows(*m_result, Channel()), true);
    FillTable(m_points, PointTableTitles(*m_result), PointTableRows(*m_result, Channel()), false);
}

// Gives the plot either a message or curves. A message appears when there is no result, or when
// there is one but the chosen channel could not be evaluated; other channels of the same result
// may still have curves.
void CCompareDlg::UpdatePlot() {
    ComparePlotData data;
    const std::size_t c = Channel();
    data.caption = kChannels[c].name;
    if (!m_result) {
        data.message = GetDlgItemText(IDC_CMP_STATUS);
        // With too few files the hint on how to add some takes the place of the status text.
        if (m_runs.size() < kMinRuns)
            data.message = "「追加...」で比較する測定ファイルを 2 つ以上選んでください。";
        m_plot->SetData(std::move(data));
        return;
    }
    const ChannelComparison& ch = m_result->channels[c];
    data.caption += std::string("  ") + CompareKindName(m_result->kind);
    if (!ch.Evaluable()) {
        data.message = ch.error;
        m_plot->SetData(std::move(data));
        return;
    }
    data.caption += "  偏差 (um) / 位置 (mm)";
    if (ch.info->kind == ChannelKind::Angle)
        data.caption += "  角度を高さに積分";
    data.x = ch.x;
    data.runs = ch.profiles;
    data.mean = ch.mean;
    data.bandLow.resize(ch.mean.size());
    data.bandHigh.resize(ch.mean.size());
    // The band is two standard deviations to each side of the mean, point by point: a mean of 5 um
    // with a deviation of 0.5 gives 4 to 6. stddev must be as long as mean.
    for (std::size_t k = 0; k < ch.mean.size(); ++k) {
        data.bandLow[k] = ch.mean[k] - 2 * ch.stddev[k];
        data.bandHigh[k] = ch.mean[k] + 2 * ch.stddev[k];
    }
    for (const SeparatedProfile& s : ch.separated)
        data.separated.push_back({s.name, s.y});
    m_plot->SetData(std::move(data));
}
