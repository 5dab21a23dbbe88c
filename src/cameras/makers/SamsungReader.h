// The reader of Samsung SRW files. Their EXIF directories are read through
// the program's own TIFF parser.
#pragma once

#include "cameras/makers/MakerRawReader.h"

class SamsungReader : public MakerRawReader
{
public:
    using MakerRawReader::MakerRawReader;

    CAMERA_READER_RECORD;
    CAMERA_READER_FILE_TESTS;

protected:
    bool loadFileExif(ExifList& list) override;
};
