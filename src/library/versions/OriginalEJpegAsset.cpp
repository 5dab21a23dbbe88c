#include "library/versions/OriginalEJpegAsset.h"

#include "cameras/base/CameraReader.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/ThumbTable.h"
#include "library/base/AssetDataLocker.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "tasks/assets/Allocator.h"
#include "tasks/threads/AutoUser.h"

#include <QDebug>

#include <memory>
#include <mutex>

namespace {

// Makes `asset` valid for the step, or tells how to go on: a status to
// return (the step waits), or nothing when the asset is valid.
bool waitValid(Asset* asset, AutoUser& user, TMReturnStatus& status)
{
    user.add(asset);
    TMWaitList* list = asset->waitRedispatch();
    if (!asset->valid()) {
        status = TMReturnStatus(TMReturnStatus::Wait, list);
        return false;
    }
    list->unlock();
    return true;
}

// An embedded JPEG in the reader's new array, released with the holder.
struct ReaderJpeg
{
    std::unique_ptr<char[]> bytes;
    int length = 0;

    bool thumbOrPreview(CameraReader* reader)
    {
        char* data = nullptr;
        length = 0;
        if (reader->extractJpegThumb(&data, &length) || reader->extractJpegPreview(&data, &length))
            bytes.reset(data);
        return bytes && length > 0;
    }
    bool preview(CameraReader* reader)
    {
        char* data = nullptr;
        length = 0;
        if (reader->extractJpegPreview(&data, &length))
            bytes.reset(data);
        return bytes && length > 0;
    }
};

} // namespace

AssetPtr<OriginalThumbAsset> ImageMasterAsset::originalThumbAsset()
{
    return AssetPtr<OriginalThumbAsset>(childAsset(OriginalThumbSlot, [](const BaseAssetPtr& master) -> Asset* {
        return new OriginalThumbAsset(AssetPtr<ImageMasterAsset>(master));
    }));
}

AssetPtr<OriginalPreviewAsset> ImageMasterAsset::originalPreviewAsset()
{
    return AssetPtr<OriginalPreviewAsset>(childAsset(OriginalPreviewSlot, [](const BaseAssetPtr& master) -> Asset* {
        return new OriginalPreviewAsset(AssetPtr<ImageMasterAsset>(master));
    }));
}

OriginalEJpegAsset::OriginalEJpegAsset(const AssetPtr<ImageMasterAsset>& master)
    : IoDataAsset(master, Asset::s_heavyAllocator)
{
}

AssetPtr<ImageMasterAsset> OriginalEJpegAsset::imageMaster() const
{
    return AssetPtr<ImageMasterAsset>(BaseAssetPtr(parentAsset()));
}

void OriginalEJpegAsset::takeBytes(const char* bytes, int length)
{
    TBufferedPointer<unsigned char>& buffer = data();
    buffer.allocate(quint64(length), -1);
    buffer.copy(reinterpret_cast<const unsigned char*>(bytes), quint64(length));
    setValid(true);
}

TMReturnStatus OriginalEJpegAsset::complete(int error)
{
    waitList()->lock();
    waitList()->setError(error);
    return TMReturnStatus(TMReturnStatus::Done, waitList());
}

OriginalThumbAsset::OriginalThumbAsset(const AssetPtr<ImageMasterAsset>& master) : OriginalEJpegAsset(master) {}

OriginalThumbAsset::~OriginalThumbAsset() = default;

QString OriginalThumbAsset::caption()
{
    return QStringLiteral("OriginalThumb");
}

