// A small lossless JPEG (SOF3, Huffman coded) encoder for the decoder tests
// and the decoder benchmark: predictors 1 to 7, restart intervals, the
// sub-sampled frames of CR2 files (first component 2x1 or 2x2, its extra
// luma samples predicted from the luma sample before them), optimal or
// chosen Huffman tables.
//
// Predictions follow the decoders' convention: on frame line 0 and in the
// first MCU of a line the selection value is not used (left neighbour, or
// the first MCU of the line above, or 2^(P-1) at the start of an interval).
#pragma once

#include <QByteArray>

#include <array>
#include <vector>

namespace ljpegtest {

// One table of a DHT segment.
struct HuffTableDef
{
    int id = 0; // the class/identifier byte: 0..3 for DC tables
    std::array<unsigned char, 16> counts{};
    std::vector<unsigned char> symbols;
};

struct EncoderOptions
{
    int precision = 14;     // frame precision P
    int pointTransform = 0; // Al of the scan header (samples are given already reduced)
    int width = 0;          // MCUs per line
    int height = 0;         // lines
    int components = 1;     // Nf
    int sampling = 0x11;    // H1V1 of the first component: 0x21 one extra luma sample, 0x22 three
    int predictor = 1;
    int restartInterval = 0; // MCUs; 0 writes no DRI segment
    // Tables written in one DHT segment; empty: optimal tables, one for each
    // id that `slotTables` names.
    std::vector<HuffTableDef> tables;
    // The table id each sample index of an MCU is coded with (default: the
    // sample index, limited to the largest id written).
    std::vector<int> slotTables;
    bool separateDht = false; // each table in a DHT segment of its own
    int headerPadding = 0;    // bytes of APP1 segments written before the frame header
    bool writeScan = true; // false ends the stream after the tables
    bool writeEoi = true;
};

// Samples per MCU of the options: Nf plus the extra luma samples.
int samplesPerMcu(const EncoderOptions& options);

// Encodes lines x width x samplesPerMcu samples, in decoding order. Throws
// std::invalid_argument when a sample cannot be reached from its prediction
// with one difference, or a needed code is missing from a chosen table.
QByteArray encodeLosslessJpeg(const EncoderOptions& options, const std::vector<quint16>& samples);

// Encodes the given differences directly (one per sample, in decoding
// order), for streams whose reconstruction a decoder must refuse.
QByteArray encodeDifferences(const EncoderOptions& options, const std::vector<int>& differences);

// The differences the decoders reconstruct `samples` from.
std::vector<int> differencesOf(const EncoderOptions& options, const std::vector<quint16>& samples);

// A length-limited optimal table (codes of at most 16 bits, none of all
// ones) for the frequencies of categories 0..16.
HuffTableDef optimalTable(int id, const std::array<quint64, 17>& frequencies);

// The category of a difference: 0 for 0, 16 for -32768, else its bit length.
int categoryOf(int difference);

} // namespace ljpegtest
