#include "filters/raw/RawExtraction.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace RawExtraction {

RawFrame effectiveArea(const RawFrame& frame, QSize fullSize)
{
    RawFrame area = frame;
    if (frame.cropRight + 1 <= frame.cropLeft || frame.cropBottom + 1 <= frame.cropTop) {
        area.cropLeft = 0;
        area.cropTop = 0;
        area.cropRight = fullSize.width() - 1;
        area.cropBottom = fullSize.height() - 1;
    }
    return area;
}

QSize stageSize(const RawFrame& frame, QSize fullSize, int mip)
{
    const RawFrame area = effectiveArea(frame, fullSize);
    return QSize((area.cropRight + 1 - area.cropLeft) >> mip, (area.cropBottom + 1 - area.cropTop) >> mip);
}

int tileGreen(int readerGreen, int areaStart)
{
    return (readerGreen ^ (areaStart & 1)) & 1;
}

int mirrorInside(qint64 c, int n)
{
    if (n <= 1)
        return 0;
    // Repeated reflection keeps windows wider than the frame inside it.
    const qint64 period = 2 * qint64(n - 1);
    qint64 m = c % period;
    if (m < 0)
        m += period;
    return int(m < n ? m : period - m);
}

bool extractMosaic(const RawFrame& frame, const RawSampleReader& read, int x0, int y0, RawPlanes& image)
{
    if (frame.rawWidth <= 0 || frame.rawHeight <= 0 || !image.corner)
        return false;
    const int p = image.pad;
    const int cols = image.width + 2 * p;
    const int rows = image.height + 2 * p;
    const qint64 firstCol = qint64(frame.cropLeft) + x0 - p;
    const qint64 firstRow = qint64(frame.cropTop) + y0 - p;

    // Source column of every window column and the span they need.
    std::vector<int> source(size_t(std::max(cols, 0)));
    int lo = frame.rawWidth, hi = -1;
    for (int i = 0; i < cols; ++i) {
        source[size_t(i)] = mirrorInside(firstCol + i, frame.rawWidth);
        lo = std::min(lo, source[size_t(i)]);
        hi = std::max(hi, source[size_t(i)]);
    }
    if (hi < lo)
        return true;
    // Window columns that lie inside the frame form one run, copied as a block.
    const qint64 insideStart = std::clamp<qint64>(-firstCol, 0, cols);
    const qint64 insideEnd = std::clamp<qint64>(qint64(frame.rawWidth) - firstCol, insideStart, cols);
    std::vector<quint16> line(size_t(hi - lo + 1));
    for (int j = 0; j < rows; ++j) {
        const int sourceRow = mirrorInside(firstRow + j, frame.rawHeight);
        read(quint64(sourceRow) * quint64(frame.rawWidth) + quint64(lo), line.data(), hi - lo + 1);
        quint16* out = image.corner + qint64(j) * image.rowStride;
        if (insideEnd > insideStart)
            std::memcpy(out + insideStart, line.data() + (source[size_t(insideStart)] - lo),
                        size_t(insideEnd - insideStart) * sizeof(quint16));
        for (qint64 i = 0; i < insideStart; ++i)
            out[i] = line[size_t(source[size_t(i)] - lo)];
        for (qint64 i = insideEnd; i < cols; ++i)
            out[i] = line[size_t(source[size_t(i)] - lo)];
    }
    return true;
}

namespace {

// c < 0 reads -c; c >= n reads 2n - 1 - c; clamped for windows wider than
// the area.
int mirrorThreeValue(qint64 c, int n)
{
    if (c < 0)
        c = -c;
    if (c >= n)
        c = 2 * qint64(n) - 1 - c;
    return int(std::clamp<qint64>(c, 0, n - 1));
}

} // namespace

bool copyThreeValue(const RawFrame& frame, quint64 rowLength, const RawSampleReader& read, int x0, int y0,
                    QSize active, int mip, RawPlanes& image)
{
    const int A = frame.cropRight - frame.cropLeft + 1;
    const int B = frame.cropBottom - frame.cropTop + 1;
    if (A <= 0 || B <= 0 || frame.rawWidth < A || !image.corner || image.channels < 3)
        return false;
    const int P = image.pad;
    const int cols = std::min(active.width() + 2 * P, image.width + 2 * P);
    const int rows = std::min(active.height() + 2 * P, image.height + 2 * P);
    const qint64 s = qint64(1) << mip;
    auto sourceOf = [&](qint64 origin, int index) {
        return mip == 0 ? origin - P + index : (origin - P) * s + s / 2 + index * s;
    };
    std::vector<int> sourceCols(size_t(std::max(cols, 0)));
    for (int i = 0; i < cols; ++i)
        sourceCols[size_t(i)] = mirrorThreeValue(sourceOf(x0, i), A);
    std::vector<quint16> run(static_cast<size_t>(A));
    for (int j = 0; j < rows; ++j) {
        const int sourceRow = mirrorThreeValue(sourceOf(y0, j), B);
        for (int ch = 0; ch < 3; ++ch) {
            read(quint64(sourceRow) * rowLength + quint64(ch) * quint64(frame.rawWidth), run.data(), A);
            quint16* out = image.corner + ch * image.planeStride + qint64(j) * image.rowStride;
            for (int i = 0; i < cols; ++i)
                out[i] = run[size_t(sourceCols[size_t(i)])];
        }
    }
    return true;
}

} // namespace RawExtraction
