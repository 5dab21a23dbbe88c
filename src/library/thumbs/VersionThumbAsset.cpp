#include "library/thumbs/VersionThumbAsset.h"

#include "color/ICCManager.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/ThumbTable.h"
#include "library/base/AssetDataLocker.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/OriginalEJpegAsset.h"
#include "library/base/StepWait.h"
#include "library/thumbs/VersionPreviewJpegAsset.h"
#include "library/thumbs/VersionThumbJpegAsset.h"
#include "pipe/engine/JpegSource.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/TileStack.h"
#include "tasks/assets/Allocator.h"
#include "tasks/threads/ResourceManager.h"

#include <QDebug>

#include <mutex>

namespace {

std::mutex s_hotVersionLock;
VersionThumbAsset::HotVersion s_hotVersion;

bool isHotVersion(const DbID& id)
{
    VersionThumbAsset::HotVersion hot;
    {
        std::lock_guard<std::mutex> locker(s_hotVersionLock);
        hot = s_hotVersion;
    }
    return hot && hot() == id;
}

// Whether the step resumes because `source` failed.
bool sourceFailed(const TmTask* task, const BaseAssetPtr& source)
{
    return task->lastWaitError() != 0 && source && task->blockedOn() == source->waitList();
}

// A stored thumbnail or preview was written in the first working space; a
// camera's embedded one is sRGB. The monitor conversion starts from that
// space, not from the linear one the pipe's own renderings are in.
SubstituteJpeg substituteOf(const BaseAssetPtr& source, QSize size, int embeddedMark)
{
    SubstituteJpeg jpeg;
    jpeg.data = AssetPtr<IoDataAsset>(source);
    jpeg.size = size;
    jpeg.profile = ICCManager::workingSpace(embeddedMark == 0 ? 0 : 1);
    jpeg.embeddedMark = embeddedMark;
    return jpeg;
}

// A stack decoding the JPEG on the simple JPEG pipe, at 1/shrink of its size.
AssetPtr<TileStack> substituteStack(const SubstituteJpeg& jpeg, int shrink = 1)
{
    ImagePipeline* pipeline = SimpleJpegPipe::instance();
    const QSize size = JpegRenderer::shrunkSize(jpeg.size, shrink);
    const AssetPtr<TileStack> stack(
        new TileStack(*pipeline, new SimpleJpegExtraPipeSettings(size, jpeg.profile), nullptr, 0, true));
    auto* renderer = new JpegRenderer(stack, pipeline->step(QStringLiteral("JpegSrc")), jpeg.data, shrink);
    stack->addChildAsset(QStringLiteral("JpegRenderer"), BaseAssetPtr(renderer));
    stack->setSourceMark(jpeg.embeddedMark);
    return stack;
}

// Ends a run: requeued when a reset came meanwhile, else valid.
TMReturnStatus finishSubstitute(Asset* asset, bool& resetPending, std::atomic<bool>& valid, BaseAssetPtr& source,
                                VersionThumbAsset::SourceState& state)
{
    TMWaitList* list = asset->waitList();
    list->lock();
    if (resetPending) {
        source = BaseAssetPtr();
        state = VersionThumbAsset::SourceUnchosen;
        resetPending = false;
        list->unlock();
        return TMReturnStatus(TMReturnStatus::Again);
    }
    list->setError(0);
    valid = true;
    return TMReturnStatus(TMReturnStatus::Done, list);
}

} // namespace

// ---- the thumbnail ----

VersionThumbAsset::VersionThumbAsset(AssetPtr<VersionAsset> const& version)
    : Asset(BaseAssetPtr(version.get()), Asset::s_allocator)
{
}

VersionThumbAsset::~VersionThumbAsset() = default;

void VersionThumbAsset::install()
{
    VersionAsset::installChild(VersionAsset::ThumbSlot, [](const AssetPtr<VersionAsset>& version) -> Asset* {
        return new VersionThumbAsset(version);
    });
    VersionAsset::installChild(VersionAsset::PreviewSlot, [](const AssetPtr<VersionAsset>& version) -> Asset* {
        return new VersionPreviewAsset(version);
    });
    VersionAsset::installChild(VersionAsset::ThumbJpegSlot, [](const AssetPtr<VersionAsset>& version) -> Asset* {
        return new VersionThumbJpegAsset(version);
    });
    VersionAsset::installThumbReset([](const BaseAssetPtr& thumb, VersionAsset::ThumbChangeType change) {
        if (auto* asset = dynamic_cast<VersionThumbAsset*>(thumb.get()))
            asset->reset(change);
    });
    VersionAsset::installPreviewReset([](const BaseAssetPtr& preview) {
        if (auto* asset = dynamic_cast<VersionPreviewAsset*>(preview.get()))
            asset->reset();
    });
}

