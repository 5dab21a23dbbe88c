#include "output/BatchControllerAsset.h"

#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "library/output/BatchQueue.h"
#include "library/thumbs/PreviewManager.h"
#include "tasks/assets/Allocator.h"
#include "tasks/threads/TMMangler.h"
#include "tasks/threads/TMWaitList.h"

#include <QCoreApplication>
#include <QTime>

#include <climits>

namespace {

constexpr int kBatchBasePriority = 110000;

std::mutex s_summaryLock;
BatchControllerAsset::SummarySink s_summarySink;

BatchQueue* previewQueue()
{
    static BatchQueue* const queue = PreviewManager::instance();
    return queue;
}

} // namespace

AssetPtr<BatchControllerAsset> BatchControllerAsset::instance()
{
    // Made once, from whichever thread asks first; its reference is never
    // let go, so it lives until the program ends.
    static const AssetPtr<BatchControllerAsset>* const controller = [] {
        previewQueue();
        return new AssetPtr<BatchControllerAsset>(new BatchControllerAsset);
    }();
    return *controller;
}

BatchControllerAsset::BatchControllerAsset() : Asset(BaseAssetPtr(), Asset::s_allocator)
{
    setBasePriority(kBatchBasePriority);
    m_ownRequestor.setBasePriority(INT_MAX);
    m_ownRequestor.addTask(this, 0);
    const int flight = std::max(1, globals ? globals->batchFlight : 1);
    m_activeLimit = flight;
    m_stagedLimit = flight + 2;
}

BatchControllerAsset::~BatchControllerAsset()
{
    m_ownRequestor.removeTask(this, false);
}

bool BatchControllerAsset::valid()
{
    return false;
}

void BatchControllerAsset::installSummarySink(SummarySink sink)
{
    std::lock_guard<std::mutex> locker(s_summaryLock);
    s_summarySink = std::move(sink);
}

void BatchControllerAsset::wake()
{
    TMWaitList* list = waitList();
    list->lock();
    {
        std::lock_guard<std::mutex> locker(m_lock);
        queuePassLocked();
    }
    list->unlock();
}

void BatchControllerAsset::queuePassLocked()
{
    // A pass that is queued or running loops until nothing applies, and it
    // holds the wait-list lock until it has reported completion, so no
    // wake-up slips between its last look and its end.
    if (!isQueued())
        TMMangler::instance()->run(this, true);
}

void BatchControllerAsset::queueChanged()
{
    wake();
}

void BatchControllerAsset::assetAlmostDone(const AssetPtr<BatchAsset>& asset)
{
    TMWaitList* list = waitList();
    list->lock();
    {
        std::lock_guard<std::mutex> locker(m_lock);
        if (m_active.contains(asset) && !m_almostDone.contains(asset))
            m_almostDone.append(asset);
        queuePassLocked();
    }
    list->unlock();
}

void BatchControllerAsset::assetDone(const AssetPtr<BatchAsset>& asset)
{
    TMWaitList* list = waitList();
    list->lock();
    {
        std::lock_guard<std::mutex> locker(m_lock);
        if (!m_staged.contains(asset) || m_done.contains(asset)) {
            list->unlock();
            return;
        }
        m_done.append(asset);
        queuePassLocked();
    }
    list->unlock();
}

int BatchControllerAsset::stagedCount()
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_staged.size();
}

int BatchControllerAsset::activeCount()
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_active.size();
}

TMReturnStatus BatchControllerAsset::run()
{
    TMWaitList* list = waitList();
    list->lock();
    for (;;) {
        std::unique_lock<std::mutex> locker(m_lock);
        if (!m_almostDone.isEmpty()) {
            const AssetPtr<BatchAsset> retired = m_almostDone.takeFirst();
            m_active.removeAll(retired);
            if (!m_retired.contains(retired))
                m_retired.append(retired);
            continue;
        }
        if (!m_done.isEmpty()) {
            AssetPtr<BatchAsset> finished = m_done.takeFirst();
            TMWaitList* finishedList = finished->waitList();
            finishedList->lock();
            const int error = finishedList->error();
            finishedList->unlock();
            if (BatchItem* item = finished->item())
                m_jobName = item->jobName.toQString();
            removeAsset(BaseAssetPtr(finished.get()));
            const auto preflight = m_preflight.find(finished.get());
            if (preflight != m_preflight.end()) {
                Asset* shared = preflight.value().get();
                if (--m_preflightUses[shared] <= 0) {
                    removeAsset(preflight.value());
                    m_preflightUses.remove(shared);
                }
                m_preflight.erase(preflight);
            }
            m_staged.removeAll(finished);
            m_active.removeAll(finished);
            m_almostDone.removeAll(finished);
            m_retired.removeAll(finished);
            m_done.removeAll(finished);
            if (m_preview.removeAll(finished) == 0) {
                ++m_completed;
                if (error != 0)
                    ++m_errors;
            }
            locker.unlock();
            resetPriorities();
            list->unlock();
            // The last reference may go here: the item returns to its queue.
            finished = AssetPtr<BatchAsset>();
            list->lock();
            continue;
        }
        locker.unlock();
        if (tryStageOne())
            continue;
        if (tryActivateOne())
            continue;
        break;
    }
    showSummaryIfDue();
    list->setError(0);
    return TMReturnStatus(TMReturnStatus::Done, list);
}

