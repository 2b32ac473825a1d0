/*
 * Keeps one finished chart picture and replaces it with others drawn on a worker thread. Picture
 * compares a request with the kept picture, then with the drawing under way; if neither matches,
 * it copies values and pens into a Job and puts that in the worker's single queue slot. Adopt
 * takes the finished image over, called either by a caller that waited or by a note posted to the
 * application's thread. The worker's mutex guards the slot, the spare image and the stop and done
 * flags; the class's own members are used without it, on the application's thread.
 */
#include "ChartImage.h"

#include <QCoreApplication>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "ChartCover.h"
#include "PainterDC.h"

namespace {

// Compared bit by bit so that a NaN equals itself: with == a chart holding one would never match
// its own key and would be drawn anew at every paint. 0.0 and -0.0 differ here, which costs one
// drawing at most.
bool Same(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Whether two requests ask for the same values (the arrays by address: the
// view is told when the document changes them in place).
bool SameData(const ChartData& a, const ChartData& b) {
    // A field added to ChartData belongs here too, or a change of it alone would leave the old
    // picture standing.
    return a.m_nDataCount == b.m_nDataCount && Same(a.m_fXStart, b.m_fXStart) &&
           Same(a.m_fXEnd, b.m_fXEnd) && Same(a.m_fXStep, b.m_fXStep) &&
           Same(a.m_fAllMin, b.m_fAllMin) && Same(a.m_fAllMax, b.m_fAllMax) &&
           a.m_pfHorz == b.m_pfHorz && a.m_pfVert == b.m_pfVert && a.m_pfYaw == b.m_pfYaw &&
           a.m_pfPitch == b.m_pfPitch && Same(a.m_fHorzMax, b.m_fHorzMax) &&
           Same(a.m_fHorzMin, b.m_fHorzMin) && Same(a.m_fVertMax, b.m_fVertMax) &&
           Same(a.m_fVertMin, b.m_fVertMin) && Same(a.m_fYawMax, b.m_fYawMax) &&
           Same(a.m_fYawMin, b.m_fYawMin) && Same(a.m_fPitchMax, b.m_fPitchMax) &&
           Same(a.m_fPitchMin, b.m_fPitchMin) && a.m_strSampleName == b.m_strSampleName &&
           a.m_bYLabelDecimals == b.m_bYLabelDecimals;
}

// The pens are no part of the key, so different pens alone start no new drawing.
bool SameKey(const CChartImage::Key& a, const CChartImage::Key& b) {
    return SameData(a.data, b.data) && a.pixels == b.pixels && a.client == b.client &&
           a.ratio == b.ratio && a.dpiX == b.dpiX && a.dpiY == b.dpiY;
}

}  // namespace

// The values of one document version, shared by its drawings; what their
// drawing needs whatever the window is, kept with them (read and made on the
// drawing thread alone).
struct CChartImage::Snapshot {
    unsigned generation = 0;
    int count = 0;
    const float* source[4] = {};  // the document's arrays
    // Filled once in SnapshotOf and not resized afterwards, because jobs hold plain pointers into
    // them.
    std::vector<float> values[4];
    CSeriesReduction reduction;
};

// One drawing: the values it reads and its own pens, so that nothing it
// reads changes under it.
struct CChartImage::Job {
    Key key;         // as asked for (the arrays of the document)
    ChartData data;  // the same, on the snapshot's copies
    std::shared_ptr<Snapshot> snapshot;
    CPen pens[6];
    QImage image;
    // Atomic because the application's thread sets it while the drawing thread reads it without
    // the mutex.
    std::atomic<bool> abandon{false};
    bool done = false;  // under the worker's mutex

    // canvas: an earlier picture's image, drawn over when it fits.
    void Run(QImage canvas) {
        // Shared pixels would be copied by QImage at the first write, in vain as everything is
        // painted over, so a fresh image is made instead. The first drawing gets a null spare,
        // which fails the size test.
        if (canvas.size() != key.pixels || canvas.format() != QImage::Format_RGB32 ||
            !canvas.isDetached())
            canvas = QImage(key.pixels, QImage::Format_RGB32);
        canvas.setDevicePixelRatio(key.ratio);
        // The widget's resolution, for the fonts measured on the picture.
        canvas.setDotsPerMeterX(qRound(key.dpiX / 0.0254));
        // At 96 dpi: 96 / 0.0254 = 3779.5, rounded to 3780 dots per metre.
        canvas.setDotsPerMeterY(qRound(key.dpiY / 0.0254));
        {
            // The enclosing block ends the painter before the image it paints on is moved away.
            QPainter painter(&canvas);
            painter.fillRect(QRect(QPoint(0, 0), key.client), Qt::white);
            CPainterDC dc(&painter, &canvas, false);
            dc.SetSparing(true);
            dc.SetAbandonFlag(&abandon);
            ChartScale scale;
            DrawChart(&dc, data, scale,
                      {&pens[0], &pens[1], &pens[2], &pens[3], &pens[4], &pens[5]},
                      {key.client.width(), key.client.height()}, &snapshot->reduction);
        }
        image = std::move(canvas);
    }
};

// The thread that draws the pictures, one at a time, the newest asked for.
struct CChartImage::Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    std::shared_ptr<Job> queued;
    QImage spare;  // a picture no longer shown, to draw the next one over
    bool stop = false;
    std::thread thread;

    // With ms 0 this only looks whether the job is done; the result is false when the time runs
    // out first.
    bool WaitFor(Job& job, int ms) {
        std::unique_lock lock(mutex);
        if (ms < 0) {
            finished.wait(lock, [&] { return job.done; });
            return true;
        }
        return finished.wait_for(lock, std::chrono::milliseconds(ms), [&] { return job.done; });
    }
};

CChartImage::CChartImage(std::function<void()> ready) : m_ready(std::move(ready)) {}

CChartImage::~CChartImage() {
    // Goes first: notes still in the event queue test it before they touch this object. Setting
    // stop and abandon then lets the thread leave its loop soon, so that join does not wait for a
    // whole drawing.
    m_alive.reset();
    if (!m_worker)
        return;
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->stop = true;
        if (m_current)
            m_current->abandon = true;
    }
    m_worker->wake.notify_all();
    m_worker->thread.join();
}

