#pragma once
// "測定オプション": whether "測定開始" runs the extended measurement, how it
// decides that the reading has settled, and whether the chart's y labels
// carry decimals. OK stores the options in the settings
// file; a value that cannot be used is refused with a message at its field.
#include <string>

#include "CaptureOptions.h"
#include "Dialog.h"

enum : int {
    IDD_MEASURE_OPTIONS = 136,
    IDC_OPT_EXTENDED = 1100,
    IDC_OPT_WATCH_HORZ = 1101,
    IDC_OPT_WATCH_VERT = 1102,
    IDC_OPT_WATCH_YAW = 1103,
    IDC_OPT_WATCH_PITCH = 1104,
    IDC_OPT_WINDOW_UM = 1105,
    IDC_OPT_WINDOW_SEC = 1106,
    IDC_OPT_DWELL_MS = 1107,
    IDC_OPT_AVERAGE = 1108,
    IDC_OPT_Y_DECIMALS = 1109,
};

class CMeasureOptionsDlg : public CDialog {
  public:
    CMeasureOptionsDlg();
    ~CMeasureOptionsDlg() override;

    static const DialogTemplate& Template();
    // The check boxes of the watched channels, in channel order.
    static constexpr int kWatchIds[lvm5::kChannelCount] = {IDC_OPT_WATCH_HORZ, IDC_OPT_WATCH_VERT,
                                                           IDC_OPT_WATCH_YAW, IDC_OPT_WATCH_PITCH};

    // Loaded from the settings file as each run begins; after OK, what was stored.
    lvm5::CaptureOptions m_options;
    // The chart's y labels with decimals (a drawing option kept beside them).
    bool m_bYLabelDecimals = false;

  protected:
    // Loads the stored options each time the window is made.
    int OnCreate() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

  private:
    int m_nExtended = 0;
    int m_nWatched[lvm5::kChannelCount] = {};
    int m_nAverage = 0;
    int m_nYLabelDecimals = 0;
    std::string m_strWindowUm;
    std::string m_strWindowSec;
    std::string m_strDwellMs;
};

namespace lvm5 {
// Texts of the dialog's refusals.
extern const char* const kOptionWindowText;
extern const char* const kOptionDwellText;
extern const char* const kOptionNoChannelText;
extern const char* const kOptionSaveFailedText;
}  // namespace lvm5
