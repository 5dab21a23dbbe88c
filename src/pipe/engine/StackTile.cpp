#include "pipe/engine/StackTile.h"

#include "core/base/BError.h"
#include "image/BImage.h"
#include "image/CImage.h"
#include "image/CLBuffer.h"
#include "pipe/engine/CLManager.h"
#include "pipe/engine/Darodere.h"
#include "pipe/engine/PipeFilter.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/PluginTileImpl.h"
#include "pipe/engine/TileStack.h"
#include "settings/ProcessingSettings.h"
#include "tasks/assets/Allocator.h"
#include "tasks/threads/TMMangler.h"

#include <QDebug>

#include <cstring>

namespace {

// The manager the images get their buffers from.
CLManager* installedManager()
{
    return dynamic_cast<CLManager*>(CLBufferManager::installed());
}

CLManager* enabledManager()
{
    CLManager* manager = installedManager();
    return manager && manager->isEnabled() ? manager : nullptr;
}

// The first padded row of channel k of a one-stripe planar image.
quint8* paddedRow(BImage* image, int k, int y)
{
    return image->origin8 + qint64(y) * image->rowBytes + qint64(k) * image->planeBytes
           - qint64(image->padColumns) * image->bytesPerChannel * image->nextPixel;
}

// Copies `source` into `target`, reusing it when it has the same geometry,
// else replacing it by a one-stripe image of the source's format.
void copyReusing(BImage*& target, BImage* source)
{
    if (target
        && target->isFormat(1, source->width, source->height, source->numChannels, source->bytesPerChannel,
                            source->planar, source->padColumns)
        && target->copy(source))
        return;
    delete target;
    target = new BImage(1, source->width, source->height, source->numChannels, source->bytesPerChannel,
                        source->planar, source->padColumns);
    target->copy(source);
}

} // namespace

void StackTile::waitValid(Asset* asset, AutoUser& user)
{
    user.add(asset);
    TMWaitList* list = asset->waitRedispatch();
    if (!asset->valid())
        throw TMReturnStatus(TMReturnStatus::Wait, list);
    list->unlock();
}

StackTile::StackTile(TileStack* stack, Allocator* allocator, int step, int column, int row)
    : Asset(BaseAssetPtr(stack), allocator),
      m_pipeSettings(stack ? &stack->pipeSettings() : nullptr),
      m_step(step),
      m_column(column),
      m_row(row),
      m_x(stack ? column * stack->pipeSettings().tileSize.width() : 0),
      m_y(stack ? row * stack->pipeSettings().tileSize.height() : 0)
{
    // Nobody else can reach the tile yet: no lock (taking it here would put
    // the grid lock before a wait-list lock, the reverse of the run's order).
    waitList()->setPriorityFloor(kPriorityFloor);
}

StackTile::~StackTile()
{
    TMWaitList* own = waitList();
    own->lock();
    if (!own->waiters().isEmpty()) {
        own->setError(eDestroyed);
        TMMangler::instance()->wake(own);
    } else {
        own->unlock();
    }
    releaseSettings();
    clearPrereqs();
    freeLayerImages();
    m_alphaImages.clear();
    retireCLImage();
    releaseEvents();
    freeCLResources();
    releaseQueue();
    delete m_image;
    m_image = nullptr;
    delete m_proxy;
}

PluginTileImpl* StackTile::proxy()
{
    QMutexLocker locker(&m_proxyLock);
    if (!m_proxy)
        m_proxy = new PluginTileImpl(this);
    return m_proxy;
}

AssetPtr<TileStack> StackTile::stack() const
{
    return AssetPtr<TileStack>(dynamic_cast<TileStack*>(parentAsset()));
}

QSize StackTile::activeSize() const
{
    auto* stack = dynamic_cast<TileStack*>(parentAsset());
    if (!stack)
        THROW_BERROR(QStringLiteral("Stack in StackTile is null"), BError::eNullStack);
    return stack->activeSize(m_column, m_row, m_step);
}

BImage* StackTile::tempImage()
{
    if (!m_tempImage) {
        if (m_image)
            m_tempImage = new BImage(1, m_image->width, m_image->height, m_image->numChannels,
                                     m_image->bytesPerChannel, true, m_image->padColumns);
        else
            m_tempImage = new BImage(1, m_pipeSettings->tileSize.width(), m_pipeSettings->tileSize.height(), 3, 2,
                                     true, m_pipeSettings->pad);
    }
    return m_tempImage;
}

