// One image file that a catalog knows (a master): keyed by the catalog
// folder that holds it and its file name, it carries the file's `Master`
// row, the ids of the file's versions and the child assets that derive data
// from the file on demand (camera reader, EXIF, embedded thumbnail and
// preview, undecoded raw bytes, decoded sensor data, automatic noise
// profiles).
//
// Children are made on first request and let go again: the large ones as
// soon as only the master holds them, all of them when the master is purged
// or only its own children still refer to it. The child slots are kept as
// plain asset handles, so this class compiles without the child classes;
// each child's getter is defined beside that child.
#pragma once

#include "cameras/base/IImageMaster.h"
#include "catalog/joined/MasterTable.h"
#include "tasks/store/IoAsset.h"

#include <QFileInfo>
#include <QList>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class AutoNoiseProfileAsset;
class CameraReaderAsset;
class ExifAsset;
class OriginalPreviewAsset;
class OriginalThumbAsset;
class RawDataAsset;
class Settings;
class UnCompressedRawDataAsset;

class ImageMasterAsset : public IoAsset, public IImageMaster
{
public:
    static Allocator* s_allocator;

    // The noise profile grid: rows by presets.
    static constexpr int kNoiseRows = 6;
    static constexpr int kNoisePresets = 5;
    static constexpr int kNoiseSlots = kNoiseRows * kNoisePresets;

    // Writes the master's own sidecar; true on success (a failure has
    // already been told to the user). Installed by the sidecar writer; while
    // none is installed no sidecar is written and `sidecarWanted` stays set.
    using JustWriteHook = std::function<bool(ImageMasterAsset* master)>;
    static void installJustWrite(JustWriteHook hook);

    // Only the "ImageMaster" allocator calls this: a master for `fileName`
    // in the catalog folder `folder`, own id (folder's catalog, 0).
    ImageMasterAsset(BString const& fileName, DbID const& folder);
    ~ImageMasterAsset() override;

    // Installs the image master kind with the asset manager's kinds.
    static void installKind();
    // The stored path of the folder of the master with this id; empty when
    // the row or its folder is missing.
    static BString pathFromID(DbID master);

    // Asset
    TMReturnStatus run() override;
    void singleRefChild(Asset* child) override;
    void effectiveZeroRefs() override;
    bool valid() override;
    bool write(const BaseAssetPtr& writer) override;
    void remove() override;
    void purge() override;

    // The work of one run: 0 on success, 1 when the file has no path. A
    // row the catalog cannot read or add leaves the master not valid.
    int runInline();

    // IImageMaster. The getters of the camera reader, EXIF and raw-data
    // children are the interface's; like those, the two getters of the
    // embedded JPEGs are defined beside their child class.
    BString filePathName() override;
    BString& getCamera() override;
    QSize mipSize(int level) override;
    int updateProperties() override;
    void fileExistsHint(bool exists) override;
    // Records a change in the row (written at once, as the properties are)
    // and tells the master's requestors.
    void imageDecodedHint(bool decoded) override;
    BaseAssetPtr masterVersion() override;
    BaseAssetPtr autoNoiseProfile(int mip, int preset) override;

    AssetPtr<OriginalThumbAsset> originalThumbAsset();
    AssetPtr<OriginalPreviewAsset> originalPreviewAsset();
    // Rows 0 to 5, presets 0 to 4; other arguments give a null handle.
    AssetPtr<AutoNoiseProfileAsset> autoNoiseProfileAsset(int row, int preset);

    // Whether the file, or unless ignoreSidecar its sidecar, changed since
    // the `MasterFile` row recorded their dates.
    bool isStale(bool ignoreSidecar);
    // Detaches the master from its file name and rows: it answers to a new
    // unique name ending in ".dead" and is no longer valid.
    void dissociate();
    // The file got a new name or folder.
    void rekey(BString const& fileName, DbID const& folder);
    // Writes the own sidecar through the installed writer; false without one.
    bool justWrite();

