#include "pipe/view/ViewImage.h"

#include "core/state/Globals.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/TileStack.h"
#include "pipe/view/ViewTile.h"
#include "pipe/view/ViewTileList.h"
#include "tasks/assets/Allocator.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/GuiRequestor.h"
#include "tasks/threads/ResourceManager.h"
#include "tasks/threads/TMMangler.h"
#include "tasks/threads/TMResource.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const QString kHighQualityOnlyKey = QStringLiteral("/Preferences/Display/doOnlyShowHighQualityPreviews");

int levelOf(const ViewFrame* frame)
{
    return frame && frame->tileList() ? frame->tileList()->spec().mip : -1;
}

// Waits on the GUI thread, serving GUI tasks meanwhile.
void waitFor(const BaseAssetPtr& asset)
{
    if (!asset)
        return;
    AutoUser user;
    GuiRequestor::instance()->blockGui(asset, user, nullptr);
}

} // namespace

ViewImage::ViewImage()
{
    setBasePriority(kBasePriority);
    const TMResource* cpu = ResourceManager::cpu();
    costThreshold = 2.0 * (cpu ? cpu->maxConcurrent() : 1);
    for (ViewTileList*& list : tileLists)
        list = new ViewTileList(*this);
    for (AssetPtr<ViewFrame>& frame : m_frames) {
        frame = AssetPtr<ViewFrame>(new ViewFrame(this));
        addAsset(BaseAssetPtr(frame.get()), 0);
    }
}

ViewImage::~ViewImage()
{
    returnRetiredTiles();
    for (AssetPtr<ViewFrame>& frame : m_frames)
        frame->release();
    m_lastFrame = AssetPtr<ViewFrame>();
    releasePreviewTiles();
    qDeleteAll(tileLists);
    for (AssetPtr<ViewFrame>& frame : m_frames)
        removeAsset(BaseAssetPtr(frame.get()));
}

bool ViewImage::highQualityOnly()
{
    return globals && globals->settings.value(kHighQualityOnlyKey, false).toBool();
}

int ViewImage::naturalLevel(double zoom, bool highQualityOnly)
{
    const int maxMip = highQualityOnly ? 2 : 3;
    if (zoom <= 0.0)
        return maxMip;
    const int level = int(std::trunc(std::log2(1.0 / zoom)));
    return std::min(std::max(level, 0), maxMip);
}

void ViewImage::setVersion(PipeVersion* version)
{
    if (m_version) {
        if (BaseAssetPtr settings = m_version->settingsAsset())
            removeAsset(settings);
    }
    m_version = version;
    if (m_version) {
        if (BaseAssetPtr settings = m_version->settingsAsset())
            addAsset(settings, 0);
    }
    ++m_revision;
    for (AssetPtr<ViewFrame>& frame : m_frames) {
        waitFor(BaseAssetPtr(frame.get()));
        frame->release();
    }
    for (ViewTileList* list : tileLists)
        list->setSrcImage(AssetPtr<TileStack>());
    if (m_version) {
        waitFor(m_version->asset());
        waitFor(m_version->masterAsset());
        waitFor(m_version->cameraReader());
    }
    previewOnly = !m_version || m_version->masterFileMissing();
}

