// The Olympus readers: OlympusReader, the base that is created by name
// only, and OrfReader for .ORF files.
#pragma once

#include "cameras/makers/MakerRawReader.h"

class OlympusReader : public MakerRawReader
{
public:
    using MakerRawReader::MakerRawReader;

    CAMERA_READER_RECORD;
};

class OrfReader : public OlympusReader
{
public:
    using OlympusReader::OlympusReader;

    CAMERA_READER_RECORD;
    CAMERA_READER_FILE_TESTS;
};
