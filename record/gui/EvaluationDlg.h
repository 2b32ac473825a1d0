#pragma once
// The "真直度評価" dialog: the step length (editable, kept in the settings), a
// table of the four channels by the three reference lines (straightness
// error, slope in um/m and in seconds, where the extremes lie), and a plot of
// the deviations of one chosen channel and line with the two lines of its
// zone. "表をコピー" puts the table on the clipboard as tab-separated text;
// "記録の設定..." edits the measurement's record (details and tolerances), and
// the report of the measurement by its record is previewed, printed or saved
// as a PDF.
#include <string>

#include "Dialog.h"
#include "Evaluation.h"
#include "Lv5Record.h"

class CLvm5Doc;
class CDeviationPlot;
class QComboBox;
class QTableWidget;

enum : int {
    IDC_EVAL_STEP = 1200,
    IDC_EVAL_APPLY = 1201,
    IDC_EVAL_POINTS = 1202,
    IDC_EVAL_CONVENTION = 1203,
    IDC_EVAL_COPY = 1204,
    IDC_EVAL_RECORD = 1205,
    IDC_EVAL_PREVIEW = 1206,
    IDC_EVAL_PRINT = 1207,
    IDC_EVAL_PDF = 1208,
};

class CEvaluationDlg : public CDialog {
  public:
    // doc must outlive the dialog's run; stepMm: the step to begin with. The
    // record and a changed step length go into doc (marked modified).
    CEvaluationDlg(CLvm5Doc& doc, double stepMm);
    ~CEvaluationDlg() override;

    static const DialogTemplate& Template();
    bool OnInitDialog() override;

    // The step length in use (the last one applied).
    double StepLength() const { return m_step; }

    // ---- what tests look at while the dialog runs
    const lvm5::eval::Evaluation& Result() const { return m_eval; }
    QTableWidget* Table() const { return m_table; }
    CDeviationPlot* Plot() const { return m_plot; }
    QComboBox* ChannelChoice() const { return m_channel; }
    QComboBox* MethodChoice() const { return m_method; }

    // The record the report is made by: the document's, with the step in use.
    lvm5::Lv5Record ReportRecord() const;

  private:
    void OnApply();
    void OnCopy();
    void OnRecord();
    void OnReport(int id);
    void Evaluate();
    void FillTable();
    void UpdatePlot();

    CLvm5Doc& m_doc;
    double m_step;
    lvm5::eval::Evaluation m_eval;
    QTableWidget* m_table = nullptr;
    CDeviationPlot* m_plot = nullptr;
    QComboBox* m_channel = nullptr;
    QComboBox* m_method = nullptr;
};