void VersionThumbAsset::installHotVersion(HotVersion hot)
{
    std::lock_guard<std::mutex> locker(s_hotVersionLock);
    s_hotVersion = std::move(hot);
}

TMResource* VersionThumbAsset::resource() const
{
    return ResourceManager::cpu();
}

bool VersionThumbAsset::valid()
{
    return m_valid;
}

TMReturnStatus VersionThumbAsset::run()
{
    if (sourceFailed(this, source)) {
        sourceState = sourceState == SourceStored ? SourceEmbedded : SourceNone;
    } else if (const int failed = lastWaitError()) {
        // The version itself failed: waiting for it again would only fail
        // again.
        runVersion = AssetPtr<VersionAsset>();
        return stepComplete(this, failed);
    }
    runVersion = AssetPtr<VersionAsset>(BaseAssetPtr(parentAsset()));
    if (!runVersion) {
        qWarning("VersionThumbAsset::run() - no version");
        return stepComplete(this, 1);
    }
    AutoUser user;
    TMReturnStatus status;
    if (!stepWaitValid(runVersion.get(), user, status))
        return status;
    const AssetPtr<ImageMasterAsset> master(runVersion->imageMaster());
    switch (sourceState) {
    case SourceUnchosen:
        if (liveAllowed && isHotVersion(runVersion->id()) && master && master->fileExists.load()) {
            sourceState = SourceLive;
            source = BaseAssetPtr();
        } else if (runVersion->versionRow().thumbID.isComplete()) {
            sourceState = SourceStored;
            source = runVersion->thumbJpeg();
        } else {
            sourceState = SourceEmbedded;
            source = master ? BaseAssetPtr(master->originalThumbAsset().get()) : BaseAssetPtr();
        }
        break;
    case SourceEmbedded:
        source = master ? BaseAssetPtr(master->originalThumbAsset().get()) : BaseAssetPtr();
        break;
    case SourceStored:
        source = runVersion->thumbJpeg();
        break;
    case SourceLive:
    case SourceNone:
        source = BaseAssetPtr();
        break;
    }
    if ((sourceState == SourceEmbedded || sourceState == SourceStored) && !source)
        sourceState = SourceNone;
    if (source) {
        if (!stepWaitValid(source.get(), user, status))
            return status;
        jpegSize = JpegRenderer::readSize(AssetPtr<IoDataAsset>(source));
        if (jpegSize == QSize(-1, -1)) {
            sourceState = SourceNone;
            source = BaseAssetPtr();
        }
    }
    embeddedMark = sourceState == SourceStored ? 0 : 1;
    runVersion = AssetPtr<VersionAsset>();
    user.clear();
    return finishSubstitute(this, resetPending, m_valid, source, sourceState);
}

void VersionThumbAsset::reset(VersionAsset::ThumbChangeType change)
{
    TMWaitList* list = waitList();
    list->lock();
    if (change == VersionAsset::ThumbHotSettled)
        liveAllowed = true;
    else if (change == VersionAsset::ThumbHotLost)
        liveAllowed = false;
    if (isQueued()) {
        resetPending = true;
        list->unlock();
        return;
    }
    bool notify = !m_valid.load();
    if (m_valid) {
        switch (sourceState) {
        case SourceUnchosen:
        case SourceEmbedded:
        case SourceNone:
            notify = true;
            break;
        case SourceLive:
            notify = change == VersionAsset::ThumbRequestorsReady;
            break;
        case SourceStored:
            notify = change == VersionAsset::ThumbHotSettled || change == VersionAsset::ThumbWritten;
            break;
        }
    }
    m_valid = false;
    const BaseAssetPtr dropped = source;
    source = BaseAssetPtr();
    sourceState = SourceUnchosen;
    list->unlock();
    if (notify)
        sendAssetChanged();
}

AssetPtr<TileStack> VersionThumbAsset::tileStack()
{
    const SubstituteJpeg jpeg = substituteJpeg();
    return jpeg ? substituteStack(jpeg) : AssetPtr<TileStack>();
}

SubstituteJpeg VersionThumbAsset::substituteJpeg() const
{
    if (sourceState == SourceLive || !source || jpegSize == QSize(-1, -1))
        return SubstituteJpeg();
    return substituteOf(source, jpegSize, embeddedMark);
}

// ---- the preview ----

VersionPreviewAsset::VersionPreviewAsset(AssetPtr<VersionAsset> const& version)
    : Asset(BaseAssetPtr(version.get()), Asset::s_heavyAllocator)
{
}

VersionPreviewAsset::~VersionPreviewAsset() = default;

TMResource* VersionPreviewAsset::resource() const
{
    return ResourceManager::cpu();
}

bool VersionPreviewAsset::valid()
{
    return m_valid;
}

