/*
 * Builds modal dialogs out of Qt widgets from a template measured in dialog units, and runs them.
 * DoModal creates the window, lets OnInitDialog fill it, places it on the owner's screen, waits
 * for EndDialog and destroys the window again. UpdateData moves values both ways through
 * DoDataExchange, where the DDX and DDV functions share the id of the control prepared last, so a
 * check must directly follow its exchange. Button clicks arrive at OnButton. Nested dialogs form a
 * chain from g_running through m_pOuter.
 */
#include "Dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <cstdio>

#include "Format.h"
#include "WinApp.h"
#include "WindowPlacement.h"

namespace {
// Called by DoModal for each dialog it shows, while set.
std::function<void(CDialog&)> g_testHook;
// The innermost running dialog; the ones it was opened from follow through m_pOuter.
CDialog* g_running = nullptr;

// a * b / c rounded to the nearest whole number, halves away from zero; c must be positive. The
// product is formed in 64 bits so it cannot overflow. 5 * 7 / 4 gives (35 + 2) / 4 = 9, and -5 * 7
// / 4 gives -9.
int MulDiv(int a, int b, int c) {
    const long long p = static_cast<long long>(a) * b;
    return static_cast<int>(p >= 0 ? (p + c / 2) / c : (p - c / 2) / c);
}

// Counts code points by skipping the continuation bytes of UTF-8, which have the form 10xxxxxx. A
// kana of three bytes therefore counts once.
std::size_t CountChars(const std::string& utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}
// The text as drawn in a room of the given width: whole, or ending in "…";
// with keepEnd its last sentence stays whole and what comes before it is
// shortened, so a note appended to a status is never cut.
QString Elided(const QFontMetrics& fm, const QString& text, int width, bool keepEnd) {
    if (fm.horizontalAdvance(text) <= width)
        return text;
    if (!keepEnd)
        return fm.elidedText(text, Qt::ElideRight, width);
    // The last sentence: what follows the last "。" before the text's end.
    const qsizetype stop = text.size() >= 2 ? text.lastIndexOf(QChar(0x3002), text.size() - 2) : -1;
    // The search started one character before the end, to pass over a closing "。". In "AB。CD。" it
    // starts at index 4 and finds index 2, so the tail is "CD。".
    if (stop >= 0) {
        const QString tail = text.mid(stop + 1);
        const int headRoom = width - fm.horizontalAdvance(tail);
        // Some of the head stays, so the line still says what it is about.
        if (headRoom >= 3 * fm.horizontalAdvance(QChar(0x2026)))
            return fm.elidedText(text.left(stop + 1), Qt::ElideRight, headRoom) + tail;
    }
    // Reached when there is no earlier sentence or too little room for its head. Cutting in the
    // middle still keeps the end of the text.
    return fm.elidedText(text, Qt::ElideMiddle, width);
}

// A static text that does not fit its line is elided instead of being cut
// off; its text stays whole (the owner shows it in a tooltip where it matters).
class ElidingLabel : public QLabel {
  public:
    ElidingLabel(const QString& text, QWidget* parent, bool keepEnd)
        : QLabel(text, parent), m_keepEnd(keepEnd) {}

    // Must choose its text as paintEvent does, since ShownStaticText reports this as what is on
    // the screen.
    QString Shown() const {
        if (wordWrap())
            return text();
        return Elided(QFontMetrics(font()), text(), TextArea().width(), m_keepEnd);
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        const QFontMetrics fm(font());
        const QRect area = TextArea();
        // A label that wraps its text onto more lines is drawn as QLabel draws it.
        if (wordWrap() || fm.horizontalAdvance(text()) <= area.width()) {
            QLabel::paintEvent(event);
            return;
        }
        // QLabel's own painting is bypassed from here on, so the frame has to be drawn as well as
        // the text.
        QPainter painter(this);
        drawFrame(&painter);
        style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(),
                              Shown(), foregroundRole());
    }

