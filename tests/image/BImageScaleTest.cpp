#include "image/BImage.h"

#include "ImageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

using imagetest::sample;

namespace {

// Plain, unoptimised forms of the two resamplers, written straight from
// their definitions; results are compared sample for sample.
struct Plain
{
    int width = 0;
    int height = 0;
    std::vector<quint32> samples; // (y * width + x) * 3 + k
    quint32& at(int x, int y, int k) { return samples[(size_t(y) * width + x) * 3 + k]; }
};

// Area averaging of rows [top, top + rows) and columns [left, left + n).
Plain plainAreaAverage(const BImage& source, int left, int top, int n, int rows, int outWidth, int outHeight)
{
    quint64 unit = 2048;
    if (n <= 2048) {
        quint64 g = 4096;
        while (quint64(n) * g > 2048)
            g /= 2;
        unit = n * g;
    }
    const quint64 half = unit / 2;
    const quint64 sy = quint64(double(outHeight) / rows * unit);
    const quint64 sx = quint64(double(outWidth) / n * unit);
    Plain out;
    out.width = outWidth;
    out.height = outHeight;
    out.samples.assign(size_t(outWidth) * outHeight * 3, 0);
    std::vector<quint64> acc(size_t(n) * 3, half);
    std::vector<quint32> temp(size_t(n) * 3);
    int read = 0;
    int current = -1;
    bool needRow = true;
    quint64 rowLeft = sy;
    quint64 rowToFill = unit;
    auto sourceAt = [&](int c, int k) { return quint64(sample(source, left + c, top + current, k)); };
    for (int d = 0; d < outHeight; ++d) {
        if (outHeight == rows) {
            current = read++;
            for (int c = 0; c < n; ++c)
                for (int k = 0; k < 3; ++k)
                    temp[size_t(c) * 3 + k] = quint32(sourceAt(c, k));
        } else {
            while (rowLeft < rowToFill) {
                if (needRow && read < rows)
                    current = read++;
                for (int c = 0; c < n; ++c)
                    for (int k = 0; k < 3; ++k)
                        acc[size_t(c) * 3 + k] += rowLeft * sourceAt(c, k);
                rowToFill -= rowLeft;
                rowLeft = sy;
                needRow = true;
            }
            if (needRow && read < rows) {
                current = read++;
                needRow = false;
            }
            for (int c = 0; c < n; ++c) {
                for (int k = 0; k < 3; ++k) {
                    quint64& a = acc[size_t(c) * 3 + k];
                    temp[size_t(c) * 3 + k] = quint32(std::min<quint64>((a + rowToFill * sourceAt(c, k)) / unit, 65535));
                    a = half;
                }
            }
            rowLeft -= rowToFill;
            if (rowLeft == 0) {
                rowLeft = sy;
                needRow = true;
            }
            rowToFill = unit;
        }
        if (outWidth == n) {
            for (int c = 0; c < n; ++c)
                for (int k = 0; k < 3; ++k)
                    out.at(c, d, k) = temp[size_t(c) * 3 + k];
            continue;
        }
        quint64 sums[3] = {half, half, half};
        quint64 toFill = unit;
        bool needColumn = false;
        int o = 0;
        int written = -1;
        for (int c = 0; c < n; ++c) {
            quint64 leftOver = sx;
            while (leftOver >= toFill) {
                if (needColumn) {
                    ++o;
                    std::fill(std::begin(sums), std::end(sums), half);
                }
                for (int k = 0; k < 3; ++k) {
                    sums[k] += toFill * temp[size_t(c) * 3 + k];
                    out.at(o, d, k) = quint32(std::min<quint64>(sums[k] / unit, 65535));
                }
                written = o;
                leftOver -= toFill;
                toFill = unit;
                needColumn = true;
            }
            if (leftOver > 0) {
                if (needColumn) {
                    ++o;
                    std::fill(std::begin(sums), std::end(sums), half);
                    needColumn = false;
                }
                for (int k = 0; k < 3; ++k)
                    sums[k] += leftOver * temp[size_t(c) * 3 + k];
                toFill -= leftOver;
            }
        }
        if (toFill > 0 && !needColumn) {
            for (int k = 0; k < 3; ++k)
                out.at(o, d, k) = quint32(std::min<quint64>((sums[k] + toFill * temp[size_t(n - 1) * 3 + k]) / unit, 65535));
            written = o;
        }
        // Pixels the truncated column scale never reaches repeat the last one.
        for (int p = written + 1; p < outWidth; ++p)
            for (int k = 0; k < 3; ++k)
                out.at(p, d, k) = out.at(written, d, k);
    }
    return out;
}

void cubicWeights(long long index, long long sourceSize, long long outSize, int* w)
{
    const float t = float((index * sourceSize) % outSize) / float(outSize);
    const float a = -0.75f;
    w[0] = int((a * t * t * t - 2 * a * t * t + a * t) * 64.0f);
    w[1] = int(((a + 2) * t * t * t - (a + 3) * t * t + 1) * 64.0f);
    w[2] = int(((2 * a + 3) * t * t - (a + 2) * t * t * t - a * t) * 64.0f);
    w[3] = int((a * t * t - a * t * t * t) * 64.0f);
}

Plain plainBicubic(const BImage& source, int x1, int y1, int w, int h, int outWidth, int outHeight)
{
    std::vector<int> columnPos(static_cast<size_t>(outWidth));
    std::vector<int> rowPos(static_cast<size_t>(outHeight));
    for (int i = 0; i < outWidth; ++i)
        columnPos[size_t(i)] = int((long long)i * w / outWidth);
    for (int j = 0; j < outHeight; ++j)
        rowPos[size_t(j)] = int((long long)j * h / outHeight);
    auto filtered = [&](int row, int i, int k) {
        int cw[4];
        cubicWeights(i, w, outWidth, cw);
        int s = 0;
        for (int t = 0; t < 4; ++t)
            s += cw[t] * int(sample(source, x1 + columnPos[size_t(i)] - 1 + t, row, k));
        return std::clamp(s, 0, 65535 * 64);
    };
    Plain out;
    out.width = outWidth;
    out.height = outHeight;
    out.samples.resize(size_t(outWidth) * outHeight * 3);
    for (int j = 0; j < outHeight; ++j) {
        int rw[4];
        cubicWeights(j, h, outHeight, rw);
        const int q = rowPos[size_t(j)];
        for (int i = 0; i < outWidth; ++i) {
            for (int k = 0; k < 3; ++k) {
                if (rw[0] == 0 && rw[1] == 64 && rw[2] == 0 && rw[3] == 0) {
                    out.at(i, j, k) = quint32(filtered(y1 + q, i, k) >> 6);
                    continue;
                }
                int s = 0;
                for (int t = 0; t < 4; ++t)
                    s += rw[t] * filtered(y1 + q - 1 + t, i, k);
                out.at(i, j, k) = quint32(std::clamp(s >> 12, 0, 65535));
            }
        }
    }
    return out;
}

void expectSame(const BImage& image, Plain& expected)
{
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(imagetest::visible16(image, x, y, k), expected.at(x, y, k)) << x << "," << y << "," << k;
}

void fillRandom(BImage& image, unsigned seed, bool extremes = false)
{
    std::mt19937 random(seed);
    imagetest::fillPadded(image, [&](int, int, int) {
        const quint32 value = random();
        return extremes ? ((value & 1) ? 65535u : value % 64u) : value & 0xFFFF;
    });
}

enum class Method { Area, Bicubic };

struct ScaleCase
{
    const char* what;
    int sourceWidth, sourceHeight;
    QRect rect;
    int outWidth, outHeight;
    bool sourcePlanar, outPlanar;
    Method method;
    bool extremes;
};

TEST(BImageScale, MatchesThePlainResamplers)
{
    const ScaleCase cases[] = {
        {"shrink both", 40, 30, QRect(), 17, 11, true, true, Method::Area, false},
        {"shrink rows only", 40, 30, QRect(), 40, 11, true, false, Method::Area, false},
        {"shrink columns only", 40, 30, QRect(), 13, 30, false, true, Method::Area, false},
        {"grow width, shrink height", 12, 30, QRect(), 30, 7, false, false, Method::Area, false},
        {"sub-rectangle", 40, 30, QRect(5, 3, 20, 20), 7, 9, true, true, Method::Area, false},
        {"1000 columns (unit 2000)", 1000, 4, QRect(), 333, 3, true, false, Method::Area, true},
        {"1025 columns (unit 1025)", 1025, 4, QRect(), 1000, 2, false, true, Method::Area, true},
        {"wide source (unit 2048)", 2600, 3, QRect(), 1000, 2, true, true, Method::Area, true},
        {"saturated samples", 37, 23, QRect(), 9, 5, false, false, Method::Area, true},
        // About seven columns a pixel: most pixels take eight taps, a few
        // nine (the ninth pixel here), so runs of short pixels lie beside
        // longer ones.
        {"eight and nine taps, planar out", 178, 5, QRect(), 25, 2, true, true, Method::Area, false},
        {"eight and nine taps, interleaved out", 178, 5, QRect(), 25, 2, true, false, Method::Area, true},
        {"enlarge both", 10, 8, QRect(), 23, 19, true, true, Method::Bicubic, false},
        {"enlarge a rectangle", 20, 16, QRect(2, 1, 6, 5), 25, 19, false, true, Method::Bicubic, false},
        {"enlarge width only", 9, 7, QRect(), 25, 7, true, false, Method::Bicubic, false},
        {"enlarge height only", 9, 7, QRect(), 9, 20, false, false, Method::Bicubic, false},
        {"overshoot at hard edges", 11, 9, QRect(), 40, 31, true, true, Method::Bicubic, true},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.what);
        BImage source(1, c.sourceWidth, c.sourceHeight, 3, 2, c.sourcePlanar, 4);
        BImage out(1, c.outWidth, c.outHeight, 3, 2, c.outPlanar, 4);
        fillRandom(source, unsigned(c.sourceWidth * 31 + c.outWidth), c.extremes);
        out.clear(0, 0, 0);
        QRect rect = c.rect;
        ASSERT_TRUE(out.scale(&source, rect));
        const QRect r = c.rect.isNull() ? QRect(0, 0, c.sourceWidth, c.sourceHeight) : c.rect;
        Plain expected = c.method == Method::Area
                             ? plainAreaAverage(source, r.left(), r.top(), r.width(), r.height(), c.outWidth, c.outHeight)
                             : plainBicubic(source, r.left(), r.top(), r.width(), r.height(), c.outWidth, c.outHeight);
        expectSame(out, expected);
    }
}

