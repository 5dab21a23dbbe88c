#include "HDRAppTestSupport.h"

#include <QDir>
#include <QRunnable>
#include <QThreadPool>

namespace hdrtest {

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
