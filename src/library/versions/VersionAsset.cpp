#include "library/versions/VersionAsset.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "filters/tone/ExposureLutAsset.h"
#include "filters/base/HistogramAsset.h"
#include "filters/base/RegionImageAssets.h"
#include "filters/detail/NoiseEngineAsset.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/CropFollowsRotation.h"
#include "library/versions/RedeyeSpotsFollowGeometry.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/RawDataAsset.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "settings/CShapeRegion.h"
#include "settings/MetaBrowse.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/JpegSource.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/TiffSource.h"
#include "pipe/engine/TileStack.h"
#include "tasks/assets/Allocator.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/assets/ChildRelease.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/TMMangler.h"
#include "tasks/threads/TMReturnStatus.h"

#include <QDebug>
#include <QReadLocker>
#include <QWriteLocker>

Allocator* VersionAsset::s_allocator = nullptr;

namespace {

std::mutex s_makersLock;
std::array<VersionAsset::MakeChild, VersionAsset::ChildSlotCount> s_makers;
VersionAsset::MakeRenderer s_healingRenderer;
VersionAsset::ResetThumb s_resetThumb;
VersionAsset::ResetPreview s_resetPreview;
VersionAsset::InvalidatePluginData s_invalidatePluginData;

int pipeStep(const char* name)
{
    const int step = Pipe::instance()->pipeline()->step(QLatin1String(name));
    return step < 0 ? INT_MAX : step;
}

// A snapshot and the lane of the user stripes it owns; -1 when it counts
// its users in useCount.
class VersionSnapshot : public ProcessingSettings
{
public:
    VersionSnapshot(const Settings* source, int lane) : ProcessingSettings(source), lane(lane) {}
    const int lane;
};

int laneOf(const ProcessingSettings* settings)
{
    return static_cast<const VersionSnapshot*>(settings)->lane;
}

// Whether a layer of a change changes anything.
bool layerChanged(const SettingsLayer* layer)
{
    return layer->options || layer->removedOptions || !layer->regions.isEmpty();
}

} // namespace

void VersionAsset::installChild(ChildSlot slot, MakeChild make)
{
    std::lock_guard<std::mutex> locker(s_makersLock);
    s_makers[slot] = std::move(make);
}

void VersionAsset::installHealingRenderer(MakeRenderer make)
{
    std::lock_guard<std::mutex> locker(s_makersLock);
    s_healingRenderer = std::move(make);
}

VersionAsset::VersionAsset(AssetPtr<ImageMasterAsset> const& master, Allocator* allocator)
    : IoAsset(BaseAssetPtr(), allocator ? allocator : (MemoryManager::instance(), s_allocator)),
      readyWait(this),
      master(master),
      userStripes(new UserStripe[kUserStripes])
{
    for (auto& slot : croppedStacks)
        slot.reset(new Slot(this));
    for (auto& slot : uncroppedStacks)
        slot.reset(new Slot(this));
    for (auto& slot : perfectlyClearChildren)
        slot.reset(new Slot(this));
}

VersionAsset::Slot& VersionAsset::slotFor(ChildSlot slot)
{
    switch (slot) {
    case VersionWriterSlot:
        return versionWriterChild;
    case SettingsWriterSlot:
        return settingsWriterChild;
    case ThumbJpegSlot:
        return thumbJpegChild;
    case ThumbSlot:
        return thumbChild;
    case PreviewJpegSlot:
        return previewJpegChild;
    case PreviewSlot:
        return previewChild;
    case HistogramSlot:
        return histogramChild;
    case PerfectlyClearSlot:
        return *perfectlyClearChildren[0];
    case PerfectlyClearFlagSlot:
        return *perfectlyClearChildren[1];
    case PluginDataSlot:
    case ChildSlotCount:
        break;
    }
    return pluginDataChild;
}

VersionAsset::~VersionAsset()
{
    // Every snapshot still here is the current one or a replaced one; a
    // user left would read freed settings.
    for (int lane = 0; lane < 2; ++lane) {
        if (laneOwner[lane] && laneUsers(lane) != 0)
            qFatal("The whole plan doesn't work");
    }
    if (snapshot && laneOf(snapshot) < 0) {
        if (snapshot->useCount != 0)
            qFatal("The whole plan doesn't work");
        delete snapshot;
    }
    snapshot = nullptr;
    for (ProcessingSettings*& owner : laneOwner) {
        delete owner;
        owner = nullptr;
    }
    for (unsigned short* table : qAsConst(curveTables))
        delete[] table;
    curveTables.clear();
    master.reset();
}

// ---- master and children ----

AssetRef VersionAsset::imageMaster()
{
    AutoUser user;
    user.add(this);
    std::lock_guard<std::recursive_mutex> locker(dataLock);
    return masterLocked();
}