bool BatchControllerAsset::tryStageOne()
{
    BatchQueue* queue = nullptr;
    BatchItem* item = nullptr;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        if (m_staged.size() >= m_stagedLimit || !globals)
            return false;
        const QList<BatchQueue*> queues = globals->batchQueues();
        if (queues.isEmpty())
            return false;
        const int last = queues.indexOf(m_lastServed);
        const int start = last < 0 || last == queues.size() - 1 ? 0 : last + 1;
        for (int k = 0; k < queues.size(); ++k) {
            BatchQueue* candidate = queues[(start + k) % queues.size()];
            if (candidate->runableCount() > 0) {
                queue = candidate;
                break;
            }
        }
        if (!queue)
            return false;
        m_lastServed = queue;
        // Active before any lock is let go: a cancel deletes waiting items.
        std::lock_guard<std::recursive_mutex> items(queue->itemLock());
        item = queue->getNextRunable();
        if (!item)
            return false;
        queue->makeActiveItem(item);
    }
    // Making the asset may wait for the master: no lock is held meanwhile.
    // Only this pass stages, so the count checked above still holds.
    TMWaitList* list = waitList();
    list->unlock();
    const AssetPtr<BatchAsset> asset(new BatchAsset(item, BaseAssetPtr()));
    const BaseAssetPtr preflight = asset->preflightAsset();
    list->lock();

    std::lock_guard<std::mutex> locker(m_lock);
    m_staged.append(asset);
    const int n = m_staged.size();
    addAsset(BaseAssetPtr(asset.get()), 300 - 300 * n);
    if (preflight) {
        if (!m_preflightUses.contains(preflight.get())) {
            m_preflightUses.insert(preflight.get(), 0);
            addAsset(preflight, 10300 - 300 * n);
        }
        ++m_preflightUses[preflight.get()];
        m_preflight.insert(asset.get(), preflight);
        startAsset(preflight);
    }
    if (queue == previewQueue()) {
        m_preview.append(asset);
    } else if (!m_timing && m_staged.size() - m_preview.size() == 1) {
        // The first item of a batch starts its clock, whatever previews
        // (never timed) are staged beside it.
        m_stopwatch.restart();
        m_timing = true;
        m_completed = 0;
        m_errors = 0;
    }
    return true;
}

bool BatchControllerAsset::tryActivateOne()
{
    AssetPtr<BatchAsset> next;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        if (m_active.size() >= m_activeLimit || m_staged.size() <= m_active.size())
            return false;
        for (const AssetPtr<BatchAsset>& staged : qAsConst(m_staged)) {
            if (!m_active.contains(staged) && !m_almostDone.contains(staged) && !m_retired.contains(staged)
                && !m_done.contains(staged)) {
                next = staged;
                break;
            }
        }
        if (!next)
            return false;
        m_active.append(next);
        startAsset(BaseAssetPtr(next.get()));
    }
    return true;
}

void BatchControllerAsset::resetPriorities()
{
    std::lock_guard<std::mutex> locker(m_lock);
    // From the last to the first: a shared preflight ends with the
    // priority of its earliest item.
    for (int k = m_staged.size() - 1; k >= 0; --k) {
        const AssetPtr<BatchAsset>& staged = m_staged[k];
        setPriority(BaseAssetPtr(staged.get()), -300 * k);
        const auto preflight = m_preflight.constFind(staged.get());
        if (preflight != m_preflight.constEnd())
            setPriority(preflight.value(), -300 * k + 10000);
    }
}

QString BatchControllerAsset::elapsedText(qint64 milliseconds)
{
    const QTime time = QTime(0, 0).addMSecs(int(milliseconds));
    if (milliseconds < 60000)
        return time.toString(QStringLiteral("s.zzz"));
    if (milliseconds < 3600000)
        return time.toString(QStringLiteral("m:ss.zzz"));
    return time.toString(QStringLiteral("h:mm:ss.zzz"));
}

QString BatchControllerAsset::summaryText(const QString& jobName, unsigned completed, unsigned errors,
                                          qint64 milliseconds)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("BatchControllerAsset", text); };
    QString text = tr("Batch ") + jobName + tr(" complete: ") + QString::number(completed) + tr(" items in ")
                   + elapsedText(milliseconds) + tr(" seconds.  ")
                   + QString::number(double(milliseconds) / 1000.0 / double(completed), 'g', 3)
                   + tr(" seconds per image.");
    if (errors != 0)
        text += QStringLiteral(" (%1 Error%2)").arg(errors).arg(errors > 1 ? QStringLiteral("s") : QString());
    return text;
}

void BatchControllerAsset::showSummaryIfDue()
{
    QString text;
    bool errors = false;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        if (m_staged.size() != m_preview.size() || m_completed == 0 || !m_timing)
            return;
        text = summaryText(m_jobName, m_completed, m_errors, m_stopwatch.elapsed());
        errors = m_errors != 0;
        m_timing = false;
    }
    SummarySink sink;
    {
        std::lock_guard<std::mutex> locker(s_summaryLock);
        sink = s_summarySink;
    }
    if (sink)
        sink(text, errors);
    else
        Commander::instance()->showMessage(text, 10.0, errors);
}
