#include "tasks/requests/SettingsRequestor.h"

#include "tasks/assets/Asset.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/requests/PreviewRequestor.h"
#include "tasks/threads/TMMangler.h"
#include "tasks/assets/VersionWriting.h"
#include "tasks/requests/WriterQueue.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>

#include <algorithm>

namespace {

qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

SettingsRequestor* SettingsRequestor::instance()
{
    static SettingsRequestor* requestor = new SettingsRequestor;
    return requestor;
}

SettingsRequestor::SettingsRequestor(Clock clock, PreviewRequestor* previews)
    : m_clock(clock ? std::move(clock) : Clock(monotonicMs)), m_previews(previews)
{
    setBasePriority(kBasePriority);
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &SettingsRequestor::timeUp);
    // Made on first use, which may be a worker's (an export flushing its
    // version): the timer and the calls posted to this object need the
    // application's event loop, which a worker does not run.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        moveToThread(app->thread());
        m_timer.moveToThread(app->thread());
    }
}

QList<DbID> SettingsRequestor::pending() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_pending.keys();
}

QList<DbID> SettingsRequestor::writersInFlight() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_inFlight.keys();
}

int SettingsRequestor::nextOffset() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_nextOffset;
}

qint64 SettingsRequestor::dueIn(const DbID& id) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_due.contains(id) ? m_due.value(id) - m_clock() : -1;
}

int SettingsRequestor::retryDelayMs(int failures)
{
    const int doublings = std::clamp(failures - 1, 0, 5);
    return std::min(kDelayMs << doublings, kMaxRetryDelayMs);
}

void SettingsRequestor::addVersion(const BaseAssetPtr& version)
{
    if (!version)
        return;
    {
        AutoUser user;
        version->waitBlock(user);
    }
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        const qint64 due = m_clock() + kDelayMs;
        const DbID id = version->id();
        if (m_pending.contains(id)) {
            m_due.insert(id, due);
        } else if (!m_inFlight.contains(id)) {
            m_pending.insert(id, version);
            m_due.insert(id, due);
        } else {
            const BaseAssetPtr writer = m_inFlight.value(id);
            if (auto* flags = dynamic_cast<VersionWriter*>(writer.get()))
                flags->setWriteAgain(true);
        }
    }
    SendSettingsRequesterTimer restart(this);
}

void SettingsRequestor::restartTimer()
{
    m_timer.stop();
    m_timer.start(kDelayMs);
}

void SettingsRequestor::timeUp()
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        const qint64 now = m_clock();
        startDueLocked(&now);
    }
    armForEarliest();
}

void SettingsRequestor::armForEarliest()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    if (m_due.isEmpty())
        return;
    const qint64 earliest = *std::min_element(m_due.cbegin(), m_due.cend());
    m_timer.start(int(std::clamp<qint64>(earliest - m_clock(), 1, kMaxRetryDelayMs)));
}

void SettingsRequestor::startDueLocked(const qint64* dueBy)
{
    QList<DbID> due;
    for (auto it = m_due.cbegin(); it != m_due.cend(); ++it) {
        if (!dueBy || it.value() <= *dueBy)
            due.append(it.key());
    }
    for (const DbID& id : qAsConst(due))
        startLocked(id);
}

AssetRef SettingsRequestor::takeLocked(const DbID& id, int* offset)
{
    const BaseAssetPtr version = m_pending.take(id);
    m_due.remove(id);
    if (m_inFlight.contains(id))
        return AssetRef();
    auto* writable = dynamic_cast<WritableVersion*>(version.get());
    const AssetRef writer = writable ? writable->settingsWriter() : AssetRef();
    auto* flags = dynamic_cast<SettingsWriter*>(writer.get());
    if (!flags) {
        qWarning() << "SettingsRequestor: no settings writer for" << id;
        return AssetRef();
    }
    m_inFlight.insert(id, writer);
    flags->setWriteAgain(true);
    flags->setWritten(false);
    *offset = m_nextOffset;
    m_nextOffset -= 100;
    if (m_nextOffset <= -10000)
        m_nextOffset = -1;
    return writer;
}

