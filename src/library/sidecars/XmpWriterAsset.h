// The task that writes one master's sidecar for the sidecar queues: in
// own-sidecar mode the program's own sidecar with every version's settings
// (the master's justWrite); in standard mode the sidecar other programs
// read, named after the image's base name (IMG_0001.xmp for IMG_0001.CR2),
// with the image's EXIF and the metadata of the master's top version but no
// develop settings. Properties other programs wrote into an existing
// standard sidecar stay.
#pragma once

#include "core/base/DbID.h"
#include "tasks/assets/AssetPtr.h"
#include "tasks/store/IoAsset.h"

#include <QString>

#include <atomic>

class ImageMasterAsset;
class SettingsAsset;
class VersionAsset;

class XmpWriterAsset : public IoAsset
{
public:
    XmpWriterAsset(DbID master, bool ownSidecar);
    ~XmpWriterAsset() override;

    TMReturnStatus run() override;
    bool valid() override;
    QString caption() override;

    // The standard sidecar of an image: its folder, its base name, ".xmp".
    static QString standardSidecarPath(const QString& imagePath);

    const DbID masterId;
    const bool ownSidecar;

private:
    TMReturnStatus complete(int error);
    // Builds and writes the standard sidecar; toolkit errors reach the
    // caller. A file that cannot be written is logged and skipped.
    void writeStandard(const QString& path);

    AssetPtr<ImageMasterAsset> master;
    AssetPtr<VersionAsset> version;
    AssetPtr<SettingsAsset> versionSettings;
    std::atomic<bool> writerDone{false};
};