  private:
    // The text's room as QLabel computes it (margin, and the indent a frame
    // brings on the aligned edges).
    QRect TextArea() const {
        const QFontMetrics fm(font());
        QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        // A negative indent means automatic: half the width of an "x" when there is a frame, else
        // nothing. With an "x" 7 pixels wide that is 3.
        const int indent = this->indent() < 0 && frameWidth() ? fm.horizontalAdvance('x') / 2
                                                              : std::max(this->indent(), 0);
        const Qt::Alignment align = alignment();
        if (align & Qt::AlignLeft)
            area.setLeft(area.left() + indent);
        if (align & Qt::AlignRight)
            area.setRight(area.right() - indent);
        if (align & Qt::AlignTop)
            area.setTop(area.top() + indent);
        if (align & Qt::AlignBottom)
            area.setBottom(area.bottom() - indent);
        return area;
    }

    bool m_keepEnd;
};

// Moves the controls of a window onto a page that scrolls in it, keeping
// their places, order, visibility and the focus.
void ScrollControls(QDialog* win, const QSize& room, bool hbar, bool vbar) {
    // Size, focus and children are noted before the scroll area exists. Otherwise the area would
    // be among the children and would be moved onto its own page.
    const QSize full = win->size();
    QWidget* focus = win->focusWidget();
    const QObjectList children = win->children();
    auto* area = new QScrollArea(win);
    area->setObjectName(QStringLiteral("lvm5_dialog_scroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(hbar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(vbar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("lvm5_dialog_page"));
    page->setFixedSize(full);
    area->setWidget(page);
    for (QObject* child : children) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow())
            continue;
        // Before the window is first shown its children all count as hidden, so isHidden alone
        // would not do. Only a control that was hidden on purpose has the explicit flag as well.
        const bool hidden = w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->isHidden();
        const QRect place = w->geometry();
        // A change of parent hides the widget and moves it to the page's corner, so its place and
        // visibility are set again afterwards. Going through the children in their old order keeps
        // the stacking, with group boxes at the back.
        w->setParent(page);
        w->setGeometry(place);
        w->setVisible(!hidden);
    }
    win->setFixedSize(room);
    area->setGeometry(QRect(QPoint(0, 0), room));
    // Set again after the moves, since a widget hidden while it changes parent may lose the focus.
    if (focus)
        focus->setFocus(Qt::TabFocusReason);
}

// Centred over the owner on the screen that holds it; a dialog larger than
// that screen's free area is shrunk to it and its controls scroll.
void PlaceOnScreen(QDialog* win) {
    const QWidget* owner = win->parentWidget() ? win->parentWidget()->window() : nullptr;
    if (QScreen* screen = OwnerScreen(owner))
        win->setScreen(screen);
    const QSize full = win->size();
    WindowPlace place = PlaceOverOwner(owner, full);
    if (place.size != full) {
        const int bar = win->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, win);
        // A scroll bar takes room across, which may then be short too.
        const QSize withBars = PlaceOverOwner(owner, full + QSize(bar, bar)).size;
        // One bar can make the other necessary. A dialog of 600 by 900 in a room of 610 by 800
        // with bars of 16 is too tall, so it gets a vertical bar; it then needs 616 across, which
        // exceeds 610, and it gets a horizontal bar too.
        bool hbar = place.size.width() < full.width();
        bool vbar = place.size.height() < full.height();
        hbar = hbar || (vbar && withBars.width() < full.width() + bar);
        vbar = vbar || (hbar && withBars.height() < full.height() + bar);
        // Asked for once more with the room for the bars included, so that a bar does not cover
        // controls where the screen has space for both.
        place = PlaceOverOwner(owner, full + QSize(vbar ? bar : 0, hbar ? bar : 0));
        ScrollControls(win, place.size, hbar, vbar);
    }
    win->move(place.framePos);
}

}  // namespace

// Gives an empty string for null and for a widget that is not one of this file's eliding labels.
QString ShownStaticText(const QWidget* label) {
    if (auto* l = dynamic_cast<const ElidingLabel*>(label))
        return l->Shown();
    return {};
}

// The dialog's window: Escape and the close box come to OnCancel.
class CDialog::Window : public QDialog {
  public:
    Window(CDialog* owner, QWidget* parent) : QDialog(parent), m_owner(owner) {}
    // QDialog's own reject is not called, so the window stays open unless OnCancel leads to
    // EndDialog.
    void reject() override { m_owner->OnCancel(); }

  private:
    CDialog* m_owner;
};

