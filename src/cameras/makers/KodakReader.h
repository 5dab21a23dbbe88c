// The reader of Kodak DCR files, decoded through the shared LibRaw base.
#pragma once

#include "cameras/makers/MakerRawReader.h"

class KodakReader : public MakerRawReader
{
public:
    using MakerRawReader::MakerRawReader;

    CAMERA_READER_RECORD;
    CAMERA_READER_FILE_TESTS;
};
