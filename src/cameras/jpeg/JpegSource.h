// libjpeg data sources over the program's own data: a strip buffer (the file
// bytes that the JPEG reader hands over as raw data, decoded by the pipe's
// JPEG renderer) and an open QFile (the JPEG reader's header and thumbnail
// reads).
//
// End of data behaves as libjpeg's standard file source: no data at all is
// the fatal JERR_INPUT_EMPTY (through the decompressor's error exit); running
// out later emits JWRN_JPEG_EOF once and supplies a fake EOI marker, so a
// truncated file still decodes to its end.
//
// libjpeg-turbo asks for input only when its buffer is empty, so the sources
// hand it each new block without keeping unconsumed bytes in front.
#pragma once

#include "image/TBufferedPointer.h"

#include <cstdio> // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>

class QFile;

class BufferedJpegDecompressor
{
public:
    BufferedJpegDecompressor();
    virtual ~BufferedJpegDecompressor();
    BufferedJpegDecompressor(const BufferedJpegDecompressor&) = delete;
    BufferedJpegDecompressor& operator=(const BufferedJpegDecompressor&) = delete;

    // Installs this object as the source of `decompressor`. When `data`
    // holds strips, shares them (releasing the previous ones); libjpeg then
    // consumes them from their first byte, strip by strip, in place. Always
    // true.
    virtual bool init(jpeg_decompress_struct* decompressor, const TBufferedPointer<unsigned char>& data);
    // Releases the shared strips.
    virtual void destroy();
    // Whether the data ran out before the decompressor was done with it
    // (the fake EOI was supplied) since the last init: a file cut short.
    bool endedEarly() const { return m_endedEarly; }

private:
    struct Source
    {
        jpeg_source_mgr manager;
        BufferedJpegDecompressor* owner;
    };

    static void initSource(j_decompress_ptr decompressor);
    static boolean fillInputBuffer(j_decompress_ptr decompressor);
    static void skipInputData(j_decompress_ptr decompressor, long count);
    static void termSource(j_decompress_ptr decompressor);

    TBufferedPointer<unsigned char> m_buffer;
    Source m_source;
    bool m_startOfFile = true;
    bool m_endedEarly = false;
};

// Installs a source reading `file`, which is open for reading and stays the
// caller's (close it after the decompression). The source lives in the
// decompressor's permanent pool and is reused by later calls on the same
// decompressor.
void jpeg_qfile_src(jpeg_decompress_struct* decompressor, QFile* file);
