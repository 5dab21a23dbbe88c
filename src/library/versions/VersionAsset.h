// One develop variant of an image master while anybody works with it: the
// catalog's `Version` row, a handle on the master, and the children made on
// first request (settings, writers, thumbnail and preview, the tile stacks
// it renders through, and what the pipe derives from it).
//
// Every stack and tile of a version renders from one frozen copy of its
// settings (the snapshot): built on the first acquire after a change was
// applied, shared by all users, and deleted once the last user of a
// replaced copy lets it go.
//
// Children of classes built above this file are made through makers that
// those classes install; their slots are plain asset handles, so the
// release rules cover them all the same.
//
// Locks, in this order: the data mutex (dataLock: master and every child
// handle), settingsLock (snapshot, the snapshots owning the user lanes,
// user counts kept in useCount, curvesChanged), curvesLock (the curve
// tables).
#pragma once

#include "catalog/joined/BrowseTable.h"
#include "catalog/joined/VersionTable.h"
#include "pipe/engine/PipeSettings.h"
#include "settings/ProcessingSettings.h"
#include "tasks/store/IoAsset.h"
#include "tasks/assets/ReadyWait.h"
#include "tasks/assets/SettingsVersion.h"
#include "tasks/assets/VersionWriting.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QReadWriteLock>
#include <QVector>

#include <array>
#include <atomic>
#include <climits>
#include <functional>
#include <memory>
#include <mutex>

class ImageMasterAsset;
class OptionTable;
class SettingsAsset;
class TileStack;

class VersionAsset : public IoAsset, public SettingsVersion, public WritableVersion, public PipeVersion
{
public:
    // The "Version" allocator.
    static Allocator* s_allocator;
    static constexpr int kMipLevels = 5;

    // The children whose classes are built above this file.
    enum ChildSlot {
        VersionWriterSlot,
        SettingsWriterSlot,
        ThumbJpegSlot,
        ThumbSlot,
        PreviewJpegSlot,
        PreviewSlot,
        HistogramSlot,
        PerfectlyClearSlot,
        PerfectlyClearFlagSlot,
        PluginDataSlot,
        ChildSlotCount
    };
    using MakeChild = std::function<Asset*(const AssetPtr<VersionAsset>& version)>;
    // Installed once by the child's class; until then the slot stays empty.
    static void installChild(ChildSlot slot, MakeChild make);
    // A source renderer of a stack, attached under `name`.
    using MakeRenderer = std::function<Asset*(const AssetPtr<TileStack>& stack)>;
    // The renderer every stack gets ("HealingRenderer"); none until installed.
    static void installHealingRenderer(MakeRenderer make);

    // Belongs to `allocator`, or to s_allocator when null.
    VersionAsset(AssetPtr<ImageMasterAsset> const& master, Allocator* allocator);
    ~VersionAsset() override;

    // The master: the held one, else looked up by the row's master id and
    // kept; empty when the id names no image master.
    AssetRef imageMaster() override;

    // The settings asset, made on first use (not run).
    virtual AssetPtr<SettingsAsset> settingsAsset();
    // Whether the settings asset exists; never makes it.
    bool hasSettingsAsset();
    // The child of a slot, made on first use through its installed maker;
    // empty when none is installed. Not run.
    BaseAssetPtr childAsset(ChildSlot slot);
    // The child of a slot without making it.
    BaseAssetPtr existingChild(ChildSlot slot);

    // Reads the row again; completes with 1 without a master, with an id
    // that has a zero half or when the read fails.
    TMReturnStatus run() override;
    // Loaded, and the id, master id and settings id complete.
    bool valid() override;
    // A thread about to wait for the row may read it (Asset::runHere)
    // unless it holds the catalog.
    bool mayRunHere() override;
    virtual void setValid(bool loaded);

    void singleRefChild(Asset* child) override;
    void effectiveZeroRefs() override;
    void purge() override;

    // ---- tile stacks and the settings snapshot ----
    // The cropped stack of a pyramid level (0 to 4).
    AssetPtr<TileStack> tileStack(int mip);
    // The stack of a level, cropped or not, made on first request; never
    // empty. Made only once the master, its camera reader and the settings
    // are valid: the GUI thread blocks for them (its event loop runs), a
    // worker's step ends blocked on the first that is not. The handle holds
    // a TileStack.
    BaseAssetPtr tileStack(int mip, bool cropped) override;
    // The current snapshot with one more user; built when there is none.
    ProcessingSettings* processingSettingsAcquire() override;
    void processingSettingsRelease(ProcessingSettings* settings) override;