TEST(BImageScale, AreaAveragingExamples)
{
    BImage row(1, 4, 1, 3, 2, true, 2);
    imagetest::fillVisible16(row, [](int x, int, int) { return quint16(100 * (x + 1)); });
    BImage half(1, 2, 1, 3, 2, false, 2);
    QRect all;
    BImage::pnmscale(row, half, all);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(imagetest::visible16(half, 0, 0, k), 150);
        EXPECT_EQ(imagetest::visible16(half, 1, 0, k), 350);
    }

    BImage column(1, 1, 2, 3, 2, true, 2);
    imagetest::fillVisible16(column, [](int, int y, int) { return quint16(100 * (y + 1)); });
    BImage one(1, 1, 1, 3, 2, true, 2);
    BImage::pnmscale(column, one, all);
    EXPECT_EQ(imagetest::visible16(one, 0, 0, 1), 150);
}

TEST(BImageScale, WideReductionFillsEveryOutputColumn)
{
    // 6000 columns to 1024 leaves the truncated column scale short of the
    // last output column; it repeats the one before.
    BImage source(1, 6000, 2, 3, 2, true, 4);
    imagetest::fillVisible16(source, [](int x, int, int k) { return quint16(x * 10 + k); });
    BImage out(1, 1024, 1, 3, 2, true, 4);
    out.clear(0xDEAD, 0xDEAD, 0xDEAD);
    QRect all;
    ASSERT_TRUE(out.scale(&source, all));
    for (int k = 0; k < 3; ++k) {
        EXPECT_NE(imagetest::visible16(out, 1022, 0, k), 0xDEAD);
        EXPECT_EQ(imagetest::visible16(out, 1023, 0, k), imagetest::visible16(out, 1022, 0, k));
    }
}

