// The reader of the DNG files that the DNG reader passes on: models outside
// its camera table, tiled raw data, the raw image in the first directory,
// versions, layouts and compressions it does not take. It is registered as
// a generic ".DNG" reader after the DNG reader and, like the maker readers,
// has LibRaw identify the file (geometry, colour filter, levels, matrices,
// white balance, previews, metadata).
//
// Lossless JPEG raw data (compression 7, in tiles or strips, each its own
// stream, or strips that continue one stream) is decoded by the program's own decoder, tiles in parallel on the
// cpu workers, straight into the raw buffer through the same tables as the
// LibRaw path; LibRaw unpacks every other kind. The raw directory is the one
// LibRaw reads: a full-resolution colour-filter image (the first directory
// or one of its sub-directories) of LibRaw's raw size. A linearisation table
// sends the file to LibRaw, which applies it.
//
// Sizes are checked against the data before anything is allocated: the
// streams must lie in the file and hold at least one bit per sample, and
// uncompressed strips their exact bytes.
#pragma once

#include "cameras/readers/DngTileDecoder.h"
#include "cameras/makers/MakerRawReader.h"

#include <QString>

#include <vector>

template <class Reader> class CameraReaderFactoryInstance;

class GenericDngReader : public MakerRawReader
{
public:
    explicit GenericDngReader(const BString& path);

    CAMERA_READER_RECORD;
    // ".DNG", as the DNG reader.
    static bool handlesExtension(const BString& extension);
    // Always true: the registry only reaches it for DNG files the DNG reader
    // passed on.
    static bool handlesFile(const BString& path, const BString& a, const BString& b);

    // Identification by LibRaw, then the raw directory's layout.
    int parseMaker(ExifList* list) override;
    // The reader's own decoder for lossless JPEG data, LibRaw for the rest.
    bool decompressRawData(TBufferedPointer<unsigned short>& out, TBufferedPointer<unsigned char>& raw, int* bits,
                           TmTask* task) override;

    // The raw directory as parseMaker found it.
    struct Layout
    {
        bool found = false;        // a raw directory of LibRaw's size
        bool losslessJpeg = false; // decoded by the reader's own decoder
        QString refusal;           // why the data cannot be decoded; empty when it can
        bool strips = false;       // the tiles are strips of the image's width
        std::vector<DngTile> tiles; // byte ranges are file offsets
    };
    const Layout& layout() const { return m_layout; }

private:
    void readLayout();
    // The streams to decode: the tiles, or, for strips that continue one
    // stream (which some writers produce), one stream over all of them.
    std::vector<DngTile> streams(const TBufferedPointer<unsigned char>& raw);

    Layout m_layout;
};

extern CameraReaderFactoryInstance<GenericDngReader>* GenericDngReader_factory;
