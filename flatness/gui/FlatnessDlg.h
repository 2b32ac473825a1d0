#pragma once
// The "平面度測定" window: the set-up of a Union Jack or grid job (method,
// plate size, margin, foot spacings or the proposal, channel, sign,
// reference), the layout with the next line marked, "測定" running the
// measurement dialog in force for the selected line, the readings of that
// line, the evaluation with the isometric maps, the plan view and the
// residuals, the job file (.lvf), the report (preview, print, PDF) and the
// tables copied as tab-separated text.
//
// Each line's points are journalled as a measurement run's are, one journal
// per line, kept until the job is saved (or given up on closing).
#include <map>
#include <memory>
#include <string>

#include "Dialog.h"
#include "Flatness.h"
#include "MeasureDlg.h"
#include "MeasureExDlg.h"

class CDrawingPane;
class QComboBox;
class QTabWidget;
class QTableWidget;

namespace lvm5::journal {
class CRunJournal;
}

enum : int {
    IDC_FL_PLATE_L = 1400,
    IDC_FL_PLATE_W = 1401,
    IDC_FL_MARGIN = 1402,
    IDC_FL_SIDE_STEP = 1403,
    IDC_FL_PROPOSE = 1404,
    IDC_FL_COLUMNS = 1405,
    IDC_FL_ROWS = 1406,
    IDC_FL_XSTEP = 1407,
    IDC_FL_YSTEP = 1408,
    IDC_FL_MAKE_GRID = 1409,
    IDC_FL_INVERT = 1410,
    IDC_FL_SAMPLE = 1411,
    IDC_FL_OPERATOR = 1412,
    IDC_FL_MEASURE = 1413,
    IDC_FL_STATUS = 1414,
    IDC_FL_OPEN = 1415,
    IDC_FL_SAVE = 1416,
    IDC_FL_PREVIEW = 1417,
    IDC_FL_PRINT = 1418,
    IDC_FL_PDF = 1419,
    IDC_FL_COPY = 1420,
};

class CFlatnessDlg : public CDialog {
  public:
    CFlatnessDlg();
    ~CFlatnessDlg() override;

    static const DialogTemplate& Template();
    bool OnInitDialog() override;
    // Offers an unsaved job for saving first.
    void OnCancel() override;

    // Journals go into folder; none: no journal (unattended runs).
    void SetJournalFolder(const std::string& folder) { m_journalFolder = folder; }

    // What "開く..." and "保存..." do with the path chosen; false after the
    // reason was shown (the job then stays as it was).
    bool OpenJob(const std::string& path);
    bool SaveJob(const std::string& path);
    // "測定" on line index (the selected one).
    void MeasureLine(int index);
    void SelectLine(int index);
    int SelectedLine() const { return m_selected; }
    // The report's PDF; false after the reason was shown.
    bool SaveReport(const std::string& path);
    // What "表をコピー" puts on the clipboard.
    std::string TablesText() const;

    // ---- what tests and the frame look at
    const lvm5::flat::Job& GetJob() const { return m_job; }
    const lvm5::flat::Result& GetResult() const { return m_result; }
    bool IsModified() const { return m_bModified; }
    const std::string& PathName() const { return m_path; }
    QTableWidget* LineTable() const { return m_lines; }
    QTableWidget* ReadingTable() const { return m_readings; }
    QTableWidget* ResultTable() const { return m_results; }
    QComboBox* MethodChoice() const { return m_method; }
    QComboBox* ChannelChoice() const { return m_channel; }
    QComboBox* ReferenceChoice() const { return m_reference; }
    QTabWidget* Maps() const { return m_maps; }

    CMeasureDlg m_dlgMeasure;
    CMeasureExDlg m_dlgMeasureEx;

  private:
    void OnPropose();
    void OnMakeGrid();
    void OnOpen();
    void OnSave();
    void OnReport(int id);
    void OnCopy();
    void OnLineEdited(int row, int column);
    // A new layout replaces the job; false when the user keeps the old one.
    bool ReplaceJob(lvm5::flat::Job job);
    void ReadFields();  // sample, operator and plate into the job
    void ShowFields();  // the job into the set-up fields
    void Refresh();     // evaluation, tables and pictures
    void FillLines();
    void FillReadings();
    void ShowMessage(const std::string& text);
    void EndJournals();

    lvm5::flat::Job m_job;
    lvm5::flat::Result m_result;
    std::string m_path;
    bool m_bModified = false;
    int m_selected = 0;
    bool m_filling = false;
    std::string m_journalFolder;
    std::map<std::string, std::unique_ptr<lvm5::journal::CRunJournal>> m_journals;

    QComboBox* m_method = nullptr;
    QComboBox* m_channel = nullptr;
    QComboBox* m_reference = nullptr;
    QTableWidget* m_lines = nullptr;
    QTableWidget* m_readings = nullptr;
    QTableWidget* m_results = nullptr;
    CDrawingPane* m_layout = nullptr;
    QTabWidget* m_maps = nullptr;
    CDrawingPane* m_iso = nullptr;
    CDrawingPane* m_plan = nullptr;
    CDrawingPane* m_residuals = nullptr;
};