TEST(BImageScale, NullRectangleMeansTheWholeSourceAndSameSizeCopies)
{
    BImage source(1, 30, 20, 3, 2, true, 4);
    fillRandom(source, 5);
    BImage out(1, 30, 20, 3, 2, false, 4);
    QRect rect;
    ASSERT_TRUE(out.scale(&source, rect));
    EXPECT_EQ(rect, QRect(0, 0, 30, 20));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(imagetest::visible16(out, x, y, k), imagetest::visible16(source, x, y, k));
}

TEST(BImageScale, BicubicKeepsSamplesWhereBothFractionsAreZero)
{
    BImage source(1, 8, 6, 3, 2, true, 4);
    fillRandom(source, 9, true);
    BImage out(1, 24, 18, 3, 2, true, 4);
    QRect rect;
    ASSERT_TRUE(out.scale(&source, rect));
    for (int y = 0; y < 18; y += 3)
        for (int x = 0; x < 24; x += 3)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(imagetest::visible16(out, x, y, k), imagetest::visible16(source, x / 3, y / 3, k));
}

TEST(BImageScale, UnusableInputsAreRefused)
{
    BImage eight(1, 20, 20, 3, 1, true, 4);
    BImage source(1, 20, 20, 3, 2, true, 4);
    BImage thin(1, 20, 20, 3, 2, true, 0);
    BImage out(1, 10, 10, 3, 2, true, 4);
    BImage big(1, 50, 50, 3, 2, true, 4);
    out.clear(7, 7, 7);
    QRect rect;
    EXPECT_FALSE(out.scale(&eight, rect));
    rect = QRect();
    EXPECT_FALSE(eight.scale(&source, rect));
    rect = QRect();
    EXPECT_FALSE(big.scale(&thin, rect)) << "the bicubic taps need a pad of 2 at the edges";
    QRect outside(15, 15, 10, 10);
    BImage::pnmscale(source, out, outside);
    EXPECT_EQ(imagetest::visible16(out, 0, 0, 0), 7);
    // Fewer than one fixed-point unit per source row cannot be averaged.
    BImage tall(1, 1, 5000, 3, 2, true, 0);
    BImage dot(1, 1, 1, 3, 2, true, 0);
    dot.clear(7, 7, 7);
    rect = QRect();
    BImage::pnmscale(tall, dot, rect);
    EXPECT_EQ(imagetest::visible16(dot, 0, 0, 0), 7);
}

} // namespace