AssetRef VersionAsset::masterLocked()
{
    if (master)
        return master;
    AssetRef found = AssetManager::instance()->getAsset(versionItem.masterID, "", false);
    master = AssetPtr<ImageMasterAsset>(found);
    return master;
}

AssetPtr<SettingsAsset> VersionAsset::settingsAsset()
{
    AutoUser user;
    user.add(this);
    std::lock_guard<std::recursive_mutex> locker(dataLock);
    return settingsLocked();
}

AssetPtr<SettingsAsset> VersionAsset::settingsLocked()
{
    if (settingsChild.isNull())
        settingsChild = static_cast<Asset*>(makeSettingsAsset());
    return AssetPtr<SettingsAsset>(static_cast<SettingsAsset*>(settingsChild.get()));
}

bool VersionAsset::hasSettingsAsset()
{
    std::lock_guard<std::recursive_mutex> locker(dataLock);
    return !settingsChild.isNull();
}

BaseAssetPtr VersionAsset::childAsset(ChildSlot slot)
{
    MakeChild make;
    {
        std::lock_guard<std::mutex> makers(s_makersLock);
        make = s_makers[slot];
    }
    AutoUser user;
    user.add(this);
    std::lock_guard<std::recursive_mutex> locker(dataLock);
    Slot& child = slotFor(slot);
    if (child.isNull() && make)
        child = make(AssetPtr<VersionAsset>(this));
    return BaseAssetPtr(child.get());
}

BaseAssetPtr VersionAsset::existingChild(ChildSlot slot)
{
    std::lock_guard<std::recursive_mutex> locker(dataLock);
    return BaseAssetPtr(slotFor(slot).get());
}

// ---- running ----

TMReturnStatus VersionAsset::complete(int error)
{
    TMWaitList* list = waitList();
    list->lock();
    list->setError(error);
    return TMReturnStatus(TMReturnStatus::Done, list);
}

TMReturnStatus VersionAsset::run()
{
    if (!imageMaster()) {
        qWarning("VersionAsset::run() - no image master");
        return complete(1);
    }
    if (!id().isComplete()) {
        qWarning("VersionAsset::run() - invalid table item id");
        return complete(1);
    }
    VersionTableItem item = versionItem;
    item.id = id();
    if (!CatalogTables::instance().versionTable().getItem(item)) {
        qWarning("VersionAsset::run() - unable to get item");
        return complete(1);
    }
    versionItem = item;
    // A row without a master or settings id cannot become valid: completing
    // with 0 would tell waiters it is.
    if (!versionItem.masterID.isComplete() || !versionItem.settingID.isComplete()) {
        qWarning() << "VersionAsset::run() - the row of" << id() << "has no master or settings id";
        return complete(1);
    }
    loaded = true;
    touch();
    return complete(0);
}

bool VersionAsset::valid()
{
    return loaded && id().isComplete() && versionItem.masterID.isComplete() && versionItem.settingID.isComplete();
}

bool VersionAsset::mayRunHere()
{
    return DbManager::instance()->notHeldHere(id().catalog());
}

void VersionAsset::setValid(bool isLoaded)
{
    loaded = isLoaded;
}

// ---- release ----

QList<VersionAsset::Slot*> VersionAsset::releaseOrder()
{
    QList<Slot*> order{&settingsChild};
    for (int slot = 0; slot < ChildSlotCount; ++slot)
        order.append(&slotFor(ChildSlot(slot)));
    for (int mip = 0; mip < kMipLevels; ++mip)
        order << croppedStacks[mip].get() << uncroppedStacks[mip].get();
    for (const SlotMap* map : {&regionSources, &regionAlphas})
        for (const auto& slot : *map)
            order.append(slot.get());
    for (const auto& slot : qAsConst(exposureLuts))
        order.append(slot.get());
    return order;
}

void VersionAsset::singleRefChild(Asset* child)
{
    BaseAssetPtr self(this);
    std::lock_guard<std::recursive_mutex> locker(dataLock);
    ChildRelease::singleRef(*this, child, releaseOrder());
}

void VersionAsset::effectiveZeroRefs()
{
    if (childRefs() == lastChildRefs)
        return;
    BaseAssetPtr self(this);
    std::lock_guard<std::recursive_mutex> locker(dataLock);
    ChildRelease::zeroRefs(*this, lastChildRefs, [this] { return releaseOrder(); });
}

void VersionAsset::purge()
{
    {
        QWriteLocker curves(&curvesLock);
        for (unsigned short* table : qAsConst(curveTables))
            delete[] table;
        curveTables.clear();
    }
    {
        std::lock_guard<std::recursive_mutex> locker(dataLock);
        lastChildRefs = childRefs() + 1;
    }
    effectiveZeroRefs();
}

// ---- tile stacks and the snapshot ----