    // ---- the sidecars (defined in OwnSidecar.cpp and MasterMetadata.cpp) ----
    // Imports item 1 of the own sidecar beside `imageFile` into `settings`:
    // 0 when the sidecar is the program's own, -1 otherwise.
    int readLayerZeroSettings(QFileInfo& imageFile, Settings* settings);
    // Recreates the versions of the own sidecar beside `imageFile` in the
    // folder `container` (a stack for two or more); the stack's or the
    // version's id, null when none was made. Only for a master without
    // versions.
    DbID read(QFileInfo& imageFile, DbID container, QString name);
    // The metadata of the image and its sidecars as the base layer of
    // `target`: 0, or 404 / 417 / a wait's error.
    int loadMetaData(Settings* target);
    // Reloads the metadata of every version as an undoable change per
    // version: 0, or 1023 / 1004 / 1024 / 400 / a wait's error. The flag is
    // not used.
    int syncMetaData(bool unused);
    // Pushes the undoable "Reload Metadata" change of one version: the
    // versions, the settings, the command's text and the names to clear.
    // Installed by the command layer; without it a reload fails with 400.
    using MetadataReloadHook =
        std::function<bool(QList<DbID>& versions, Settings* settings, QString text, QString namesToClear)>;
    static void installMetadataReload(MetadataReloadHook hook);

    // Versions: the list is guarded by the data mutex.
    void appendVersion(DbID version);
    void removeVersion(DbID version);
    // A new `Version` row with a generated name; not appended to `versions`.
    DbID createVersion(DbID settingID, DbID importSettingID);
    // A new `Version` row named `name` (empty: its UUID), appended.
    DbID addVersion(DbID settingID, DbID importSettingID, QString name, Settings& settings, QString sortDate);
    // A new `Version` row named after `file`, appended.
    DbID addVersion(DbID settingID, DbID importSettingID, QFileInfo& file, Settings& settings, QString sortDate);
    void clearImportKeywords();

    // The master's data mutex: guards masterItem, versions, the child slots
    // and the version operations. A standard mutex, so that ThreadSanitizer
    // follows it (the asset lock is a Qt mutex, out of its sight); use it,
    // not assetLock(), for the master's data.
    std::recursive_mutex dataLock;
    // The file's row. Written by runInline and dissociate under dataLock;
    // children set their ids in it under dataLock and mark the master dirty.
    MasterTableItem masterItem;
    // The ids of the master's versions; guarded by dataLock.
    QList<DbID> versions;
    // Set with the dirty flag when a version's settings change: the next
    // write also writes the own sidecar.
    std::atomic<bool> sidecarWanted{false};
    // Appended to the keywords of every version read from the sidecar.
    BString importKeywords;
    // Presets applied to the versions read from the sidecar, then emptied.
    QList<QString> importPresets;
    // Whether the file existed when runInline last looked.
    std::atomic<bool> fileExists{false};
    // The file's image cannot be decoded; its metadata may have been read
    // all the same. From the row, and from the decoders' hints: the EXIF
    // child's reader refusing the image, a failed or a successful decode.
    std::atomic<bool> imageUndecodable{false};

protected:
    BaseAssetPtr childAsset(ChildSlot slot, const MakeChild& make) override;

private:
    using Slot = ChildAssetPtr<Asset>;

    BaseAssetPtr child(Slot& slot, const MakeChild& make);
    // The slots in the order the release hooks visit them.
    QList<Slot*> singleRefOrder();
    QList<Slot*> releaseOrder();
    // Adds a version row and appends its id; the data mutex is held.
    DbID addVersionRow(DbID settingID, DbID importSettingID, QString const& name, Settings& settings,
                       QString const& sortDate);
    void setItem(MasterTableItem const& item);
    TMReturnStatus complete(int error);

    Slot* slotFor(ChildSlot slot);

    Slot exif{this};
    Slot cameraReader{this};
    Slot originalThumb{this};
    Slot originalPreview{this};
    Slot unCompressedRawData{this};
    Slot rawData{this};
    // Row r, preset p in slot kNoisePresets * r + p.
    std::array<std::unique_ptr<Slot>, kNoiseSlots> autoNoiseProfiles;
    // The child count when the last release pass began.
    int lastChildRefs = 0;
    // Mirrors valid() for readers that take no lock.
    std::atomic<bool> m_valid{false};
    // Set by dissociate: the master answers to a made-up name and must not
    // add a row for it.
    std::atomic<bool> m_dissociated{false};
    // Held by imageDecodedHint from the verdict's check to its flag: one
    // verdict at a time reaches the row and then the flag.
    std::mutex m_verdictLock;
    // The folder's completion count when the master began waiting for it;
    // touched only by the master's run.
    static constexpr quint64 kNotWaiting = ~quint64(0);
    quint64 m_folderWakes = kNotWaiting;
};

// Creates the "ImageMaster" allocator.
class ImageMasterAllocatorRegistration
{
public:
    static Allocator* createAllocator();
};
