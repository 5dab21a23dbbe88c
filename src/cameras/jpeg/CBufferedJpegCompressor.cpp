#include "cameras/jpeg/CBufferedJpegCompressor.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>

#include <cstdlib>
#include <cstring>

#include <jerror.h>

std::atomic<int> CBufferedJpegCompressor::s_chunksBeforeFailure{-1};

CBufferedJpegCompressor::CBufferedJpegCompressor()
{
    std::memset(&m_destination, 0, sizeof(m_destination));
    m_destination.owner = this;
}

CBufferedJpegCompressor::~CBufferedJpegCompressor()
{
    destroy();
}

bool CBufferedJpegCompressor::init(jpeg_compress_struct* compressor)
{
    destroy();
    m_destination.manager.next_output_byte = nullptr;
    m_destination.manager.free_in_buffer = 0;
    m_destination.manager.init_destination = &CBufferedJpegCompressor::initDestination;
    m_destination.manager.empty_output_buffer = &CBufferedJpegCompressor::emptyOutputBuffer;
    m_destination.manager.term_destination = &CBufferedJpegCompressor::termDestination;
    m_destination.owner = this;
    compressor->dest = &m_destination.manager;
    return true;
}

unsigned int CBufferedJpegCompressor::size() const
{
    unsigned int total = 0;
    for (const auto& chunk : m_chunks)
        total += chunk.second;
    return total;
}

void CBufferedJpegCompressor::serializeData(unsigned char* destination)
{
    for (const auto& chunk : m_chunks) {
        std::memcpy(destination, chunk.first, chunk.second);
        destination += chunk.second;
    }
}

namespace {

void logShortWrite(qint64 written, unsigned int expected)
{
    qDebug().nospace() << "CBufferedJpegCompressor::writeOutput: write error, bytes written = " << written
                       << ", should have written: " << expected;
}

} // namespace

unsigned int CBufferedJpegCompressor::writeOutput(QFile& file)
{
    unsigned int total = 0;
    for (const auto& chunk : m_chunks) {
        const qint64 written = file.write(reinterpret_cast<const char*>(chunk.first), chunk.second);
        if (written != qint64(chunk.second))
            logShortWrite(written, chunk.second);
        if (written > 0)
            total += unsigned(written);
    }
    return total;
}

unsigned int CBufferedJpegCompressor::writeOutput(QDataStream& stream)
{
    unsigned int total = 0;
    for (const auto& chunk : m_chunks) {
        const int written = stream.writeRawData(reinterpret_cast<const char*>(chunk.first), int(chunk.second));
        if (written != int(chunk.second))
            logShortWrite(written, chunk.second);
        if (written > 0)
            total += unsigned(written);
    }
    return total;
}

void CBufferedJpegCompressor::destroy()
{
    for (const auto& chunk : m_chunks)
        std::free(chunk.first);
    m_chunks.clear();
}

// Appends a chunk and makes it the output buffer. Runs inside libjpeg: on
// failure it leaves through the compressor's error exit, never by throwing.
bool CBufferedJpegCompressor::addChunk(j_compress_ptr compressor)
{
    const int budget = s_chunksBeforeFailure.load();
    if (budget > 0)
        s_chunksBeforeFailure.fetch_sub(1);
    auto* chunk = budget == 0 ? nullptr : static_cast<unsigned char*>(std::malloc(kChunkSize));
    bool appended = false;
    if (chunk) {
        try {
            m_chunks.append(qMakePair(chunk, kChunkSize));
            appended = true;
        } catch (...) {
            std::free(chunk);
        }
    }
    if (!appended) {
        compressor->err->msg_code = JERR_OUT_OF_MEMORY;
        compressor->err->error_exit(reinterpret_cast<j_common_ptr>(compressor));
        return false;
    }
    m_destination.manager.next_output_byte = chunk;
    m_destination.manager.free_in_buffer = kChunkSize;
    return true;
}

void CBufferedJpegCompressor::initDestination(j_compress_ptr compressor)
{
    auto* destination = reinterpret_cast<Destination*>(compressor->dest);
    destination->owner->addChunk(compressor);
}

boolean CBufferedJpegCompressor::emptyOutputBuffer(j_compress_ptr compressor)
{
    auto* destination = reinterpret_cast<Destination*>(compressor->dest);
    CBufferedJpegCompressor* owner = destination->owner;
    // libjpeg hands the whole buffer over when it asks for a new one, whatever
    // free_in_buffer says: the Huffman encoder calls this with a stale count
    // in its local copy, so the filled chunk keeps its full size.
    if (!owner->m_chunks.isEmpty())
        owner->m_chunks.last().second = kChunkSize;
    return owner->addChunk(compressor) ? TRUE : FALSE;
}

void CBufferedJpegCompressor::termDestination(j_compress_ptr compressor)
{
    auto* destination = reinterpret_cast<Destination*>(compressor->dest);
    CBufferedJpegCompressor* owner = destination->owner;
    if (!owner->m_chunks.isEmpty())
        owner->m_chunks.last().second = kChunkSize - unsigned(destination->manager.free_in_buffer);
}
