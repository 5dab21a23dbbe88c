#include "library/versions/RawDataAsset.h"

#include "cameras/base/CameraReader.h"
#include "cameras/base/DNGWriter.h"
#include "cameras/base/UnCompressedRawDataAsset.h"
#include "core/base/BError.h"
#include "exif/ExifList.h"
#include "filters/raw/RawStageSource.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "pipe/engine/PipeSettings.h"
#include "tasks/memory/AnonAllocator.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/assets/ChangeWhenUnused.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/TMWaitList.h"

#include <QDebug>
#include <QMutexLocker>

#include <mutex>

Allocator* RawDataAsset::s_allocator = nullptr;

namespace {

TMReturnStatus decode(UnCompressedRawDataAsset& asset);
bool rawStageSource(PipeSettings const& pipe, RawStageSource& out);
DNGWriter::MasterAccess dngMasterAccess();

const bool s_rawDataAllocatorRegistered = [] {
    MemoryManager::registerAllocator(&RawDataAllocatorRegistration::createAllocator);
    UnCompressedRawDataAsset::setDecodeStep(&decode);
    RawStageSources::setProvider(&rawStageSource);
    DNGWriter::setMasterAccess(dngMasterAccess());
    return true;
}();

} // namespace

void registerRawDataAssets()
{
    (void)s_rawDataAllocatorRegistered;
}

namespace {

// The DNG export reaches a master's reader and decoded samples through
// plain assets; these resolve them for the library's masters.
IImageMaster* asMaster(Asset* asset)
{
    return dynamic_cast<IImageMaster*>(asset);
}

DNGWriter::MasterAccess dngMasterAccess()
{
    DNGWriter::MasterAccess access;
    access.readerAsset = [](Asset* master) {
        IImageMaster* m = asMaster(master);
        return m ? BaseAssetPtr(m->cameraReaderAsset().get()) : BaseAssetPtr();
    };
    access.reader = [](Asset* readerAsset) -> CameraReader* {
        auto* asset = dynamic_cast<CameraReaderAsset*>(readerAsset);
        return asset ? asset->cameraReader() : nullptr;
    };
    access.rawData = [](Asset* master) {
        IImageMaster* m = asMaster(master);
        return m ? BaseAssetPtr(m->unCompressedRawDataAsset().get()) : BaseAssetPtr();
    };
    access.samples = [](Asset* rawData) -> const TBufferedPointer<unsigned short>* {
        auto* asset = dynamic_cast<UnCompressedRawDataAsset*>(rawData);
        return asset ? &asset->samples : nullptr;
    };
    return access;
}

} // namespace