CWnd* CDataExchange::PrepareCtrl(int id) {
    // Noted even when no such control exists. DDV_MaxChars and UpdateData later use this id to
    // find the control concerned.
    m_idLastControl = id;
    m_bEditLastControl = false;
    return m_pDlgWnd->GetDlgItem(id);
}

CWnd* CDataExchange::PrepareEditCtrl(int id) {
    CWnd* w = PrepareCtrl(id);
    // Has to come after PrepareCtrl, which clears the flag.
    m_bEditLastControl = true;
    return w;
}

void DDX_Text(CDataExchange* pDX, int id, std::string& value) {
    CWnd* w = pDX->PrepareEditCtrl(id);
    if (!w)
        return;
    if (pDX->m_bSaveAndValidate)
        value = w->GetWindowText();
    else
        w->SetWindowText(value);
}

void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int maxChars) {
    // On the way to the controls there is nothing to check; the limit is set on the edit field
    // itself, provided the last exchange was for one.
    if (!pDX->m_bSaveAndValidate) {
        if (pDX->m_bEditLastControl)
            if (auto* edit = dynamic_cast<CEdit*>(pDX->m_pDlgWnd->GetDlgItem(pDX->m_idLastControl)))
                edit->LimitText(maxChars);
        return;
    }
    // Counts characters, not bytes, so the limit means the same for Japanese and Latin text.
    if (CountChars(value) <= static_cast<std::size_t>(maxChars))
        return;
    std::string text = "%1 文字以内で入力してください。";
    text.replace(text.find("%1"), 2, lvm5::FormatC("%d", maxChars));
    pDX->m_pDlgWnd->MessageBox(text, {}, MB_OK | MB_ICONEXCLAMATION);
    pDX->Fail();
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
    // The cast also fails on null, so a missing control or one that is no button leaves value
    // untouched.
    auto* button = dynamic_cast<CButton*>(pDX->PrepareCtrl(id));
    if (!button)
        return;
    if (pDX->m_bSaveAndValidate)
        value = button->GetCheck();
    else
        button->SetCheck(value);
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    // Attaching belongs to the pass that fills the controls. When saving, this returns before
    // PrepareCtrl, so the last control remains the one of the exchange before.
    if (pDX->m_bSaveAndValidate)
        return;
    if (CWnd* w = pDX->PrepareCtrl(id))
        control.Attach(w->GetSafeHwnd());
}

// Keeps just the address of the template, which must outlive the dialog. No window is made before
// DoModal.
CDialog::CDialog(const DialogTemplate& tmpl, CWnd* parent)
    : m_pTemplate(&tmpl), m_pParent(parent) {}

CDialog::~CDialog() {
    DestroyWindow();
}

// Null while there is no window, that is before CreateWindow and after DestroyWindow.
QDialog* CDialog::GetDialogWindow() const {
    return qobject_cast<QDialog*>(m_widget.data());
}

// The average width of the 52 letters, rounded, and the height of a line. A width of 390 gives 390
// / 26 = 15 and (15 + 1) / 2 = 8, for an exact average of 7.5.
QSize CDialog::DialogBaseUnits(const QFont& font) {
    const QFontMetrics fm(font);
    const int width = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return QSize((width / 26 + 1) / 2, fm.height());
}

// A unit is a quarter of the base width across and an eighth of the base height down. With a base
// of 8 by 16, 10 units are 20 pixels either way. Without a window the template's font serves as
// the measure.
QRect CDialog::DialogUnitsRect(int x, int y, int cx, int cy) const {
    const QSize base = DialogBaseUnits(m_widget ? m_widget->font() : TemplateFont(*m_pTemplate));
    auto h = [&](int v) { return MulDiv(v, base.width(), 4); };
    auto v = [&](int u) { return MulDiv(u, base.height(), 8); };
    return QRect(h(x), v(y), h(cx), v(cy));
}

// A font of 9 points becomes 9 * 96 / 72 = 12 pixels high.
QFont CDialog::TemplateFont(const DialogTemplate& tmpl) {
    QFont font(QString::fromStdString(tmpl.fontFace));
    // Point sizes as on a 96-dpi screen, so the layout keeps its proportions.
    font.setPixelSize(MulDiv(tmpl.pointSize, 96, 72));
    return font;
}