void SettingsRequestor::launch(const AssetRef& writer, int offset)
{
    addTask(writer.get(), offset);
    writer->waitRedispatch()->unlock();
}

void SettingsRequestor::startLocked(const DbID& id)
{
    int offset = 0;
    if (const AssetRef writer = takeLocked(id, &offset))
        launch(writer, offset);
}

bool SettingsRequestor::flushVersion(const DbID& id)
{
    BaseAssetPtr writer;
    AssetRef started;
    int offset = 0;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        if (m_pending.contains(id))
            started = takeLocked(id, &offset);
        writer = m_inFlight.value(id);
    }
    // Started outside the lock: delivering a writer's completion takes the
    // writer's requestor lock and then this one, and a worker must not take
    // them the other way round.
    if (started)
        launch(started, offset);
    if (!writer)
        return true;
    AutoUser user;
    const int error = writer->waitBlock(user);
    if (error != 0)
        qWarning() << "SettingsRequestor::flushVersion: the settings of version" << id
                   << "could not be written, error" << error;
    return error == 0;
}

void SettingsRequestor::flush()
{
    QList<BaseAssetPtr> writers;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        startDueLocked(nullptr);
        writers = m_inFlight.values();
    }
    for (const BaseAssetPtr& writer : qAsConst(writers)) {
        AutoUser user;
        const int error = writer->waitBlock(user);
        // Nothing can retry any more: say which edit is lost.
        if (error != 0) {
            auto* flags = dynamic_cast<SettingsWriter*>(writer.get());
            const AssetRef version = flags ? flags->writtenVersion() : AssetRef();
            qWarning() << "SettingsRequestor: the settings of version" << (version ? version->id() : DbID())
                       << "could not be written before shut-down, error" << error;
        }
    }
}

void SettingsRequestor::assetComplete(const BaseAssetPtr& asset, int error)
{
    auto* flags = dynamic_cast<SettingsWriter*>(asset.get());
    if (!flags)
        return;
    const AssetRef version = flags->writtenVersion();
    if (!version)
        return;
    const DbID id = version->id();
    std::unique_lock<std::mutex> locker(m_mutex);
    if (m_inFlight.value(id) != asset)
        return;
    if (error == 0 && !asset->valid()) {
        queueWriterAsset(asset.get());
        return;
    }
    if (error == 0 && flags->writeAgain()) {
        flags->setWritten(false);
        queueWriterAsset(asset.get());
        return;
    }
    m_inFlight.remove(id);
    removeTask(asset.get(), true);
    if (error != 0) {
        // Kept pending: a transient catalog error must not lose the edit,
        // and a lasting one is retried ever less often rather than in a loop.
        const int failures = ++m_failures[id];
        const int delay = retryDelayMs(failures);
        qWarning() << "SettingsRequestor: error" << error << "writing the settings of version" << id
                   << "(failure" << failures << "in a row); trying again in" << delay << "ms";
        if (!m_pending.contains(id))
            m_pending.insert(id, version);
        m_due.insert(id, m_clock() + delay);
        locker.unlock();
        // On the timer's thread, at once when this is it (callbacks run on
        // the GUI thread).
        QMetaObject::invokeMethod(this, [this] { armForEarliest(); });
        return;
    }
    m_failures.remove(id);
    if (version->isModified())
        (m_previews ? m_previews : PreviewRequestor::instance())->addVersion(version);
}

SendSettingsRequesterTimer::SendSettingsRequesterTimer(SettingsRequestor* requestor)
{
    AssetHub::instance()->send(new SendSettingsRequesterTimer(true, requestor));
}

void SendSettingsRequesterTimer::run()
{
    if (m_requestor)
        m_requestor->restartTimer();
}
