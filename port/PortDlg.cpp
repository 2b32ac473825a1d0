/*
 * Runs the dialog in which the operator picks and tries out the device behind COM1. The path edit
 * holds the choice: selecting a row writes its path there, typing selects the matching row, and OK
 * stores the trimmed text. A timer lists the devices again and rebuilds the rows when they
 * changed. A connection test runs on a worker thread and posts its result to the window's thread,
 * where ShowResult fills in the fields. EndTest joins that worker and must run before another test
 * starts or the dialog object goes away.
 */
#include "PortDlg.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>
#include <filesystem>

#include "PortConfig.h"
#include "Reading.h"
#include "WinApp.h"

namespace {

constexpr unsigned kEditStyle = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;

const DialogTemplate kPortTemplate{
    "通信ポート設定",
    "ＭＳ Ｐゴシック",
    10,
    300,
    190,
    {
        {DlgCtl::StaticLeft, -1, "接続されているシリアルポート（抜き差しに合わせて更新されます）",
         7, 7, 286, 10},
        {DlgCtl::ListBox, IDC_PORT_LIST, "", 7, 19, 286, 62, WS_BORDER | WS_TABSTOP},
        {DlgCtl::StaticLeft, -1, "ポート", 7, 89, 30, 10},
        {DlgCtl::Edit, IDC_PORT_PATH, "", 40, 87, 253, 12, kEditStyle},
        {DlgCtl::StaticLeft, IDC_PORT_IN_FORCE, "", 7, 104, 286, 10, SS_SUNKEN},
        {DlgCtl::PushButton, IDC_PORT_TEST, "接続テスト", 7, 119, 60, 14, WS_TABSTOP},
        {DlgCtl::StaticLeft, IDC_PORT_TEST_STATUS, "", 72, 121, 221, 10, SS_SUNKEN},
        {DlgCtl::StaticLeft, -1, "Horizontal", 14, 140, 40, 10},
        {DlgCtl::StaticLeft, IDC_PORT_HORIZONTAL, "", 56, 140, 40, 10, SS_SUNKEN},
        {DlgCtl::StaticLeft, -1, "um", 100, 140, 15, 10},
        {DlgCtl::StaticLeft, -1, "Vertical", 150, 140, 40, 10},
        {DlgCtl::StaticLeft, IDC_PORT_VERTICAL, "", 192, 140, 40, 10, SS_SUNKEN},
        {DlgCtl::StaticLeft, -1, "um", 236, 140, 15, 10},
        {DlgCtl::StaticLeft, -1, "Yawing", 14, 154, 40, 10},
        {DlgCtl::StaticLeft, IDC_PORT_YAWING, "", 56, 154, 40, 10, SS_SUNKEN},
        {DlgCtl::StaticLeft, -1, "sec", 100, 154, 20, 10},
        {DlgCtl::StaticLeft, -1, "Pitching", 150, 154, 40, 10},
        {DlgCtl::StaticLeft, IDC_PORT_PITCHING, "", 192, 154, 40, 10, SS_SUNKEN},
        {DlgCtl::StaticLeft, -1, "sec", 236, 154, 20, 10},
        {DlgCtl::DefPushButton, IDOK, "OK", 181, 170, 50, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDCANCEL, "ｷｬﾝｾﾙ", 243, 170, 50, 14, WS_TABSTOP},
    }};

// ShowResult pairs these with the raw readings by index, so the order must stay that of r.raw.
constexpr int kValueIds[4] = {IDC_PORT_HORIZONTAL, IDC_PORT_VERTICAL, IDC_PORT_YAWING,
                              IDC_PORT_PITCHING};

const char* const kWarningCaption = "WARNING";
const char* const kTestingText = "接続テスト中です…";
const char* const kNotAPathText =
    "ポートはデバイスのパス（/ で始まる名前、例 /dev/ttyUSB0）で指定してください。";
const char* const kNotStoredText =
    "設定ファイルに書き込めませんでした。ポートの選択は保存されていません。";

// Strips only spaces and tabs. A text of nothing else comes out empty, which OnOK treats as no
// choice.
std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    return s.substr(i);
}

