#include "cameras/jpeg/JpegSource.h"

#include <QFile>

#include <jerror.h>

namespace {

// The fake EOI marker supplied when the data ends early.
const JOCTET kFakeEoi[2] = {0xFF, JPEG_EOI};

constexpr int kFileBufferSize = 4096;

void supplyFakeEoi(j_decompress_ptr decompressor)
{
    WARNMS(decompressor, JWRN_JPEG_EOF);
    decompressor->src->next_input_byte = kFakeEoi;
    decompressor->src->bytes_in_buffer = sizeof(kFakeEoi);
}

// Shared by both sources: skips whole buffers through their refill.
void skipThroughRefill(j_decompress_ptr decompressor, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = decompressor->src;
    while (count > long(source->bytes_in_buffer)) {
        count -= long(source->bytes_in_buffer);
        source->fill_input_buffer(decompressor);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}

struct FileSource
{
    jpeg_source_mgr manager;
    QFile* file;
    JOCTET* buffer;
    bool startOfFile;
};

void fileInitSource(j_decompress_ptr decompressor)
{
    reinterpret_cast<FileSource*>(decompressor->src)->startOfFile = true;
}

boolean fileFillInputBuffer(j_decompress_ptr decompressor)
{
    auto* source = reinterpret_cast<FileSource*>(decompressor->src);
    const qint64 got = source->file->read(reinterpret_cast<char*>(source->buffer), kFileBufferSize);
    if (got <= 0) {
        if (source->startOfFile)
            ERREXIT(decompressor, JERR_INPUT_EMPTY);
        supplyFakeEoi(decompressor);
    } else {
        source->manager.next_input_byte = source->buffer;
        source->manager.bytes_in_buffer = size_t(got);
    }
    source->startOfFile = false;
    return TRUE;
}

void fileTermSource(j_decompress_ptr)
{
}

} // namespace

BufferedJpegDecompressor::BufferedJpegDecompressor()
{
    m_source.manager.next_input_byte = nullptr;
    m_source.manager.bytes_in_buffer = 0;
    m_source.manager.init_source = initSource;
    m_source.manager.fill_input_buffer = fillInputBuffer;
    m_source.manager.skip_input_data = skipInputData;
    m_source.manager.resync_to_restart = jpeg_resync_to_restart;
    m_source.manager.term_source = termSource;
    m_source.owner = this;
}

BufferedJpegDecompressor::~BufferedJpegDecompressor() = default;

bool BufferedJpegDecompressor::init(jpeg_decompress_struct* decompressor, const TBufferedPointer<unsigned char>& data)
{
    if (data.size() > 0)
        m_buffer = data;
    m_endedEarly = false;
    m_source.manager.next_input_byte = nullptr;
    m_source.manager.bytes_in_buffer = 0;
    decompressor->src = &m_source.manager;
    return true;
}

void BufferedJpegDecompressor::destroy()
{
    m_buffer.deref();
}

void BufferedJpegDecompressor::initSource(j_decompress_ptr)
{
}

boolean BufferedJpegDecompressor::fillInputBuffer(j_decompress_ptr decompressor)
{
    BufferedJpegDecompressor* self = reinterpret_cast<Source*>(decompressor->src)->owner;
    TBufferedPointer<unsigned char>& buffer = self->m_buffer;
    const int left = buffer.left();
    if (left > 0 && buffer.current()) {
        // The rest of the current strip, handed over in place.
        decompressor->src->next_input_byte = buffer.current()->data + buffer.position();
        decompressor->src->bytes_in_buffer = size_t(left);
        buffer.increment(left);
        self->m_startOfFile = false;
        return TRUE;
    }
    if (self->m_startOfFile)
        ERREXIT(decompressor, JERR_INPUT_EMPTY);
    self->m_endedEarly = true;
    supplyFakeEoi(decompressor);
    return TRUE;
}

void BufferedJpegDecompressor::skipInputData(j_decompress_ptr decompressor, long count)
{
    skipThroughRefill(decompressor, count);
}

void BufferedJpegDecompressor::termSource(j_decompress_ptr)
{
}

void jpeg_qfile_src(jpeg_decompress_struct* decompressor, QFile* file)
{
    auto* source = reinterpret_cast<FileSource*>(decompressor->src);
    // A source installed earlier by another manager is not ours to reuse.
    if (!source || source->manager.init_source != fileInitSource) {
        source = static_cast<FileSource*>(
            decompressor->mem->alloc_small(reinterpret_cast<j_common_ptr>(decompressor), JPOOL_PERMANENT,
                                           sizeof(FileSource)));
        source->buffer = static_cast<JOCTET*>(decompressor->mem->alloc_small(
            reinterpret_cast<j_common_ptr>(decompressor), JPOOL_PERMANENT, kFileBufferSize));
        decompressor->src = &source->manager;
    }
    source->manager.init_source = fileInitSource;
    source->manager.fill_input_buffer = fileFillInputBuffer;
    source->manager.skip_input_data = skipThroughRefill;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = fileTermSource;
    source->manager.next_input_byte = nullptr;
    source->manager.bytes_in_buffer = 0;
    source->file = file;
    source->startOfFile = true;
}
