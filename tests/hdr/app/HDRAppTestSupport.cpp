#include "HDRAppTestSupport.h"

#include <QDir>
#include <QRunnable>
#include <QThreadPool>

#include <cmath>

namespace hdrtest {

ComposedDataSet radianceRamp(int width, int height)
{
    auto* radiance = new HDREngine::ComposeData<float>();
    radiance->create(width, height, 3, true);
    auto* base = new HDREngine::ComposeData<float>();
    base->create(width, height, 1, true);
    for (int i = 0; i < width * height; ++i) {
        const float v = float(std::pow(10.0, 4.0 * i / (width * height - 1) - 2));
        radiance->data()[3 * i] = v;
        radiance->data()[3 * i + 1] = v * 0.7f;
        radiance->data()[3 * i + 2] = v * 0.4f;
        base->data()[i] = std::log10(v * 0.75f);
    }
    return ComposedDataSetAccessor::makeDataSet(radiance, base);
}

QString screenshotPath(QString const& name)
{
    const QString dir = qEnvironmentVariable("ZANDREL_SCREENSHOT_DIR", QDir::currentPath() + "/screenshots");
    QDir().mkpath(dir);
    return dir + "/" + name;
}

PoolBlocker::PoolBlocker()
{
    struct Blocker : QRunnable
    {
        QSemaphore* release;
        std::atomic<int>* blocked;
        void run() override
        {
            ++*blocked;
            release->acquire();
        }
    };
    QThreadPool* pool = QThreadPool::globalInstance();
    m_threads = pool->maxThreadCount();
    for (int i = 0; i < m_threads; ++i) {
        auto* b = new Blocker;
        b->release = &m_release;
        b->blocked = &m_blocked;
        pool->start(b);
    }
    waitUntil([this] { return m_blocked.load() == m_threads; });
}

PoolBlocker::~PoolBlocker()
{
    release();
    QThreadPool::globalInstance()->waitForDone();
}

void PoolBlocker::release()
{
    if (m_threads > 0)
        m_release.release(m_threads);
    m_threads = 0;
}

} // namespace hdrtest
