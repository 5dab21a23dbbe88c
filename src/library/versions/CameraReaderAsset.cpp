#include "library/versions/CameraReaderAsset.h"

#include "cameras/base/CameraReader.h"
#include "cameras/readers/CameraReaderFactory.h"
#include "library/base/AssetDataLocker.h"
#include "library/versions/ImageMasterAsset.h"
#include "tasks/assets/Allocator.h"
#include "tasks/threads/AutoUser.h"

#include <QDebug>

#include <memory>

AssetPtr<CameraReaderAsset> IImageMaster::cameraReaderAsset()
{
    return AssetPtr<CameraReaderAsset>(childAsset(CameraReaderSlot, [](const BaseAssetPtr& master) -> Asset* {
        return new CameraReaderAsset(AssetPtr<ImageMasterAsset>(master));
    }));
}

AssetPtr<CameraReaderAsset> IImageMaster::existingCameraReaderAsset()
{
    return AssetPtr<CameraReaderAsset>(childAsset(CameraReaderSlot, MakeChild()));
}

CameraReaderAsset::CameraReaderAsset(const AssetPtr<ImageMasterAsset>& master)
    : IoAsset(master, Asset::s_allocator), readerLock(*requestorLock())
{
}

CameraReaderAsset::~CameraReaderAsset()
{
    delete reader;
}

AssetPtr<ImageMasterAsset> CameraReaderAsset::imageMaster() const
{
    return AssetPtr<ImageMasterAsset>(BaseAssetPtr(parentAsset()));
}

bool CameraReaderAsset::valid()
{
    AssetDataLocker locker(this);
    return hasReader;
}

QString CameraReaderAsset::caption()
{
    return QStringLiteral("CameraReader");
}

CameraReader* CameraReaderAsset::cameraReader() const
{
    AssetDataLocker locker(const_cast<CameraReaderAsset*>(this));
    return reader;
}

int CameraReaderAsset::runInline()
{
    auto alreadyThere = [this] {
        AssetDataLocker locker(this);
        return reader != nullptr;
    };
    if (alreadyThere()) {
        qDebug("CameraReader::runInline() - camera reader already exists");
        return 1;
    }
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    if (!master)
        return 1;

    // The stored name decides without looking at the file; a name that no
    // type has registered falls back to the choice by extension and maker.
    const BString path = master->filePathName();
    std::unique_ptr<CameraReader> made;
    const BString stored = master->getCamera();
    if (!stored.isEmpty())
        made.reset(CameraReaderFactory::createCameraReaderFromQualName(stored));
    if (!made)
        made.reset(CameraReaderFactory::createCameraReader(path));
    if (!made)
        return 1;
    made->path = path;

    // The folder import may make the reader on its own worker while a task
    // does the same: the first one stays.
    AssetDataLocker locker(this);
    if (reader) {
        locker.unlock();
        qDebug("CameraReader::runInline() - camera reader already exists");
        return 1;
    }
    reader = made.release();
    hasReader = true;
    return 0;
}

TMReturnStatus CameraReaderAsset::complete(int error)
{
    waitList()->lock();
    waitList()->setError(error);
    return TMReturnStatus(TMReturnStatus::Done, waitList());
}

TMReturnStatus CameraReaderAsset::run()
{
    AutoUser user;
    user.add(this);
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    if (!master) {
        qDebug("CameraReaderAsset::run() no image master");
        return complete(1);
    }
    // A master whose run failed is not queued again: waiting for it would
    // never end.
    if (const int failed = lastWaitError())
        return complete(failed);
    user.add(master.get());
    TMWaitList* list = master->waitRedispatch();
    if (!master->valid())
        return TMReturnStatus(TMReturnStatus::Wait, list);
    list->unlock();

    const int error = runInline();
    if (error != 0) {
        qDebug("CameraReaderAsset::run() - runInline returned an error");
        return complete(error);
    }
    allocator()->touchAsset(this);
    return complete(0);
}

void CameraReaderAsset::parseMakerAndSetupFromExif(ExifList* exif)
{
    CameraReader* current = cameraReader();
    if (!current)
        return;
    current->parseMaker(exif);
    current->setupFromExif(exif);
}

void CameraReaderAsset::setupFromExif(ExifList* exif)
{
    if (CameraReader* current = cameraReader())
        current->setupFromExif(exif);
}
