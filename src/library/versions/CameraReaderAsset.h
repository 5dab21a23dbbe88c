// The camera reader of one image master: a child asset that creates and owns
// the reader that knows how to read the master's file (maker notes, white
// balance, image area, embedded JPEGs, raw data). Which reader type reads a
// file is decided once, by extension and maker, and stored in the master's
// row as the type's registered name; later readers are made from that name
// without looking at the file again.
//
// Creating the reader does not parse the file: the EXIF asset, and every
// user that needs the maker data, sets the reader up from an EXIF list while
// holding readerLock.
#pragma once

#include "filters/base/CameraReaderSource.h"
#include "tasks/store/IoAsset.h"

#include <mutex>

class CameraReader;
class ExifList;
class ImageMasterAsset;

class CameraReaderAsset : public IoAsset, public CameraReaderSource
{
public:
    // A child of `master` without a reader; only the master's
    // cameraReaderAsset() makes one.
    explicit CameraReaderAsset(const AssetPtr<ImageMasterAsset>& master);
    ~CameraReaderAsset() override;

    AssetPtr<ImageMasterAsset> imageMaster() const;

    TMReturnStatus run() override;
    bool valid() override;
    QString caption() override;
    // Creates the reader: 0 on success, 1 when no reader type takes the
    // stored name or the file, or when a reader exists already.
    int runInline();

    // The caller holds readerLock for both.
    void parseMakerAndSetupFromExif(ExifList* exif);
    void setupFromExif(ExifList* exif);

    // CameraReaderSource: the reader, null until the asset is valid.
    CameraReader* cameraReader() const override;

    // Owned; set once by runInline, before hasReader, and never replaced.
    // Users read it directly once the asset is valid.
    CameraReader* reader = nullptr;
    bool hasReader = false;
    // Serialises the calls that set the reader up from an EXIF list. It is
    // the asset's requestor lock: the pipe's file renderers and stages below
    // this library, which know the asset only as an asset, take that one.
    std::recursive_mutex& readerLock;

private:
    TMReturnStatus complete(int error);
};
