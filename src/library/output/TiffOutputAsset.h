// The TIFF encoder of the output asset: an uncompressed RGB TIFF of 8 or 16
// bits per sample, little-endian, one row per strip, written line by line as
// the bands arrive, with the ICC profile, EXIF, IPTC, copyright and XMP tags
// the embed flags ask for. It writes its own file (no writer asset): into a
// temporary file in the destination folder, renamed into place once the
// last row and the directory are written, so a failed output leaves no file
// and an existing file stays as it was.
#pragma once

#include "library/output/OutputAsset.h"

#include <tiffio.h>

class TiffOutputAsset : public OutputAsset
{
public:
    explicit TiffOutputAsset(const BaseAssetPtr& parent);
    ~TiffOutputAsset() override;

    TMResource* resource() const override;
    bool doesOwnOutput() override;
    bool setupOutput() override;
    bool doesRows() override;
    bool outputTileRow(int row) override;
    bool outputScanline(int line) override;
    bool outputScanlines(int line, int count, const quint8* lines, qint64 stride) override;
    bool cleanupOutput() override;

private:
    void setTags(int width, int height);
    void discard();
    bool writeRow(void* row, int line);

    TIFF* m_tiff = nullptr;
    QString m_temporary;
    int m_rows = 0;
    int m_height = 0;
    bool m_failed = false;
};