void VersionAsset::waitValid(const BaseAssetPtr& asset)
{
    if (!asset || asset->valid())
        return;
    AutoUser user;
    if (TMMangler::instance()->isGui()) {
        asset->waitBlock(user);
        return;
    }
    user.add(asset.get());
    TMWaitList* list = asset->waitRedispatch();
    if (!asset->valid())
        throw TMReturnStatus(TMReturnStatus::Wait, list);
    list->unlock();
}

AssetPtr<TileStack> VersionAsset::tileStack(int mip)
{
    return AssetPtr<TileStack>(tileStack(mip, true));
}

BaseAssetPtr VersionAsset::stackHit(int mip, bool cropped)
{
    if (mip < 0 || mip >= kMipLevels)
        return BaseAssetPtr();
    BaseAssetPtr result;
    AssetPtr<ImageMasterAsset> theMaster;
    {
        std::lock_guard<std::recursive_mutex> locker(dataLock);
        // A build in progress on this thread is the full path's to report.
        if (stackBuildDepth > 0)
            return BaseAssetPtr();
        Slot& slot = cropped ? *croppedStacks[mip] : *uncroppedStacks[mip];
        if (slot.isNull() || settingsChild.isNull() || !settingsChild.get()->valid())
            return BaseAssetPtr();
        // Without a cached master the full path looks it up, unless the
        // version names none it could find.
        if (!master && versionItem.masterID.isComplete())
            return BaseAssetPtr();
        if (master && !master->valid())
            return BaseAssetPtr();
        theMaster = master;
        result = BaseAssetPtr(slot.get());
    }
    if (theMaster) {
        const AssetPtr<CameraReaderAsset> reader = theMaster->cameraReaderAsset();
        if (!reader || !reader->valid())
            return BaseAssetPtr();
    }
    return result;
}

BaseAssetPtr VersionAsset::tileStack(int mip, bool cropped)
{
    // Tiles ask all the time, on every worker: an existing stack whose
    // inputs are still valid is handed out under one lock, without the
    // version's use count and its allocator's list lock.
    if (BaseAssetPtr hit = stackHit(mip, cropped))
        return hit;
    // Every tile asks: one use of the version for the whole call, where
    // each of imageMaster and settingsAsset would take another.
    AutoUser user;
    user.add(this);
    bool building = false;
    try {
        AssetPtr<ImageMasterAsset> theMaster;
        {
            std::lock_guard<std::recursive_mutex> locker(dataLock);
            theMaster = AssetPtr<ImageMasterAsset>(masterLocked());
        }
        waitValid(theMaster);
        if (theMaster)
            waitValid(theMaster->cameraReaderAsset());
        // The stack acquires a snapshot while it is built: loading the
        // settings there would nest a wait inside the building section.
        // Valid settings need no wait, and no handle: dropping one would run
        // the release rules for the settings child on every hit.
        AssetPtr<SettingsAsset> settings;
        {
            std::lock_guard<std::recursive_mutex> locker(dataLock);
            if (settingsChild.isNull() || !settingsChild.get()->valid())
                settings = settingsLocked();
        }
        waitValid(settings);

        std::unique_lock<std::recursive_mutex> locker(dataLock);
        building = true;
        if (stackBuildDepth++ > 0)
            qFatal("Can not access tiles while the image is being constructed.");
        if (mip < 0 || mip >= kMipLevels)
            qFatal("Invalid mip level");
        Slot& slot = cropped ? *croppedStacks[mip] : *uncroppedStacks[mip];
        BaseAssetPtr made;
        if (slot.isNull()) {
            made = BaseAssetPtr(new TileStack(static_cast<PipeVersion*>(this), mip, cropped));
            slot = made;
            const AssetPtr<TileStack> stack(made);
            if (mip == 0 && theMaster) {
                const QString camera = cameraName();
                if (camera == QLatin1String("GenericJpeg"))
                    stack->addChildAsset(QStringLiteral("JpegRenderer"), BaseAssetPtr(new JpegRenderer(stack)));
                else if (camera == QLatin1String("GenericTiff"))
                    stack->addChildAsset(QStringLiteral("TiffRenderer"), BaseAssetPtr(new TiffRenderer(stack)));
            }
            MakeRenderer healing;
            {
                std::lock_guard<std::mutex> makers(s_makersLock);
                healing = s_healingRenderer;
            }
            if (healing)
                stack->addChildAsset(QStringLiteral("HealingRenderer"), BaseAssetPtr(healing(stack)));
        }
        --stackBuildDepth;
        building = false;
        BaseAssetPtr result(slot.get());
        if (made) {
            locker.unlock();
            made->touch();
        }
        return result;
    } catch (const TMReturnStatus&) {
        qDebug("throw TMReturnStatus: VersionAsset::tileStack");
        if (building) {
            std::lock_guard<std::recursive_mutex> locker(dataLock);
            --stackBuildDepth;
        }
        throw;
    } catch (...) {
        qDebug("throw: VersionAsset::tileStack");
        if (building) {
            std::lock_guard<std::recursive_mutex> locker(dataLock);
            --stackBuildDepth;
        }
        throw;
    }
}

