#include "ChartImage.h"

#include <QCoreApplication>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "PainterDC.h"

namespace {

bool Same(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Whether two requests ask for the same values (the arrays by address: the
// view is told when the document changes them in place).
bool SameData(const ChartData& a, const ChartData& b) {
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

bool SameKey(const CChartImage::Key& a, const CChartImage::Key& b) {
    return SameData(a.data, b.data) && a.pixels == b.pixels && a.client == b.client &&
           a.ratio == b.ratio && a.dpiX == b.dpiX && a.dpiY == b.dpiY;
}

}  // namespace

// One drawing: its own copy of the values, pens and image, so that nothing
// it reads changes under it.
struct CChartImage::Job {
    Key key;         // as asked for (the arrays of the document)
    ChartData data;  // the same, on the copies
    std::vector<float> values[4];
    CPen pens[6];
    QImage image;
    std::atomic<bool> abandon{false};
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread thread;

    void Run() {
        QImage picture(key.pixels, QImage::Format_RGB32);
        picture.setDevicePixelRatio(key.ratio);
        // The widget's resolution, for the fonts measured on the picture.
        picture.setDotsPerMeterX(qRound(key.dpiX / 0.0254));
        picture.setDotsPerMeterY(qRound(key.dpiY / 0.0254));
        {
            QPainter painter(&picture);
            painter.fillRect(QRect(QPoint(0, 0), key.client), Qt::white);
            CPainterDC dc(&painter, &picture, false);
            dc.SetSparing(true);
            dc.SetAbandonFlag(&abandon);
            ChartScale scale;
            DrawChart(&dc, data, scale,
                      {&pens[0], &pens[1], &pens[2], &pens[3], &pens[4], &pens[5]},
                      {key.client.width(), key.client.height()});
        }
        std::lock_guard lock(mutex);
        image = std::move(picture);
        done = true;
        finished.notify_all();
    }
    bool WaitFor(int ms) {
        std::unique_lock lock(mutex);
        if (ms < 0) {
            finished.wait(lock, [this] { return done; });
            return true;
        }
        return finished.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done; });
    }
    bool Done() {
        std::lock_guard lock(mutex);
        return done;
    }
};

CChartImage::CChartImage(std::function<void()> ready) : m_ready(std::move(ready)) {}

CChartImage::~CChartImage() {
    m_alive.reset();
    if (m_current)
        m_abandoned.push_back(std::move(m_current));
    for (const auto& job : m_abandoned) {
        job->abandon = true;
        if (job->thread.joinable())
            job->thread.join();
    }
}

void CChartImage::Reap() {
    for (auto it = m_abandoned.begin(); it != m_abandoned.end();) {
        if ((*it)->Done()) {
            (*it)->thread.join();
            it = m_abandoned.erase(it);
        } else {
            ++it;
        }
    }
}

void CChartImage::Adopt(const std::shared_ptr<Job>& job) {
    job->thread.join();
    m_image = std::move(job->image);
    m_key = job->key;
    m_have = true;
    m_valid = true;
    if (m_current == job)
        m_current.reset();
}

const QImage* CChartImage::Picture(const Key& key, const ChartPens& pens, int waitMs) {
    Reap();
    if (m_valid && SameKey(key, m_key))
        return &m_image;
    if (!(m_current && SameKey(key, m_current->key))) {
        if (m_current) {
            m_current->abandon = true;
            m_abandoned.push_back(std::move(m_current));
        }
        auto job = std::make_shared<Job>();
        job->key = key;
        job->data = key.data;
        const float* const source[4] = {key.data.m_pfHorz, key.data.m_pfVert, key.data.m_pfYaw,
                                        key.data.m_pfPitch};
        const float** const target[4] = {&job->data.m_pfHorz, &job->data.m_pfVert,
                                         &job->data.m_pfYaw, &job->data.m_pfPitch};
        for (int c = 0; c < 4; ++c) {
            if (!source[c])
                continue;
            job->values[c].assign(source[c], source[c] + std::max(0, key.data.m_nDataCount));
            *target[c] = job->values[c].data();
        }
        const CPen* const from[6] = {pens.frame, pens.grid, pens.horz,
                                     pens.vert,  pens.yaw,  pens.pitch};
        for (int k = 0; k < 6; ++k)
            if (from[k])
                job->pens[k] = *from[k];
        // The finished picture is taken over on the context's thread.
        std::weak_ptr<Job> weak = job;
        std::weak_ptr<char> alive = m_alive;
        job->thread = std::thread([this, weak, alive] {
            const std::shared_ptr<Job> self = weak.lock();
            if (!self)
                return;
            self->Run();
            if (self->abandon || !QCoreApplication::instance())
                return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this, weak, alive] {
                    if (alive.expired())
                        return;
                    const std::shared_ptr<Job> done = weak.lock();
                    if (!done || done != m_current || done->abandon)
                        return;
                    Adopt(done);
                    if (m_ready)
                        m_ready();
                },
                Qt::QueuedConnection);
        });
        m_current = std::move(job);
        ++m_drawings;
    }
    if (!m_current->WaitFor(waitMs))
        return nullptr;
    Adopt(std::shared_ptr<Job>(m_current));
    return &m_image;
}

const QImage* CChartImage::Previous() const {
    return m_have ? &m_image : nullptr;
}

void CChartImage::Invalidate() {
    m_valid = false;
}

bool CChartImage::WaitForPicture() {
    if (!m_current)
        return false;
    m_current->WaitFor(-1);
    Adopt(std::shared_ptr<Job>(m_current));
    return true;
}
