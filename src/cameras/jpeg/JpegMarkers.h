// Metadata in JPEG APP markers: the XMP packet (APP1), the ICC profile
// (APP2, split into numbered chunks) and the IPTC block as Photoshop image
// resources (APP13, split into several segments when it is large).
//
// The writers run after jpeg_start_compress and before the first scanline;
// JPEG output places XMP, ICC profile and IPTC in that order. The readers
// search the markers libjpeg saved while reading the header: the caller asks
// for APP1, APP2 and APP13 with jpeg_save_markers(..., 0xFFFF) before
// jpeg_read_header.
#pragma once

#include <cstdio> // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>

// The most data bytes one ICC or IPTC segment carries, and the largest XMP
// packet one APP1 segment holds.
constexpr unsigned int kJpegMarkerChunk = 65486;
constexpr unsigned int kJpegMaxXmpPacket = 65504;

// One APP2 segment per 65486 bytes, numbered from 1 (at most 255 chunks, the
// format's limit; a longer profile is not written and logged). Nothing for
// a length of 0.
void write_icc_profile(jpeg_compress_struct* compressor, const unsigned char* data, unsigned int length);
// One APP13 segment per 65486 bytes, each with the "Photoshop 3.0" header.
// Nothing for a length of 0.
void write_iptc_profile(jpeg_compress_struct* compressor, const unsigned char* data, unsigned int length);
// One APP1 segment of the XMP signature and the packet; a packet above 65504
// bytes does not fit and is not written (logged).
void write_xmp_profile(jpeg_compress_struct* compressor, const unsigned char* packet, unsigned int length);

// The profile joined from its APP2 chunks in sequence order, in a new block
// the caller releases with free(). False (outputs none and 0) when there are
// no chunks, a chunk is missing or repeated, or the counts disagree.
bool read_icc_profile(jpeg_decompress_struct* decompressor, unsigned char** data, unsigned int* length);
// The IPTC block, beginning with its 14-byte header. One segment is given in
// place inside the saved marker; several are joined, in file order, into a
// block in the decompressor's permanent pool. Either lives as long as the
// decompressor. False, outputs untouched, without such a segment.
bool read_iptc_profile(jpeg_decompress_struct* decompressor, unsigned char** data, unsigned int* length);
// The packet of the first APP1 segment carrying the XMP signature, in place
// inside the saved marker; a stray zero byte in front of it is skipped
// (logged). False when there is none or it is empty.
bool read_xmp_packet(jpeg_decompress_struct* decompressor, unsigned char** data, unsigned int* length);
