// The raw source stage's copy routines: mosaic windows, three-value data,
// green phase and size.
#include "filters/raw/RawExtraction.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Buffer
{
    std::vector<quint16> samples;
    RawSampleReader reader()
    {
        return [this](quint64 start, quint16* out, int n) {
            for (int i = 0; i < n; ++i)
                out[i] = start + i < samples.size() ? samples[size_t(start + i)] : 0;
        };
    }
};

struct Image
{
    Image(int w, int h, int pad, int channels) : stride(w + 2 * pad), rows(h + 2 * pad)
    {
        data.assign(size_t(stride * rows * channels), 0xdead);
        planes.corner = data.data();
        planes.rowStride = stride;
        planes.planeStride = stride * rows;
        planes.width = w;
        planes.height = h;
        planes.pad = pad;
        planes.channels = channels;
    }
    // Padded coordinates.
    quint16 at(int c, int row, int col) const { return data[size_t(c * stride * rows + row * stride + col)]; }
    int stride;
    int rows;
    std::vector<quint16> data;
    RawPlanes planes;
};

int reflect(int c, int n)
{
    if (c < 0)
        return -c;
    if (c >= n)
        return 2 * (n - 1) - c;
    return c;
}

} // namespace

TEST(RawExtraction, MirrorKeepsColourAndStaysInside)
{
    const struct {
        qint64 c;
        int n;
        int expected;
    } cases[] = {{0, 10, 0}, {-1, 10, 1}, {-3, 10, 3}, {9, 10, 9}, {10, 10, 8}, {12, 10, 6}, {-20, 10, 2}, {5, 1, 0}};
    for (const auto& k : cases)
        EXPECT_EQ(RawExtraction::mirrorInside(k.c, k.n), k.expected) << k.c << " in " << k.n;
    for (qint64 c = -40; c < 60; ++c) {
        const int m = RawExtraction::mirrorInside(c, 17);
        ASSERT_GE(m, 0);
        ASSERT_LT(m, 17);
        ASSERT_EQ((m - c) % 2, 0) << c; // the mosaic colour is kept
    }
}

// Windows at all four frame edges (and one inside): every cell holds the
// sensor sample of its frame position, mirrored about the frame's first and
// last row and column when it lies outside.
TEST(RawExtraction, MosaicWindowsAtEveryEdge)
{
    const int W = 30, H = 22;
    Buffer sensor;
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c)
            sensor.samples.push_back(quint16(r * 100 + c));
    RawFrame frame;
    frame.rawWidth = W;
    frame.rawHeight = H;
    frame.cropLeft = 1;
    frame.cropTop = 2;
    frame.cropRight = W - 2;
    frame.cropBottom = H - 1;
    const int tw = 8, th = 6, pad = 4;
    const struct {
        int x0, y0;
    } origins[] = {{0, 0}, {tw * 3, 0}, {0, th * 3}, {tw * 3, th * 3}, {tw, th}};
    for (const auto& o : origins) {
        SCOPED_TRACE(testing::Message() << "origin " << o.x0 << "," << o.y0);
        Image image(tw, th, pad, 1);
        ASSERT_TRUE(RawExtraction::extractMosaic(frame, sensor.reader(), o.x0, o.y0, image.planes));
        for (int j = 0; j < th + 2 * pad; ++j)
            for (int i = 0; i < tw + 2 * pad; ++i) {
                const int r = reflect(frame.cropTop + o.y0 - pad + j, H);
                const int c = reflect(frame.cropLeft + o.x0 - pad + i, W);
                ASSERT_EQ(image.at(0, j, i), r * 100 + c) << j << "," << i;
            }
    }
}

TEST(RawExtraction, ThreeValueMirrorsAndSamplesBlockCentres)
{
    // Active area 10 x 6; rows of three runs of rawWidth (12) samples.
    const int rawWidth = 12, A = 10, B = 6;
    const quint64 rowLength = 3 * rawWidth + 4;
    Buffer data;
    data.samples.assign(rowLength * B, 0);
    for (int r = 0; r < B; ++r)
        for (int ch = 0; ch < 3; ++ch)
            for (int c = 0; c < A; ++c)
                data.samples[r * rowLength + ch * rawWidth + c] = quint16(ch * 10000 + r * 100 + c);
    RawFrame frame;
    frame.rawWidth = rawWidth;
    frame.rawHeight = B;
    frame.cropRight = A - 1;
    frame.cropBottom = B - 1;

    Image full(A, B, 2, 3);
    ASSERT_TRUE(RawExtraction::copyThreeValue(frame, rowLength, data.reader(), 0, 0, QSize(A, B), 0, full.planes));
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(full.at(ch, 2, 2), ch * 10000);                  // pixel (0, 0)
        EXPECT_EQ(full.at(ch, 2, 1), ch * 10000 + 1);              // left of column 0 reads column 1
        EXPECT_EQ(full.at(ch, 2, 2 + A), ch * 10000 + A - 1);      // right of the area repeats the last
        EXPECT_EQ(full.at(ch, 1, 2), ch * 10000 + 100);            // above row 0 reads row 1
        EXPECT_EQ(full.at(ch, 2 + B, 3), ch * 10000 + 500 + 1);    // below repeats the last row
    }

    // Level 1: one sample per 2 x 2 block, at offset 1 inside it.
    Image half(A / 2, B / 2, 2, 3);
    ASSERT_TRUE(
        RawExtraction::copyThreeValue(frame, rowLength, data.reader(), 0, 0, QSize(A / 2, B / 2), 1, half.planes));
    for (int y = 0; y < B / 2; ++y)
        for (int x = 0; x < A / 2; ++x)
            ASSERT_EQ(half.at(1, 2 + y, 2 + x), 10000 + (2 * y + 1) * 100 + 2 * x + 1) << y << "," << x;
}

TEST(RawExtraction, SizeAndGreenPhase)
{
    RawFrame frame;
    frame.rawWidth = 4000;
    frame.rawHeight = 3000;
    // Empty area: the master's full size stands in, shifted by the level.
    EXPECT_EQ(RawExtraction::stageSize(frame, QSize(4001, 2999), 0), QSize(4001, 2999));
    EXPECT_EQ(RawExtraction::stageSize(frame, QSize(4001, 2999), 1), QSize(2000, 1499));
    frame.cropLeft = 3;
    frame.cropTop = 4;
    frame.cropRight = 3002;
    frame.cropBottom = 2004;
    EXPECT_EQ(RawExtraction::stageSize(frame, QSize(1, 1), 0), QSize(3000, 2001));
    EXPECT_EQ(RawExtraction::stageSize(frame, QSize(1, 1), 2), QSize(750, 500));

    EXPECT_EQ(RawExtraction::tileGreen(1, 3), 0); // odd bound flips
    EXPECT_EQ(RawExtraction::tileGreen(0, 3), 1);
    EXPECT_EQ(RawExtraction::tileGreen(1, 4), 1); // even bound keeps
    EXPECT_EQ(RawExtraction::tileGreen(0, 0), 0);
}
