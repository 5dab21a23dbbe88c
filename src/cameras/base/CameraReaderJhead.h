// The camera reader framework's own small lossless JPEG decoder, known to
// readers as CameraReader::jhead: a header parser, a table builder, a
// marker-aware bit reader and a line decoder. It hands back decoded lines and
// leaves their use to the caller (the CR2 reader converts its sub-sampled
// sRAW lines itself); it has no table cache, no white-balance tables and no
// placement, and it throws on corrupt data.
//
// Use one head per frame: position the buffer at the stream's first byte,
// init, then decodeRow for every line in order with the same buffer.
#pragma once

#include "image/TBufferedPointer.h"

#include <memory>
#include <vector>

class CameraReaderJhead
{
public:
    CameraReaderJhead() = default;
    ~CameraReaderJhead();
    CameraReaderJhead(const CameraReaderJhead&) = delete;
    CameraReaderJhead& operator=(const CameraReaderJhead&) = delete;

    // Parses the stream from the buffer's position through the scan header,
    // builds the tables and the row buffer, and leaves the buffer at the
    // first entropy-coded byte. False for a stream whose second byte is not
    // 0xD8, a marker below 0xFF01, a segment length below 2, data ending
    // inside the header, a table running past its segment, no table for the
    // first sample, more than six samples per MCU or an unusable precision.
    bool init(TBufferedPointer<unsigned char>& in);

    // A new decoding table from the 16 counts and the symbols at `*cursor`,
    // moving the cursor past them; null when they run past `end`. Entry 0
    // holds the longest code length L; entry 1 + v, for an L-bit value v, the
    // code length << 8 | symbol of the code v begins with (0 where none).
    unsigned short* make_decoder_ref(const unsigned char** cursor, const unsigned char* end) const;

    // The next line (width x samplesPerMcu samples) inside the row buffer.
    // Throws BError 1014 when the data runs out or holds a marker inside a
    // line, and for a value outside the precision.
    const unsigned short* decodeRow(int line, TBufferedPointer<unsigned char>& in);

    // bitsWanted -1 resets the reader, 0 gives 0; otherwise the next
    // bitsWanted bits, or with `table` (entry 1 of a decoding table) the
    // symbol of the next code. Throws BError 1014 when bits run out.
    unsigned getbithuff(int bitsWanted, const unsigned short* table, TBufferedPointer<unsigned char>& in);

    int precision = 0;
    int height = 0;
    int width = 0;
    int samplesPerMcu = 0;
    int extraLuma = 0;
    int predictor = 0;
    int restartInterval = 2147483647;
    int predictors[6] = {};
    const unsigned short* tables[6] = {};     // per sample index; slots may share a table
    std::unique_ptr<unsigned short[]> ownedTables[4];
    std::vector<unsigned short> rowBuffer;
    quint32 bitBuffer = 0;
    int bitCount = 0;
    int markerHit = 0; // met 0xFF followed by a non-zero byte: no bytes taken until a reset

private:
    void clear();
};