TMReturnStatus VersionPreviewAsset::run()
{
    if (sourceFailed(this, source)) {
        sourceState = sourceState == VersionThumbAsset::SourceStored ? VersionThumbAsset::SourceEmbedded
                                                                      : VersionThumbAsset::SourceNone;
    } else if (const int failed = lastWaitError()) {
        runVersion = AssetPtr<VersionAsset>();
        return stepComplete(this, failed);
    }
    runVersion = AssetPtr<VersionAsset>(BaseAssetPtr(parentAsset()));
    if (!runVersion) {
        qWarning("VersionPreviewAsset::run() - no version");
        return stepComplete(this, 1);
    }
    AutoUser user;
    TMReturnStatus status;
    if (!stepWaitValid(runVersion.get(), user, status))
        return status;
    switch (sourceState) {
    case VersionThumbAsset::SourceUnchosen:
        sourceState = VersionThumbAsset::SourceStored;
        source = runVersion->previewJpeg();
        break;
    case VersionThumbAsset::SourceStored:
        source = runVersion->previewJpeg();
        break;
    case VersionThumbAsset::SourceEmbedded: {
        const AssetPtr<ImageMasterAsset> master(runVersion->imageMaster());
        if (master && !stepWaitValid(master.get(), user, status))
            return status;
        source = master ? BaseAssetPtr(master->originalPreviewAsset().get()) : BaseAssetPtr();
        break;
    }
    default:
        source = BaseAssetPtr();
        break;
    }
    if ((sourceState == VersionThumbAsset::SourceEmbedded || sourceState == VersionThumbAsset::SourceStored)
        && !source)
        sourceState = VersionThumbAsset::SourceNone;
    if (source) {
        if (!stepWaitValid(source.get(), user, status))
            return status;
        jpegSize = JpegRenderer::readSize(AssetPtr<IoDataAsset>(source));
    }
    embeddedMark = sourceState == VersionThumbAsset::SourceStored ? 0 : 1;
    runVersion = AssetPtr<VersionAsset>();
    user.clear();
    return finishSubstitute(this, resetPending, m_valid, source, sourceState);
}

void VersionPreviewAsset::reset()
{
    BaseAssetPtr dropped;
    TMWaitList* list = waitList();
    list->lock();
    if (isQueued()) {
        resetPending = true;
    } else {
        m_valid = false;
        dropped = source;
        source = BaseAssetPtr();
        sourceState = VersionThumbAsset::SourceUnchosen;
    }
    list->unlock();
}

AssetPtr<TileStack> VersionPreviewAsset::tileStack(int shrink)
{
    TMWaitList* list = waitList();
    list->lock();
    AssetPtr<TileStack> stack;
    if (source && jpegSize != QSize(-1, -1))
        stack = substituteStack(substituteOf(source, jpegSize, embeddedMark), shrink);
    list->unlock();
    return stack;
}

// ---- the stored thumbnail ----

VersionThumbJpegAsset::VersionThumbJpegAsset(AssetPtr<VersionAsset> version)
    : IoDataAsset(BaseAssetPtr(version.get()), Asset::s_heavyAllocator)
{
}

VersionThumbJpegAsset::~VersionThumbJpegAsset() = default;

AssetPtr<VersionAsset> VersionThumbJpegAsset::version() const
{
    return AssetPtr<VersionAsset>(BaseAssetPtr(parentAsset()));
}

QString VersionThumbJpegAsset::caption()
{
    return QStringLiteral("VersionThumbJpeg");
}

TMReturnStatus VersionThumbJpegAsset::run()
{
    if (const int failed = lastWaitError())
        return stepComplete(this, failed);
    const AssetPtr<VersionAsset> theVersion = version();
    if (!theVersion) {
        qWarning("VersionThumbJpegAsset::run() no version");
        return stepComplete(this, 1);
    }
    AutoUser user;
    TMReturnStatus status;
    if (!stepWaitValid(theVersion.get(), user, status))
        return status;
    const DbID thumb = theVersion->versionRow().thumbID;
    // Without a reference there is nothing to wait for: completing without
    // error would leave the asset invalid and its waiters running it again.
    if (!thumb.isComplete()) {
        allocator()->touchAsset(this);
        return stepComplete(this, 1);
    }
    const ThumbTable::ThumbTableData row = CatalogTables::instance().thumbTable().getThumb(thumb);
    bool held = false;
    {
        AssetDataLocker locker(this);
        TBufferedPointer<unsigned char>& buffer = data();
        if (row.size() > 0) {
            buffer.allocate(quint64(row.size()), -1);
            buffer.copy(reinterpret_cast<const unsigned char*>(row.data()), quint64(row.size()));
            setValid(true);
            held = true;
        } else {
            buffer.allocate(0, -1);
        }
    }
    allocator()->touchAsset(this);
    return stepComplete(this, held ? 0 : 1);
}
