// The Canon readers: CanonReader, the base that is created by name only,
// CR2Reader for .CR2 files and the .TIF files of Canon cameras (other TIFF
// files go to the generic TIFF reader), and CRWReader for .CRW files, whose
// EXIF comes from the ".THM" companion file.
//
// The Canon readers fill the reader's DNG export fields: the camera's matrix
// (ColorMatrix1 under D65), the colour-filter pattern of the stored data,
// and, after a decode, the white level and neutral of the decoded data.
// Their black level is measured while decoding, so a decode asks the master
// to store its properties again (areaChanged).
#pragma once

#include "cameras/makers/MakerRawReader.h"

class CanonReader : public MakerRawReader
{
public:
    using MakerRawReader::MakerRawReader;

    CAMERA_READER_RECORD;

protected:
    void cameraIdentified() override;
    void decoded() override;
};

class CR2Reader : public CanonReader
{
public:
    using CanonReader::CanonReader;

    CAMERA_READER_RECORD;
    CAMERA_READER_FILE_TESTS;
};

class CRWReader : public CanonReader
{
public:
    using CanonReader::CanonReader;

    CAMERA_READER_RECORD;
    CAMERA_READER_FILE_TESTS;

protected:
    bool loadFileExif(ExifList& list) override;
};