VersionAsset::UserStripe& VersionAsset::threadStripe(UserStripe* stripes)
{
    static std::atomic<unsigned> s_nextStripe{0};
    thread_local const unsigned stripe = s_nextStripe.fetch_add(1, std::memory_order_relaxed) % kUserStripes;
    return stripes[stripe];
}

// Every tile asks. The lane's use is taken before the snapshot is read, and
// a replacement clears the published snapshot before it sums the lane
// (all sequentially consistent): either this acquire sees no snapshot, or
// the sum sees its use.
ProcessingSettings* VersionAsset::processingSettingsAcquire()
{
    const int lane = currentLane.load(std::memory_order_relaxed);
    threadStripe(userStripes.get()).users[lane].fetch_add(1);
    if (ProcessingSettings* current = publishedSnapshot[lane].load())
        return current;
    releaseLane(lane);
    return acquireLocked();
}

ProcessingSettings* VersionAsset::acquireLocked()
{
    AutoUser user;
    user.add(this);
    const AssetPtr<SettingsAsset> settings = settingsAsset();
    waitValid(settings);
    // Child handles are read under the data mutex, which comes before
    // settingsLock.
    const AssetPtr<HistogramAsset> histogram(existingChild(HistogramSlot));
    std::lock_guard<std::mutex> locker(settingsLock);
    if (!snapshot) {
        const int lane = !laneOwner[0] ? 0 : !laneOwner[1] ? 1 : -1;
        {
            // The GUI thread changes the settings under this mutex.
            SettingsDataLocker data(settings.get());
            snapshot = new VersionSnapshot(&settings->settings, lane);
        }
        if (lane >= 0) {
            laneOwner[lane] = snapshot;
            publishedSnapshot[lane].store(snapshot);
            currentLane.store(lane, std::memory_order_relaxed);
        }
        // The histogram is computed from the snapshot's settings.
        if (histogram)
            histogram->invalidate();
        if (curvesChanged) {
            QWriteLocker curves(&curvesLock);
            for (auto it = staleCurveTables.begin(); it != staleCurveTables.end(); ++it)
                it.value() = true;
            curvesChanged = false;
        }
    }
    // A replacement takes settingsLock too, so the current snapshot stays.
    const int lane = laneOf(snapshot);
    if (lane >= 0)
        threadStripe(userStripes.get()).users[lane].fetch_add(1);
    else
        ++snapshot->useCount;
    return snapshot;
}

void VersionAsset::processingSettingsRelease(ProcessingSettings* settings)
{
    if (!settings)
        return;
    const int lane = laneOf(settings);
    if (lane >= 0) {
        releaseLane(lane);
        return;
    }
    std::lock_guard<std::mutex> locker(settingsLock);
    if (--settings->useCount == 0 && settings != snapshot)
        delete settings;
}

// The use is given back before the replaced flag is read, and a replacement
// sets the flag before it sums the lane: the last use either is in that sum
// or sees the flag.
void VersionAsset::releaseLane(int lane)
{
    threadStripe(userStripes.get()).users[lane].fetch_sub(1);
    if (laneReplaced[lane].load()) {
        std::lock_guard<std::mutex> locker(settingsLock);
        reclaimLane(lane);
    }
}

void VersionAsset::reclaimLane(int lane)
{
    if (!laneReplaced[lane].load(std::memory_order_relaxed) || laneUsers(lane) != 0)
        return;
    delete laneOwner[lane];
    laneOwner[lane] = nullptr;
    laneReplaced[lane].store(false);
}

int VersionAsset::laneUsers(int lane) const
{
    int users = 0;
    for (int stripe = 0; stripe < kUserStripes; ++stripe)
        users += userStripes[stripe].users[lane].load();
    return users;
}

int VersionAsset::snapshotUsers(const ProcessingSettings* settings)
{
    std::lock_guard<std::mutex> locker(settingsLock);
    const int lane = laneOf(settings);
    return lane >= 0 ? laneUsers(lane) : settings->useCount;
}

// ---- derived assets ----

BaseAssetPtr VersionAsset::autoLevelHistogram()
{
    std::lock_guard<std::recursive_mutex> locker(dataLock);
    Slot& slot = histogramChild;
    if (slot.isNull())
        slot = static_cast<Asset*>(new HistogramAsset(this, Pipe::instance()->pipeline()->step(QStringLiteral("AutoLevel")) - 1, 4));
    return BaseAssetPtr(slot.get());
}

