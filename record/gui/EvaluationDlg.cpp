/*
 * Evaluates the straightness of a document's channels for a step length and shows the results as a
 * table and a plot. Evaluate() is the centre: it refreshes m_eval and then the verdict line, table
 * and plot, and both a new step and an edited record end in it. The combo boxes only call
 * UpdatePlot(), which reads m_eval and the document again without a new evaluation. Reports are
 * built from the document and a copy of its record that carries the dialog's step.
 */
#include "EvaluationDlg.h"

#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <new>

#include "DeviationPlot.h"
#include "Format.h"
#include "GuiPrompts.h"
#include "Lvm5Doc.h"
#include "RecordDlg.h"
#include "RecordSettings.h"
#include "Report.h"
#include "ReportView.h"
#include "Verdict.h"
#include "WaitCursor.h"
#include "WinApp.h"

using namespace lvm5::eval;

namespace {

constexpr unsigned kEditStyle = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;

// The space between y 20 and 284 is left free for the table, the combo boxes and the plot, which
// OnInitDialog creates.
const DialogTemplate kEvaluationTemplate{
    "真直度評価",
    "ＭＳ Ｐゴシック",
    10,
    420,
    332,
    {
        {DlgCtl::StaticLeft, -1, "ステップ長", 7, 9, 40, 10},
        {DlgCtl::Edit, IDC_EVAL_STEP, "", 50, 7, 60, 12, kEditStyle},
        {DlgCtl::StaticLeft, -1, "mm", 114, 9, 14, 10},
        {DlgCtl::DefPushButton, IDC_EVAL_APPLY, "再計算", 132, 6, 50, 14, WS_TABSTOP},
        {DlgCtl::StaticLeft, IDC_EVAL_POINTS, "", 196, 9, 217, 10},
        {DlgCtl::StaticLeft, IDC_EVAL_CONVENTION, "", 7, 284, 406, 26},
        {DlgCtl::PushButton, IDC_EVAL_COPY, "表をコピー", 7, 312, 56, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDC_EVAL_RECORD, "記録の設定...", 69, 312, 62, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDC_EVAL_PREVIEW, "印刷プレビュー", 137, 312, 62, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDC_EVAL_PRINT, "印刷...", 205, 312, 50, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDC_EVAL_PDF, "PDF で保存...", 261, 312, 62, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDCANCEL, "閉じる", 363, 312, 50, 14, WS_TABSTOP},
    }};

// Where the widgets without a template kind go, in dialog units. The table
// holds its header and all twelve rows (four channels by three lines).
constexpr int kTableY = 24, kTableHeight = 140;
// In dialog units the table ends at 24 + 140 = 164, the choices take 168 to 180 and the plot 184
// to 280, just above the convention text at 284. Moving one means checking the others and the
// template.
constexpr int kChoiceY = 168;
constexpr int kPlotY = 184, kPlotHeight = 96;
constexpr int kWidth = 406, kMargin = 7;

const char* const kTextNotStored =
    "設定ファイルに書き込めませんでした。ステップ長は保存されていません。";

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

CEvaluationDlg::CEvaluationDlg(CLvm5Doc& doc, double stepMm)
    : CDialog(kEvaluationTemplate), m_doc(doc), m_step(stepMm) {
    OnCommand(IDC_EVAL_APPLY, [this] { OnApply(); });
    OnCommand(IDC_EVAL_COPY, [this] { OnCopy(); });
    OnCommand(IDC_EVAL_RECORD, [this] { OnRecord(); });
    // One handler serves the three output buttons. The id is captured by value because the loop
    // variable is gone by the time a button is pressed.
    for (int id : {IDC_EVAL_PREVIEW, IDC_EVAL_PRINT, IDC_EVAL_PDF})
        OnCommand(id, [this, id] { OnReport(id); });
}

// Works on a copy, so the document stays unmodified. The dialog's step replaces the stored one, so
// that verdicts and reports use the step of the results on screen.
lvm5::Lv5Record CEvaluationDlg::ReportRecord() const {
    lvm5::Lv5Record r = m_doc.m_record.value_or(lvm5::Lv5Record{});
    r.stepMm = m_step;
    return r;
}

void CEvaluationDlg::OnRecord() {
    // The document's own record comes first, then the remembered defaults, then an empty record.
    lvm5::Lv5Record start =
        m_doc.m_record ? *m_doc.m_record : lvm5::g_recordDefaults.value_or(lvm5::Lv5Record{});
    start.stepMm = m_step;
    CRecordDlg dlg(start, m_eval.points);
    if (dlg.DoModal() != IDOK)
        return;
    // The document is marked as modified only if the record differs. A document without a record
    // differs from any, so accepting the dialog then counts as a change.
    if (m_doc.m_record != dlg.Record()) {
        m_doc.m_record = dlg.Record();
        m_doc.SetModifiedFlag(true);
    }
    // The defaults in memory change even if writing them to the settings fails below; the message
    // concerns only the stored copy.
    lvm5::g_recordDefaults = dlg.Record();
    if (AfxGetApp() && !SaveRecordDefaults(dlg.Record()))
        MessageBox("設定ファイルに書き込めませんでした。記録の既定値は保存されていません。",
                   kEvaluationTemplate.caption, MB_OK | MB_ICONEXCLAMATION);
    // The verdicts depend on the record, so they are judged anew.
    Evaluate();
}

void CEvaluationDlg::OnReport(int id) {
    // Declared outside the try block so that the data outlives it, while the wait cursor ends with
    // the block, before any further window opens.
    std::optional<lvm5::report::ReportData> data;
    try {
        CWaitCursor wait;
        data = lvm5::report::MakeReport(m_doc, m_doc.GetPathName(), ReportRecord(),
                                        std::time(nullptr));
    } catch (const std::bad_alloc&) {
        MessageBox(kTextNoMemory, kEvaluationTemplate.caption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (id == IDC_EVAL_PREVIEW) {
        PreviewReport(*data);
        return;
    }
    if (id == IDC_EVAL_PRINT) {
        PrintReport(*data);
        return;
    }
    std::string proposed = m_doc.GetPathName();
    // The extension is cut only if no slash follows the dot. "/data/run.x" becomes
    // "/data/run-record.pdf", while "/m.1/run" keeps its folder name and becomes
    // "/m.1/run-record.pdf".
    if (const auto dot = proposed.rfind('.');
        dot != std::string::npos && proposed.find('/', dot) == std::string::npos)
        proposed.erase(dot);
    // With an empty document path the file dialog starts without a proposed name.
    if (!proposed.empty())
        proposed += "-record.pdf";
    CFileDialog dialog(false, "pdf", proposed.c_str(),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                       "PDF (*.pdf)|*.pdf|AllFiles(*.*)|*||", this);
    if (dialog.DoModal() != IDOK)
        return;
    std::string error;
    bool saved = false;
    {
        // The inner block ends the wait cursor before an error box is shown.
        CWaitCursor wait;
        saved = SaveReportPdf(*data, dialog.GetPathName(), &error);
    }
    if (!saved)
        MessageBox(error, kEvaluationTemplate.caption, MB_OK | MB_ICONEXCLAMATION);
}

CEvaluationDlg::~CEvaluationDlg() = default;

const DialogTemplate& CEvaluationDlg::Template() {
    return kEvaluationTemplate;
}

bool CEvaluationDlg::OnInitDialog() {
    // Comes first because the code below needs the dialog window and the template's controls.
    const bool result = CDialog::OnInitDialog();
    QDialog* win = GetDialogWindow();
    // Converts dialog units to pixels, so the widgets made here line up with those of the
    // template.
    auto px = [this](int x, int y, int cx, int cy) { return DialogUnitsRect(x, y, cx, cy); };

    // The dialog window is the parent and deletes the table, as it does the other widgets created
    // here.
    m_table = new QTableWidget(win);
    m_table->setGeometry(px(kMargin, kTableY, kWidth, kTableHeight));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    const std::vector<std::string> titles = TableTitles();
    // FillTable() takes its number of columns from this.
    m_table->setColumnCount(static_cast<int>(titles.size()));
    QStringList headers;
    for (const std::string& t : titles)
        headers << Text(t);
    m_table->setHorizontalHeaderLabels(headers);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    auto* label = new QLabel(QStringLiteral("グラフ"), win);
    label->setGeometry(px(kMargin, kChoiceY + 2, 30, 10));
    m_channel = new QComboBox(win);
    m_channel->setGeometry(px(40, kChoiceY, 70, 12));
    // Items are added in the order of kChannels, since UpdatePlot() uses the selected index
    // directly for m_eval.channels. The method names below likewise index the results by method.
    for (const ChannelInfo& c : kChannels)
        m_channel->addItem(QString::fromLatin1(c.name));
    m_method = new QComboBox(win);
    m_method->setGeometry(px(114, kChoiceY, 70, 12));
    for (const char* name : kMethodNames)
        m_method->addItem(Text(name));
    m_method->setCurrentIndex(static_cast<int>(Method::MinimumZone));
    // Connected after the boxes are filled and preset; those steps change the index too and would
    // call UpdatePlot() before there is a plot or a result.
    QObject::connect(m_channel, &QComboBox::currentIndexChanged, win, [this] { UpdatePlot(); });
    QObject::connect(m_method, &QComboBox::currentIndexChanged, win, [this] { UpdatePlot(); });
    // Widgets created after the template's controls would come last in the tab order. This chain
    // puts them between the recalculate and copy buttons.
    QWidget::setTabOrder(GetDlgItem(IDC_EVAL_APPLY)->GetSafeHwnd(), m_table);
    QWidget::setTabOrder(m_table, m_channel);
    QWidget::setTabOrder(m_channel, m_method);
    QWidget::setTabOrder(m_method, GetDlgItem(IDC_EVAL_COPY)->GetSafeHwnd());

    m_plot = new CDeviationPlot(win);
    m_plot->setGeometry(px(kMargin, kPlotY, kWidth, kPlotHeight));

    if (auto* convention = qobject_cast<QLabel*>(GetDlgItem(IDC_EVAL_CONVENTION)->GetSafeHwnd()))
        convention->setWordWrap(true);
    SetDlgItemText(IDC_EVAL_CONVENTION, kConventionText);
    SetDlgItemText(IDC_EVAL_STEP, ShortestNumber(m_step));
    // Last, because it writes to the table, the plot and the points label, which must exist by
    // now.
    Evaluate();
    return result;
}

// Input that cannot be parsed leaves the step and all results as they were.
void CEvaluationDlg::OnApply() {
    const std::optional<double> step = ParseStepLength(GetDlgItemText(IDC_EVAL_STEP));
    if (!step) {
        MessageBox(kTextBadStep, kEvaluationTemplate.caption, MB_OK | MB_ICONEXCLAMATION);
        if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(IDC_EVAL_STEP))) {
            edit->SetFocus();
            // Selects the whole text so that typing replaces it.
            edit->SetSel(0, -1);
        }
        return;
    }
    m_step = *step;
    // Existing defaults follow the new step; none are created here.
    if (lvm5::g_recordDefaults)
        lvm5::g_recordDefaults->stepMm = m_step;
    // Applying the step the record already has does not mark the document as modified.
    if (m_doc.m_record && m_doc.m_record->stepMm != m_step) {
        m_doc.m_record->stepMm = m_step;
        m_doc.SetModifiedFlag(true);
    }
    // A failed write is only reported; the new step still applies to this dialog.
    if (AfxGetApp() && !lvm5::eval::SaveStepLength(m_step))
        MessageBox(kTextNotStored, kEvaluationTemplate.caption, MB_OK | MB_ICONEXCLAMATION);
    Evaluate();
}

void CEvaluationDlg::OnCopy() {
    // The text is made from m_eval, not from the table's cells or selection, so the copy covers
    // the whole result.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(Text(TableTsv(m_eval)));
}

void CEvaluationDlg::Evaluate() {
    m_eval = lvm5::eval::Evaluate(m_doc, m_step);
    std::string points = lvm5::FormatC("測定点数 %lld", static_cast<long long>(m_eval.points));
    // Without a record there are no verdicts, and the line shows just the number of points.
    // Channels whose overall verdict is None are left out.
    if (m_doc.m_record) {
        const lvm5::record::Verdicts v = lvm5::record::JudgeAll(m_doc, m_eval, ReportRecord());
        for (std::size_t c = 0; c < kChannelCount; ++c) {
            const auto overall = v.channels[c].Overall(v.method);
            if (overall != lvm5::record::Verdict::None)
                points += std::string("  ") + kChannels[c].name + " " +
                          lvm5::record::VerdictText(overall);
        }
    }
    SetDlgItemText(IDC_EVAL_POINTS, points);
    FillTable();
    UpdatePlot();
}

void CEvaluationDlg::FillTable() {
    const auto rows = TableRows(m_eval);
    // Spans outlast a refill, so a channel that has become evaluable would otherwise keep its
    // number cells merged.
    m_table->clearSpans();
    m_table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& cells = rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < m_table->columnCount(); ++c) {
            // Rows may have fewer cells than the table has columns. The rest get empty items, so
            // every cell has one and item(r, 2) below is not null.
            const std::string text =
                c < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(c)] : "";
            auto* item = new QTableWidgetItem(Text(text));
            if (c >= 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item and deletes the one it replaces.
            m_table->setItem(r, c, item);
        }
        // A channel that is not evaluable: its reason across the number columns.
        if (cells.size() == 3) {
            m_table->item(r, 2)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            m_table->setSpan(r, 2, 1, m_table->columnCount() - 2);
        }
    }
    m_table->resizeRowsToContents();
}

