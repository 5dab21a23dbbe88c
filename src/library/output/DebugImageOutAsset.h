// Writes one tiled image (a region's hard or feathered mask) to a file for a
// developer to look at: a one-channel TIFF of the image's 8 or 16 bits for
// the TIFF formats, an 8-bit grey JPEG for the JPEG format. The file is the
// given name plus the format's suffix; its folder is made when missing. It
// runs on the io workers once the image and its tiles are computed.
#pragma once

#include "library/output/OutputFormat.h"
#include "tasks/assets/AssetPtr.h"
#include "tasks/store/IoAsset.h"

#include <QString>

#include <atomic>

class BTiledImageAsset;

class CDebugImageOutAsset : public IoAsset
{
public:
    explicit CDebugImageOutAsset(const BaseAssetPtr& parent);

    // The image to write; only a tiled image is written.
    void setImage(const BaseAssetPtr& image);
    void setOutputFormat(const FileOutputFormat& format);
    // The file's path without its suffix.
    void setFileName(const QString& path);
    // The file written: the name plus ".tiff" (TIFF formats) or ".jpg".
    QString outputPath() const;

    TMReturnStatus run() override;
    bool valid() override;

private:
    // 0, or the failure's code (logged).
    int write(BTiledImageAsset* image);
    int writeTiff(BTiledImageAsset* image, const QString& path);
    int writeJpeg(BTiledImageAsset* image, const QString& path);

    BaseAssetPtr m_image;
    FileOutputFormat m_format;
    QString m_fileName;
    std::atomic<bool> m_written{false};
};