BaseAssetPtr VersionAsset::exposureLut(SettingsLayer const* layer, CameraReader const* reader, bool cameraRaw)
{
    if (!layer || !reader)
        return BaseAssetPtr();
    std::lock_guard<std::recursive_mutex> locker(dataLock);
    std::shared_ptr<Slot>& slot = exposureLuts[layer->layerId];
    if (!slot)
        slot = std::make_shared<Slot>(this);
    const AssetPtr<ExposureLutAsset> kept(BaseAssetPtr(slot->get()));
    if (kept && kept->isIdentical(layer, reader, cameraRaw))
        return kept;
    *slot = static_cast<Asset*>(new ExposureLutAsset(layer, reader, cameraRaw, BaseAssetPtr(this)));
    return BaseAssetPtr(slot->get());
}

BaseAssetPtr VersionAsset::regionSourceImgAsset(CShapeRegion* region)
{
    if (!region)
        return BaseAssetPtr();
    std::lock_guard<std::recursive_mutex> locker(dataLock);
    std::shared_ptr<Slot>& slot = regionSources[BString(region->getCacheID())];
    if (!slot)
        slot = std::make_shared<Slot>(this);
    if (slot->isNull())
        *slot = static_cast<Asset*>(new CRegionSourceImgAsset(region, BaseAssetPtr(this), BaseTiledImageAsset::s_allocator));
    return BaseAssetPtr(slot->get());
}

BaseAssetPtr VersionAsset::regionAlphaImgAsset(CShapeRegion* region)
{
    if (!region)
        return BaseAssetPtr();
    // Held across the source's lookup, so the pair is made together.
    std::lock_guard<std::recursive_mutex> locker(dataLock);
    std::shared_ptr<Slot>& slot = regionAlphas[BString(region->getCacheID())];
    if (!slot)
        slot = std::make_shared<Slot>(this);
    if (slot->isNull()) {
        const AssetPtr<CRegionSourceImgAsset> source(regionSourceImgAsset(region));
        *slot = static_cast<Asset*>(
            new CRegionAlphaImgAsset(region, source, BaseAssetPtr(this), BaseTiledImageAsset::s_allocator));
    }
    return BaseAssetPtr(slot->get());
}

BaseAssetPtr VersionAsset::perfectlyClear(bool cropped)
{
    return childAsset(cropped ? PerfectlyClearSlot : PerfectlyClearFlagSlot);
}

QString VersionAsset::noiseEngineKey(int row, int column, int variant)
{
    const DbID masterId = versionItem.masterID;
    return QStringLiteral("auto:%1:%2:%3:%4:%5")
        .arg(masterId.catalog())
        .arg(masterId.row())
        .arg(variant)
        .arg(row)
        .arg(column);
}

BaseAssetPtr VersionAsset::noiseEngineAsset(ProcessingSettings const*, int mip, int preset, int extra)
{
    auto* engines = dynamic_cast<NoiseEngineAllocator*>(MemoryManager::instance()->getAllocatorByName(
        QStringLiteral("NoiseEngine")));
    return engines ? BaseAssetPtr(engines->findAsset(noiseEngineKey(mip, preset, extra))) : BaseAssetPtr();
}

QRect VersionAsset::cropRect()
{
    const AssetPtr<TileStack> stack(tileStack(0, true));
    const int crop = Pipe::instance()->pipeline()->step(QStringLiteral("Crop"));
    const TileStack::Steps& steps = stack->steps();
    if (crop < 1 || crop >= steps.stepSizes.size())
        return QRect(QPoint(0, 0), stack->size());
    const QSize size = steps.stepSizes[crop];
    const QTransform shift = steps.stepTransforms[crop - 1].inverted() * steps.stepTransforms[crop];
    // The crop moves by whole pixels; after a rotation the composed shift
    // carries rounding noise (121.99999 for 122), which truncation would
    // turn into the pixel before.
    const int left = qRound(-shift.dx());
    const int top = qRound(-shift.dy());
    return QRect(QPoint(left, top), QPoint(left + size.width() - 1, top + size.height() - 1));
}

void VersionAsset::validateOptions(Settings* settings)
{
    const SettingsLayer* base = settings ? settings->layerByID(0) : nullptr;
    if (!base || !base->options)
        return;
    bool crops = false;
    for (const char* name : {"cropwidth", "cropheight", "cropleft", "croptop", "cropstyle", "cropdpi"})
        crops = crops || base->options->contains(QLatin1String(name), 0);
    if (!crops)
        return;
    AutoUser user;
    const AssetPtr<ImageMasterAsset> theMaster(imageMaster());
    if (theMaster) {
        theMaster->waitBlock(user);
        const BaseAssetPtr reader = theMaster->cameraReaderAsset();
        if (reader)
            reader->waitBlock(user);
    }
    settingsAsset()->waitBlock(user);
}

