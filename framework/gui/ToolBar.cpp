/*
 * Puts a fixed toolbar at the top of the frame's main window and fills it from a ToolBarRes.
 * CreateEx comes first, as it sets the frame and the bar that LoadToolBar needs. LoadToolBar makes
 * one QAction per command and hands it to the frame for wiring, so the toolbar routes no commands
 * itself. The actions stay in m_actions in button order, without the separators, for FindAction to
 * search.
 */
#include "ToolBar.h"

#include <QAction>
#include <QMainWindow>
#include <QPainter>
#include <QStyleOption>
#include <QToolBar>

#include "FrameWnd.h"

namespace {
// A fixed toolbar keeps its gripper drawn, though it cannot be dragged.
class Gripper : public QWidget {
  public:
    explicit Gripper(QWidget* parent) : QWidget(parent) { setFixedWidth(8); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QStyleOption opt;
        opt.initFrom(this);
        // The style draws the handle for a horizontal bar only when this flag is set.
        opt.state |= QStyle::State_Horizontal;
        style()->drawPrimitive(QStyle::PE_IndicatorToolBarHandle, &opt, &painter, this);
    }
};
}  // namespace

bool CToolBar::CreateEx(CFrameWnd* parent, unsigned, unsigned, unsigned id) {
    QMainWindow* win = parent ? parent->GetMainWindow() : nullptr;
    if (!win)
        return false;
    m_pFrame = parent;
    auto* bar = new QToolBar(win);
    bar->setObjectName(QStringLiteral("toolbar_%1").arg(id));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setAllowedAreas(Qt::TopToolBarArea);
    // Also keeps the request from reaching the main window, whose own popup menu could hide the
    // toolbar.
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    bar->addWidget(new Gripper(bar));
    win->addToolBar(Qt::TopToolBarArea, bar);
    m_widget = bar;
    parent->m_pToolBar = this;
    return true;
}

bool CToolBar::LoadToolBar(const ToolBarRes& res) {
    QToolBar* bar = GetToolBar();
    if (!bar || !m_pFrame)
        return false;
    bar->setIconSize(QSize(res.imageWidth, res.imageHeight));
    int image = 0;
    for (unsigned id : res.buttons) {
        // Separators skip the image counter: for the ids 10, 0, 20 the pictures asked for are 0
        // and 1.
        if (id == 0) {
            bar->addSeparator();
            continue;
        }
        auto* action = new QAction(bar);
        if (res.image)
            action->setIcon(QIcon(res.image(image)));
        ++image;
        const std::string tip = TooltipOf(m_pFrame->Strings(), id);
        action->setText(QString::fromStdString(tip));
        action->setToolTip(QString::fromStdString(tip));
        m_pFrame->WireMenuAction(action, id);
        bar->addAction(action);
        // The button exists only once addAction has run, so its prompt is wired after that.
        if (QWidget* button = bar->widgetForAction(action))
            m_pFrame->WirePrompt(button, id);
        m_actions.push_back(action);
    }
    return true;
}

QToolBar* CToolBar::GetToolBar() const {
    return qobject_cast<QToolBar*>(m_widget.data());
}

QAction* CToolBar::FindAction(unsigned id) const {
    // An action without the property reads as id 0, which no button has, since LoadToolBar treats
    // 0 as a separator.
    for (QAction* a : m_actions)
        if (a->property("lvm5_id").toUInt() == id)
            return a;
    return nullptr;
}