std::string RowText(const lvm5::port::PortEntry& e) {
    return e.description + "  " + e.path;
}

std::string RowTip(const lvm5::port::PortEntry& e) {
    std::string tip = e.description + "\n" + e.path;
    // A link path names its real device on a third line: a by-id path leading to /dev/ttyUSB0 adds
    // "→ ttyUSB0".
    if (e.path != e.device)
        tip += "\n→ " + std::filesystem::path(e.device).filename().string();
    return tip;
}

// A long device name shown elided in the middle, whole in the tooltip. Only
// the device gives way: the words around it (why it is in force, what the
// test found) are what the line is there to say.
void SetElided(QLabel* label, const std::string& text, const std::string& device = {}) {
    if (!label)
        return;
    const QString whole = QString::fromStdString(text);
    // The width left for text once the margin on both sides and four spare pixels are taken off.
    const int room = label->contentsRect().width() - 2 * label->margin() - 4;
    const QFontMetrics fm(label->font());
    // Searching for an empty string would succeed at position 0, so an empty device is turned into
    // "not found" here.
    const auto at = device.empty() ? std::string::npos : text.find(device);
    QString shown;
    if (at != std::string::npos) {
        const QString before = QString::fromStdString(text.substr(0, at));
        const QString after = QString::fromStdString(text.substr(at + device.size()));
        const int left = room - fm.horizontalAdvance(before) - fm.horizontalAdvance(after);
        // The device is elided alone only if more than four ellipsis widths remain for it. With a
        // room of 300, 60 before and 140 after, it gets 100. With less than that minimum, shown
        // stays empty and the whole text is elided below.
        if (left > fm.horizontalAdvance(QChar(0x2026)) * 4)
            shown = before + fm.elidedText(QString::fromStdString(device), Qt::ElideMiddle, left) +
                    after;
    }
    if (shown.isEmpty())
        shown = fm.elidedText(whole, Qt::ElideMiddle, room);
    label->setText(shown);
    label->setToolTip(whole);
}

}  // namespace

CPortDlg::CPortDlg() : CDialog(kPortTemplate) {
    OnCommand(IDC_PORT_TEST, [this] { OnTest(); });
}

CPortDlg::~CPortDlg() {
    // Destroying a std::thread that is still joinable ends the program, so the worker is joined
    // first.
    EndTest();
}

const DialogTemplate& CPortDlg::Template() {
    return kPortTemplate;
}

int CPortDlg::DoModal() {
    const int result = CDialog::DoModal();
    // However the window ended, no test outlives the dialog's run.
    EndTest();
    return result;
}

std::string CPortDlg::ReadChoice() {
    const CWinApp* app = AfxGetApp();
    return app ? app->GetProfileString(lvm5::port::kSettingsSection, lvm5::port::kSettingsEntry)
               : std::string();
}

bool CPortDlg::WriteChoice(const std::string& path) {
    CWinApp* app = AfxGetApp();
    return app &&
           app->WriteProfileString(lvm5::port::kSettingsSection, lvm5::port::kSettingsEntry, path);
}