void ViewImage::setAltImage(const AssetPtr<TileStack>& preview, const AssetPtr<TileStack>& half)
{
    releasePreviewTiles();
    previewStack = preview;
    m_previewHalf = preview ? half : AssetPtr<TileStack>();
    m_hasPreview = bool(preview);
    if (!preview)
        return;
    // A first frame shows the preview, and its decoder reads the file top to
    // bottom in one pass: starting now overlaps the decode with the rest of
    // the owner's set-up (its layout, the other images of a multi view)
    // instead of waiting for the first paint. Filed just below the view
    // tiles, as those tiles' own requests would file them.
    const AssetPtr<TileStack>& decoded = m_previewHalf ? m_previewHalf : preview;
    const QSize size = decoded->size();
    m_previewTiles = decoded->tilesIn(QRect(0, 0, size.width(), size.height()));
    // Its decoder weighs at each tile row's end whether a waiting tile is
    // urgent, and gives the pass up when none is. On a busy machine the
    // tiles of the later rows may not have run far enough by then to wait
    // on it, and their requests then start a second pass that decodes the
    // file from the top again. Every tile is asked for here: the decoder is
    // filed as urgent as they are, so its pass goes on to the last row.
    m_previewDecoder = decoded->childAsset(kPreviewDecoderName);
    addAsset(m_previewDecoder, kPreviewTileOffset);
    for (const AssetPtr<StackTile>& tile : m_previewTiles) {
        addAsset(BaseAssetPtr(tile.get()), kPreviewTileOffset);
        startAsset(BaseAssetPtr(tile.get()));
    }
}

void ViewImage::releasePreviewTiles()
{
    removeAsset(m_previewDecoder);
    m_previewDecoder = BaseAssetPtr();
    for (const AssetPtr<StackTile>& tile : m_previewTiles)
        removeAsset(BaseAssetPtr(tile.get()));
    m_previewTiles.clear();
}

const AssetPtr<ViewFrame>& ViewImage::blockOnFrame(QRect roi, double zoom, bool unity, ViewTileSink* sink)
{
    AssetPtr<ViewFrame>& frame = assignFrame(roi, zoom, 99, unity);
    frame->setWaitedOn(true);
    // The list is kept here: the slot may be given another frame while the
    // wait lets events run.
    struct OpenSink
    {
        ViewTileList* list;
        OpenSink(ViewTileList* l, ViewTileSink* sink) : list(l)
        {
            if (list)
                list->openSink(sink);
        }
        ~OpenSink()
        {
            if (list)
                list->closeSink();
        }
    } open(sink ? frame->tileList() : nullptr, sink);
    // A frame whose stack tiles still decode or render waits milliseconds
    // (a first frame waits for the preview's decode): the GUI thread sleeps
    // on it at once rather than watching it first, and leaves the processor
    // to the workers it waits for. Over rendered tiles (a zoom or pan step)
    // the wait is the resampling alone, short enough to watch.
    const bool longWait = !frame->valid() && !ViewFrame::sourcesReady(frame->roi(), frame->tileList());
    TMMangler::GuiSpinLimit spin(longWait ? 0 : TMMangler::GuiSpinLimit::current());
    AutoUser user;
    frame->waitBlockWhile(user, [this] { returnRetiredTiles(); });
    return frame;
}

bool ViewImage::prepareFrame(QRect roi, double zoom, bool unity)
{
    AssetPtr<ViewFrame>& frame = assignFrame(roi, zoom, 99, unity);
    startAsset(BaseAssetPtr(frame.get()));
    returnRetiredTiles();
    return frame->valid();
}

void ViewImage::returnRetiredTiles()
{
    while (!m_retired.isEmpty()) {
        ViewFrame::Retired retired = m_retired.takeLast();
        ViewFrame::returnTiles(retired);
    }
}

void ViewImage::updateLastFrame()
{
    ++m_revision;
    const AssetPtr<ViewFrame>& recent = newestFrame();
    if (!recent->tileList())
        return;
    AssetPtr<ViewFrame>& frame = assignFrame(recent->roi(), recent->tileList()->spec().zoom, 99, false);
    startAsset(BaseAssetPtr(frame.get()));
    returnRetiredTiles();
}

void ViewImage::wakeWorkersAhead()
{
    TMResource* cpu = ResourceManager::cpu();
    if (cpu)
        TMMangler::instance()->wakeAhead(cpu, cpu->maxConcurrent());
}

void ViewImage::settingsUpdated()
{
    ++m_revision;
}

void ViewImage::setAnimationMode(bool on)
{
    if (on == animationMode)
        return;
    animationMode = on;
    if (!on) {
        m_lastFrame = newestFrame();
        queueRefinement();
    }
}