void StackTile::copyIntoMainLayerImage(BImage* image)
{
    if (image)
        copyReusing(m_mainLayerImage, image);
}

void StackTile::setAlphaImage(int position, BImage* image)
{
    if (position < 0 || position >= m_alphaImages.size()) {
        qDebug() << "StackTile::setAlphaImage  0 <=" << position << "<" << m_alphaImages.size();
        return;
    }
    m_alphaImages[position] = image;
}

BImage* StackTile::alphaImage(int position) const
{
    if (position < 0 || position >= m_alphaImages.size()) {
        qDebug() << "StackTile::alphaImage  0 <=" << position << "<" << m_alphaImages.size();
        return nullptr;
    }
    return m_alphaImages[position];
}

void StackTile::deleteAlphaImage(int position)
{
    if (position < 0 || position >= m_alphaImages.size()) {
        qDebug() << "StackTile::deleteAlphaImage  0 <=" << position << "<" << m_alphaImages.size();
        return;
    }
    delete m_alphaImages[position];
    m_alphaImages[position] = nullptr;
}

QVariant StackTile::property(const QString& key) const
{
    QMutexLocker locker(&m_propertiesLock);
    return m_properties.value(key);
}

void StackTile::setProperty(const QString& key, const QVariant& value)
{
    QMutexLocker locker(&m_propertiesLock);
    m_properties.insert(key, value);
}

void StackTile::setImage(BImage* image, bool take)
{
    allocator()->touchAsset(this);
    if (take) {
        m_image = image;
        return;
    }
    if (!image) {
        delete m_image;
        m_image = nullptr;
        return;
    }
    copyReusing(m_image, image);
}

void StackTile::setCLImage(CImage* image)
{
    retireCLImage();
    m_clImage = image;
}

void StackTile::recordEvent(cl_event event)
{
    if (!event)
        return;
    if (m_lastEvent + 1 >= kMaxEvents) {
        // Never more than the slots: wait for the oldest work here.
        clWaitForEvents(1, &event);
        clReleaseEvent(event);
        return;
    }
    m_events[++m_lastEvent] = event;
}

void StackTile::startPrereqs()
{
    m_prereqsStarted = true;
    for (const BaseAssetPtr& asset : m_prereqs) {
        if (!asset)
            continue;
        asset->addDependent(this, -1);
        TMWaitList* list = asset->waitRedispatch();
        list->unlock();
    }
}

void StackTile::clearPrereqs()
{
    for (const BaseAssetPtr& asset : m_prereqs)
        if (asset)
            asset->removeDependent(this);
    m_prereqs.clear();
    m_prereqsStarted = false;
}

void StackTile::addLatePrerequisite(const BaseAssetPtr& asset)
{
    if (!asset)
        return;
    m_prereqs.append(asset);
    asset->addDependent(this, -1);
    TMWaitList* list = asset->waitRedispatch();
    list->unlock();
}

void StackTile::setCachedRevision(BImage* image, bool take, int revision)
{
    TMWaitList* own = waitList();
    std::lock_guard<std::mutex> listLock(own->mutex());
    if (isQueued())
        return;
    std::lock_guard<std::mutex> locker(m_mutex);
    // Already holding this revision's output of the step (the image the
    // depositing tile started from, or an equal one another tile left):
    // copying it over itself is a tile-sized write for nothing.
    const int state = m_state.load();
    if ((state == eFinished || state == eReport) && m_revision.load() == revision && m_image
        && m_status.load() == 0)
        return;
    m_revision.store(revision);
    m_state.store(eFinished);
    if (image)
        setImage(image, take);
}

void StackTile::setRenderedRevision(int revision, int status)
{
    std::unique_lock<std::mutex> locker(m_mutex);
    m_status.store(status);
    m_state.store(isQueued() ? eReport : eFinished);
    m_revision.store(revision);
    if (m_inStage)
        m_releaseDeferred = true;
    else
        releaseSettings();
    AssetPtr<TileStack> owner = stack();
    const int code = owner && revision == owner->revision() ? status : int(eStale);
    freeLayerImages();
    clearPrereqs();
    retireCLImage();
    releaseEvents();
    freeCLResources();
    releaseQueue();
    waitList()->setError(code);
    TMMangler::instance()->wake(waitList());
}

