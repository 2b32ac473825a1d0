#pragma once
// Checks a dialog template row by row against its table, and the window that
// DoModal builds from it: caption, font, every control where the dialog units
// put it, and the tab chain in template order.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPointer>
#include <vector>

#include "Dialog.h"

namespace measure_test {

struct TemplateRow {
    DlgCtl kind;
    int id;
    const char* text;
    int x, y, cx, cy;
    unsigned style;
};

inline const char* KindName(DlgCtl kind) {
    switch (kind) {
        case DlgCtl::Edit:
            return "edit";
        case DlgCtl::StaticLeft:
            return "static left";
        case DlgCtl::StaticCenter:
            return "static centre";
        case DlgCtl::PushButton:
            return "push button";
        case DlgCtl::DefPushButton:
            return "default push button";
        case DlgCtl::Icon:
            return "icon";
        case DlgCtl::CheckBox:
            return "check box";
        case DlgCtl::GroupBox:
            return "group box";
        case DlgCtl::ListBox:
            return "list box";
    }
    return "?";
}

inline void ExpectTemplateRows(const DialogTemplate& t, const std::vector<TemplateRow>& rows) {
    ASSERT_EQ(t.controls.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DlgControl& c = t.controls[i];
        const TemplateRow& r = rows[i];
        SCOPED_TRACE(testing::Message()
                     << "control " << i << " (" << KindName(r.kind) << " \"" << r.text << "\")");
        EXPECT_STREQ(KindName(c.kind), KindName(r.kind));
        EXPECT_EQ(c.id, r.id);
        EXPECT_EQ(c.text, r.text);
        EXPECT_EQ((std::vector<int>{c.x, c.y, c.cx, c.cy}),
                  (std::vector<int>{r.x, r.y, r.cx, r.cy}));
        EXPECT_EQ(c.style, r.style);
    }
}

// The window of a running dialog: built from the template in dialog units of
// its own font, focusable controls chained in template order.
inline void ExpectWindowFollowsTemplate(CDialog& dlg) {
    const DialogTemplate& t = dlg.GetTemplate();
    QDialog* win = dlg.GetDialogWindow();
    ASSERT_NE(win, nullptr);
    EXPECT_TRUE(win->isVisible());
    EXPECT_EQ(win->windowTitle().toStdString(), t.caption);
    EXPECT_EQ(win->font().family().toStdString(), t.fontFace);
    // The point size as on a 96-dpi screen.
    EXPECT_EQ(win->font().pixelSize(), (t.pointSize * 96 + 36) / 72);
    const QSize base = CDialog::DialogBaseUnits(CDialog::TemplateFont(t));
    auto px = [&](int x, int y) {
        return QPoint((x * base.width() + 2) / 4, (y * base.height() + 4) / 8);
    };
    const QPoint size = px(t.cx, t.cy);
    EXPECT_EQ(win->size(), QSize(size.x(), size.y()));

    std::vector<QWidget*> controls;
    for (QObject* o : win->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && w->property("lvm5_id").isValid())
            controls.push_back(w);
    }
    ASSERT_EQ(controls.size(), t.controls.size());
    std::vector<QWidget*> tabbable;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const DlgControl& c = t.controls[i];
        SCOPED_TRACE(testing::Message() << "control " << i << " \"" << c.text << "\"");
        EXPECT_EQ(controls[i]->property("lvm5_id").toInt(), c.id);
        EXPECT_EQ(controls[i]->pos(), px(c.x, c.y));
        const QPoint ext = px(c.cx, c.cy);
        EXPECT_EQ(controls[i]->size(), QSize(ext.x(), ext.y()));
        if (controls[i]->focusPolicy() & Qt::TabFocus)
            tabbable.push_back(controls[i]);
    }
    // Tab runs through the controls that take the focus, in template order.
    auto nextTabStop = [](QWidget* w) {
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
        return w;
    };
    for (std::size_t i = 0; i < tabbable.size(); ++i)
        EXPECT_EQ(nextTabStop(tabbable[i]), tabbable[(i + 1) % tabbable.size()]) << i;
}

}  // namespace measure_test