OriginalThumbAsset::Source OriginalThumbAsset::load(bool writeMaster)
{
    std::lock_guard<std::mutex> loading(m_loadLock);
    // Readers share the buffer's strips: bytes once held are not rewritten.
    if (valid())
        return Source::Held;
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    const AssetPtr<CameraReaderAsset> readerAsset = master->cameraReaderAsset();
    ThumbTable& table = CatalogTables::instance().thumbTable();
    DbID stored;
    {
        std::lock_guard<std::recursive_mutex> locker(master->dataLock);
        stored = master->masterItem.thumbID;
    }
    // One read: a missing row gives no bytes, as an empty one does.
    if (stored.isComplete()) {
        const ThumbTable::ThumbTableData row = table.getThumb(stored);
        if (row.size() > 0) {
            AssetDataLocker locker(this);
            takeBytes(row.data(), row.size());
            return Source::Catalog;
        }
    }

    // Setting the reader up from an EXIF list moves the JPEGs' positions:
    // read them under the same lock.
    ReaderJpeg jpeg;
    {
        std::lock_guard<std::recursive_mutex> locker(readerAsset->readerLock);
        if (!jpeg.thumbOrPreview(readerAsset->cameraReader()))
            return Source::None;
    }

    AssetDataLocker locker(this);
    ThumbTable::ThumbTableData row;
    row.bytes = QByteArray::fromRawData(jpeg.bytes.get(), jpeg.length);
    const DbID added = table.addThumb(row, master->id().catalog());
    if (added.isComplete()) {
        {
            std::lock_guard<std::recursive_mutex> masterLocker(master->dataLock);
            master->masterItem.thumbID = added;
            master->setModified(true);
        }
        if (writeMaster)
            master->write(BaseAssetPtr(this));
    }
    takeBytes(jpeg.bytes.get(), jpeg.length);
    return Source::File;
}

int OriginalThumbAsset::runInline()
{
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    const AssetPtr<CameraReaderAsset> readerAsset = master ? master->cameraReaderAsset() : AssetPtr<CameraReaderAsset>();
    if (!readerAsset || !readerAsset->cameraReader())
        return 1;
    load(false);
    return 0;
}

TMReturnStatus OriginalThumbAsset::run()
{
    if (const int failed = lastWaitError())
        return complete(failed);
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    if (!master) {
        qDebug("OriginalThumbAsset::run() - no image master");
        return complete(1);
    }
    AutoUser user;
    TMReturnStatus status;
    if (!waitValid(master.get(), user, status))
        return status;
    const BaseAssetPtr folder = master->pathAsset();
    if (folder && !waitValid(folder.get(), user, status))
        return status;
    const AssetPtr<CameraReaderAsset> readerAsset = master->cameraReaderAsset();
    if (!readerAsset) {
        qDebug("OriginalThumbAsset::run() - no camera reader");
        return complete(1);
    }
    if (!waitValid(readerAsset.get(), user, status))
        return status;

    if (load(true) == Source::None) {
        user.remove(readerAsset.get());
        qDebug("OriginalThumbAsset::run() - problem extracting jpeg preview");
        return complete(1);
    }
    allocator()->touchAsset(this);
    return complete(0);
}

OriginalPreviewAsset::OriginalPreviewAsset(const AssetPtr<ImageMasterAsset>& master) : OriginalEJpegAsset(master) {}

OriginalPreviewAsset::~OriginalPreviewAsset() = default;

TMReturnStatus OriginalPreviewAsset::run()
{
    if (const int failed = lastWaitError())
        return complete(failed);
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    if (!master)
        return complete(1);
    AutoUser user;
    TMReturnStatus status;
    if (!waitValid(master.get(), user, status))
        return status;
    const AssetPtr<CameraReaderAsset> readerAsset = master->cameraReaderAsset();
    const AssetPtr<ExifAsset> exif = master->exifAsset();
    if (!readerAsset || !exif)
        return complete(1);
    if (!waitValid(readerAsset.get(), user, status) || !waitValid(exif.get(), user, status))
        return status;

    ReaderJpeg jpeg;
    {
        std::lock_guard<std::recursive_mutex> locker(readerAsset->readerLock);
        readerAsset->parseMakerAndSetupFromExif(exif->exifList);
        if (!jpeg.preview(readerAsset->cameraReader()))
            return complete(1);
    }
    {
        AssetDataLocker locker(this);
        takeBytes(jpeg.bytes.get(), jpeg.length);
    }
    allocator()->touchAsset(this);
    return complete(0);
}