namespace {

Allocator* rawAllocator()
{
    if (!RawDataAsset::s_allocator)
        MemoryManager::instance();
    return RawDataAsset::s_allocator;
}

// Makes the asset valid through the task manager: false (and the wait list
// left locked in `list`) while it is not.
bool scheduled(Asset* asset, AutoUser& user, TMWaitList*& list)
{
    user.add(asset);
    list = asset->waitRedispatch();
    if (!asset->valid())
        return false;
    list->unlock();
    return true;
}

void setUpReader(CameraReaderAsset* readerAsset, ExifAsset* exif)
{
    std::lock_guard<std::recursive_mutex> locker(readerAsset->readerLock);
    readerAsset->parseMakerAndSetupFromExif(exif->exifList);
}

// The work of one step of the decoded-data asset: the error to complete
// with, or 0 with `waitOn` set (and locked) while something is not ready.
int decodeStep(UnCompressedRawDataAsset& asset, TMWaitList*& waitOn)
{
    if (asset.blockedOn() && asset.lastWaitError() != 0) {
        // What it waited for failed: so does the decode, which then holds
        // no bytes any more.
        asset.rawSource.reset();
        return asset.lastWaitError();
    }
    AutoUser user;
    user.add(&asset);
    const AssetPtr<ImageMasterAsset> master = asset.imageMaster();
    if (!master) {
        qDebug("UnCompressedRawDataAsset::run() - no image master");
        return 1;
    }
    if (!asset.rawSource)
        asset.rawSource = master->rawDataAsset();
    AssetPtr<RawDataAsset> raw = asset.rawSource;
    TMWaitList* list = nullptr;
    if (!raw) {
        qDebug("UnCompressedRawDataAsset::run() raw data is invalid");
        return 1;
    }
    if (!scheduled(raw.get(), user, list)) {
        waitOn = list;
        return 0;
    }

    const AssetPtr<CameraReaderAsset> readerAsset = master->cameraReaderAsset();
    const AssetPtr<ExifAsset> exif = master->exifAsset();
    if (!readerAsset || !exif) {
        asset.rawSource.reset();
        qDebug("UnCompressedRawDataAsset::run() - no camera reader or no exif");
        return 1;
    }
    if (!scheduled(readerAsset.get(), user, list) || !scheduled(exif.get(), user, list)) {
        waitOn = list;
        return 0;
    }

    if (raw->data().size() == 0) {
        asset.rawSource.reset();
        qDebug("UnCompressedRawDataAsset::run() raw data is invalid");
        return 1;
    }
    setUpReader(readerAsset.get(), exif.get());
    CameraReader* reader = readerAsset->reader;
    qDebug().noquote() << QStringLiteral("Decoding RAW data: \"%1\"").arg(reader->path.toQString());

    // The samples go into a buffer of their own and replace the asset's
    // under its list lock, so an invalidation meanwhile never meets a
    // half-written buffer (and strips still held by an earlier reader are
    // never written over).
    TBufferedPointer<unsigned short> samples;
    int bits = asset.sampleBits;
    bool decodedOk = false;
    try {
        // A handle of its own: it shares the strips and has its own read
        // position, so the JPEG renderer may read the same bytes meanwhile.
        TBufferedPointer<unsigned char> bytes(raw->data());
        decodedOk = reader->decompressRawData(samples, bytes, &bits, &asset);
    } catch (const BError& error) {
        qDebug().noquote() << QStringLiteral("\"%1\"").arg(error.message());
        // A cancelled decode, or a file that would not open, says nothing
        // of the data.
        const BError::eType type = error.type();
        if (type != BError::eCancelled && type != BError::eOperationCancelled && type != BError::eOpenFailed)
            master->imageDecodedHint(false);
        return int(error.type());
    }
    if (!decodedOk) {
        qDebug().noquote() << QStringLiteral("Error decoding file: \"%1\"").arg(reader->path.toQString());
        master->imageDecodedHint(false);
        asset.rawSource.reset();
        qDebug("UnCompressedRawDataAsset::run() reached the end");
        return 1;
    }
    master->imageDecodedHint(true);
    asset.decodedOnce.store(true);
    // The bytes are not needed any more: the master may let them go.
    user.remove(raw.get());
    raw.reset();
    asset.rawSource.reset();
    if (samples.size() == 0) {
        qDebug("UnCompressedRawDataAsset::run() - no data");
        return 1;
    }
    {
        std::lock_guard<std::mutex> locker(asset.waitList()->mutex());
        asset.samples = samples;
        asset.sampleBits = bits;
    }
    reader->runHRRaw(AssetPtr<UnCompressedRawDataAsset>(&asset));

    const QSize area(reader->cropRight - reader->cropLeft + 1, reader->cropBottom - reader->cropTop + 1);
    if (reader->areaChanged || master->mipSize(0) != area) {
        master->updateProperties();
        reader->areaChanged = false;
    }
    asset.decoded.store(true);
    asset.touch();
    return 0;
}

// One step of the decoded-data asset; runs on a cpu worker. Its own list is
// locked only once the step has let go of everything it held, so the
// master's release hooks never run under that lock.
TMReturnStatus decode(UnCompressedRawDataAsset& asset)
{
    TMWaitList* waitOn = nullptr;
    const int error = decodeStep(asset, waitOn);
    if (waitOn)
        return TMReturnStatus(TMReturnStatus::Wait, waitOn);
    return asset.complete(error);
}

// What the raw stages of a pipe read of the master of the version it
// renders: the camera reader (made first), the decoded data and the size.
bool rawStageSource(PipeSettings const& pipe, RawStageSource& out)
{
    if (!pipe.version)
        return false;
    const AssetPtr<ImageMasterAsset> master(pipe.version->masterAsset());
    if (!master)
        return false;
    const AssetPtr<CameraReaderAsset> readerAsset = master->cameraReaderAsset();
    AutoUser user;
    TMWaitList* list = nullptr;
    if (!scheduled(readerAsset.get(), user, list))
        throw TMReturnStatus(TMReturnStatus::Wait, list);
    out.reader = readerAsset->reader;
    out.data = master->unCompressedRawDataAsset();
    out.fullSize = master->mipSize(0);
    const AssetPtr<ExifAsset> exif = master->exifAsset();
    out.exif = exif;
    out.exifIso = [exif] {
        bool ok = false;
        const int iso = exif && exif->exifList ? exif->exifList->getInt(ExifList::kTIFFTAG_ISO, 0, ok) : 0;
        return ok ? iso : 0;
    };
    return true;
}

} // namespace