QSize VersionAsset::sizeEnteringRotation()
{
    // The image as it enters the rotation, uncropped, at full size.
    const AssetPtr<TileStack> stack(tileStack(0, false));
    const int rotation = Pipe::instance()->pipeline()->step(QStringLiteral("SpatialDistortion"));
    const TileStack::Steps& steps = stack->steps();
    return rotation >= 1 && rotation <= steps.stepSizes.size() ? steps.stepSizes[rotation - 1] : stack->size();
}

void VersionAsset::doDependencies(OptionList* change)
{
    if (!change)
        return;
    if (change->contains(QStringLiteral("rotateangle"), 0)) {
        ProcessingSettings* settings = processingSettingsAcquire();
        const std::unique_ptr<ProcessingSettings, std::function<void(ProcessingSettings*)>> held(
            settings, [this](ProcessingSettings* s) { processingSettingsRelease(s); });
        const SettingsLayer* base = settings->layerByID(0);
        const OptionList none(true);
        const BaseOptionList& current = base && base->options ? *base->options : none;
        CropRotation::apply(current, change, sizeEnteringRotation(), [this] { return cropRect(); });
    }
    // Last: the spots follow the crop the rule above may have moved.
    redeyeSpotsFollow(change);
}

void VersionAsset::redeyeSpotsFollow(OptionList* change)
{
    if (!change || !RedeyeSpots::touched(*change))
        return;
    const AssetPtr<SettingsAsset> settings = settingsAsset();
    AutoUser user;
    if (settings->waitBlock(user) != 0) {
        qWarning() << "VersionAsset::redeyeSpotsFollow: the settings of" << id()
                   << "cannot be read; the spot lists are left as they are";
        return;
    }
    OptionList current(true);
    {
        SettingsDataLocker locker(settings.get());
        const SettingsLayer* base = settings->settings.layerByID(0);
        if (base && base->options)
            current = *base->options;
    }
    RedeyeSpots::apply(current, change, sizeEnteringRotation(), *Pipe::instance()->pipeline());
}

// ---- metadata browser ----

namespace {

// Files every path with the version's browse entry.
class HashInserter : public MetaPathInserter
{
public:
    HashInserter(QHash<QString, MetaVersionList>& hash, const DbID& version) : m_hash(hash)
    {
        BrowseTableItem item;
        item.childID = version;
        m_items.append(item);
    }
    bool insert(const QString& path, const QString& kind) override
    {
        return MetaVersionList::recursiveMetaInsert(path, kind, m_hash, m_items);
    }

private:
    QHash<QString, MetaVersionList>& m_hash;
    QList<BrowseTableItem> m_items;
};

} // namespace

bool VersionAsset::appendMetadata(QHash<QString, MetaVersionList>& hash)
{
    const AssetPtr<SettingsAsset> settings = settingsAsset();
    AutoUser user;
    if (settings->waitBlock(user) != 0) {
        qWarning("appendMetadata() Can't validate settings asset");
        return false;
    }
    const SettingsLayer* base = settings->settings.layerByID(0);
    if (!base || !base->options)
        return false;
    const OptionList& options = *base->options;
    HashInserter inserter(hash, id());
    const auto idOf = [&](const char* name) { return options.idFromName(QLatin1String(name), 0); };

    bool iptc = OptionListMeta::appendMetaDate(options, idOf("Date"), 0, inserter, BString());
    for (const char* field : {"City", "State", "Country", "IntellectualGenre", "Scene", "Location",
                              "TransmissionReference", "Source", "rights"}) {
        if (!iptc)
            break;
        iptc = OptionListMeta::appendMetaString(options, idOf(field), 0, inserter, BString(), BString());
    }

    const QString keywords = OptionListMeta::getMetaName(options, idOf("keywordlist"), 0);
    const QStringList parts = options.getString(QStringLiteral("keywordlist")).toQString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        QString keyword = part.simplified();
        if (QString(keyword).remove(QLatin1Char(';')).isEmpty())
            continue;
        while (keyword.startsWith(QLatin1Char(';')))
            keyword.remove(0, 1);
        inserter.insert(keywords + QLatin1Char(';') + keyword, QStringLiteral("KW"));
    }
    const auto number = [&](const char* name, const char* kind) {
        return inserter.insert(OptionListMeta::getMetaName(options, idOf(name), 0) + QLatin1Char(';')
                                   + QString::number(options.getInt(QLatin1String(name))),
                               QLatin1String(kind));
    };
    number("rating", "RATING");
    number("label", "LABEL");
    return number("tag", "TAG");
}

// ---- PipeVersion ----

QString VersionAsset::versionName() const
{
    return versionItem.name.toQString();
}

QString VersionAsset::cameraName() const
{
    const AssetPtr<ImageMasterAsset> theMaster(const_cast<VersionAsset*>(this)->imageMaster());
    return theMaster ? theMaster->getCamera().toQString() : QString();
}

BaseAssetPtr VersionAsset::cameraReader() const
{
    const AssetPtr<ImageMasterAsset> theMaster(const_cast<VersionAsset*>(this)->imageMaster());
    return theMaster ? BaseAssetPtr(theMaster->cameraReaderAsset()) : BaseAssetPtr();
}