// Moves the image out of the job, so a job can be adopted only once. The picture shown until now
// becomes the spare canvas of a later drawing.
void CChartImage::Adopt(const std::shared_ptr<Job>& job) {
    QImage shown = std::move(m_image);
    m_image = std::move(job->image);
    m_key = job->key;
    m_have = true;
    m_valid = true;
    if (m_current == job)
        m_current.reset();
    std::lock_guard lock(m_worker->mutex);
    m_worker->spare = std::move(shown);
}

std::shared_ptr<CChartImage::Snapshot> CChartImage::SnapshotOf(const ChartData& data) {
    const float* const source[4] = {data.m_pfHorz, data.m_pfVert, data.m_pfYaw, data.m_pfPitch};
    const int count = std::max(0, data.m_nDataCount);
    // A resize keeps generation, count and addresses, so the copies and the reduction already
    // worked out serve again. Otherwise each array that is not null must hold at least count
    // values.
    if (m_snapshot && m_snapshot->generation == m_generation && m_snapshot->count == count &&
        std::equal(std::begin(source), std::end(source), m_snapshot->source))
        return m_snapshot;
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->generation = m_generation;
    snapshot->count = count;
    for (int c = 0; c < 4; ++c) {
        snapshot->source[c] = source[c];
        if (source[c])
            snapshot->values[c].assign(source[c], source[c] + count);
    }
    m_snapshot = snapshot;
    return snapshot;
}