bool ViewImage::mustUsePreview()
{
    return m_hasPreview && otherLevelQueued();
}

QList<ViewFrame*> ViewImage::framesAtHand() const
{
    QList<ViewFrame*> frames;
    for (int k = 1; k <= kFrames; ++k) {
        ViewFrame* frame = m_frames[size_t((m_nextSlot + kFrames - k) % kFrames)].get();
        const ViewTileList* list = frame->tileList();
        // A retired frame is finished too, with neither tiles nor a rectangle.
        if (!list || !list->tileStack() || frame->roi().isEmpty() || frame->coreTiles().isEmpty())
            continue;
        const ViewFrameSpec& spec = list->spec();
        if (spec.rev != m_revision || spec.unity || spec.orientation != orientation || spec.zoom <= 0.0)
            continue;
        if (frame->valid() && !frame->failed())
            frames.append(frame);
    }
    return frames;
}

bool ViewImage::otherLevelQueued() const
{
    for (const AssetPtr<ViewFrame>& frame : m_frames)
        if (frame->tileList() && levelOf(frame.get()) != ViewFrameSpec::kPreviewMip && frame->isQueued())
            return true;
    return false;
}

void ViewImage::delayedDelete()
{
    setBasePriority(kDeletingPriority);
    BaseAssetPtr deletion(new DelayedDeletionAsset<ViewImage*>(this, m_frames));
    addAsset(deletion, 1000);
    startAsset(deletion);
}

int ViewImage::slotOf(const ViewFrame* frame) const
{
    for (int slot = 0; slot < kFrames; ++slot)
        if (m_frames[size_t(slot)].get() == frame)
            return slot;
    return -1;
}

bool ViewImage::isMostRecent(const ViewFrame* frame) const
{
    const int slot = slotOf(frame);
    return slot >= 0 && (slot + 1) % kFrames == m_nextSlot;
}

void ViewImage::dropPreview()
{
    releasePreviewTiles();
    previewStack = AssetPtr<TileStack>();
    m_previewHalf = AssetPtr<TileStack>();
    m_hasPreview = false;
}

void ViewImage::queueRefinement()
{
    QTimer::singleShot(1, this, &ViewImage::frameCompletedAWhileAgo);
}

void ViewImage::assetComplete(const BaseAssetPtr& asset, int)
{
    auto* frame = dynamic_cast<ViewFrame*>(asset.get());
    if (!frame || slotOf(frame) < 0 || !frame->tileList() || !frame->tileList()->tileStack())
        return;
    const int level = levelOf(frame);
    if (!isMostRecent(frame)) {
        if (!m_hasPreview || previewOnly || level == ViewFrameSpec::kPreviewMip)
            return;
        // Requests made while this level rendered were served from the
        // preview, each taking the newest slot. Where the newest is such a
        // stand-in, this frame replaces it as the newest and completes as
        // one: otherwise nothing refines it or renders its border, and the
        // newest slot names a preview that is gone.
        if (levelOf(newestFrame().get()) != ViewFrameSpec::kPreviewMip) {
            dropPreview();
            emit betterFrameAvailable();
            return;
        }
        m_nextSlot = (slotOf(frame) + 1) % kFrames;
    }
    if (frame->failed() && level != ViewFrameSpec::kPreviewMip)
        previewOnly = true;
    if (m_hasPreview && !previewOnly && level != ViewFrameSpec::kPreviewMip)
        dropPreview();
    if (!frame->waitedOn() && !frame->failed())
        emit betterFrameAvailable();
    const AssetPtr<ViewFrame>& handle = m_frames[size_t(slotOf(frame))];
    if (animationMode) {
        m_lastFrame = handle;
        return;
    }
    if (changePending || (m_hasPreview && otherLevelQueued()))
        return;
    m_lastFrame = handle;
    fullQualityNext = level == ViewFrameSpec::kPreviewMip;
    queueRefinement();
}

