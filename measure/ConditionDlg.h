#pragma once
// The conditions dialog: the division count and the sample name. It is the
// only writer of g_nDivisionCount and g_strSampleName.
#include <cstdint>
#include <string>

#include "Dialog.h"

enum : int { IDD_CONDITION = 130, IDC_DIVISION_COUNT = 1000, IDC_SAMPLE_NAME = 1001 };

class CConditionDlg : public CDialog {
  public:
    CConditionDlg();
    ~CConditionDlg() override;

    static const DialogTemplate& Template();

    std::string m_strDivision;  // UTF-8, exchanged with IDC_DIVISION_COUNT
    std::string m_strSample;    // UTF-8, exchanged with IDC_SAMPLE_NAME
    std::uint16_t m_wDivision = 0;

  protected:
    // Loads both strings from the globals each time the window is made.
    int OnCreate() override;
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
};
