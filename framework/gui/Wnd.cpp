/*
 * Carries the window calls over to Qt widgets. Each call goes through the guarded pointer in CWnd;
 * the control classes cast it to their Qt type on every use and keep no copy, so a widget that is
 * gone or of another kind gives null and the call falls back to doing nothing or to a neutral
 * result. Text passes through WidgetText and SetWidgetText, which choose the Qt property by the
 * widget's kind.
 */
#include "Wnd.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "GuiPrompts.h"

std::string WidgetText(const QWidget* widget) {
    if (!widget)
        return {};
    // A widget of none of these three kinds counts as a window and yields its title; SetWidgetText
    // tests the same kinds, so text is read from where it was written.
    QString text;
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        text = edit->text();
    else if (auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    else if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    else
        text = widget->windowTitle();
    return text.toStdString();
}

void SetWidgetText(QWidget* widget, const std::string& text) {
    if (!widget)
        return;
    const QString qtext = QString::fromStdString(text);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(qtext);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(qtext);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(qtext);
    else
        widget->setWindowTitle(qtext);
}

QWidget* CWnd::Detach() {
    // The pointer is read before it is cleared; the result is null if the widget was already
    // destroyed.
    QWidget* w = m_widget.data();
    m_widget = nullptr;
    return w;
}

void CWnd::SetWindowText(const std::string& text) {
    SetWidgetText(m_widget.data(), text);
}

std::string CWnd::GetWindowText() const {
    return WidgetText(m_widget.data());
}

void CWnd::EnableWindow(bool enable) {
    if (m_widget)
        m_widget->setEnabled(enable);
}

bool CWnd::IsWindowEnabled() const {
    return m_widget && m_widget->isEnabled();
}

void CWnd::ShowWindow(int cmdShow) {
    if (!m_widget)
        return;
    switch (cmdShow) {
        case SW_HIDE:
            m_widget->hide();
            break;
        case SW_SHOWMINIMIZED:
            m_widget->showMinimized();
            break;
        case SW_SHOWMAXIMIZED:
            m_widget->showMaximized();
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
            m_widget->showNormal();
            break;
        // SW_SHOW ends here too: unlike showNormal, show leaves a maximized or minimized state as
        // it is.
        default:
            m_widget->show();
            break;
    }
}

bool CWnd::IsWindowVisible() const {
    return m_widget && m_widget->isVisible();
}

void CWnd::SetFocus() {
    if (m_widget)
        m_widget->setFocus(Qt::OtherFocusReason);
}

void CWnd::Invalidate() {
    if (m_widget)
        m_widget->update();
}

void CWnd::UpdateWindow() {
    // Paints at once, before returning, whereas the update in Invalidate only queues a paint for
    // the event loop.
    if (m_widget)
        m_widget->repaint();
}

int CWnd::MessageBox(const std::string& text, const std::string& caption, unsigned type) {
    const std::string& cap = caption.empty() ? AfxGetAppName() : caption;
    // Only the installed GUI prompts take an owner, the top-level window around this widget;
    // otherwise the box goes to the general prompts without one.
    if (IGuiPrompts* gui = InstalledGuiPrompts())
        return gui->MessageBoxFor(m_widget ? m_widget->window() : nullptr, text, cap, type);
    return UserPrompts().MessageBox(text, cap, type);
}

QLabel* CStatic::GetLabel() const {
    return qobject_cast<QLabel*>(m_widget.data());
}

QLineEdit* CEdit::GetLineEdit() const {
    return qobject_cast<QLineEdit*>(m_widget.data());
}

void CEdit::LimitText(int n) {
    if (QLineEdit* edit = GetLineEdit())
        edit->setMaxLength(n > 0 ? n : 32767);
}

void CEdit::SetSel(int start, int end) {
    if (QLineEdit* edit = GetLineEdit()) {
        // The pair 0, -1 means the whole text. Otherwise end is exclusive and Qt wants a length:
        // 2, 5 selects three characters from position 2.
        if (start == 0 && end == -1)
            edit->selectAll();
        else
            edit->setSelection(start, end - start);
    }
}

QAbstractButton* CButton::GetButton() const {
    return qobject_cast<QAbstractButton*>(m_widget.data());
}

void CButton::Click() {
    if (QAbstractButton* b = GetButton())
        b->click();
}

int CButton::GetCheck() const {
    const QAbstractButton* b = GetButton();
    return b && b->isCheckable() && b->isChecked() ? 1 : 0;
}

void CButton::SetCheck(int check) {
    // A plain push button is not checkable and is left alone, matching the 0 GetCheck gives for
    // it.
    if (QAbstractButton* b = GetButton(); b && b->isCheckable())
        b->setChecked(check != 0);
}

QListWidget* CListBox::GetListWidget() const {
    return qobject_cast<QListWidget*>(m_widget.data());
}

int CListBox::AddString(const std::string& text) {
    QListWidget* list = GetListWidget();
    if (!list)
        return -1;
    list->addItem(QString::fromStdString(text));
    return list->count() - 1;
}

void CListBox::ResetContent() {
    if (QListWidget* list = GetListWidget())
        list->clear();
}

int CListBox::GetCount() const {
    QListWidget* list = GetListWidget();
    return list ? list->count() : 0;
}

int CListBox::GetCurSel() const {
    QListWidget* list = GetListWidget();
    // Qt keeps the current item and the selection apart, so an item can be current without being
    // selected; that counts as no selection.
    if (!list || !list->currentItem() || !list->currentItem()->isSelected())
        return -1;
    return list->currentRow();
}

void CListBox::SetCurSel(int row) {
    QListWidget* list = GetListWidget();
    if (!list)
        return;
    // Any row out of range clears the choice, both the current row and the selection, so GetCurSel
    // then gives -1.
    if (row < 0 || row >= list->count()) {
        list->setCurrentRow(-1);
        list->clearSelection();
    } else {
        list->setCurrentRow(row);
    }
}

std::string CListBox::GetText(int row) const {
    QListWidget* list = GetListWidget();
    // Qt returns null for a row out of range, which reads as empty text, just like a blank line.
    QListWidgetItem* item = list ? list->item(row) : nullptr;
    return item ? item->text().toStdString() : std::string();
}