void StackTile::releaseEvents()
{
    for (int i = 0; i <= m_lastEvent; ++i) {
        if (m_events[i])
            clReleaseEvent(m_events[i]);
        m_events[i] = nullptr;
    }
    m_lastEvent = -1;
}

void StackTile::freeCLResources()
{
    qDeleteAll(m_retiredCLImages);
    m_retiredCLImages.clear();
    qDeleteAll(m_retiredImages);
    m_retiredImages.clear();
}

void StackTile::clCompleteCallback()
{
    // Called from the OpenCL manager's callback with its lock held, so
    // nothing is freed here (freeing gives buffers back to that manager) and
    // the run state is left alone: the run, woken by the same callback,
    // releases the events and retired images in state 3 and walks on.
    // Calling it any number of times changes nothing.
}

void StackTile::retireCLImage()
{
    if (m_clImage)
        m_retiredCLImages.append(m_clImage);
    m_clImage = nullptr;
}

void StackTile::releaseQueue()
{
    if (!m_queue)
        return;
    if (CLManager* manager = installedManager())
        manager->releaseQueue(m_queue, this);
    m_queue = nullptr;
}

void StackTile::releaseSettings()
{
    if (!m_settings)
        return;
    if (m_ownSettings) {
        delete m_settings;
    } else if (auto* owner = dynamic_cast<TileStack*>(parentAsset())) {
        if (owner->version())
            owner->version()->processingSettingsRelease(m_settings);
    }
    m_settings = nullptr;
    m_ownSettings = false;
    m_releaseDeferred = false;
}

void StackTile::freeLayerImages()
{
    for (BImage*& alpha : m_alphaImages) {
        delete alpha;
        alpha = nullptr;
    }
    m_alphaState = 0;
    m_renderedRegions.clear();
    m_inUse.clear();
    delete m_tempImage;
    m_tempImage = nullptr;
    delete m_mainLayerImage;
    m_mainLayerImage = nullptr;
}

quint16 StackTile::whiteBefore(int step) const
{
    auto* owner = dynamic_cast<TileStack*>(parentAsset());
    if (!owner || step <= 0)
        return 0xffff;
    const TileStack::Steps& steps = owner->steps();
    return steps.stepWhitePoints.value(std::min(step, owner->stepCount()) - 1, 0xffff);
}

bool StackTile::valid()
{
    const int state = m_state.load();
    if (state != eReport && state != eFinished)
        return false;
    auto* owner = dynamic_cast<TileStack*>(parentAsset());
    return owner && m_revision.load() == owner->revision() && m_image && m_status.load() == 0;
}

void StackTile::queued()
{
    Asset::queued();
    // The stack stays while the tile waits or runs; counted per queuing.
    if (Asset* owner = parentAsset()) {
        owner->addReference();
        owner->allocator()->touchAsset(owner);
    }
}

void StackTile::dequeued()
{
    if (Asset* owner = parentAsset())
        owner->removeReference();
    Asset::dequeued();
}

void StackTile::purge()
{
    std::lock_guard<std::mutex> listLock(waitList()->mutex());
    m_restart.store(true);
    delete m_image;
    m_image = nullptr;
    m_revision.store(0);
}

bool StackTile::beginRead()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    if (!valid())
        return false;
    ++m_readers;
    return true;
}

void StackTile::endRead()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    if (--m_readers == 0)
        m_readsEnded.notify_all();
}

TMReturnStatus StackTile::run()
{
    AutoUser self;
    self.add(this);
    {
        // A read began while the tile was valid and ends without waiting for
        // anything, so this wait is short. Under the same lock the state
        // leaves eFinished: no read begins after it.
        std::unique_lock<std::mutex> locker(m_mutex);
        m_readsEnded.wait(locker, [this] { return m_readers == 0; });
        // The last run left a stage by a wait, without the mutex (the stage
        // may hold a lock the walk takes under it): a delivery since then
        // left the settings here, and this run must not take them over.
        if (m_inStage) {
            m_inStage = false;
            if (m_releaseDeferred)
                releaseSettings();
        }
        if (blockedOn() && lastWaitError() != 0 && m_state.load() != eReport) {
            m_state.store(eFinish);
            m_status.store(lastWaitError());
        }
        if (m_state.load() == eFinished)
            m_state.store(eStart);
    }
    auto* owner = dynamic_cast<TileStack*>(parentAsset());
    for (;;) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (priority() < 0) {
            m_state.store(eFinish);
            m_status.store(eAbandoned);
        }
        if (m_state.load() == eStart) {
            start();
        } else if (!owner || m_revision.load() != owner->revision() || m_restart.load()) {
            if (m_state.load() == eReport)
                return report(lock);
            // Stopped before its step: the image holds an earlier step's
            // pixels. The revision may match again by the time the run ends
            // (a change that keeps this step relabels its tiles before it
            // publishes), so the run is marked stale here, not left to the
            // revision check at the end.
            if (m_state.load() != eFinish && m_status.load() == eValid)
                m_status.store(eStale);
            m_state.store(eFinish);
        }
        switch (m_state.load()) {
        case eSearch:
            search(lock);
            break;
        case eWalk:
            walk(lock);
            break;
        case eCLWait:
            // Woken by the completion of the work handed to the manager.
            releaseEvents();
            freeCLResources();
            m_state.store(eWalk);
            break;
        case eFinish:
            return finish(lock);
        case eReport:
        default:
            return report(lock);
        }
    }
}

