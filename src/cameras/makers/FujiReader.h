// The reader of Fuji RAF files. Besides the shared LibRaw decoding (which
// handles the 6x6 X-Trans colour filter of many of these sensors) it finds
// the EXIF directories inside the JPEG preview that the RAF header points at.
#pragma once

#include "cameras/makers/MakerRawReader.h"

class QIODevice;

class FujiReader : public MakerRawReader
{
public:
    using MakerRawReader::MakerRawReader;

    CAMERA_READER_RECORD;
    CAMERA_READER_FILE_TESTS;

    // The position of the TIFF header inside the EXIF segment of the RAF's
    // JPEG preview; -1 when the file has none.
    static qint64 exifBase(QIODevice& file);

protected:
    bool loadFileExif(ExifList& list) override;
};
