#pragma once
// The "繰り返し測定の比較" dialog: measurement files added (several at once)
// and each marked forward or backward (the check: measured from the far
// end), the kind (repeat, level reversal, straightedge reversal), the channel
// and the step length; a plot of every run and their mean with a band of
// +-2 sigma, and for a reversal the separated profiles; the straightness of
// each run and of the mean, the per-point table; "表をコピー" puts both on
// the clipboard as tab-separated text, "印刷プレビュー" and "PDF で保存..."
// give the record page of the channel shown.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Comparison.h"
#include "Dialog.h"

class CComparePlot;
class CLvm5Doc;
class QCheckBox;
class QComboBox;
class QTableWidget;

enum : int {
    IDC_CMP_ADD = 1300,
    IDC_CMP_REMOVE = 1301,
    IDC_CMP_STEP = 1302,
    IDC_CMP_APPLY = 1303,
    IDC_CMP_SWAP = 1304,
    IDC_CMP_STATUS = 1305,
    IDC_CMP_CONVENTION = 1306,
    IDC_CMP_COPY = 1307,
    IDC_CMP_PREVIEW = 1308,
    IDC_CMP_PDF = 1309,
};

class CCompareDlg : public CDialog {
  public:
    // stepMm: the setting, for files whose record keeps no step length.
    explicit CCompareDlg(double stepMm);
    ~CCompareDlg() override;

    static const DialogTemplate& Template();
    bool OnInitDialog() override;

    // Reads the files and adds them as forward runs; a file that cannot be
    // read is said in a box and left out. What "追加..." does with the files
    // chosen.
    void AddFiles(const std::vector<std::string>& paths);

    // ---- what tests look at while the dialog runs
    const std::optional<lvm5::eval::Comparison>& Result() const { return m_result; }
    QTableWidget* FileTable() const { return m_files; }
    QComboBox* KindChoice() const { return m_kind; }
    QComboBox* ChannelChoice() const { return m_channel; }
    CComparePlot* Plot() const { return m_plot; }
    QTableWidget* SummaryTable() const { return m_summary; }
    QTableWidget* PointTable() const { return m_points; }

  private:
    struct Run {
        std::string path;
        std::unique_ptr<CLvm5Doc> doc;
    };
    void ShowRun(const Run& run);  // its row in the file table
    void OnAdd();
    void OnRemove();
    void OnApply();
    void OnCopy();
    void OnPage(int id);  // print preview or PDF of the channel shown
    void OnKindChanged();
    void Recompute();
    void FillTables();
    void UpdatePlot();
    double StepOf(const Run& run) const;
    std::size_t Channel() const;

    double m_setting;
    std::optional<double> m_step;  // applied in the dialog: for every file
    std::vector<Run> m_runs;
    std::optional<lvm5::eval::Comparison> m_result;
    QTableWidget* m_files = nullptr;
    QComboBox* m_kind = nullptr;
    QComboBox* m_channel = nullptr;
    CComparePlot* m_plot = nullptr;
    QTableWidget* m_summary = nullptr;
    QTableWidget* m_points = nullptr;
    bool m_filling = false;  // the file table is being filled, not edited
};