bool CPortDlg::OnInitDialog() {
    const bool result = CDialog::OnInitDialog();
    // The same object may be run again, so what an earlier run left behind is reset before the
    // controls are filled.
    m_bTesting = false;
    m_lastResult = {};
    m_entries.clear();

    auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_PORT_LIST));
    auto* edit = dynamic_cast<CEdit*>(GetDlgItem(IDC_PORT_PATH));
    QListWidget* lw = list ? list->GetListWidget() : nullptr;
    QLineEdit* le = edit ? edit->GetLineEdit() : nullptr;
    if (lw) {
        lw->setTextElideMode(Qt::ElideMiddle);
        lw->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Only a row the operator selects is a choice: the list taking the
        // focus makes its first row current without selecting it.
        QObject::connect(lw, &QListWidget::itemSelectionChanged, lw, [this, lw, le] {
            const QList<QListWidgetItem*> picked = lw->selectedItems();
            const int row = picked.isEmpty() ? -1 : lw->row(picked.front());
            // Rows and m_entries run in parallel, so the row number serves as index; the check
            // also drops the -1 of an empty selection.
            if (le && row >= 0 && row < static_cast<int>(m_entries.size())) {
                // setText does not emit textEdited, so this does not set off the handler below
                // that selects a row from typed text.
                le->setText(QString::fromStdString(m_entries[row].path));
                le->setToolTip(le->text());
            }
        });
    }
    // OnOK compares against this value to tell whether anything has to be written.
    m_strSavedChoice = ReadChoice();
    if (le) {
        le->setText(QString::fromStdString(m_strSavedChoice));
        le->setToolTip(le->text());
        QObject::connect(le, &QLineEdit::textEdited, le, [this, le](const QString& text) {
            le->setToolTip(text);
            SelectRowFor(Trimmed(text.toStdString()));
        });
    }
    // The edit must be filled by now, because RefreshList takes the row to select from its text.
    RefreshList();
    SelectRowFor(ChosenPath());
    ShowInForce();

    // The by-id folder comes and goes with udev and the adapters with the
    // operator's hands: look again about once a second.
    auto* timer = new QTimer(GetDialogWindow());
    // The timer is a child of the dialog window and is deleted with it, which ends the refreshing.
    QObject::connect(timer, &QTimer::timeout, timer, [this] { RefreshList(); });
    timer->start(kRefreshMs);
    return result;
}

void CPortDlg::RefreshList() {
    std::vector<lvm5::port::PortEntry> entries = lvm5::port::ListPorts();
    auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_PORT_LIST));
    QListWidget* lw = list ? list->GetListWidget() : nullptr;
    // An unchanged list is left alone, so the tick does not disturb scrolling or selection each
    // second. The row count is compared too, so a widget whose rows don't match m_entries is
    // rebuilt.
    if (!lw || (entries == m_entries && lw->count() == static_cast<int>(m_entries.size())))
        return;
    m_entries = std::move(entries);
    // Rebuilt without letting the selection write the path edit.
    const QSignalBlocker block(lw);
    lw->clear();
    // Long names elided in the middle to the list's width (the device name
    // and the end of a by-id name tell adapters apart), whole in the tip.
    const int room = lw->contentsRect().width() - lw->verticalScrollBar()->sizeHint().width() - 8;
    const QFontMetrics fm(lw->font());
    for (const auto& e : m_entries) {
        const QString whole = QString::fromStdString(RowText(e));
        // Passing the list as parent appends the item and gives the list ownership of it.
        auto* item = new QListWidgetItem(fm.elidedText(whole, Qt::ElideMiddle, room), lw);
        item->setToolTip(QString::fromStdString(RowTip(e)));
    }
    // Clearing dropped the selection, so it is found again from the path edit. The blocker inside
    // SelectRowFor restores the state it found, so signals stay blocked until this method returns.
    SelectRowFor(ChosenPath());
}

void CPortDlg::SelectRowFor(const std::string& path) {
    auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_PORT_LIST));
    QListWidget* lw = list ? list->GetListWidget() : nullptr;
    if (!lw)
        return;
    const QSignalBlocker block(lw);
    int row = -1;
    // A row matches by its listed path or by its device, so typing /dev/ttyUSB0 also finds an
    // adapter listed under its by-id name. The last match wins; an empty path or no match leaves
    // -1, for no row.
    for (std::size_t i = 0; i < m_entries.size() && !path.empty(); ++i)
        if (m_entries[i].path == path || m_entries[i].device == path)
            row = static_cast<int>(i);
    list->SetCurSel(row);
}

std::string CPortDlg::ChosenPath() const {
    return Trimmed(GetDlgItemText(IDC_PORT_PATH));
}

void CPortDlg::ShowInForce() {
    auto* label = dynamic_cast<CStatic*>(GetDlgItem(IDC_PORT_IN_FORCE));
    // Resolves from the environment and the stored setting, not from the edit, so the line tells
    // what holds before OK is pressed.
    const lvm5::port::PortResolution inForce = lvm5::port::ResolveCom1();
    SetElided(label ? label->GetLabel() : nullptr, lvm5::port::DescribeResolution(inForce),
              inForce.device);
}

