#pragma once
// The chart drawn into an image on a thread of its own, so that the window
// answers whatever the measurement's size: the view shows the last finished
// picture (or a short note) until the one it asked for is there. A newer
// request abandons an older drawing. One thread draws every picture of a
// view, so its fonts and glyphs stay loaded between drawings; the values are
// copied once per document version and what their drawing needs whatever
// the window is worked out once for them.
#include <QImage>
#include <QSize>
#include <functional>
#include <memory>
#include <vector>

#include "ChartDraw.h"

class CChartImage {
  public:
    // What a picture is drawn from.
    struct Key {
        ChartData data;
        QSize pixels;     // device pixels
        QSize client;     // the client area, in the widget's own units
        qreal ratio = 1;  // device pixels per unit
        int dpiX = 0;
        int dpiY = 0;
    };

    // ready runs on the application's thread once the picture asked for is
    // there.
    explicit CChartImage(std::function<void()> ready);
    // Abandons the drawings under way and waits for them to stop.
    ~CChartImage();
    CChartImage(const CChartImage&) = delete;
    CChartImage& operator=(const CChartImage&) = delete;

    // The picture of key, when it is there or gets there within waitMs
    // (negative: however long it takes); else null, and it is drawn meanwhile.
    const QImage* Picture(const Key& key, const ChartPens& pens, int waitMs);
    // The last finished picture, of whatever key; null before the first.
    const QImage* Previous() const;
    // What the kept picture shows may have changed: it is drawn again when
    // next asked for (and shown meanwhile as the previous one).
    void Invalidate();
    // The document changed: its values are read again for the next drawing
    // (the arrays are taken by address, so a change in place must be told).
    void DocumentChanged();
    // Waits until the drawing last asked for is there; false if none was.
    bool WaitForPicture();
    // How many drawings were started.
    int Drawings() const { return m_drawings; }

  private:
    struct Snapshot;
    struct Job;
    struct Worker;
    void Adopt(const std::shared_ptr<Job>& job);
    std::shared_ptr<Snapshot> SnapshotOf(const ChartData& data);

    std::function<void()> m_ready;
    // Gone once this is: a finished drawing's note finds it so.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
    QImage m_image;
    Key m_key;
    bool m_have = false;
    bool m_valid = false;
    int m_drawings = 0;
    unsigned m_generation = 0;
    std::shared_ptr<Snapshot> m_snapshot;
    std::shared_ptr<Job> m_current;
    std::unique_ptr<Worker> m_worker;
};
