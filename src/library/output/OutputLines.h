// How an output asset turns a band's tiles into lines for its encoder: the
// byte emitters that copy a tile's segment of a line into an interleaved RGB
// scanline (SSE2, and SSSE3 where the processor has it), and the luma and
// chroma groups of a band.
#pragma once

#include "image/BImage.h"
#include "library/output/OutputAsset.h"
#include "pipe/engine/StackTile.h"

#include <QSize>
#include <QVector>
#include <QtGlobal>

#include <utility>
#include <vector>

namespace outputlines {

// Where a tile's segment of source line `source` starts and the step from
// one of its pixels to the next along the output line.
struct Segment {
    int lx;
    int ly;
    qint64 step;
};

Segment segmentOf(int orientation, const BImage& image, const StackTile& tile, int source, int pixels);

// Copies the n pixels of a segment into the scanline at `out` (3 samples
// each, 8 or 16 bits) and moves `out` past them.
void emitSegment(const BImage& image, int lx, int ly, qint64 step, int n, bool out16, quint8*& out);

// One band converted group by group: its tiles, where its lines go.
struct YccBand {
    QVector<StackTile*> along;
    int orientation = 0;
    int first = 0;
    int last = 0;
    int firstLine = 0;
    QSize size;
    QSize tile;
    OutputAsset::YccLayout layout;
    // Band lines [from, to) of each group.
    std::vector<std::pair<int, int>> groups;
};

// The bytes of one group's buffer.
size_t groupBytes(const OutputAsset::YccLayout& layout);

// Converts group g of the band into `rows`.
void convertGroup(const YccBand& band, int g, quint8* rows, std::vector<quint16>& scratch);

} // namespace outputlines