// The pointer returned is to m_image, whose content the next Adopt replaces.
const QImage* CChartImage::Picture(const Key& key, const ChartPens& pens, int waitMs) {
    if (m_valid && SameKey(key, m_key))
        return &m_image;
    // Repeated paints with the same key join the drawing under way instead of starting it over.
    if (!(m_current && SameKey(key, m_current->key))) {
        if (m_current)
            m_current->abandon = true;
        auto job = std::make_shared<Job>();
        job->key = key;
        job->snapshot = SnapshotOf(key.data);
        job->data = key.data;
        const float** const target[4] = {&job->data.m_pfHorz, &job->data.m_pfVert,
                                         &job->data.m_pfYaw, &job->data.m_pfPitch};
        for (int c = 0; c < 4; ++c)
            if (*target[c])
                *target[c] = job->snapshot->values[c].data();
        const CPen* const from[6] = {pens.frame, pens.grid, pens.horz,
                                     pens.vert,  pens.yaw,  pens.pitch};
        for (int k = 0; k < 6; ++k)
            if (from[k])
                job->pens[k] = *from[k];
        if (!m_worker) {
            m_worker = std::make_unique<Worker>();
            std::weak_ptr<char> alive = m_alive;
            m_worker->thread = std::thread([this, w = m_worker.get(), alive] {
                std::unique_lock lock(w->mutex);
                for (;;) {
                    w->wake.wait(lock, [w] { return w->stop || w->queued; });
                    // Tested before the queue, so a job still waiting at shutdown is not begun.
                    if (w->stop)
                        return;
                    const std::shared_ptr<Job> next = std::move(w->queued);
                    QImage canvas = std::move(w->spare);
                    lock.unlock();
                    if (!next->abandon)
                        next->Run(std::move(canvas));
                    lock.lock();
                    // Set under the mutex, or a waiter could test done, miss the notification and
                    // sleep on. Jobs skipped as abandoned are marked too.
                    next->done = true;
                    w->finished.notify_all();
                    if (next->abandon || !QCoreApplication::instance())
                        continue;
                    // The finished picture is taken over on the context's thread.
                    std::weak_ptr<Job> weak = next;
                    // Queued, so Adopt, which locks the mutex held here, runs later and on the
                    // other thread.
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [this, weak, alive] {
                            if (alive.expired())
                                return;
                            const std::shared_ptr<Job> done = weak.lock();
                            // Picture or WaitForPicture may have adopted the job already, or a
                            // newer one may have replaced it; then there is nothing to take over
                            // and m_ready is not called.
                            if (!done || done != m_current || done->abandon)
                                return;
                            Adopt(done);
                            if (m_ready)
                                m_ready();
                        },
                        Qt::QueuedConnection);
                }
            });
        }
        {
            std::lock_guard lock(m_worker->mutex);
            // Overwrites a job not yet begun: only the newest request gets drawn.
            m_worker->queued = job;
        }
        m_worker->wake.notify_one();
        m_current = std::move(job);
        ++m_drawings;
    }
    if (!m_worker->WaitFor(*m_current, waitMs))
        return nullptr;
    // Passes a copy, since Adopt takes a reference and resets m_current.
    Adopt(std::shared_ptr<Job>(m_current));
    return &m_image;
}

const QImage* CChartImage::Previous() const {
    // Invalidate leaves m_have alone, so an outdated picture can still be shown.
    return m_have ? &m_image : nullptr;
}

void CChartImage::Invalidate() {
    m_valid = false;
}

void CChartImage::DocumentChanged() {
    ++m_generation;
    m_valid = false;
    m_snapshot.reset();
}

bool CChartImage::WaitForPicture() {
    if (!m_current)
        return false;
    m_worker->WaitFor(*m_current, -1);
    // m_ready is not run on this path; the caller has to do what follows a finished picture.
    Adopt(std::shared_ptr<Job>(m_current));
    return true;
}
