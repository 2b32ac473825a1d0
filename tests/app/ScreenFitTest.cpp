// The program's large windows on small screens: the offscreen platform with
// two screens side by side, A (1400 x 1000) at the origin and B (1024 x 600)
// to its right. Each window opens wholly on the screen that holds the main
// window: at its own size where that fits, else shrunk to the screen with its
// controls scrolling, every one of them still within reach.
#include <QAction>
#include <QDialog>
#include <QFile>
#include <QMainWindow>
#include <QPrintPreviewDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <functional>
#include <set>

#include "AppTestUtil.h"
#include "CompareDlg.h"
#include "Dialog.h"
#include "EvaluationDlg.h"
#include "FlatnessDlg.h"
#include "Print.h"
#include "QtTestRun.h"
#include "RecordDlg.h"
#include "Resource.h"
#include "TwoLinesDlg.h"

namespace {

const QRect kScreenA(0, 0, 1400, 1000);
const QRect kScreenB(1400, 0, 1024, 600);

// Where the main window stands, and the screen its windows must open on.
struct Stand {
    const char* name;
    QRect frame;
    QRect screen;
};
const Stand kStands[] = {
    // Centring the flatness window on it put its left column off the screen.
    {"main window at A's corner", {0, 0, 1050, 750}, kScreenA},
    {"main window on B", {1500, 50, 800, 500}, kScreenB},
    // Mostly on B: B holds it.
    {"main window across the seam", {1300, 100, 700, 400}, kScreenB},
};

struct Seen {
    QRect frame;
    QSize size;
    bool scrolled = false;
    std::set<int> visible;  // template controls shown
};

// The window as it opened, each control brought into view in turn.
Seen Look(CDialog& d) {
    Seen seen;
    QDialog* win = d.GetDialogWindow();
    seen.frame = win->frameGeometry();
    seen.size = win->size();
    auto* area = win->findChild<QScrollArea*>(QStringLiteral("lvm5_dialog_scroll"));
    seen.scrolled = area != nullptr;
    const DialogTemplate& t = d.GetTemplate();
    const QSize full = d.DialogUnitsRect(0, 0, t.cx, t.cy).size();
    if (area)
        EXPECT_EQ(area->widget()->size(), full) << "the page keeps the whole layout";
    else
        EXPECT_EQ(win->size(), full);
    EXPECT_NE(win->focusWidget(), nullptr) << t.caption << ": the focus is kept";
    for (const DlgControl& c : t.controls) {
        CWnd* item = c.id >= 0 ? d.GetDlgItem(c.id) : nullptr;
        QWidget* w = item ? item->GetWidget() : nullptr;
        if (!w || !w->isVisible())
            continue;
        seen.visible.insert(c.id);
        if (!area)
            continue;
        area->ensureWidgetVisible(w, 0, 0);
        const QRect inView(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(area->viewport()->rect().contains(inView.topLeft()))
            << t.caption << ": control " << c.id << " \"" << c.text << "\" out of reach";
        EXPECT_TRUE(area->viewport()->rect().contains(inView) ||
                    w->width() > area->viewport()->width() ||
                    w->height() > area->viewport()->height())
            << t.caption << ": control " << c.id << " \"" << c.text << "\" cut off";
    }
    return seen;
}

// Previews that are shown, looked at and closed.
struct LookingPrintDialogs : IPrintDialogs {
    bool RunPrintDialog(QPrinter&, QWidget*, bool) override { return false; }
    void RunPreview(QPrintPreviewDialog& dialog) override {
        dialog.show();
        frame = dialog.frameGeometry();
        dialog.close();
    }
    QRect frame;
};

}  // namespace

class ScreenFitTest : public AppTest {
  protected:
    void Place(const Stand& stand) {
        QMainWindow* main = Frame()->GetMainWindow();
        main->showNormal();
        main->setGeometry(stand.frame);
        ASSERT_EQ(main->frameGeometry().center(), stand.frame.center());
    }
    // The dialog of a menu command as it opens with the main window at each
    // stand: on the stand's screen, never larger than it, at its full size
    // wherever it fits, and with the controls it shows at full size.
    void ExpectFits(unsigned command, const char* caption, bool shrinksOnB) {
        SCOPED_TRACE(caption);
        std::set<int> shownAtFullSize;
        for (const Stand& stand : kStands) {
            SCOPED_TRACE(stand.name);
            Place(stand);
            Seen seen;
            int opened = 0;
            CDialog::SetTestHook([&](CDialog& d) {
                if (d.GetTemplate().caption != caption)
                    return;
                ++opened;
                seen = Look(d);
                d.PressButton(IDCANCEL);
            });
            Frame()->FindMenuAction(command)->trigger();
            CDialog::SetTestHook(nullptr);
            ASSERT_EQ(opened, 1);
            EXPECT_TRUE(stand.screen.contains(seen.frame))
                << seen.frame.x() << "," << seen.frame.y() << " " << seen.frame.width() << "x"
                << seen.frame.height();
            EXPECT_EQ(seen.scrolled, shrinksOnB && stand.screen == kScreenB);
            if (!seen.scrolled)
                shownAtFullSize = seen.visible;
            else
                EXPECT_EQ(seen.visible, shownAtFullSize) << "controls lost in the shrunk window";
        }
    }
};

TEST_F(ScreenFitTest, FlatnessComparisonAndTwoLinesWindows) {
    ASSERT_TRUE(Start());
    ExpectFits(ID_MEASURE_FLATNESS, "平面度測定", true);
    ExpectFits(ID_MEASURE_COMPARE, "繰り返し測定の比較", true);
    ExpectFits(ID_MEASURE_TWO_LINES, "直角度・平行度", false);
}

// The evaluation, the record dialog it opens and the report's print preview.
TEST_F(ScreenFitTest, EvaluationRecordAndPreview) {
    ASSERT_TRUE(Start({MakeEvaluationFile("eval.lv5")}));
    ExpectFits(ID_MEASURE_EVALUATE, "真直度評価", false);
    LookingPrintDialogs previews;
    IPrintDialogs* previous = SetPrintDialogs(&previews);
    for (const Stand& stand : kStands) {
        SCOPED_TRACE(stand.name);
        Place(stand);
        Seen record;
        previews.frame = {};
        CDialog::SetTestHook([&](CDialog& d) {
            if (dynamic_cast<CRecordDlg*>(&d)) {
                record = Look(d);
                d.PressButton(IDCANCEL);
                return;
            }
            d.PressButton(IDC_EVAL_RECORD);
            d.PressButton(IDC_EVAL_PREVIEW);
            d.PressButton(IDCANCEL);
        });
        Frame()->FindMenuAction(ID_MEASURE_EVALUATE)->trigger();
        CDialog::SetTestHook(nullptr);
        EXPECT_TRUE(stand.screen.contains(record.frame));
        EXPECT_FALSE(record.scrolled);
        EXPECT_FALSE(previews.frame.isEmpty());
        EXPECT_TRUE(stand.screen.contains(previews.frame))
            << previews.frame.x() << "," << previews.frame.y() << " " << previews.frame.width()
            << "x" << previews.frame.height();
    }
    SetPrintDialogs(previous);
}

int main(int argc, char** argv) {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    auto screen = [](const char* name, const QRect& r) {
        return QStringLiteral(
                   R"({"name": "%1", "x": %2, "y": %3, "width": %4, "height": %5, "logicalDpi": 96})")
            .arg(QLatin1String(name))
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height());
    };
    file.write(QStringLiteral(R"({"screens": [%1, %2]})")
                   .arg(screen("A", kScreenA), screen("B", kScreenB))
                   .toUtf8());
    file.close();
    const QByteArray platform = "offscreen:configfile=" + config.toLocal8Bit();
    return RunQtTests(argc, argv, platform.constData());
}
