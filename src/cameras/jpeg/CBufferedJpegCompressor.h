// A libjpeg destination that collects the compressed stream in memory, in
// chunks of 256 KiB, so a JPEG can be encoded without knowing its size. The
// readers re-encode reduced thumbnails with it; the JPEG output encoder
// writes the chunks to a file or data stream once the stream is complete.
#pragma once

#include <QList>
#include <QPair>

#include <atomic>

#include <cstdio> // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>

class QDataStream;
class QFile;

class CBufferedJpegCompressor
{
public:
    static constexpr unsigned int kChunkSize = 262144;

    CBufferedJpegCompressor();
    virtual ~CBufferedJpegCompressor();
    CBufferedJpegCompressor(const CBufferedJpegCompressor&) = delete;
    CBufferedJpegCompressor& operator=(const CBufferedJpegCompressor&) = delete;

    // Frees what an earlier stream left and installs this object as the
    // compressor's destination; call after jpeg_create_compress and before
    // jpeg_start_compress. A chunk that cannot be allocated while encoding
    // fails the compressor through its error exit. Always true.
    virtual bool init(jpeg_compress_struct* compressor);
    // Write the used bytes of every chunk in order and return how many the
    // device took. A chunk written short is logged and writing goes on, so
    // a result below size() tells the caller that the output is incomplete.
    virtual unsigned int writeOutput(QFile& file);
    virtual unsigned int writeOutput(QDataStream& stream);
    // Bytes written so far (all of them after jpeg_finish_compress).
    virtual unsigned int size() const;
    // Copies the bytes, in order, into `destination`, which holds size().
    virtual void serializeData(unsigned char* destination);
    // Frees every chunk.
    virtual void destroy();

    // Test seam: the number of chunks that may still be allocated before
    // allocation fails, process-wide; negative (the default) never fails.
    static std::atomic<int> s_chunksBeforeFailure;

private:
    struct Destination
    {
        jpeg_destination_mgr manager;
        CBufferedJpegCompressor* owner;
    };

    static void initDestination(j_compress_ptr compressor);
    static boolean emptyOutputBuffer(j_compress_ptr compressor);
    static void termDestination(j_compress_ptr compressor);
    bool addChunk(j_compress_ptr compressor);

    QList<QPair<unsigned char*, unsigned int>> m_chunks;
    Destination m_destination;
};