Allocator* RawDataAllocatorRegistration::createAllocator()
{
    return new AnonAllocator(&RawDataAsset::s_allocator, 8388607u, false, QStringLiteral("RawData"));
}

AssetPtr<RawDataAsset> IImageMaster::rawDataAsset()
{
    return AssetPtr<RawDataAsset>(childAsset(RawDataSlot, [](const BaseAssetPtr& master) -> Asset* {
        return new RawDataAsset(AssetPtr<ImageMasterAsset>(master));
    }));
}

AssetPtr<UnCompressedRawDataAsset> IImageMaster::unCompressedRawDataAsset()
{
    return AssetPtr<UnCompressedRawDataAsset>(childAsset(
        UnCompressedRawDataSlot, [](const BaseAssetPtr& master) -> Asset* { return new UnCompressedRawDataAsset(master); }));
}

AssetPtr<ImageMasterAsset> UnCompressedRawDataAsset::imageMaster() const
{
    return AssetPtr<ImageMasterAsset>(BaseAssetPtr(parentAsset()));
}

RawDataAsset::RawDataAsset(const AssetPtr<ImageMasterAsset>& master) : IoDataAsset(master, rawAllocator()) {}

RawDataAsset::~RawDataAsset() = default;

AssetPtr<ImageMasterAsset> RawDataAsset::imageMaster() const
{
    return AssetPtr<ImageMasterAsset>(BaseAssetPtr(parentAsset()));
}

TMReturnStatus RawDataAsset::complete(int error)
{
    waitList()->lock();
    waitList()->setError(error);
    return TMReturnStatus(TMReturnStatus::Done, waitList());
}

int RawDataAsset::extract(TMWaitList*& waitOn)
{
    if (blockedOn() && lastWaitError() != 0)
        return lastWaitError();
    AutoUser user;
    user.add(this);
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    if (!master) {
        qDebug("RawDataAsset::run() - no image master");
        return 1;
    }
    const AssetPtr<CameraReaderAsset> readerAsset = master->cameraReaderAsset();
    const AssetPtr<ExifAsset> exif = master->exifAsset();
    if (!readerAsset)
        qDebug("RawDataAsset::run() - no camera reader");
    if (!exif)
        qDebug("RawDataAsset::run() - no exif");
    if (!readerAsset || !exif)
        return 1;
    TMWaitList* list = nullptr;
    if (!scheduled(readerAsset.get(), user, list) || !scheduled(exif.get(), user, list)) {
        waitOn = list;
        return 0;
    }

    setUpReader(readerAsset.get(), exif.get());
    CameraReader* reader = readerAsset->reader;
    qDebug().noquote() << QStringLiteral("Extracting RAW data: %1").arg(reader->path.toQString());
    // Read into a buffer of its own, which replaces the asset's under its
    // list lock (see invalidate).
    TBufferedPointer<unsigned char> bytes;
    const bool ok = reader->extractRawData(bytes);
    master->fileExistsHint(ok);
    if (!ok) {
        qDebug("RawDataAsset::run() - extract raw data returned an error");
        qDebug().noquote() << QStringLiteral("\t\t%1").arg(master->filePathName().toQString());
        return 1;
    }
    waitList()->lock();
    data() = bytes;
    extracted.store(true);
    waitList()->unlock();
    touch();
    return 0;
}

TMReturnStatus RawDataAsset::run()
{
    TMWaitList* waitOn = nullptr;
    const int error = extract(waitOn);
    if (waitOn)
        return TMReturnStatus(TMReturnStatus::Wait, waitOn);
    return complete(error);
}

void RawDataAsset::invalidate()
{
    changeWhenUnused(*this, [this] {
        extracted.store(false);
        data() = TBufferedPointer<unsigned char>();
    });
}