TEST(BImageScale, ThreadedReductionEqualsOneThread)
{
    // Random sources large enough to be split, random rectangles and
    // reductions, both layouts: one thread gives the plain average's pixels,
    // and every band count gives the one-thread pixels.
    std::mt19937 random(20261217);
    for (int round = 0; round < 4; ++round) {
        const int width = 1000 + int(random() % 300), height = 1100 + int(random() % 200);
        const bool planar = random() % 2;
        BImage source(1, width, height, 3, 2, planar, 4);
        fillRandom(source, unsigned(random()), round % 3 == 0);
        const int left = int(random() % 50), top = int(random() % 50);
        const QRect rect(left, top, width - left - int(random() % 50), height - top - int(random() % 50));
        const int outWidth = 1 + int(random() % unsigned(rect.width())), outHeight = 1 + int(random() % 700);
        BImage one(1, outWidth, outHeight, 3, 2, !planar, 4);
        QRect r = rect;
        BImage::pnmscale(source, one, r, 1);
        Plain expected =
            plainAreaAverage(source, rect.left(), rect.top(), rect.width(), rect.height(), outWidth, outHeight);
        expectSame(one, expected);
        for (int workers : {3, 8}) {
            BImage many(1, outWidth, outHeight, 3, 2, !planar, 4);
            many.clear(1, 2, 3);
            r = rect;
            BImage::pnmscale(source, many, r, workers);
            int differing = 0;
            for (int k = 0; k < 3; ++k)
                for (int y = 0; y < outHeight; ++y)
                    for (int x = 0; x < outWidth; ++x)
                        differing += sample(many, x, y, k) != sample(one, x, y, k);
            EXPECT_EQ(differing, 0) << "round " << round << ", " << workers << " threads, " << width << "x" << height
                                    << " to " << outWidth << "x" << outHeight;
        }
    }
}
