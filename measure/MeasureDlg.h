#pragma once
// The measurement dialog: one press of "データ取得" acquires one point from the
// instrument and hands it to the run's target (m_pTarget); the run ends after
// the target's last point, or early with "中　断".
#include <string>

#include "Dialog.h"
#include "InstrumentLink.h"
#include "PointTarget.h"

enum : int {
    IDD_MEASURE = 131,
    IDC_MEASURE_STATUS = 402,
    IDC_HORIZONTAL = 403,
    IDC_VERTICAL = 404,
    IDC_YAWING = 405,
    IDC_PITCHING = 406,
};

class CMeasureDlg : public CDialog {
  public:
    CMeasureDlg();
    ~CMeasureDlg() override;

    static const DialogTemplate& Template();
    // The pause between the two queries of a press, in which the instrument
    // answers the first.
    static constexpr unsigned long kQueryPauseMs = 300;

    CInstrumentLink m_link;
    // Where the points go, set by the owner of the run before each run; each
    // point is kept there (and on disk) before it is shown as finished.
    lvm5::IPointTarget* m_pTarget = nullptr;
    int m_nPointIndex = 0;  // the point the next press acquires = points so far
    CStatic m_stYawing;
    CStatic m_stVertical;
    CStatic m_stStatus;
    CStatic m_stPitching;
    CStatic m_stHorizontal;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

  private:
    void AcquirePoint();
    void SetStatus(const std::string& text);
    // Reads off what waits on the line before a press's first query: late
    // answers to an earlier press or stray bytes, which would otherwise shift
    // the reply that the second query reads.
    void DiscardStaleReplies();

    bool m_bRunOver = true;  // no press acquires anything once the run ended
    bool m_bInPress = false;
    bool m_bJournalNoticeShown = false;  // the operator is told once per run
};
