// The readers of Sony RAW files: SR2 (SonyReader) and ARW (ARWReader),
// decoded through the shared LibRaw base. ARW data takes the exposure
// table's lower highlight curve.
#pragma once

#include "cameras/makers/MakerRawReader.h"

class SonyReader : public MakerRawReader
{
public:
    using MakerRawReader::MakerRawReader;

    CAMERA_READER_RECORD;
    CAMERA_READER_FILE_TESTS;
};

class ARWReader : public MakerRawReader
{
public:
    explicit ARWReader(const BString& path);

    CAMERA_READER_RECORD;
    CAMERA_READER_FILE_TESTS;
};
