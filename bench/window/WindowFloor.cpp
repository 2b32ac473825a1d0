// The floor of a full repaint in a real window: a top-level window that
// paints, on every paint event, only what the pixels of a chart of the
// given .lv5 file can show (ChartFloor.h) over its whole area.
//
//   window_floor FILE.lv5
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <cstdio>

#include "ChartFloor.h"
#include "DocFile.h"
#include "Fonts.h"

namespace {

class FloorWindow : public QWidget {
  public:
    explicit FloorWindow(const CLvm5Doc& doc) : m_doc(&doc) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        DrawChartFloor(painter, *m_doc, width(), height());
    }

  private:
    const CLvm5Doc* m_doc;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_floor FILE.lv5\n");
        return 1;
    }
    InstallFontSubstitutions();
    CLvm5Doc doc;
    if (!ReadDocumentFile(doc, argv[1]).ok) {
        std::fprintf(stderr, "window_floor: cannot read %s\n", argv[1]);
        return 1;
    }
    FloorWindow window(doc);
    window.resize(800, 600);
    window.show();
    return app.exec();
}
