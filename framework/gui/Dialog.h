#pragma once
// Modal dialogs on templates in dialog units. A dialog class describes its
// template as data and derives from CDialog:
//
//     const DialogTemplate kConditionTemplate{
//         "ﾌﾟﾗﾆｸｽ LV-5 測定条件設定", "ＭＳ Ｐゴシック", 14, 154, 75,
//         {{DlgCtl::Edit, 1000, "", 64, 10, 35, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
//          {DlgCtl::DefPushButton, IDOK, "OK", 20, 54, 50, 14, WS_TABSTOP}, ...}};
//     CConditionDlg::CConditionDlg() : CDialog(kConditionTemplate) {}
//
// DoModal builds the window afresh each time: OnCreate, the controls, then
// OnInitDialog (the base exchanges data into the controls), and runs it until
// EndDialog. OK (the default button, Enter) calls OnOK; Cancel, Escape and the
// close box call OnCancel; other buttons are commands routed to OnCmdMsg.
//
// Tests drive a modal dialog in process with a hook that runs once the dialog
// is shown; it types and presses, and the dialog ends with no real waiting:
//
//     CDialog::SetTestHook([](CDialog& dlg) {
//         dlg.TypeText(1000, "12");
//         dlg.PressButton(IDOK);      // or dlg.SendKey(Qt::Key_Return)
//     });
//
// A dialog opens centred over its owner and wholly on the screen that holds
// the owner. One larger than that screen's free area is shrunk to it, and its
// controls keep their places on a page (object name "lvm5_dialog_page") that
// scrolls in it ("lvm5_dialog_scroll").
//
// If the hook leaves the dialog open, DoModal runs its loop (events the hook
// posted are delivered there); a guard ends it as cancelled after 30 s.
#include <QRect>
#include <QSize>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Wnd.h"

class QDialog;
class QFont;
class QString;
class QWidget;

enum : unsigned {
    ES_AUTOHSCROLL = 0x0080,
    SS_SUNKEN = 0x1000,
    // A static text too long for its line loses its middle instead of its end,
    // so a note appended to a status (its last sentence) stays readable.
    SS_PATHELLIPSIS = 0x8000,
};

enum class DlgCtl {
    Edit,
    StaticLeft,
    StaticCenter,
    PushButton,
    DefPushButton,
    Icon,
    CheckBox,
    GroupBox,
    ListBox
};

struct DlgControl {
    DlgCtl kind;
    int id;  // -1 for none
    std::string text;
    int x, y, cx, cy;  // dialog units
    unsigned style = 0;
};

struct DialogTemplate {
    std::string caption;
    std::string fontFace;
    int pointSize;
    int cx, cy;                        // dialog units
    std::vector<DlgControl> controls;  // in tab order
};

class CDialog;

// What a template's static text control shows of its text: all of it, or as
// elided to fit its line. Empty for any other widget.
QString ShownStaticText(const QWidget* label);

// What DoDataExchange works with: the direction and the failure state.
class CDataExchange {
  public:
    CDataExchange(CDialog* dlg, bool saveAndValidate)
        : m_pDlgWnd(dlg), m_bSaveAndValidate(saveAndValidate) {}
    // Stops the exchange; the dialog stays open with the focus on the last control.
    void Fail() { m_bFailed = true; }
    CWnd* PrepareCtrl(int id);
    CWnd* PrepareEditCtrl(int id);

    CDialog* m_pDlgWnd;
    bool m_bSaveAndValidate;
    bool m_bFailed = false;
    int m_idLastControl = 0;
    bool m_bEditLastControl = false;
};

void DDX_Text(CDataExchange* pDX, int id, std::string& value);
// Length in characters. Filling: limits the last edit to maxChars. Saving: a
// longer text brings "%1 文字以内で入力してください。" and fails.
void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int maxChars);
// A check box's state: 0 clear, 1 checked.
void DDX_Check(CDataExchange* pDX, int id, int& value);
// Binds a control member to the control of this run's window.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

class CDialog : public CWnd {
  public:
    explicit CDialog(const DialogTemplate& tmpl, CWnd* parent = nullptr);
    ~CDialog() override;

    // IDOK, IDCANCEL or what EndDialog was given; -1 when the window could not
    // be created (OnCreate returned -1).
    virtual int DoModal();
    void EndDialog(int result);

    // Called with the window made, before the controls are filled; -1 stops.
    virtual int OnCreate() { return 0; }
    // The base exchanges data into the controls; true: the focus goes to the
    // first control that takes it.
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* pDX);
    bool UpdateData(bool saveAndValidate = true);

    CWnd* GetDlgItem(int id);
    std::string GetDlgItemText(int id) const;
    void SetDlgItemText(int id, const std::string& text);
    void GotoDlgCtrl(CWnd* control);

    const DialogTemplate& GetTemplate() const { return *m_pTemplate; }
    QDialog* GetDialogWindow() const;
    bool IsRunning() const { return m_bRunning; }

    // Dialog units to pixels for a font: average character width and height.
    static QSize DialogBaseUnits(const QFont& font);
    // Where a widget placed by hand at (x, y, cx, cy) in dialog units goes in
    // this run's window, rounded as the template's controls are.
    QRect DialogUnitsRect(int x, int y, int cx, int cy) const;
    // The dialog font of a template (face name kept; fonts substitute it).
    static QFont TemplateFont(const DialogTemplate& tmpl);

    // ---- for tests
    // Runs after each dialog is shown (nullptr: none).
    static void SetTestHook(std::function<void(CDialog&)> hook);
    // The innermost dialog running, or nullptr.
    static CDialog* Running();
    // Clicks the button with this id, as the user would.
    void PressButton(int id);
    // A key press and release on the control that has the focus.
    void SendKey(int qtKey, int modifiers = 0);
    // Replaces a control's text as typing would (the edit's limit applies).
    void TypeText(int id, const std::string& text);
    // The close box.
    void Close();

  protected:
    void OnButton(int id);

  private:
    class Window;
    void CreateWindow();
    void DestroyWindow();

    const DialogTemplate* m_pTemplate;
    CWnd* m_pParent;
    std::map<int, std::unique_ptr<CWnd>> m_items;
    bool m_bRunning = false;
    bool m_bEnded = false;
    int m_nResult = IDCANCEL;
    CDialog* m_pOuter = nullptr;
};
