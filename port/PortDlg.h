#pragma once
// The "通信ポート設定" dialog: the serial devices present (refreshed about once
// a second while it is open), the device chosen or typed as a path, which
// device COM1 is now and why, and "接続テスト", which asks the instrument for
// one reading without blocking the window. OK stores the choice in the
// settings ("Settings" / "Port"); an empty path removes it.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Dialog.h"
#include "PortList.h"
#include "PortProbe.h"

enum : int {
    IDD_PORT = 140,
    IDC_PORT_LIST = 1100,
    IDC_PORT_PATH = 1101,
    IDC_PORT_IN_FORCE = 1102,
    IDC_PORT_TEST = 1103,
    IDC_PORT_TEST_STATUS = 1104,
    IDC_PORT_HORIZONTAL = 1105,
    IDC_PORT_VERTICAL = 1106,
    IDC_PORT_YAWING = 1107,
    IDC_PORT_PITCHING = 1108,
};

class CPortDlg : public CDialog {
  public:
    CPortDlg();
    ~CPortDlg() override;

    static const DialogTemplate& Template();
    int DoModal() override;

    // The choice as stored in the settings; empty when none.
    static std::string ReadChoice();
    static bool WriteChoice(const std::string& path);

    // ---- what tests look at
    const std::vector<lvm5::port::PortEntry>& Entries() const { return m_entries; }
    bool IsTesting() const { return m_bTesting; }
    const lvm5::port::ConnectionTestResult& LastResult() const { return m_lastResult; }
    // Lists the devices again now, as the dialog's timer does.
    void RefreshList();

    static constexpr int kRefreshMs = 1000;

  protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

  private:
    void OnTest();
    void ShowResult(const lvm5::port::ConnectionTestResult& r);
    void ShowInForce();
    void SelectRowFor(const std::string& path);
    std::string ChosenPath() const;
    // Waits for a running test and drops any result still on its way.
    void EndTest();

    std::vector<lvm5::port::PortEntry> m_entries;
    std::thread m_worker;
    // Alive while the test's result is wanted; the result, queued on the
    // window's thread, is shown only if it still is.
    std::shared_ptr<char> m_testToken;
    bool m_bTesting = false;
    std::string m_testDevice;  // the device of the test under way or last run
    lvm5::port::ConnectionTestResult m_lastResult;
    std::string m_strSavedChoice;  // as the dialog opened
};
