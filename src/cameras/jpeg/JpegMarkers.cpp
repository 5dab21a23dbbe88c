#include "cameras/jpeg/JpegMarkers.h"

#include <QDebug>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kIccMarker = JPEG_APP0 + 2;
constexpr int kIptcMarker = JPEG_APP0 + 13;
constexpr int kXmpMarker = JPEG_APP0 + 1;

// "ICC_PROFILE", a zero byte, then sequence number and chunk count.
const char kIccSignature[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', '\0'};
constexpr unsigned int kIccHeader = 14;
constexpr unsigned int kIccMaxChunks = 255;

const char kIptcSignature[14] = "Photoshop 3.0"; // with its zero byte
constexpr unsigned int kIptcHeader = 14;

// The namespace URI that XMP prescribes as APP1 signature, with its zero.
const char kXmpSignature[29] = "http://ns.adobe.com/xap/1.0/";
constexpr unsigned int kXmpHeader = 29;

void writeBytes(jpeg_compress_struct* compressor, const unsigned char* data, unsigned int length)
{
    for (unsigned int i = 0; i < length; ++i)
        jpeg_write_m_byte(compressor, data[i]);
}

void writeBytes(jpeg_compress_struct* compressor, const char* data, unsigned int length)
{
    writeBytes(compressor, reinterpret_cast<const unsigned char*>(data), length);
}

} // namespace

void write_icc_profile(jpeg_compress_struct* compressor, const unsigned char* data, unsigned int length)
{
    if (length == 0 || !data)
        return;
    const unsigned int chunks = (length + kJpegMarkerChunk - 1) / kJpegMarkerChunk;
    if (chunks > kIccMaxChunks) {
        qDebug() << "ICC profile of" << length << "bytes is too large for JPEG markers. No data written";
        return;
    }
    for (unsigned int sequence = 1; sequence <= chunks; ++sequence) {
        const unsigned int n = std::min(length, kJpegMarkerChunk);
        jpeg_write_m_header(compressor, kIccMarker, kIccHeader + n);
        writeBytes(compressor, kIccSignature, sizeof(kIccSignature));
        jpeg_write_m_byte(compressor, int(sequence));
        jpeg_write_m_byte(compressor, int(chunks));
        writeBytes(compressor, data, n);
        data += n;
        length -= n;
    }
}

void write_iptc_profile(jpeg_compress_struct* compressor, const unsigned char* data, unsigned int length)
{
    if (!data)
        return;
    while (length > 0) {
        const unsigned int n = std::min(length, kJpegMarkerChunk);
        jpeg_write_m_header(compressor, kIptcMarker, kIptcHeader + n);
        writeBytes(compressor, kIptcSignature, sizeof(kIptcSignature));
        writeBytes(compressor, data, n);
        data += n;
        length -= n;
    }
}

void write_xmp_profile(jpeg_compress_struct* compressor, const unsigned char* packet, unsigned int length)
{
    if (length > kJpegMaxXmpPacket) {
        qDebug() << "XMP packet is too large for one JPEG marker. No data written";
        return;
    }
    if (!packet)
        length = 0;
    jpeg_write_m_header(compressor, kXmpMarker, kXmpHeader + length);
    writeBytes(compressor, kXmpSignature, sizeof(kXmpSignature));
    writeBytes(compressor, packet, length);
}

bool read_icc_profile(jpeg_decompress_struct* decompressor, unsigned char** data, unsigned int* length)
{
    *data = nullptr;
    *length = 0;

    std::vector<jpeg_saved_marker_ptr> chunks; // by sequence number - 1
    unsigned int count = 0;
    for (jpeg_saved_marker_ptr marker = decompressor->marker_list; marker; marker = marker->next) {
        if (marker->marker != kIccMarker || marker->data_length < kIccHeader
            || std::memcmp(marker->data, kIccSignature, sizeof(kIccSignature)) != 0)
            continue;
        const unsigned int sequence = marker->data[12];
        const unsigned int total = marker->data[13];
        if (chunks.empty()) {
            count = total;
            chunks.assign(count, nullptr);
        }
        if (total != count || sequence < 1 || sequence > count || chunks[sequence - 1])
            return false;
        chunks[sequence - 1] = marker;
    }
    if (chunks.empty())
        return false;

    size_t total = 0;
    for (jpeg_saved_marker_ptr chunk : chunks) {
        if (!chunk)
            return false;
        total += chunk->data_length - kIccHeader;
    }
    if (total == 0)
        return false;
    auto* profile = static_cast<unsigned char*>(std::malloc(total));
    if (!profile)
        return false;
    unsigned char* into = profile;
    for (jpeg_saved_marker_ptr chunk : chunks) {
        const size_t n = chunk->data_length - kIccHeader;
        std::memcpy(into, chunk->data + kIccHeader, n);
        into += n;
    }
    *data = profile;
    *length = unsigned(total);
    return true;
}

bool read_iptc_profile(jpeg_decompress_struct* decompressor, unsigned char** data, unsigned int* length)
{
    // Large blocks are written as several segments; all of them are joined.
    std::vector<jpeg_saved_marker_ptr> segments;
    size_t total = 0;
    for (jpeg_saved_marker_ptr marker = decompressor->marker_list; marker; marker = marker->next) {
        if (marker->marker != kIptcMarker || marker->data_length < 16
            || std::memcmp(marker->data, "Photoshop 3.", 12) != 0)
            continue;
        // Every segment repeats the header; the first one's is kept.
        total += segments.empty() ? marker->data_length : marker->data_length - kIptcHeader;
        segments.push_back(marker);
    }
    if (segments.empty())
        return false;
    if (segments.size() == 1) {
        *data = segments.front()->data;
        *length = segments.front()->data_length;
        return true;
    }
    auto* block = static_cast<unsigned char*>(decompressor->mem->alloc_large(
        reinterpret_cast<j_common_ptr>(decompressor), JPOOL_PERMANENT, total));
    unsigned char* into = block;
    for (size_t i = 0; i < segments.size(); ++i) {
        const unsigned int skip = i == 0 ? 0 : kIptcHeader;
        const size_t n = segments[i]->data_length - skip;
        std::memcpy(into, segments[i]->data + skip, n);
        into += n;
    }
    *data = block;
    *length = unsigned(total);
    return true;
}

bool read_xmp_packet(jpeg_decompress_struct* decompressor, unsigned char** data, unsigned int* length)
{
    *data = nullptr;
    *length = 0;
    for (jpeg_saved_marker_ptr marker = decompressor->marker_list; marker; marker = marker->next) {
        // The signature's last character and its zero byte are not compared.
        if (marker->marker != kXmpMarker || marker->data_length <= 28
            || std::memcmp(marker->data, kXmpSignature, 27) != 0)
            continue;
        if (marker->data_length <= kXmpHeader)
            return false;
        unsigned char* packet = marker->data + kXmpHeader;
        unsigned int size = marker->data_length - kXmpHeader;
        if (packet[0] == 0) {
            qDebug() << "Badly formed embedded xmp. Attempting to skip extra NULL";
            ++packet;
            --size;
            *data = packet;
            *length = size;
            return size > 0 && packet[0] != 0;
        }
        *data = packet;
        *length = size;
        return true;
    }
    return false;
}