void StackTile::start()
{
    auto* owner = dynamic_cast<TileStack*>(parentAsset());
    if (!owner) {
        m_status.store(eFailed);
        m_state.store(eFinish);
        return;
    }
    m_revision.store(owner->revision());
    m_sourceMark.store(owner->sourceMark());
    if (!m_settings) {
        if (PipeVersion* version = owner->version())
            m_settings = version->processingSettingsAcquire();
        if (!m_settings) {
            m_settings = new ProcessingSettings;
            m_ownSettings = true;
        }
    }
    m_currentStep = m_step;
    m_state.store(eSearch);
    m_queueAttempts = 0;
    m_status.store(eValid);
    freeLayerImages();
    m_alphaImages.clear();
    m_alphaImages.resize(m_settings->layers.size() + 1);
    {
        QMutexLocker locker(&m_propertiesLock);
        m_properties.clear();
    }
    m_layerResult = false;
    m_restart.store(false);
    if (owner->version() && !m_ownSettings && m_settings->layers.isEmpty()) {
        m_status.store(eFailed);
        m_state.store(eFinish);
    }
}

void StackTile::search(std::unique_lock<std::mutex>&)
{
    auto* owner = static_cast<TileStack*>(parentAsset());
    const TileStack::Steps& steps = owner->steps();
    const int s = m_currentStep;
    if (s < 0) {
        // Nothing cached and no start step: the walk starts at the beginning.
        m_currentStep = 0;
        m_state.store(eWalk);
        return;
    }
    if (steps.stepCached.value(s)) {
        AssetPtr<StackTile> cache = owner->getCachedBuffer(s, m_column, m_row);
        if (cache && cache.get() != this) {
            AutoUser user;
            user.add(cache.get());
            bool hit = false;
            {
                // The cache tile's own lock: its run or a deposit may be
                // replacing its image. Steps only go down this way, so no
                // cycle.
                std::lock_guard<std::mutex> cacheLock(cache->m_mutex);
                if (cache->valid()) {
                    setImage(cache->m_image, false);
                    retireCLImage();
                    m_currentStep = s + 1;
                    m_state.store(eWalk);
                    hit = true;
                }
            }
            // Told without the cache tile's lock: a renderer takes its own
            // lock there, and holds it while it purges (which takes the
            // tiles' wait lists) while a delivery holds a tile's list and
            // takes the tile's lock.
            if (hit) {
                owner->filter(s)->tileTouched(*m_settings, *m_pipeSettings, *cache);
                return;
            }
        }
    }
    if (steps.stepNeedsPrerequisites.value(s)) {
        m_state.store(eWalk);
        return;
    }
    m_currentStep = s - 1;
}

void StackTile::acquire(int s)
{
    CLManager* manager = enabledManager();
    auto* owner = static_cast<TileStack*>(parentAsset());
    if (!manager || !owner->steps().stepIsOpenCL.value(s) || m_queue || m_queueAttempts >= manager->queuesPerRun())
        return;
    if (manager->earlyStepsOnly() && s > 1)
        return;
    // May park the run until a queue frees (thrown with the mutex held; the
    // run's lock lets go of it on the way out).
    m_queue = manager->aquireQueuePrivate(this, true);
    m_queueAttempts += m_queue ? 1 : 1000;
}

