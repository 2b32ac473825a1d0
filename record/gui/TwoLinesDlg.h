#pragma once
// The "直角度・平行度" dialog: two measurement files, the kind (squareness or
// parallelism), the channel, the reference line, each file's step length
// (its record's, else the setting) and the optical square's error; a drawing
// of the two lines with their reference lines and the angle, the figures,
// "結果をコピー" for them as tab-separated text, and the record page through
// "印刷プレビュー" and "PDF で保存...".
#include <memory>
#include <optional>
#include <string>

#include "Dialog.h"
#include "TwoLines.h"

class CLvm5Doc;
class CTwoLinesPlot;
class QComboBox;
class QTableWidget;

enum : int {
    IDC_TL_LABEL1 = 1400,
    IDC_TL_FILE1 = 1401,
    IDC_TL_BROWSE1 = 1402,
    IDC_TL_LABEL2 = 1403,
    IDC_TL_FILE2 = 1404,
    IDC_TL_BROWSE2 = 1405,
    IDC_TL_STEP1 = 1406,
    IDC_TL_STEP2 = 1407,
    IDC_TL_SQUARE = 1408,
    IDC_TL_APPLY = 1409,
    IDC_TL_STATUS = 1410,
    IDC_TL_CONVENTION = 1411,
    IDC_TL_COPY = 1412,
    IDC_TL_PREVIEW = 1413,
    IDC_TL_PDF = 1414,
};

class CTwoLinesDlg : public CDialog {
  public:
    // stepMm: the setting, for files whose record keeps no step length.
    explicit CTwoLinesDlg(double stepMm);
    ~CTwoLinesDlg() override;

    static const DialogTemplate& Template();
    bool OnInitDialog() override;

    // Reads a file as line 0 or 1 (what "参照..." does with the file
    // chosen); false, with a box that says why, when it cannot be read.
    bool SetFile(int line, const std::string& path);

    // ---- what tests look at while the dialog runs
    const std::optional<lvm5::eval::TwoLineResult>& Result() const { return m_result; }
    QComboBox* KindChoice() const { return m_kind; }
    QComboBox* ChannelChoice() const { return m_channel; }
    QComboBox* MethodChoice() const { return m_method; }
    CTwoLinesPlot* Plot() const { return m_plot; }
    QTableWidget* Figures() const { return m_figures; }

  private:
    void OnBrowse(int line);
    void OnApply();
    void OnCopy();
    void OnPage(int id);  // print preview or PDF of the record page
    void Recompute();
    void UpdateView();
    lvm5::eval::TwoLineKind Kind() const;

    double m_setting;
    std::string m_path[2];
    std::unique_ptr<CLvm5Doc> m_doc[2];
    double m_step[2];
    double m_squareError = 0;
    std::optional<lvm5::eval::TwoLineResult> m_result;
    std::string m_error;
    QComboBox* m_kind = nullptr;
    QComboBox* m_channel = nullptr;
    QComboBox* m_method = nullptr;
    CTwoLinesPlot* m_plot = nullptr;
    QTableWidget* m_figures = nullptr;
};