BaseAssetPtr VersionAsset::asset() const
{
    return BaseAssetPtr(const_cast<VersionAsset*>(this));
}

BaseAssetPtr VersionAsset::settingsAsset() const
{
    return const_cast<VersionAsset*>(this)->settingsAsset();
}

BaseAssetPtr VersionAsset::masterAsset() const
{
    return const_cast<VersionAsset*>(this)->imageMaster();
}

BaseAssetPtr VersionAsset::exifAsset() const
{
    const AssetPtr<ImageMasterAsset> theMaster(const_cast<VersionAsset*>(this)->imageMaster());
    return theMaster ? BaseAssetPtr(theMaster->exifAsset()) : BaseAssetPtr();
}

BaseAssetPtr VersionAsset::rawDataAsset() const
{
    const AssetPtr<ImageMasterAsset> theMaster(const_cast<VersionAsset*>(this)->imageMaster());
    return theMaster ? BaseAssetPtr(theMaster->rawDataAsset()) : BaseAssetPtr();
}

ExifList* VersionAsset::exifList() const
{
    const AssetPtr<ImageMasterAsset> theMaster(const_cast<VersionAsset*>(this)->imageMaster());
    const AssetPtr<ExifAsset> exif(theMaster ? BaseAssetPtr(theMaster->exifAsset()) : BaseAssetPtr());
    return exif && exif->valid() ? exif->exifList : nullptr;
}

bool VersionAsset::isValid() const
{
    return const_cast<VersionAsset*>(this)->valid();
}

// ---- settings changes ----

void VersionAsset::installThumbReset(ResetThumb reset)
{
    std::lock_guard<std::mutex> locker(s_makersLock);
    s_resetThumb = std::move(reset);
}

void VersionAsset::installPreviewReset(ResetPreview reset)
{
    std::lock_guard<std::mutex> locker(s_makersLock);
    s_resetPreview = std::move(reset);
}

void VersionAsset::installPluginDataInvalidate(InvalidatePluginData invalidate)
{
    std::lock_guard<std::mutex> locker(s_makersLock);
    s_invalidatePluginData = std::move(invalidate);
}

namespace {

// Group names are compared as the option table holds them: translated
// (once, at start-up).
const QString& curvesGroup()
{
    static const QString curves = QObject::tr("Curves");
    return curves;
}

} // namespace

void VersionAsset::foldBaseOptions(const OptionList& options)
{
    const OptionTable* table = options.constTable();
    const ImagePipeline* pipeline = Pipe::instance()->pipeline();
    const int count = table ? table->count() : 0;
    for (int slot = 0; slot < count; ++slot) {
        if (!options.contains(slot))
            continue;
        const QString& name = table->node(slot)->step;
        if (name.isEmpty())
            continue;
        const int step = pipeline->step(name);
        if (step >= 0 && step < firstChangedStep)
            firstChangedStep = step;
    }
}

bool VersionAsset::holdsCurves(const OptionList& options)
{
    const OptionTable* table = options.constTable();
    if (!table)
        return false;
    if (table != curvesMaskTable || table->count() != curvesMaskCount) {
        curvesMask.reset(new BaseOptionList(options.table()));
        for (int slot = 0; slot < table->count(); ++slot) {
            if (table->node(slot)->group == curvesGroup())
                curvesMask->add(slot);
        }
        curvesMaskTable = table;
        curvesMaskCount = table->count();
    }
    return options.holdsAnyOf(*curvesMask);
}

bool VersionAsset::settingsChanged(Settings* change)
{
    if (!change)
        return false;
    // While a wait is open that wait applies the change and already has a
    // step to start from: the base options are recorded, and their steps
    // looked up once, when it ends.
    const bool deferred = readyWait.isActive() && firstChangedStep != INT_MAX;
    bool curvesTouched = false;
    const bool otherLayers = !change->layers.isEmpty() && change->layers.lastKey() > 0;
    if (!otherLayers) {
        const SettingsLayer* base = change->layerByID(0);
        if (base && base->options) {
            curvesTouched = holdsCurves(*base->options);
            if (!deferred) {
                foldBaseOptions(*base->options);
            } else {
                if (!pendingBaseOptions)
                    pendingBaseOptions.reset(new OptionList(true));
                pendingBaseOptions->addPresence(*base->options);
            }
        }
    } else {
        for (const SettingsLayer* layer : qAsConst(change->layersByPos)) {
            if (layerChanged(layer))
                firstChangedStep = std::min(firstChangedStep, pipeStep("CloneLayer"));
            curvesTouched = curvesTouched || (layer->options && holdsCurves(*layer->options));
        }
    }
    if (change->fullRefresh || !change->delLayers.isEmpty())
        firstChangedStep = std::min(firstChangedStep, pipeStep("CloneLayer"));
    if (curvesTouched) {
        std::lock_guard<std::mutex> settings(settingsLock);
        curvesChanged = true;
    }
    if (firstChangedStep == INT_MAX)
        return false;
    // A slider sends a change per move: once the flag is up a load suffices,
    // where the store would be a full fence each time.
    if (!isModified())
        setModified(true);
    m_changeCount.fetch_add(1);
    if (readyWait.isActive())
        return false;
    readyWait.go();
    return true;
}