    // ---- derived assets ----
    // The histogram of the image entering the automatic levels, at level 4.
    BaseAssetPtr autoLevelHistogram() override;
    // The layer's exposure table, kept per layer while its inputs match;
    // empty without layer or reader.
    BaseAssetPtr exposureLut(SettingsLayer const* layer, CameraReader const* reader, bool cameraRaw) override;
    // The hard and the feathered mask of a shape, one pair per cache
    // identifier, both made by the first request of either; a changed shape
    // gets new images, the old ones stay until let go. Empty without shape.
    BaseAssetPtr regionSourceImgAsset(CShapeRegion* region) override;
    BaseAssetPtr regionAlphaImgAsset(CShapeRegion* region) override;
    // The analysis with or without the crop step, made by its installed maker.
    BaseAssetPtr perfectlyClear(bool cropped = true) override;
    // The key under which the "NoiseEngine" allocator shares an engine among
    // the versions of one master.
    QString noiseEngineKey(int row, int column, int variant);
    // The "NoiseEngine" allocator's engine for the key of mip, preset and
    // extra; null without the allocator or for a master it cannot find.
    BaseAssetPtr noiseEngineAsset(ProcessingSettings const* settings, int mip, int preset, int extra) override;
    // The rectangle of the full-size image the crop keeps, in the
    // coordinates of the image entering the crop step.
    QRect cropRect();
    // Before a change with crop options is sent: waits until the master,
    // its camera reader and the settings are valid. Changes nothing.
    void validateOptions(Settings* settings);
    // Adds to a change that straightens the image the crop options that
    // keep the crop inside the rotated image (see CropFollowsRotation.h),
    // then the spot lists that follow (redeyeSpotsFollow).
    void doDependencies(OptionList* change);
    // Writes into a change that moves red-eye spots, the rotation or the
    // crop the derived spot lists of the state after it (see
    // RedeyeSpotsFollowGeometry.h). Tools that must leave the crop as it is
    // call this alone.
    void redeyeSpotsFollow(OptionList* change);
    // The full-size image as it enters the rotation stage, uncropped.
    QSize sizeEnteringRotation();

    // ---- metadata browser ----
    // Files the version under the browse paths of its base layer's values
    // (IPTC fields, keywords, rating, label, tag). Blocks until the
    // settings are loaded; false when they cannot be, else the result of
    // the tag's insertion.
    bool appendMetadata(QHash<QString, MetaVersionList>& hash);

    // ---- PipeVersion ----
    QString cameraName() const override;
    BaseAssetPtr cameraReader() const override;
    BaseAssetPtr asset() const override;
    BaseAssetPtr settingsAsset() const override;
    BaseAssetPtr masterAsset() const override;
    BaseAssetPtr exifAsset() const override;
    // The master's file bytes, which the JPEG source stage decodes.
    BaseAssetPtr rawDataAsset() const override;
    ExifList* exifList() const override;
    bool isValid() const override;
    QString versionName() const override;

    // ---- settings changes ----
    enum ThumbChangeType { ThumbHotSettled = 0, ThumbHotLost = 1, ThumbRequestorsReady = 2, ThumbWritten = 3 };

    // Records the steps a change touches (accumulated until applied), marks
    // the version dirty and starts a readiness wait among its requestors.
    // GUI thread. True when it started a wait; false when the change
    // touches nothing or a wait is already under way (that wait applies it).
    bool settingsChanged(Settings* change) override;
    // The requestors let the version change: detaches the snapshot, drops
    // or invalidates what the touched steps derive and re-renders the
    // stacks from the first touched step.
    void requestorsReady(int threshold) override;
    // Tells the thumbnail what happened; a written one also lets the stored
    // JPEG children go, so that the next request reads the new data.
    void invalidateThumb(ThumbChangeType change);
    // Re-renders from the display conversion on (display settings changed).
    void doGuiSettingsChanged();
    // The thumbnail's reaction to a change, installed by the thumbnail class.
    using ResetThumb = std::function<void(const BaseAssetPtr& thumb, ThumbChangeType change)>;
    static void installThumbReset(ResetThumb reset);
    // Lets the preview start again, installed by the preview class.
    using ResetPreview = std::function<void(const BaseAssetPtr& preview)>;
    static void installPreviewReset(ResetPreview reset);
    // Invalidates plug-in data from a step on, installed by its class.
    using InvalidatePluginData = std::function<void(const BaseAssetPtr& data, int step)>;
    static void installPluginDataInvalidate(InvalidatePluginData invalidate);