void StackTile::walk(std::unique_lock<std::mutex>& lock)
{
    auto* owner = static_cast<TileStack*>(parentAsset());
    const TileStack::Steps& steps = owner->steps();
    const int s = m_currentStep;
    if (s > m_step) {
        checkPixelFormat();
        if (m_state.load() != eReport)
            m_state.store(eFinish);
        m_currentStep = m_step;
        return;
    }
    if (steps.stepRuns.value(s)) {
        PipeFilter* f = owner->filter(s);
        try {
            if (!m_prereqsStarted) {
                m_prereqs = f->prerequisites(*m_settings, *m_pipeSettings, *this);
                startPrereqs();
            }
            if (s > 0 && steps.stepTransforms[s - 1] != steps.stepTransforms[s])
                freeLayerImages();
            CLManager* manager = enabledManager();
            const bool lowMem = manager && manager->lowMem();
            if (lowMem)
                acquire(s);
            if (steps.stepIsPixelSource.value(s)) {
                if (steps.stepPixelFormats[s] == eOpenCLFormat) {
                    delete m_image;
                    m_image = nullptr;
                } else {
                    retireCLImage();
                }
            } else {
                checkPixelFormat();
            }
            if (!lowMem) {
                acquire(s);
                // A refused queue: the stage falls back to its 16-bit form,
                // so the float image made above goes back before it runs.
                if (!m_queue)
                    checkPixelFormat();
            }
            if (m_queue)
                checkBufferLocation();
            // Read under the mutex: a delivery may clear the member meanwhile.
            ProcessingSettings* const settings = m_settings;
            m_inStage = true;
            lock.unlock();
            f->run(*settings, *m_pipeSettings, *this);
            f->tileTouched(*settings, *m_pipeSettings, *this);
            lock.lock();
            m_inStage = false;
        } catch (const BError& error) {
            if (!lock.owns_lock())
                lock.lock();
            m_inStage = false;
            m_status.store(error.type() == 1032 ? int(eStale) : int(eFailed));
            m_state.store(eFinish);
            clearPrereqs();
            qDebug().noquote() << error.errorMessage();
            return;
        }
        clearPrereqs();
        if (m_releaseDeferred) {
            // Delivered by its renderer while the stage ran: the delivery set
            // the tile's state, revision and status; the run only reports.
            releaseSettings();
            return;
        }
        if (steps.stepCached.value(s) && s != m_step && m_image) {
            AssetPtr<StackTile> cache = owner->getCachedBuffer(s, m_column, m_row);
            if (cache && cache.get() != this && !f->isTempBuffer(*m_settings, *m_pipeSettings))
                cache->setCachedRevision(m_image, false, m_revision.load());
        }
    }
    m_currentStep = s + 1;
    if (m_currentStep > m_step)
        checkPixelFormat();
}