void ViewImage::frameCompletedAWhileAgo()
{
    AssetPtr<ViewFrame> last = m_lastFrame;
    if (!last || !last->tileList())
        return;
    if ((levelOf(last.get()) == ViewFrameSpec::kPreviewMip && previewOnly) || !isMostRecent(last.get()))
        return;
    const ViewFrameSpec spec = last->tileList()->spec();
    if (!animationMode && !changePending) {
        if (spec.quality > 0) {
            AssetPtr<ViewFrame>& next = assignFrame(last->roi(), spec.zoom, spec.quality - 1, false);
            startAsset(BaseAssetPtr(next.get()));
            returnRetiredTiles();
        } else {
            last->startBorder();
        }
    }
    m_lastFrame = AssetPtr<ViewFrame>();
}

AssetPtr<ViewFrame>& ViewImage::assignFrame(QRect roi, double zoom, int wanted, bool unity)
{
    const bool highQuality = highQualityOnly();
    int maxMip = highQuality ? 2 : 3;
    const int n = naturalLevel(zoom, highQuality);
    double threshold = animationMode ? animationCostThreshold : costThreshold;
    int target = 0;
    int j = animationMode ? 0 : n;
    bool lookForQueued = m_hasPreview;
    if (m_hasPreview && n + wanted >= 5) {
        ++maxMip;
        threshold = 0.0;
        target = wanted;
    } else {
        target = !fullQualityNext && zoom < 2.0 ? std::min(wanted, 1) : 0;
    }
    if (lookForQueued && otherLevelQueued())
        j = ViewFrameSpec::kPreviewMip;

    for (;; ++j) {
        // Past the preview level nothing coarser exists: take it.
        const bool last = j >= ViewFrameSpec::kPreviewMip;
        j = std::min(j, int(ViewFrameSpec::kPreviewMip));
        const int d = j - n;
        const bool fit = d == target;
        ViewFrameSpec spec;
        spec.mip = j;
        spec.orientation = orientation;
        spec.zoom = zoom;
        spec.rev = m_revision;
        spec.quality = d;
        spec.unity = unity;
        const bool usable = !previewOnly || j == ViewFrameSpec::kPreviewMip;

        for (int k = 1; k <= kFrames && usable; ++k) {
            const int v = (m_nextSlot + k) % kFrames;
            AssetPtr<ViewFrame>& frame = m_frames[size_t(v)];
            ViewTileList* list = frame->tileList();
            if (!list)
                continue;
            const ViewFrameSpec& has = list->spec();
            if (has.mip != j || has.rev != m_revision || has.unity != unity)
                continue;
            if (!unity && (has.zoom != zoom || has.orientation != orientation))
                continue;
            if (!frame->isCompatibleWith(roi) || frame->failed())
                continue;
            if (frame->valid() || j == maxMip || fit || last
                || threshold >= ViewFrame::cost(roi, findList(spec), threshold)) {
                // The frame of the latest request is the newest, reused or
                // not: a refinement served by a frame an earlier request
                // left in another slot completes as the newest, and so is
                // painted, instead of ending unseen behind a coarser one.
                m_nextSlot = (v + 1) % kFrames;
                if (d > 0) {
                    m_lastFrame = frame;
                    queueRefinement();
                }
                return frame;
            }
        }
        if (!usable)
            continue;
        ViewTileList* list = findList(spec);
        const bool cheapEnough = j == maxMip || fit || last || threshold >= ViewFrame::cost(roi, list, threshold);
        if (!cheapEnough)
            continue;
        int slot = m_nextSlot;
        int skipped = 0;
        while (skipped < kFrames && m_frames[size_t(slot)]->isQueued()) {
            slot = (slot + 1) % kFrames;
            ++skipped;
        }
        if (skipped == kFrames && m_hasPreview) {
            for (int step = 0; step < kFrames && levelOf(m_frames[size_t(slot)].get()) != ViewFrameSpec::kPreviewMip;
                 ++step)
                slot = (slot + 1) % kFrames;
        }
        AssetPtr<ViewFrame>& frame = m_frames[size_t(slot)];
        m_retired.append(frame->retire());
        frame->setTileList(list);
        frame->setRoi(roi);
        m_nextSlot = (slot + 1) % kFrames;
        return frame;
    }
}