    // Raised by every change settingsChanged accepts: a writer clears the
    // dirty flag only when no change came while it rendered.
    quint64 changeCount() const { return m_changeCount.load(); }

    // The full path of the version's cached preview in the catalog folder
    // of `folder` (its ".cache.noindex" folder, made when missing); empty
    // without image master or path. The caller holds PathAsset::s_rwlock
    // for reading.
    BString getPreviewFileName(const BaseAssetPtr& folder);

    // ---- SettingsVersion ----
    void markSidecarChanged() override;
    QSize masterFullSize() override;
    // The row's settingID.
    DbID settingsRowId() const override { return versionItem.settingID; }

    // The children of the slots, made on first use (typed by their classes).
    BaseAssetPtr versionWriterAsset() { return childAsset(VersionWriterSlot); }
    BaseAssetPtr vSettingsWriterAsset() { return childAsset(SettingsWriterSlot); }
    BaseAssetPtr thumbJpeg() { return childAsset(ThumbJpegSlot); }
    BaseAssetPtr thumb() { return childAsset(ThumbSlot); }
    BaseAssetPtr previewJpeg() { return childAsset(PreviewJpegSlot); }
    BaseAssetPtr preview() { return childAsset(PreviewSlot); }
    BaseAssetPtr pluginData() override { return childAsset(PluginDataSlot); }

    // ---- WritableVersion ----
    AssetRef previewWriter() override { return versionWriterAsset(); }
    AssetRef settingsWriter() override { return vSettingsWriterAsset(); }

    // Guarded by settingsLock; a standard mutex, so that ThreadSanitizer
    // follows it.
    std::mutex settingsLock;
    ProcessingSettings* snapshot = nullptr;
    bool curvesChanged = false;

    // The users of a snapshot this version made and has not deleted yet.
    int snapshotUsers(const ProcessingSettings* settings);

    // Layer id to the Curves filter's table (4 curves of 65536 entries,
    // owned), and whether it must be built again.
    QReadWriteLock curvesLock;
    QMap<int, unsigned short*> curveTables;
    QMap<int, bool> staleCurveTables;

    VersionTableItem versionItem;
    // A copy of the row, and the row's thumbnail id set, under the data
    // mutex (for writers on other threads).
    VersionTableItem versionRow()
    {
        std::lock_guard<std::recursive_mutex> locker(dataLock);
        return versionItem;
    }
    void setThumbID(const DbID& thumb)
    {
        std::lock_guard<std::recursive_mutex> locker(dataLock);
        versionItem.thumbID = thumb;
    }
    ReadyWait readyWait;
    // The lowest pipe step touched by changes not yet applied; INT_MAX none.
    // The base options of changes that arrive while a wait is open are
    // counted in when the wait ends. GUI thread, like the wait.
    int firstChangedStep = INT_MAX;

protected:
    // The settings asset a version of this class makes on first use.
    virtual SettingsAsset* makeSettingsAsset();
    // Lets the settings child go; the next settingsAsset() makes a new one,
    // which loads the stored settings afresh.
    void dropSettingsAsset();
    // Lets the settings snapshot go (freed once its last user releases it)
    // and has every stack render again from `step`.
    void renderAgainFrom(int step);

    using Slot = ChildAssetPtr<Asset>;
    using SlotMap = QMap<BString, std::shared_ptr<Slot>>;

    // The version's data mutex. A standard mutex, recursive, so that
    // ThreadSanitizer follows it.
    std::recursive_mutex dataLock;