void CPortDlg::OnTest() {
    if (m_bTesting)
        return;
    std::string device = ChosenPath();
    // With an empty edit the test goes to whatever COM1 stands for now, which may come from the
    // environment variable.
    if (device.empty())
        device = lvm5::port::ResolveCom1().device;
    // Checked after the fallback above, so a device taken from the environment must be an absolute
    // path as well.
    if (!lvm5::port::IsUsablePortSetting(device)) {
        MessageBox(kNotAPathText, kWarningCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Assigning to a std::thread that is still joinable would end the program, so the old worker
    // is joined before m_worker is reused.
    EndTest();
    m_bTesting = true;
    m_testDevice = device;
    for (int id : kValueIds)
        SetDlgItemText(id, "");
    auto* status = dynamic_cast<CStatic*>(GetDlgItem(IDC_PORT_TEST_STATUS));
    SetElided(status ? status->GetLabel() : nullptr, kTestingText);
    if (CWnd* button = GetDlgItem(IDC_PORT_TEST))
        button->EnableWindow(false);

    // Off the window's thread: the window keeps painting and taking input
    // for the test's second at most. The result comes back through the event
    // queue; the worker touches no window.
    m_testToken = std::make_shared<char>();
    // Each test gets its own token and the worker holds only a weak reference, so resetting
    // m_testToken is enough to make a queued result stale.
    std::weak_ptr<char> token = m_testToken;
    m_worker = std::thread([this, token, device] {
        lvm5::port::ConnectionTestResult r = lvm5::port::RunConnectionTest(device);
        // Posted to the application object, which does not depend on this dialog. The call may
        // therefore run after the dialog has closed, and it must check the token before it uses
        // this.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, token, r] {
                if (token.lock())
                    ShowResult(r);
            },
            Qt::QueuedConnection);
    });
}

void CPortDlg::ShowResult(const lvm5::port::ConnectionTestResult& r) {
    // The worker has already posted its result, so the join is short. It also clears m_bTesting,
    // so that OnTest accepts the next press.
    EndTest();
    m_lastResult = r;
    if (CWnd* button = GetDlgItem(IDC_PORT_TEST))
        button->EnableWindow(true);
    const bool reading = r.outcome == lvm5::port::ConnectionOutcome::Reading;
    // Any outcome other than a reading blanks all four fields, so no value stands beside a failure
    // message.
    for (int i = 0; i < 4; ++i)
        SetDlgItemText(kValueIds[i],
                       reading ? lvm5::FormatReading(lvm5::ScaleReading(r.raw[i])) : "");
    auto* status = dynamic_cast<CStatic*>(GetDlgItem(IDC_PORT_TEST_STATUS));
    SetElided(status ? status->GetLabel() : nullptr, r.message, m_testDevice);
}

// Joins first and drops the token second: once the worker has finished it can post nothing more,
// and what it did post finds its token expired. The join blocks the caller until RunConnectionTest
// returns. Calling this with no test running does no harm, and several closing paths rely on that.
void CPortDlg::EndTest() {
    if (m_worker.joinable())
        m_worker.join();
    m_testToken.reset();
    m_bTesting = false;
}

void CPortDlg::OnOK() {
    const std::string path = ChosenPath();
    // Compared before the path check, so a stored value that is no device path, such as "COM1",
    // can be left as it is and OK still closes the dialog.
    if (path == m_strSavedChoice) {
        // Nothing changed: nothing is written (the file may have changed by
        // hand meanwhile).
        EndTest();
        CDialog::OnOK();
        return;
    }
    // An empty path is let through, since it stands for removing the stored choice.
    if (!path.empty() && !lvm5::port::IsUsablePortSetting(path)) {
        MessageBox(kNotAPathText, kWarningCaption, MB_OK | MB_ICONEXCLAMATION);
        GotoDlgCtrl(GetDlgItem(IDC_PORT_PATH));
        return;
    }
    // When the write fails the dialog stays open with the text intact, so the operator can try
    // again or cancel.
    if (!WriteChoice(path)) {
        MessageBox(kNotStoredText, kWarningCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    EndTest();
    CDialog::OnOK();
}

void CPortDlg::OnCancel() {
    // Cancelling during a test waits for the worker and discards its result before the window
    // closes.
    EndTest();
    CDialog::OnCancel();
}