void VersionAsset::restacks(std::unique_lock<std::recursive_mutex>& locker, int step)
{
    for (int mip = 0; mip < kMipLevels; ++mip) {
        for (Slot* slot : {croppedStacks[mip].get(), uncroppedStacks[mip].get()}) {
            const AssetPtr<TileStack> stack(BaseAssetPtr(slot->get()));
            if (!stack)
                continue;
            locker.unlock();
            stack->versionSettingsChanged(step);
            locker.lock();
        }
    }
}

void VersionAsset::detachSnapshotLocked()
{
    if (snapshot) {
        const int lane = laneOf(snapshot);
        if (lane >= 0) {
            publishedSnapshot[lane].store(nullptr);
            laneReplaced[lane].store(true);
            reclaimLane(lane);
        } else if (snapshot->useCount == 0) {
            delete snapshot;
        }
    }
    snapshot = nullptr;
}

SettingsAsset* VersionAsset::makeSettingsAsset()
{
    return new SettingsAsset(BaseAssetPtr(this));
}

void VersionAsset::dropSettingsAsset()
{
    AutoUser user;
    user.add(this);
    std::lock_guard<std::recursive_mutex> locker(dataLock);
    settingsChild.reset();
}

void VersionAsset::renderAgainFrom(int step)
{
    BaseAssetPtr self(this);
    std::unique_lock<std::recursive_mutex> locker(dataLock);
    {
        std::lock_guard<std::mutex> settings(settingsLock);
        detachSnapshotLocked();
    }
    restacks(locker, step);
}

void VersionAsset::requestorsReady(int)
{
    BaseAssetPtr self(this);
    std::unique_lock<std::recursive_mutex> locker(dataLock);
    if (pendingBaseOptions) {
        foldBaseOptions(*pendingBaseOptions);
        pendingBaseOptions.reset();
    }
    ResetPreview resetPreview;
    InvalidatePluginData invalidatePluginData;
    {
        std::lock_guard<std::mutex> makers(s_makersLock);
        resetPreview = s_resetPreview;
        invalidatePluginData = s_invalidatePluginData;
    }
    {
        std::lock_guard<std::mutex> settings(settingsLock);
        if (BaseAssetPtr preview = existingChild(PreviewSlot); preview && resetPreview)
            resetPreview(preview);
        invalidateThumb(ThumbRequestorsReady);
        detachSnapshotLocked();
    }
    if (firstChangedStep < pipeStep("AutoLevel")) {
        const AssetPtr<HistogramAsset> histogram(existingChild(HistogramSlot));
        if (histogram)
            histogram->invalidate();
    }
    if (firstChangedStep < pipeStep("PerfectlyClear")) {
        for (auto& slot : perfectlyClearChildren)
            slot->reset();
    }
    if (BaseAssetPtr data = existingChild(PluginDataSlot); data && invalidatePluginData)
        invalidatePluginData(data, firstChangedStep);
    restacks(locker, firstChangedStep);
    sendAssetChanged();
    firstChangedStep = INT_MAX;
}

void VersionAsset::invalidateThumb(ThumbChangeType change)
{
    if (change == ThumbWritten) {
        AutoUser user;
        user.add(this);
        std::lock_guard<std::recursive_mutex> locker(dataLock);
        thumbJpegChild.reset();
        previewJpegChild.reset();
    }
    ResetThumb reset;
    {
        std::lock_guard<std::mutex> makers(s_makersLock);
        reset = s_resetThumb;
    }
    const BaseAssetPtr thumb = childAsset(ThumbSlot);
    if (thumb && reset)
        reset(thumb, change);
}

void VersionAsset::doGuiSettingsChanged()
{
    std::unique_lock<std::recursive_mutex> locker(dataLock);
    restacks(locker, pipeStep("WorkingToMonitor"));
    sendAssetChanged();
}

// ---- SettingsVersion ----

void VersionAsset::markSidecarChanged()
{
    const AssetPtr<ImageMasterAsset> theMaster(imageMaster());
    if (!theMaster)
        return;
    theMaster->sidecarWanted = true;
    theMaster->setModified(true);
}

QSize VersionAsset::masterFullSize()
{
    const AssetPtr<ImageMasterAsset> theMaster(imageMaster());
    return theMaster ? theMaster->mipSize(0) : QSize();
}