ViewTileList* ViewImage::findList(const ViewFrameSpec& spec)
{
    ViewTileList* chosen = nullptr;
    ViewTileList* free = nullptr;
    for (ViewTileList* list : tileLists) {
        const ViewFrameSpec& has = list->spec();
        const bool matches = has.mip == spec.mip && has.rev == spec.rev && has.unity == spec.unity
                             && (spec.unity || (has.zoom == spec.zoom && has.orientation == spec.orientation));
        if (matches) {
            if (list->hasTiles()) {
                if (spec.unity) {
                    list->setSpec(spec);
                    list->updateQualityAndScale(spec.quality, list->scale());
                }
                return list;
            }
            chosen = list;
            break;
        }
        if (!list->hasTiles())
            free = list;
    }
    if (!chosen)
        chosen = free ? free : tileLists.back();
    const bool crop = !uncropped;
    BaseAssetPtr full = m_version ? m_version->tileStack(0, crop) : BaseAssetPtr();
    auto* fullStack = dynamic_cast<TileStack*>(full.get());
    const QSize S = fullStack ? fullStack->size() : QSize(1, 1);
    const int W = std::max(1, int(std::floor(S.width() * spec.zoom)));
    const int H = std::max(1, int(std::floor(S.height() * spec.zoom)));
    AssetPtr<TileStack> stack;
    if (spec.mip == ViewFrameSpec::kPreviewMip && !uncropped) {
        // The half-size decode serves every frame that shows no more of the
        // preview than it holds, in the stack's own orientation.
        const QSize shown = spec.unity ? QSize() : (((spec.orientation % 4) + 4) % 2 ? QSize(H, W) : QSize(W, H));
        const bool halfServes = m_previewHalf && shown.isValid() && shown.width() <= m_previewHalf->size().width()
                                && shown.height() <= m_previewHalf->size().height();
        stack = halfServes ? m_previewHalf : previewStack;
    } else if (m_version) {
        BaseAssetPtr level = m_version->tileStack(spec.mip, crop);
        stack = AssetPtr<TileStack>(dynamic_cast<TileStack*>(level.get()));
    }
    chosen->setSpec(spec);
    if (spec.unity && stack && stack->size().width() > 0)
        chosen->setOutputSize(stack->size(), double(W) / stack->size().width(), 0);
    else
        chosen->setOutputSize(QSize(W, H), 1.0, spec.orientation);
    chosen->setSrcImage(stack);
    return chosen;
}

template <class T>
DelayedDeletionAsset<T>::DelayedDeletionAsset(T owner,
                                              const std::array<AssetPtr<ViewFrame>, ViewImage::kFrames>& frames)
    : Asset(BaseAssetPtr(), Asset::s_allocator), m_owner(owner), m_frames(frames)
{
    waitList()->setPriorityFloor(ViewFrame::kPriorityFloor);
}

template <class T> TMReturnStatus DelayedDeletionAsset<T>::run()
{
    for (const AssetPtr<ViewFrame>& frame : m_frames) {
        TMWaitList* list = frame->waitList();
        list->lock();
        if (frame->isQueued())
            return TMReturnStatus(TMReturnStatus::Wait, list);
        list->unlock();
    }
    m_owner->deleteLater();
    m_finished = true;
    if (allocator())
        allocator()->touchAsset(this);
    TMWaitList* own = waitList();
    own->lock();
    own->setError(0);
    return TMReturnStatus(TMReturnStatus::Done, own);
}

template class DelayedDeletionAsset<ViewImage*>;