void CEvaluationDlg::UpdatePlot() {
    if (!m_plot)
        return;
    // An empty selection has index -1, which is raised to 0 before it is used as an index.
    const std::size_t c = static_cast<std::size_t>(std::max(0, m_channel->currentIndex()));
    const std::size_t m = static_cast<std::size_t>(std::max(0, m_method->currentIndex()));
    const ChannelResult& ch = m_eval.channels[c];
    PlotData data;
    data.caption = std::string(ch.info->name) + "  " + kMethodNames[m];
    // The channel's reason takes the place of the plot.
    if (!ch.Evaluable()) {
        data.message = ch.error;
        m_plot->SetData(std::move(data));
        return;
    }
    const LineResult& line = ch.result.methods[m];
    try {
        // The profile is built again from the document's readings at each call. A negative count
        // is raised to 0 first, as the cast to an unsigned type would make it huge.
        Profile profile =
            MakeProfile(ch.info->kind, ChannelReadings(m_doc, c),
                        static_cast<std::size_t>(std::max<std::int64_t>(0, m_eval.points)), m_step);
        // Must come before the next line, which moves x out of the profile.
        data.deviation = Deviations(profile.x, profile.y, line.line);
        data.x = std::move(profile.x);
    } catch (const std::bad_alloc&) {
        data.message = kTextNoMemory;
        m_plot->SetData(std::move(data));
        return;
    }
    // The limits come from the stored result of the chosen method, and the plot scales its y axis
    // by them.
    data.zoneHigh = line.maxDeviation;
    data.zoneLow = line.minDeviation;
    data.caption += "  真直度 " + Fixed4(line.error) + " um";
    if (ch.info->kind == ChannelKind::Angle)
        data.caption += "  (角度を高さに積分)";
    m_plot->SetData(std::move(data));
}