void CDialog::CreateWindow() {
    DestroyWindow();
    // Without a parent window of its own the dialog belongs to the main window. If that is missing
    // too, it has no owner, and PlaceOnScreen and DoModal allow for this.
    QWidget* parent = m_pParent ? m_pParent->GetSafeHwnd() : nullptr;
    if (!parent && AfxGetMainWnd())
        parent = AfxGetMainWnd()->GetSafeHwnd();
    auto* win = new Window(this, parent ? parent->window() : nullptr);
    win->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    win->setWindowTitle(QString::fromStdString(m_pTemplate->caption));
    const QFont font = TemplateFont(*m_pTemplate);
    win->setFont(font);
    const QSize base = DialogBaseUnits(font);
    auto px = [&](int x, int y) {
        return QPoint(MulDiv(x, base.width(), 4), MulDiv(y, base.height(), 8));
    };
    const QPoint size = px(m_pTemplate->cx, m_pTemplate->cy);
    win->setFixedSize(size.x(), size.y());
    m_widget = win;

    // The last control that can take the focus. Each new one is linked behind it, so the Tab key
    // follows the order of the template.
    QWidget* previous = nullptr;
    for (const DlgControl& c : m_pTemplate->controls) {
        const QPoint pos = px(c.x, c.y);
        const QPoint ext = px(c.cx, c.cy);
        QWidget* w = nullptr;
        std::unique_ptr<CWnd> item;
        switch (c.kind) {
            case DlgCtl::Edit: {
                auto* edit = new QLineEdit(win);
                edit->setFrame((c.style & WS_BORDER) != 0);
                edit->setText(QString::fromStdString(c.text));
                w = edit;
                item = std::make_unique<CEdit>();
                break;
            }
            case DlgCtl::StaticLeft:
            case DlgCtl::StaticCenter: {
                auto* label = new ElidingLabel(QString::fromStdString(c.text), win,
                                               (c.style & SS_PATHELLIPSIS) != 0);
                label->setTextFormat(Qt::PlainText);
                label->setAlignment(
                    (c.kind == DlgCtl::StaticCenter ? Qt::AlignHCenter : Qt::AlignLeft) |
                    Qt::AlignTop);
                if (c.style & SS_SUNKEN)
                    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                w = label;
                item = std::make_unique<CStatic>();
                break;
            }
            case DlgCtl::PushButton:
            case DlgCtl::DefPushButton: {
                auto* button = new QPushButton(QString::fromStdString(c.text), win);
                // Lets Enter press whichever push button has the focus; elsewhere Enter goes to
                // the default button.
                button->setAutoDefault(true);
                button->setDefault(c.kind == DlgCtl::DefPushButton);
                // The click handler outlives this turn of the loop, so it captures the id by
                // value.
                const int id = c.id;
                QObject::connect(button, &QPushButton::clicked, win, [this, id] { OnButton(id); });
                w = button;
                item = std::make_unique<CButton>();
                break;
            }
            case DlgCtl::CheckBox: {
                auto* box = new QCheckBox(QString::fromStdString(c.text), win);
                const int id = c.id;
                QObject::connect(box, &QCheckBox::clicked, win, [this, id] { OnButton(id); });
                w = box;
                item = std::make_unique<CButton>();
                break;
            }
            case DlgCtl::GroupBox: {
                // A frame with a caption drawn behind the controls inside it.
                w = new QGroupBox(QString::fromStdString(c.text), win);
                item = std::make_unique<CStatic>();
                break;
            }
            case DlgCtl::ListBox: {
                auto* list = new QListWidget(win);
                list->setSelectionMode(QAbstractItemView::SingleSelection);
                list->setFrameShape((c.style & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
                w = list;
                item = std::make_unique<CListBox>();
                break;
            }
            case DlgCtl::Icon: {
                auto* label = new QLabel(win);
                label->setPixmap(QApplication::windowIcon().pixmap(32, 32));
                label->setGeometry(pos.x(), pos.y(), 32, 32);
                w = label;
                item = std::make_unique<CStatic>();
                break;
            }
        }
        if (c.kind != DlgCtl::Icon)
            w->setGeometry(pos.x(), pos.y(), ext.x(), ext.y());
        // Puts the box behind its siblings. One listed after the controls it surrounds would
        // otherwise lie over them and take their mouse clicks.
        if (c.kind == DlgCtl::GroupBox)
            w->lower();
        if (c.kind == DlgCtl::StaticLeft || c.kind == DlgCtl::StaticCenter ||
            c.kind == DlgCtl::Icon || c.kind == DlgCtl::GroupBox) {
            w->setFocusPolicy(Qt::NoFocus);
        } else {
            // Without WS_TABSTOP a control still takes the focus by a click, but Tab passes it by.
            w->setFocusPolicy((c.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
            if (previous)
                QWidget::setTabOrder(previous, w);
            previous = w;
        }
        w->setProperty("lvm5_id", c.id);
        item->Attach(w);
        // Only ids from 0 up can be looked up, and the first control with an id keeps it. Other
        // wrappers end with this turn of the loop, while their widgets remain children of the
        // window.
        if (c.id >= 0 && !m_items.count(c.id))
            m_items[c.id] = std::move(item);
    }
}

// The wrappers go before the widgets they are attached to; deleting the window then takes its
// child widgets along. With no window this does nothing harmful, so CreateWindow and the
// destructor call it unconditionally.
void CDialog::DestroyWindow() {
    m_items.clear();
    delete m_widget.data();
    m_widget = nullptr;
}

int CDialog::DoModal() {
    // A dialog object can run once at a time; a nested call on the same object gets -1 and leaves
    // the running window alone.
    if (m_bRunning)
        return -1;
    m_bEnded = false;
    // The result unless EndDialog or a failed OnCreate sets another.
    m_nResult = IDCANCEL;
    CreateWindow();
    m_bRunning = true;
    // Remembers the dialog this one was opened from, which becomes the running one again at the
    // end.
    m_pOuter = g_running;
    g_running = this;
    QDialog* win = GetDialogWindow();

    // A failed creation skips OnInitDialog and showing altogether, yet still passes through the
    // clean-up below.
    if (OnCreate() == -1) {
        m_bEnded = true;
        m_nResult = -1;
    }
    // True from OnInitDialog asks for the focus to be set here; false leaves it where OnInitDialog
    // put it. The second test of m_bEnded is needed because OnInitDialog may itself call
    // EndDialog.
    if (!m_bEnded && OnInitDialog() && !m_bEnded) {
        for (const DlgControl& c : m_pTemplate->controls) {
            CWnd* item = c.id >= 0 ? GetDlgItem(c.id) : nullptr;
            QWidget* w = item ? item->GetSafeHwnd() : nullptr;
            // Takes the first control in template order that accepts the focus and is enabled,
            // which passes over labels and group boxes.
            if (w && w->focusPolicy() != Qt::NoFocus && w->isEnabled()) {
                w->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    if (!m_bEnded) {
        // Comes after OnInitDialog, so controls that were moved, hidden or given the focus there
        // are taken over as they are if the page has to scroll.
        PlaceOnScreen(win);
        win->setWindowModality(Qt::ApplicationModal);
        win->show();
        if (g_testHook) {
            // A copy, so the hook may call SetTestHook while it runs.
            auto hook = g_testHook;
            hook(*this);
            // A hook that leaves the dialog open gets 30 seconds before it is cancelled, so that a
            // test run does not hang. The timer is bound to win and dies with it.
            if (!m_bEnded)
                QTimer::singleShot(30000, win, [this] {
                    std::fprintf(stderr, "test dialog left open; cancelled\n");
                    EndDialog(IDCANCEL);
                });
        }
        // Once the dialog has ended, exec must not run: it would show the window again and wait
        // for an end that has already come.
        if (!m_bEnded)
            win->exec();
    }
    g_running = m_pOuter;
    m_pOuter = nullptr;
    m_bRunning = false;
    // The keyboard goes back to the owner: without a window manager to do it
    // (a bare X server, the offscreen platform) shortcuts would reach nothing.
    const QPointer<QWidget> owner = win->parentWidget() ? win->parentWidget()->window() : nullptr;
    // The owner had to be looked up before this, as win is gone afterwards. The QPointer turns
    // null if the owner itself is destroyed.
    DestroyWindow();
    if (owner && owner->isVisible())
        owner->activateWindow();
    return m_nResult;
}

// Records the result before closing the window, because DoModal returns m_nResult and not what
// exec gives. This also makes it work before exec has started, where m_bEnded alone keeps the
// dialog from running.
void CDialog::EndDialog(int result) {
    m_nResult = result;
    m_bEnded = true;
    if (QDialog* win = GetDialogWindow())
        win->done(result);
}

bool CDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void CDialog::OnOK() {
    // A failed check keeps the dialog open, with the focus on the field to correct.
    if (!UpdateData(true))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*) {}

// False fills the controls from the variables, true reads them back and checks them. Returns false
// if a check failed; variables exchanged before that point already hold their new values.
bool CDialog::UpdateData(bool saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    if (!dx.m_bFailed)
        return true;
    // The control prepared last is the one that failed, so the user is taken back to it.
    if (CWnd* w = GetDlgItem(dx.m_idLastControl)) {
        w->SetFocus();
        if (auto* edit = dynamic_cast<CEdit*>(w))
            edit->SetSel(0, -1);
    }
    return false;
}

// The pointer belongs to the dialog and is valid until DestroyWindow. Null for an unknown id, and
// for every id while there is no window.
CWnd* CDialog::GetDlgItem(int id) {
    auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second.get();
}

std::string CDialog::GetDlgItemText(int id) const {
    auto it = m_items.find(id);
    return it == m_items.end() ? std::string() : it->second->GetWindowText();
}

void CDialog::SetDlgItemText(int id, const std::string& text) {
    if (CWnd* w = GetDlgItem(id))
        w->SetWindowText(text);
}

void CDialog::GotoDlgCtrl(CWnd* control) {
    if (control)
        control->SetFocus();
}

// Receives the clicks of push buttons and check boxes. Ids other than OK and Cancel run as
// commands, and one without a handler has no effect.
void CDialog::OnButton(int id) {
    if (id == IDOK)
        OnOK();
    else if (id == IDCANCEL)
        OnCancel();
    else
        OnCmdMsg(static_cast<unsigned>(id), nullptr);
}

// An empty function switches the hook off.
void CDialog::SetTestHook(std::function<void(CDialog&)> hook) {
    g_testHook = std::move(hook);
}

CDialog* CDialog::Running() {
    return g_running;
}

// Does nothing if the id is missing or is not a button.
void CDialog::PressButton(int id) {
    if (auto* b = dynamic_cast<CButton*>(GetDlgItem(id)))
        b->Click();
}

void CDialog::SendKey(int qtKey, int modifiers) {
    QWidget* win = m_widget.data();
    if (!win)
        return;
    // The event goes straight to the window's focus widget, so the window need not be the active
    // one.
    QWidget* target = win->focusWidget() ? win->focusWidget() : win;
    const auto mods = Qt::KeyboardModifiers(modifiers);
    // Return, Enter and Escape carry the control character a keyboard would send; other keys are
    // sent without text.
    QString text;
    if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter)
        text = QStringLiteral("\r");
    else if (qtKey == Qt::Key_Escape)
        text = QString(QChar(0x1b));
    QKeyEvent press(QEvent::KeyPress, qtKey, mods, text);
    QApplication::sendEvent(target, &press);
    // The press may have ended the dialog and destroyed its window. Then win no longer points to
    // anything and the release must not be sent.
    if (!m_widget)
        return;
    // Looked up again, as the press may have moved the focus, for instance with Tab.
    target = win->focusWidget() ? win->focusWidget() : win;
    QKeyEvent release(QEvent::KeyRelease, qtKey, mods, text);
    QApplication::sendEvent(target, &release);
}

void CDialog::TypeText(int id, const std::string& text) {
    CWnd* item = GetDlgItem(id);
    if (!item)
        return;
    if (auto* edit = dynamic_cast<CEdit*>(item); edit && edit->GetLineEdit()) {
        QLineEdit* le = edit->GetLineEdit();
        le->setFocus(Qt::OtherFocusReason);
        // Selecting everything makes insert replace the old text. Unlike setting the text, insert
        // passes it through the line edit's validation, as typing does.
        le->selectAll();
        le->insert(QString::fromStdString(text));
    } else {
        item->SetWindowText(text);
    }
}

void CDialog::Close() {
    // Takes the way of the close box: Qt's close event calls reject on a visible dialog, and that
    // calls OnCancel.
    if (m_widget)
        m_widget->close();
}
