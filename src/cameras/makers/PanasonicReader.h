// The readers of Panasonic (and Leica-branded Panasonic) RAW files: the
// older .RAW files and the .RW2/.RWL files, decoded through the shared
// LibRaw base.
#pragma once

#include "cameras/makers/MakerRawReader.h"

class PanasonicReader : public MakerRawReader
{
public:
    using MakerRawReader::MakerRawReader;

    CAMERA_READER_RECORD;
    CAMERA_READER_FILE_TESTS;
};

class RW2Reader : public MakerRawReader
{
public:
    using MakerRawReader::MakerRawReader;

    CAMERA_READER_RECORD;
    CAMERA_READER_FILE_TESTS;
};
