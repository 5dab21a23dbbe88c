// The demosaic's anchor and cross-check: LibRaw's AHD interpolation of a
// mosaic written as an uncompressed DNG and opened from memory, and the
// processor demosaic of the same mosaic cut into padded tiles the way the
// raw source stage cuts them. Mosaics are row-major 16-bit samples with red
// at (0, 0) (grx = 1, gry = 0); results are three planes (red, green, blue)
// of width x height samples.
#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

#include "filters/raw/RawExtraction.h"

class CDirectionalDemosaic;
class LibRaw;

namespace demosaicref {

// A frame of width x height whose active area is all of it.
RawFrame wholeFrame(int width, int height);
// Reads row-major samples held in memory.
RawSampleReader readerOf(const std::vector<quint16>& samples);
// Planes of `channels` planar samples at `corner`, each `side` wide and
// `rows` high including a border of `pad`.
RawPlanes planesAt(quint16* corner, int side, int rows, int pad, int channels);

constexpr int kGrx = 1;
constexpr int kGry = 0;

class AhdReference
{
public:
    AhdReference();
    ~AhdReference();
    // Writes and unpacks the file: the untimed part.
    bool load(const std::vector<quint16>& mosaic, int width, int height, QString* error);
    // AHD with raw colour, linear gamma, no auto-brightness and unit
    // multipliers.
    bool process(QString* error);
    // The planes of the last process(), each channel scaled by LibRaw.
    std::vector<quint16> planes() const;

private:
    std::unique_ptr<LibRaw> m_raw;
    QByteArray* m_file = nullptr;
    int m_width = 0;
    int m_height = 0;
};

// The processor demosaic, tile by tile (tile x tile pixels, pad 4) on
// `threads` threads, of a mosaic of the phase (grx, gry); the green
// threshold is the default 85.
std::vector<quint16> processorDemosaic(const std::vector<quint16>& mosaic, int width, int height, int tile,
                                       int threads, int grx = kGrx, int gry = kGry);

// The directional demosaic of the window (x0, y0, w x h) of the mosaic
// with the phase (grx, gry); empty when refused.
std::vector<quint16> directionalDemosaic(const std::vector<quint16>& mosaic, int width, int height, int grx, int gry,
                                         int x0, int y0, int w, int h, CDirectionalDemosaic* demosaic = nullptr);

} // namespace demosaicref
