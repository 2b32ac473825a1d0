#pragma once
// "記録の設定": the record's details (測定者, 測定器, 被測定物, 備考), the
// reference line of the verdicts and each channel's tolerances. OK checks
// what was typed and refuses, with a message at the field, a text over its
// limit or with control characters, a tolerance that is not a finite number
// above 0, and a local length shorter than two steps or longer than the
// measured length.
#include <cstdint>

#include "Dialog.h"
#include "Lv5Record.h"

class QComboBox;

enum : int {
    IDC_RECORD_TEXT = 1300,       // + RecordText
    IDC_RECORD_TOLERANCE = 1310,  // + 3 channel + 0 tolerance, 1 local length, 2 local tolerance
};

class CRecordDlg : public CDialog {
  public:
    // points: the readings per channel, for the measured lengths.
    CRecordDlg(const lvm5::Lv5Record& record, std::int64_t points);
    ~CRecordDlg() override;

    static const DialogTemplate& Template();
    bool OnInitDialog() override;
    void OnOK() override;

    // The record accepted by OK.
    const lvm5::Lv5Record& Record() const { return m_record; }
    QComboBox* MethodChoice() const { return m_method; }

  private:
    bool Refuse(int id, const std::string& text);
    lvm5::Lv5Record m_record;
    std::int64_t m_points;
    QComboBox* m_method = nullptr;
};
