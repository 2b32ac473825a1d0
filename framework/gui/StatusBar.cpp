/*
 * Builds a QStatusBar on the frame's main window, with a message line and small panes that show
 * the keyboard locks. Create has to succeed before SetIndicators, which turns an array of ids into
 * labels. m_ids and m_panes grow side by side, so one index stands for both a pane's id and its
 * label. UpdateIndicators asks QueryKeyLocks for the current state and rewrites the lock panes,
 * while the message line is left to SetPaneText.
 */
#include "StatusBar.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

#include "AfxRes.h"
#include "FrameWnd.h"
#include "KeyLock.h"

bool CStatusBar::Create(CFrameWnd* parent, unsigned, unsigned) {
    QMainWindow* win = parent ? parent->GetMainWindow() : nullptr;
    if (!win)
        return false;
    auto* bar = new QStatusBar(win);
    // The main window takes ownership of the bar here and deletes it with itself.
    win->setStatusBar(bar);
    m_widget = bar;
    parent->m_pStatusBar = this;
    return true;
}

namespace {
// Serves both to size a pane and to fill it, so the two cannot disagree.
const char* IndicatorText(unsigned id) {
    switch (id) {
        case ID_INDICATOR_KANA:
            return "ｶﾅ";
        case ID_INDICATOR_CAPS:
            return "CAP";
        case ID_INDICATOR_NUM:
            return "NUM";
        case ID_INDICATOR_SCRL:
            return "SCRL";
        default:
            return "";
    }
}
}  // namespace

bool CStatusBar::SetIndicators(const unsigned* ids, int count) {
    QStatusBar* bar = GetStatusBar();
    if (!bar)
        return false;
    for (int i = 0; i < count; ++i) {
        auto* pane = new QLabel(bar);
        // Otherwise Qt would guess the format from the text and could render a message that looks
        // like markup.
        pane->setTextFormat(Qt::PlainText);
        if (ids[i] == ID_SEPARATOR) {
            // Stretch 1 gives the message line the width that the permanent panes leave over.
            bar->addWidget(pane, 1);
        } else {
            pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            pane->setAlignment(Qt::AlignCenter);
            // The pane starts empty, so its width is fixed from the text it shows when lit; the
            // bar then does not shift as locks go on and off. A text 24 pixels wide in a 1-pixel
            // frame gives 24 + 2 + 6 = 32.
            const int w =
                pane->fontMetrics().horizontalAdvance(QString::fromUtf8(IndicatorText(ids[i])));
            pane->setFixedWidth(w + 2 * pane->frameWidth() + 6);
            bar->addPermanentWidget(pane);
        }
        m_ids.push_back(ids[i]);
        m_panes.push_back(pane);
    }
    return true;
}

QStatusBar* CStatusBar::GetStatusBar() const {
    return qobject_cast<QStatusBar*>(m_widget.data());
}

std::string CStatusBar::GetPaneText(int index) const {
    // The labels are children of the bar, so m_widget is tested before a label is touched.
    if (index < 0 || index >= GetCount() || !m_widget)
        return {};
    return m_panes[index]->text().toStdString();
}

void CStatusBar::SetPaneText(int index, const std::string& text) {
    if (index >= 0 && index < GetCount() && m_widget)
        m_panes[index]->setText(QString::fromStdString(text));
}

void CStatusBar::UpdateIndicators() {
    if (!m_widget)
        return;
    const KeyLockState locks = QueryKeyLocks();
    for (std::size_t i = 0; i < m_ids.size(); ++i) {
        bool on = false;
        switch (m_ids[i]) {
            case ID_INDICATOR_KANA:
                on = locks.kana;
                break;
            case ID_INDICATOR_CAPS:
                on = locks.caps;
                break;
            case ID_INDICATOR_NUM:
                on = locks.num;
                break;
            case ID_INDICATOR_SCRL:
                on = locks.scroll;
                break;
            default:
                // The message line and panes with other ids keep their text.
                continue;
        }
        const QString text = on ? QString::fromUtf8(IndicatorText(m_ids[i])) : QString();
        if (m_panes[i]->text() != text)
            m_panes[i]->setText(text);
    }
}
