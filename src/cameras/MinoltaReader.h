// The reader of Minolta MRW files. Their EXIF directories are in the TIFF
// structure of the container's "TTW" block.
#pragma once

#include "cameras/MakerRawReader.h"

class QIODevice;

class MinoltaReader : public MakerRawReader
{
public:
    using MakerRawReader::MakerRawReader;

    static const BString s_extension;
    static const BString s_extension1;
    static const BString s_maker;
    static const BString s_filefilter;
    static const BString s_qualName;
    static bool handlesExtension(const BString& extension);
    static bool handlesFile(const BString& path, const BString& a, const BString& b);

    // The position of the TIFF structure of the "TTW" block; -1 when the
    // container has none.
    static qint64 tiffBlock(QIODevice& file);

protected:
    bool loadFileExif(ExifList& list) override;
};
