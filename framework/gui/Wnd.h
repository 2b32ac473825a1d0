#pragma once
// CWnd: a thin owner of a QWidget and a command target. The widget is held by
// a guarded pointer, so a CWnd outliving its window (a control member of a
// dialog between runs) sees no widget and its calls do nothing.
//
//     CStatic m_stStatus;              // bound by DDX_Control at each run
//     m_stStatus.SetWindowText("...");
//     int r = MessageBox("text", "WARNING", MB_OK | MB_ICONEXCLAMATION);
#include <QPointer>
#include <QWidget>
#include <string>

#include "CmdTarget.h"
#include "Prompts.h"

class QLineEdit;
class QLabel;
class QAbstractButton;
class QListWidget;

// Window styles the program names.
enum : unsigned {
    WS_OVERLAPPED = 0x00000000,
    WS_TABSTOP = 0x00010000,
    WS_MAXIMIZEBOX = 0x00010000,
    WS_MINIMIZEBOX = 0x00020000,
    WS_THICKFRAME = 0x00040000,
    WS_SYSMENU = 0x00080000,
    WS_BORDER = 0x00800000,
    WS_CAPTION = 0x00C00000,
    WS_MAXIMIZE = 0x01000000,
    WS_VISIBLE = 0x10000000,
    WS_CHILD = 0x40000000,
    WS_OVERLAPPEDWINDOW = 0x00CF0000,
    WS_EX_CLIENTEDGE = 0x00000200,
};

// Styles of the frame's bars.
enum : unsigned {
    TBSTYLE_FLAT = 0x0800,
    CBRS_SIZE_DYNAMIC = 0x04,
    CBRS_TOOLTIPS = 0x10,
    CBRS_FLYBY = 0x20,
    CBRS_GRIPPER = 0x00400000,
    CBRS_TOP = 0x2800,
    CBRS_BOTTOM = 0x8200,
};

enum : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOW = 5,
    SW_RESTORE = 9
};

class CWnd : public CCmdTarget {
  public:
    CWnd() = default;
    explicit CWnd(QWidget* widget) : m_widget(widget) {}
    ~CWnd() override = default;

    QWidget* GetSafeHwnd() const { return m_widget.data(); }
    QWidget* GetWidget() const { return m_widget.data(); }
    // Binds to a widget without owning it; the widget's owner deletes it.
    void Attach(QWidget* widget) { m_widget = widget; }
    QWidget* Detach();

    // UTF-8. For a top-level window the caption, for a control its text.
    virtual void SetWindowText(const std::string& text);
    virtual std::string GetWindowText() const;
    void EnableWindow(bool enable = true);
    bool IsWindowEnabled() const;
    void ShowWindow(int cmdShow);
    bool IsWindowVisible() const;
    void SetFocus();
    void Invalidate();
    void UpdateWindow();

    // A message box owned by this window (through the installed prompts). An
    // empty caption is the application name.
    int MessageBox(const std::string& text, const std::string& caption = {}, unsigned type = MB_OK);

  protected:
    QPointer<QWidget> m_widget;
};

class CStatic : public CWnd {
  public:
    QLabel* GetLabel() const;
};

class CEdit : public CWnd {
  public:
    QLineEdit* GetLineEdit() const;
    // At most n characters can be typed or pasted (0: no limit).
    void LimitText(int n);
    void SetSel(int start, int end);
};

class CButton : public CWnd {
  public:
    QAbstractButton* GetButton() const;
    void Click();
    // A check box: 1 checked, 0 clear (0 for other buttons).
    int GetCheck() const;
    void SetCheck(int check);
};

// A list of text lines with at most one selected; rows count from 0, -1 is
// none (LB_ERR).
class CListBox : public CWnd {
  public:
    QListWidget* GetListWidget() const;
    int AddString(const std::string& text);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    void SetCurSel(int row);
    std::string GetText(int row) const;
};

// The same for the text of any control kind (label, line edit, button, window).
std::string WidgetText(const QWidget* widget);
void SetWidgetText(QWidget* widget, const std::string& text);