void StackTile::checkPixelFormat()
{
    auto* owner = static_cast<TileStack*>(parentAsset());
    const TileStack::Steps& steps = owner->steps();
    const int s = m_currentStep;
    int wanted = s <= m_step ? steps.stepPixelFormats.value(s, e16BitFormat) : e16BitFormat;
    CLManager* manager = enabledManager();
    // Without OpenCL there is no float form to make.
    if (!manager)
        wanted = e16BitFormat;
    else if ((m_queueAttempts >= manager->queuesPerRun() && !m_queue) || (manager->earlyStepsOnly() && s > 2))
        wanted = e16BitFormat;
    const float white = whiteBefore(s);

    if (wanted == eOpenCLFormat && !m_clImage) {
        if (!m_image)
            return;
        BImage* from = m_image;
        const int w = from->width + 2 * from->padColumns;
        const int h = from->height + 2 * from->padRows;
        auto* image = new CImage(w, h, from->numChannels, 4, true, CLBufferManager::HostBuffer);
        if (!image->buffer || !image->buffer->hostPtr) {
            // No buffer to be had: stay in the 16-bit form for this run.
            delete image;
            m_queueAttempts += 1000;
            return;
        }
        auto* out = static_cast<float*>(image->buffer->hostPtr);
        for (int k = 0; k < from->numChannels; ++k)
            for (int y = -from->padRows; y < from->height + from->padRows; ++y)
                Darodere::convert_16UToF(out + (qint64(k) * h + y + from->padRows) * w,
                                         reinterpret_cast<const quint16*>(paddedRow(from, k, y)), white,
                                         (unsigned long)w);
        retireCLImage();
        m_clImage = image;
        delete m_image;
        setImage(nullptr, true);
        return;
    }
    if (wanted != e16BitFormat || !m_clImage)
        return;
    if (m_clImage->location() == CLBufferManager::DeviceBuffer) {
        if (!m_queue)
            m_queue = manager->aquireQueuePrivate(this, false);
        enqueueTransfer(CImage::create(m_clImage, CLBufferManager::HostBuffer, 0), false);
    }
    if (m_lastEvent >= 0) {
        m_state.store(eCLWait);
        CommandQueue* queue = m_queue;
        m_queue = nullptr;
        // The run parks until the work is done and goes on in state 3.
        manager->releaseAndBlockPrivate(queue, lastEvent(), this);
        // Already complete: nothing parked.
        releaseEvents();
        freeCLResources();
        m_state.store(eWalk);
    }
    CImage* from = m_clImage;
    const int p = from->numChannels == 1 ? 8 : m_pipeSettings->pad;
    auto* image = new BImage(1, from->width - 2 * p, from->height - 2 * p, from->numChannels, 2, true, p);
    const int w = from->width;
    const int h = from->height;
    for (int k = 0; k < from->numChannels; ++k) {
        for (int y = -p; y < image->height + p; ++y) {
            auto* row = reinterpret_cast<quint16*>(paddedRow(image, k, y));
            const qint64 index = (qint64(k) * h + y + p) * w;
            if (from->bytesPerChannel == 2)
                std::memcpy(row, static_cast<const quint16*>(from->buffer->hostPtr) + index, size_t(w) * 2);
            else
                Darodere::convert_FTo16U(row, static_cast<const float*>(from->buffer->hostPtr) + index, white,
                                         (unsigned long)w);
        }
    }
    setImage(image, true);
    retireCLImage();
}

void StackTile::checkBufferLocation()
{
    if (!m_clImage || !m_queue || m_clImage->location() != CLBufferManager::HostBuffer || !m_queue->deviceMemory)
        return;
    CImage* device = CImage::create(m_clImage, CLBufferManager::DeviceBuffer, 0);
    if (!device || !device->buffer || !device->buffer->memObject) {
        delete device;
        return;
    }
    enqueueTransfer(device, true);
}

void StackTile::enqueueTransfer(CImage* target, bool upload)
{
    cl_event event = nullptr;
    cl_event waitFor = lastEvent();
    const size_t bytes = size_t(m_clImage->totalBytes);
    const cl_uint waits = waitFor ? 1 : 0;
    const cl_int status =
        upload ? clEnqueueWriteBuffer(m_queue->clQueue, target->buffer->memObject, CL_FALSE, 0, bytes,
                                      m_clImage->buffer->hostPtr, waits, waitFor ? &waitFor : nullptr, &event)
               : clEnqueueReadBuffer(m_queue->clQueue, m_clImage->buffer->memObject, CL_FALSE, 0, bytes,
                                     target->buffer->hostPtr, waits, waitFor ? &waitFor : nullptr, &event);
    if (status != CL_SUCCESS)
        CLManager::clFatal(status, upload ? QStringLiteral("upload of a tile failed")
                                          : QStringLiteral("read back of a tile failed"));
    recordEvent(event);
    retireCLImage();
    m_clImage = target;
}

TMReturnStatus StackTile::finish(std::unique_lock<std::mutex>& lock)
{
    releaseSettings();
    // A result of older settings is stale; a run that failed or was
    // abandoned keeps its own reason.
    auto* owner = dynamic_cast<TileStack*>(parentAsset());
    if (m_status.load() == eValid && (!owner || m_revision.load() != owner->revision()))
        m_status.store(eStale);
    freeLayerImages();
    m_alphaImages.clear();
    clearPrereqs();
    retireCLImage();
    releaseEvents();
    freeCLResources();
    releaseQueue();
    allocator()->touchAsset(this);
    m_inUse.clear();
    lock.unlock();
    TMWaitList* own = waitList();
    own->lock();
    own->setError(m_status.load());
    m_state.store(eFinished);
    return TMReturnStatus(TMReturnStatus::Done, own);
}

TMReturnStatus StackTile::report(std::unique_lock<std::mutex>& lock)
{
    lock.unlock();
    TMWaitList* own = waitList();
    own->lock();
    own->setError(m_status.load());
    m_state.store(eFinished);
    return TMReturnStatus(TMReturnStatus::Done, own);
}
