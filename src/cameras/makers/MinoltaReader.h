// The reader of Minolta MRW files. Their EXIF directories are in the TIFF
// structure of the container's "TTW" block.
#pragma once

#include "cameras/makers/MakerRawReader.h"

class QIODevice;

class MinoltaReader : public MakerRawReader
{
public:
    using MakerRawReader::MakerRawReader;

    CAMERA_READER_RECORD;
    CAMERA_READER_FILE_TESTS;

    // The position of the TIFF structure of the "TTW" block; -1 when the
    // container has none.
    static qint64 tiffBlock(QIODevice& file);

protected:
    bool loadFileExif(ExifList& list) override;
};
