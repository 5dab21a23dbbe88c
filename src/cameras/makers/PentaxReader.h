// The Pentax readers: PentaxReader, the base that is created by name only,
// and PefReader for .PEF files and the .DNG files of Pentax cameras (other
// DNG files go to the generic DNG reader).
#pragma once

#include "cameras/makers/MakerRawReader.h"

class PentaxReader : public MakerRawReader
{
public:
    using MakerRawReader::MakerRawReader;

    CAMERA_READER_RECORD;
};

class PefReader : public PentaxReader
{
public:
    using PentaxReader::PentaxReader;

    CAMERA_READER_RECORD;
    CAMERA_READER_FILE_TESTS;
};