    AssetPtr<ImageMasterAsset> master;
    // Region images by key and exposure tables by key; a let-go entry stays
    // with an empty handle.
    SlotMap regionSources;
    SlotMap regionAlphas;
    QMap<int, std::shared_ptr<Slot>> exposureLuts;

private:
    // imageMaster and settingsAsset for a caller that holds the version in
    // use and the data mutex.
    AssetRef masterLocked();
    AssetPtr<SettingsAsset> settingsLocked();
    // Lowers firstChangedStep to the first step the options name.
    void foldBaseOptions(const OptionList& options);
    // Whether the list holds a curves option.
    bool holdsCurves(const OptionList& options);
    TMReturnStatus complete(int error);
    // The slots in the order the release hooks visit them.
    QList<Slot*> releaseOrder();
    // The existing stack, when nothing a build waits for needs waiting for;
    // null otherwise (the full path then decides).
    BaseAssetPtr stackHit(int mip, bool cropped);
    // Waits for the asset as tileStack does: blocks on the GUI thread,
    // ends the step blocked on a worker.
    static void waitValid(const BaseAssetPtr& asset);
    // Drops the snapshot; settingsLock held.
    void detachSnapshotLocked();
    // Tells every set stack to render again from `step`, the data mutex
    // released around each call; the caller holds it once.
    void restacks(std::unique_lock<std::recursive_mutex>& locker, int step);

    // Snapshot users are counted in stripes of one cache line each, a
    // thread always on the same stripe, so that workers taking a snapshot
    // per tile do not pass one counter from core to core. A snapshot owns
    // one of two lanes of every stripe from when it is built until it is
    // deleted; its users are the sum of its lane. A snapshot built while
    // both lanes are owned (two replaced snapshots still in use) counts its
    // users in useCount under settingsLock instead.
    struct alignas(64) UserStripe
    {
        std::atomic<int> users[2] = {{0}, {0}};
    };
    static constexpr int kUserStripes = 16;
    // Takes one use of the lane's snapshot on this thread's stripe.
    static UserStripe& threadStripe(UserStripe* stripes);
    // The slow path of an acquire: builds the snapshot when there is none.
    ProcessingSettings* acquireLocked();
    // Gives back one use of a lane; the last use of a replaced snapshot
    // deletes it.
    void releaseLane(int lane);
    // Deletes the lane's replaced snapshot once nobody uses it; settingsLock
    // held.
    void reclaimLane(int lane);
    int laneUsers(int lane) const;

    std::unique_ptr<UserStripe[]> userStripes;
    // What a worker reads on every acquire; written under settingsLock.
    alignas(64) std::atomic<ProcessingSettings*> publishedSnapshot[2] = {{nullptr}, {nullptr}};
    std::atomic<int> currentLane{0};
    std::atomic<bool> laneReplaced[2] = {{false}, {false}};
    // The snapshot owning each lane; settingsLock.
    ProcessingSettings* laneOwner[2] = {nullptr, nullptr};

    std::array<std::unique_ptr<Slot>, kMipLevels> croppedStacks;
    std::array<std::unique_ptr<Slot>, kMipLevels> uncroppedStacks;
    Slot settingsChild{this};
    Slot versionWriterChild{this};
    Slot settingsWriterChild{this};
    Slot thumbJpegChild{this};
    Slot thumbChild{this};
    Slot previewJpegChild{this};
    Slot previewChild{this};
    Slot histogramChild{this};
    // With and without the crop step.
    std::array<std::unique_ptr<Slot>, 2> perfectlyClearChildren;
    Slot pluginDataChild{this};
    Slot& slotFor(ChildSlot slot);

    // Which base options the changes named while a wait is open (presence
    // only, no values): a burst of slider moves costs a few word ORs each,
    // and the pass over the option table runs once, when the wait ends.
    // GUI thread.
    std::unique_ptr<OptionList> pendingBaseOptions;
    // The option table's curves options as a presence mask, made once per
    // table. GUI thread.
    std::unique_ptr<BaseOptionList> curvesMask;
    const OptionTable* curvesMaskTable = nullptr;
    int curvesMaskCount = 0;

    int lastChildRefs = 0;
    int stackBuildDepth = 0;
    std::atomic<bool> loaded{false};
    std::atomic<quint64> m_changeCount{0};
};

// Creates the "Version" allocator.
class VersionAllocatorRegistration
{
public:
    static Allocator* createAllocator();
};
