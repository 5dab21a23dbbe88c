// What both lossless JPEG decoders share: exact decoding of every predictor,
// sampling, restart interval and table shape; refusal of broken headers;
// clean errors for truncated and corrupted streams; streams across strips;
// table caches that never mix up two different tables.
#include "LosslessJpegEncoder.h"
#include "RawDecoderTestSupport.h"

#include "cameras/jpeg/LosslessJpegCommon.h"
#include "cameras/jpeg/LosslessJpegDecoder.h"
#include "cameras/jpeg/LosslessJpegDngDecoder.h"
#include "core/base/BError.h"
#include "image/BImagePool.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <random>
#include <thread>

using namespace ljpegtest;
using namespace rawtest;

namespace {

enum class DecoderKind { Camera, Dng };

const char* losslessJpegStreamKindName(DecoderKind kind)
{
    return kind == DecoderKind::Camera ? "LosslessJpegDecoder" : "CLosslessJpegDngDecoder";
}

struct Outcome
{
    bool ok = false;
    int errorType = 0; // type of a BError thrown, 0 when none
    std::vector<quint16> out;
    bool released = false; // the output buffer was released
};

// Decodes into a sentinel-filled raw buffer. The camera decoder maps through
// its identity tables (black 0, white 2^P - 1, gains 1), the DNG decoder
// writes the samples as decoded.
Outcome losslessJpegStreamDecodeWith(DecoderKind kind, const QByteArray& stream, int rawWidth, int rawHeight)
{
    DecoderTestReader reader(rawWidth, rawHeight);
    TestTask task;
    TBufferedPointer<unsigned char> in = bytesBuffer(stream);
    TBufferedPointer<unsigned short> out = samplesBuffer(quint64(rawWidth) * quint64(rawHeight), rawWidth);
    Outcome outcome;
    try {
        if (kind == DecoderKind::Camera) {
            LosslessJpegDecoder decoder(&reader);
            outcome.ok = decoder.decode(out, in, &task);
        } else {
            CLosslessJpegDngDecoder decoder(&reader);
            outcome.ok = decoder.decode(out, in, &task, nullptr);
        }
    } catch (const BError& error) {
        outcome.errorType = error.type();
    }
    outcome.released = out.size() == 0;
    outcome.out = contents(out);
    return outcome;
}

// The raster the decoder of `kind` writes for the samples.
std::vector<quint16> expectedRaster(DecoderKind kind, const std::vector<quint16>& samples, int precision, size_t size)
{
    std::vector<quint16> raster(size, 0xBEEF);
    for (size_t k = 0; k < std::min(size, samples.size()); ++k) {
        quint32 v = samples[k];
        if (kind == DecoderKind::Camera)
            v = precision <= 14 ? v << (14 - precision) : v >> (precision - 14);
        raster[k] = quint16(v);
    }
    return raster;
}

// A table with one code of each length from 1 to 15 and two of 16: the
// rarest categories get codes longer than any direct lookup.
HuffTableDef deepTable(int id)
{
    HuffTableDef def;
    def.id = id;
    for (int length = 1; length <= 15; ++length)
        def.counts[size_t(length - 1)] = 1;
    def.counts[15] = 2;
    def.symbols = {5, 6, 4, 7, 3, 8, 2, 9, 1, 10, 0, 11, 12, 13, 14, 15, 16};
    return def;
}

struct RoundTrip
{
    const char* name;
    int precision;
    int components;
    int sampling;
    int predictor;
    int restartLines; // restart interval in lines, 0 none
    int width;
    int height;
    int rawWidth; // 0: one line per raster row
    int tables;   // 0 optimal per sample index, 1 one optimal table, 2 deep tables
};

// Sample counts per MCU cover the fixed routines (1 to 4) and the general
// one (sub-sampled frames); raw widths cover lines spanning several rows and
// rows spanning lines.
const RoundTrip kRoundTrips[] = {
    {"predictor 1, 2 components", 12, 2, 0x11, 1, 0, 40, 24, 0, 0},
    {"predictor 2", 12, 2, 0x11, 2, 0, 40, 24, 0, 0},
    {"predictor 3", 12, 2, 0x11, 3, 0, 40, 24, 0, 0},
    {"predictor 4", 12, 2, 0x11, 4, 0, 40, 24, 0, 0},
    {"predictor 5", 12, 2, 0x11, 5, 0, 40, 24, 0, 0},
    {"predictor 6", 12, 2, 0x11, 6, 0, 40, 24, 0, 0},
    {"predictor 7", 12, 2, 0x11, 7, 0, 40, 24, 0, 0},
    {"8-bit, predictor 2", 8, 1, 0x11, 2, 0, 33, 17, 0, 0},
    {"1 component, line over two rows", 14, 1, 0x11, 1, 0, 64, 20, 32, 0},
    {"3 components, rows across lines", 14, 3, 0x11, 1, 0, 30, 20, 36, 0},
    {"4 components, 16-bit", 16, 4, 0x11, 1, 0, 16, 16, 0, 0},
    {"restart every line, predictor 6", 12, 2, 0x11, 6, 1, 40, 24, 0, 0},
    {"restart every third line, predictor 4", 14, 1, 0x11, 4, 3, 50, 30, 0, 0},
    {"restart every line, 3 components", 14, 3, 0x11, 1, 1, 20, 12, 0, 0},
    {"2x1 sampling", 12, 3, 0x21, 1, 0, 24, 16, 0, 0},
    {"2x2 sampling, predictor 5", 12, 3, 0x22, 5, 0, 24, 16, 0, 0},
    {"2x2 sampling, restarts", 14, 3, 0x22, 1, 2, 24, 16, 0, 0},
    {"one table for every sample", 14, 2, 0x11, 1, 0, 48, 16, 0, 1},
    {"codes up to 16 bits", 14, 2, 0x11, 1, 0, 64, 40, 0, 2},
    {"codes up to 16 bits, predictor 7", 14, 1, 0x11, 7, 2, 64, 40, 0, 2},
};

TEST(LosslessJpegStream, DecodesEveryPredictorSamplingAndTableExactly)
{
    for (DecoderKind kind : {DecoderKind::Camera, DecoderKind::Dng}) {
        unsigned seed = 1;
        for (const RoundTrip& c : kRoundTrips) {
            EncoderOptions o;
            o.precision = c.precision;
            o.components = c.components;
            o.sampling = c.sampling;
            o.predictor = c.predictor;
            o.width = c.width;
            o.height = c.height;
            o.restartInterval = c.restartLines * c.width;
            const int s = samplesPerMcu(o);
            if (kind == DecoderKind::Dng && s > 4)
                continue; // four tables: sub-sampled frames are for the camera decoder
            if (c.tables == 1) {
                o.slotTables.assign(size_t(s), 0);
            } else if (c.tables == 2) {
                o.tables = {deepTable(0), deepTable(1)};
            }
            const std::vector<quint16> samples =
                sensorLike(size_t(c.width) * size_t(c.height) * size_t(s), c.precision, seed++, c.tables == 2 ? 3000 : 60,
                           c.precision < 16);
            const QByteArray stream = encodeLosslessJpeg(o, samples);
            const int rawWidth = c.rawWidth ? c.rawWidth : c.width * s;
            const int rawHeight = int((samples.size() + size_t(rawWidth) - 1) / size_t(rawWidth));
            const Outcome outcome = losslessJpegStreamDecodeWith(kind, stream, rawWidth, rawHeight);
            ASSERT_TRUE(outcome.ok) << losslessJpegStreamKindName(kind) << ": " << c.name << " error " << outcome.errorType;
            EXPECT_EQ(outcome.out, expectedRaster(kind, samples, c.precision, outcome.out.size()))
                << losslessJpegStreamKindName(kind) << ": " << c.name;
        }
    }
}

TEST(LosslessJpegStream, CategorySixteenTakesNoBits)
{
    // 16-bit: 0 after the start value 32768 is the difference -32768.
    EncoderOptions o;
    o.precision = 16;
    o.width = 6;
    o.height = 2;
    const std::vector<quint16> samples = {0, 5, 40000, 40001, 20000, 65535, 1, 0, 32768, 32767, 1, 2};
    ASSERT_EQ(differencesOf(o, samples).front(), -32768);
    const QByteArray stream = encodeLosslessJpeg(o, samples);
    for (DecoderKind kind : {DecoderKind::Camera, DecoderKind::Dng}) {
        const Outcome outcome = losslessJpegStreamDecodeWith(kind, stream, 6, 2);
        ASSERT_TRUE(outcome.ok) << losslessJpegStreamKindName(kind);
        EXPECT_EQ(outcome.out, expectedRaster(kind, samples, 16, 12)) << losslessJpegStreamKindName(kind);
    }
}

// A stream of one line of one sample with the given difference.
QByteArray singleDifference(int precision, int difference)
{
    EncoderOptions o;
    o.precision = precision;
    o.width = 1;
    o.height = 1;
    return encodeDifferences(o, {difference});
}

TEST(LosslessJpegStream, ReconstructedValuesOutsideThePrecisionFailTheLine)
{
    // 12-bit data starts predicting 2048.
    struct Case
    {
        int difference;
        bool cameraOk;
        bool dngOk;
        quint16 dngValue;
    };
    const Case cases[] = {
        {2047, true, true, 4095},
        {2048, false, false, 0},  // 4096
        {-2049, false, true, 65535}, // -1: kept modulo 2^16 by the DNG decoder
    };
    for (const Case& c : cases) {
        const QByteArray stream = singleDifference(12, c.difference);
        const Outcome camera = losslessJpegStreamDecodeWith(DecoderKind::Camera, stream, 1, 1);
        EXPECT_EQ(camera.ok, c.cameraOk) << c.difference;
        EXPECT_EQ(camera.errorType, 0) << c.difference;
        const Outcome dng = losslessJpegStreamDecodeWith(DecoderKind::Dng, stream, 1, 1);
        EXPECT_EQ(dng.ok, c.dngOk) << c.difference;
        EXPECT_EQ(dng.errorType, 0) << c.difference;
        if (c.dngOk) {
            EXPECT_EQ(dng.out.front(), c.dngValue) << c.difference;
        }
    }
}

QByteArray segment(int marker, const QByteArray& payload, int length = -1)
{
    QByteArray s;
    s.append(char(marker >> 8)).append(char(marker & 0xFF));
    const int l = length >= 0 ? length : payload.size() + 2;
    s.append(char(l >> 8)).append(char(l & 0xFF));
    return s + payload;
}

const QByteArray kSoi = QByteArray::fromHex("ffd8");

QByteArray dhtPayload(const HuffTableDef& def)
{
    QByteArray p;
    p.append(char(def.id));
    for (unsigned char c : def.counts)
        p.append(char(c));
    for (unsigned char v : def.symbols)
        p.append(char(v));
    return p;
}

TEST(LosslessJpegStream, HeaderFaultsAreRefusedBeforeTheOutputIsTouched)
{
    EncoderOptions o;
    o.precision = 12;
    o.components = 2;
    o.width = 4;
    o.height = 4;
    const QByteArray good = encodeLosslessJpeg(o, sensorLike(32, 12, 7));
    const int dhtAt = good.indexOf(QByteArray::fromHex("ffc4"));
    const int sofAt = good.indexOf(QByteArray::fromHex("ffc3"));
    const int sosAt = good.indexOf(QByteArray::fromHex("ffda"));
    const QByteArray dht = good.mid(dhtAt, sofAt - dhtAt);
    const QByteArray sof = good.mid(sofAt, sosAt - sofAt);
    const QByteArray scan = good.mid(sosAt);

    HuffTableDef onlyTableOne = optimalTable(1, {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}});
    QByteArray pastSegment = dhtPayload(onlyTableOne);
    pastSegment[1] = char(20); // twenty codes of length 1 claimed, far more than the symbols given
    QByteArray wideSof = sof;
    wideSof[4 + 5] = char(4);    // Nf 4 ...
    wideSof[4 + 7] = char(0x22); // ... with 2x2 sampling: 7 samples per MCU
    QByteArray zeroPrecision = sof;
    zeroPrecision[4] = char(0);

    const struct
    {
        const char* name;
        QByteArray stream;
    } cases[] = {
        {"no start of image", QByteArray::fromHex("0000") + good.mid(2)},
        {"marker below 0xFF01", kSoi + segment(0xFF00, "ab") + good.mid(2)},
        {"segment length 1", kSoi + segment(0xFFE1, "", 1) + good.mid(2)},
        {"segment longer than 4098", kSoi + segment(0xFFE1, QByteArray(4097, 'x')) + good.mid(2)},
        {"segment cut short", kSoi + dht.left(12)},
        {"no DHT segment", kSoi + sof + scan},
        {"table runs past its segment", kSoi + segment(0xFFC4, pastSegment) + sof + scan},
        {"more than six samples per MCU", kSoi + dht + wideSof + scan},
        {"precision 0", kSoi + dht + zeroPrecision + scan},
    };
    for (DecoderKind kind : {DecoderKind::Camera, DecoderKind::Dng}) {
        ASSERT_TRUE(losslessJpegStreamDecodeWith(kind, good, 8, 4).ok);
        for (const auto& c : cases) {
            const Outcome outcome = losslessJpegStreamDecodeWith(kind, c.stream, 8, 4);
            EXPECT_FALSE(outcome.ok) << losslessJpegStreamKindName(kind) << ": " << c.name;
            EXPECT_EQ(outcome.errorType, 0) << losslessJpegStreamKindName(kind) << ": " << c.name;
            EXPECT_FALSE(outcome.released) << losslessJpegStreamKindName(kind) << ": " << c.name;
            EXPECT_EQ(outcome.out, std::vector<quint16>(32, 0xBEEF)) << losslessJpegStreamKindName(kind) << ": " << c.name;
        }
    }
    // A DHT segment without table 0 leaves the camera decoder's first slot
    // empty; the DNG decoder gives every component the first table.
    const QByteArray noTableZero = kSoi + segment(0xFFC4, dhtPayload(onlyTableOne)) + sof + scan;
    EXPECT_FALSE(losslessJpegStreamDecodeWith(DecoderKind::Camera, noTableZero, 8, 4).ok);
}

// The frame check both decoders share, at its edges: each decoder passes its
// own slot count (six for the camera decoder, four for the DNG one), and a
// frame without samples is never refused for its precision or the width.
TEST(LosslessJpegStream, FrameCheckEdges)
{
    const auto frameOf = [](int samplesPerMcu, int precision, int height) {
        ljpeg::FrameHeader f;
        f.samplesPerMcu = samplesPerMcu;
        f.precision = precision;
        f.width = 8;
        f.height = height;
        return f;
    };
    const struct
    {
        const char* name;
        ljpeg::FrameHeader frame;
        int tableSlots;
        int rawWidth;
        bool decodable;
    } cases[] = {
        {"four samples, four slots", frameOf(4, 12, 4), 4, 32, true},
        {"five samples, four slots", frameOf(5, 12, 4), 4, 32, false},
        {"six samples, six slots", frameOf(6, 12, 4), 6, 32, true},
        {"seven samples, six slots", frameOf(7, 12, 4), 6, 32, false},
        {"precision 1", frameOf(1, 1, 4), 4, 32, true},
        {"precision 16", frameOf(1, 16, 4), 4, 32, true},
        {"precision 0", frameOf(1, 0, 4), 4, 32, false},
        {"precision 17", frameOf(1, 17, 4), 4, 32, false},
        {"no raw width", frameOf(1, 12, 4), 4, 0, false},
        {"no lines, precision 0, no raw width", frameOf(1, 0, 0), 4, 0, true},
        {"no lines, too many samples", frameOf(5, 12, 0), 4, 32, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ljpeg::frameDecodable(c.frame, c.tableSlots, c.rawWidth), c.decodable) << c.name;
}

// The last byte of entropy-coded data: before EOI, not counting the stuffed
// zero of a final 0xFF.
int lastDataByte(const QByteArray& stream)
{
    int last = stream.size() - 3;
    if (stream[last] == char(0) && stream[last - 1] == char(0xFF))
        --last;
    return last;
}

TEST(LosslessJpegStream, TruncatedEntropyDataFailsWithCorruptDataError)
{
    EncoderOptions o;
    o.precision = 14;
    o.components = 2;
    o.width = 16;
    o.height = 12;
    o.restartInterval = 2 * o.width;
    const QByteArray stream = encodeLosslessJpeg(o, sensorLike(16 * 12 * 2, 14, 11, 400));
    const int dataStart = stream.indexOf(QByteArray::fromHex("ffda")) + 2 + 2 + 8;
    const int last = lastDataByte(stream);
    for (DecoderKind kind : {DecoderKind::Camera, DecoderKind::Dng}) {
        ASSERT_TRUE(losslessJpegStreamDecodeWith(kind, stream, 32, 12).ok);
        for (int cut = dataStart; cut <= last; ++cut) {
            const Outcome outcome = losslessJpegStreamDecodeWith(kind, stream.left(cut), 32, 12);
            ASSERT_EQ(outcome.errorType, int(BError::eCorruptData)) << losslessJpegStreamKindName(kind) << " cut at " << cut;
            EXPECT_TRUE(outcome.released) << losslessJpegStreamKindName(kind) << " cut at " << cut;
        }
    }
}

TEST(LosslessJpegStream, CorruptedStreamsFailCleanly)
{
    EncoderOptions o;
    o.precision = 12;
    o.components = 2;
    o.width = 12;
    o.height = 10;
    o.restartInterval = 3 * o.width;
    const QByteArray stream = encodeLosslessJpeg(o, sensorLike(12 * 10 * 2, 12, 5, 200));
    std::mt19937 random(2024);
    for (DecoderKind kind : {DecoderKind::Camera, DecoderKind::Dng}) {
        for (int round = 0; round < 400; ++round) {
            QByteArray broken = stream;
            const int flips = 1 + int(random() % 4);
            for (int f = 0; f < flips; ++f)
                broken[int(random() % unsigned(broken.size()))] = char(random() & 0xFF);
            if (round % 3 == 0)
                broken.truncate(int(random() % unsigned(broken.size())));
            const Outcome outcome = losslessJpegStreamDecodeWith(kind, broken, 24, 10);
            if (outcome.errorType != 0) {
                EXPECT_EQ(outcome.errorType, int(BError::eCorruptData)) << losslessJpegStreamKindName(kind) << " round " << round;
            }
        }
    }
}

// Shifts the entropy data with header padding so that `pattern` of the
// unpadded stream's data straddles the end of the input's first strip; empty
// when the data holds no such pattern early enough.
QByteArray straddling(EncoderOptions o, const std::vector<quint16>& samples, const QByteArray& pattern)
{
    const int strip = int(BImagePool::instance()->blockSize());
    const QByteArray plain = encodeLosslessJpeg(o, samples);
    const int dataStart = plain.indexOf(QByteArray::fromHex("ffda")) + 12;
    const int at = plain.lastIndexOf(pattern, strip - 8);
    if (at < dataStart)
        return QByteArray();
    o.headerPadding = strip - 1 - at;
    const QByteArray shifted = encodeLosslessJpeg(o, samples);
    return shifted.mid(strip - 1, pattern.size()) == pattern ? shifted : QByteArray();
}

TEST(LosslessJpegStream, EntropyDataCrossesStripsAsIfContiguous)
{
    // Enough noisy 14-bit samples to fill more than one strip.
    EncoderOptions o;
    o.precision = 14;
    o.components = 2;
    o.width = 400;
    o.height = 800;
    const std::vector<quint16> samples = sensorLike(400 * 800 * 2, 14, 99, 2500);
    EncoderOptions restarts = o;
    restarts.restartInterval = o.width;
    QList<QByteArray> markers;
    for (int n = 0; n < 8; ++n)
        markers << QByteArray::fromHex("ff") + char(0xD0 + n);

    const struct
    {
        const char* name;
        EncoderOptions options;
        QList<QByteArray> patterns;
    } cases[] = {
        {"stuffed 0xFF split from its zero", o, {QByteArray::fromHex("ff00")}},
        {"restart marker split", restarts, markers},
    };
    for (const auto& c : cases) {
        QByteArray stream;
        for (int k = 0; k < c.patterns.size() && stream.isEmpty(); ++k)
            stream = straddling(c.options, samples, c.patterns[k]);
        ASSERT_FALSE(stream.isEmpty()) << c.name;
        ASSERT_GT(quint64(stream.size()), BImagePool::instance()->blockSize()) << c.name;
        for (DecoderKind kind : {DecoderKind::Camera, DecoderKind::Dng}) {
            const Outcome outcome = losslessJpegStreamDecodeWith(kind, stream, 800, 800);
            ASSERT_TRUE(outcome.ok) << losslessJpegStreamKindName(kind) << ": " << c.name << " error " << outcome.errorType;
            EXPECT_TRUE(outcome.out == expectedRaster(kind, samples, 14, outcome.out.size()))
                << losslessJpegStreamKindName(kind) << ": " << c.name;
        }
    }
}

// Two different DHT payloads with the same 32-bit qHash, found by a
// birthday search over orderings of one code's symbols.
std::pair<HuffTableDef, HuffTableDef> collidingTables()
{
    HuffTableDef base;
    base.counts[3] = 12; // twelve codes of length 4
    base.symbols.resize(12);
    std::iota(base.symbols.begin(), base.symbols.end(), 0);
    std::mt19937 random(77);
    QHash<uint, std::vector<unsigned char>> seen;
    for (int attempt = 0; attempt < (1 << 20); ++attempt) {
        std::shuffle(base.symbols.begin(), base.symbols.end(), random);
        const uint hash = qHash(dhtPayload(base));
        auto it = seen.constFind(hash);
        if (it != seen.constEnd() && it.value() != base.symbols) {
            HuffTableDef other = base;
            other.symbols = it.value();
            return {base, other};
        }
        seen.insert(hash, base.symbols);
    }
    return {};
}

TEST(LosslessJpegStream, TablesOfDifferentPayloadsAreNeverShared)
{
    const auto tables = collidingTables();
    ASSERT_FALSE(tables.first.symbols.empty()) << "no qHash collision found";
    ASSERT_EQ(qHash(dhtPayload(tables.first)), qHash(dhtPayload(tables.second)));
    EncoderOptions o;
    o.precision = 12;
    o.width = 32;
    o.height = 8;
    const std::vector<quint16> samples = sensorLike(32 * 8, 12, 3, 30, false);
    for (DecoderKind kind : {DecoderKind::Camera, DecoderKind::Dng}) {
        for (const HuffTableDef& table : {tables.first, tables.second}) {
            o.tables = {table};
            const Outcome outcome = losslessJpegStreamDecodeWith(kind, encodeLosslessJpeg(o, samples), 32, 8);
            ASSERT_TRUE(outcome.ok) << losslessJpegStreamKindName(kind);
            EXPECT_EQ(outcome.out, expectedRaster(kind, samples, 12, outcome.out.size())) << losslessJpegStreamKindName(kind);
        }
    }
}

TEST(LosslessJpegStream, ConcurrentDecodesShareTheTableCachesSafely)
{
    // Threads decode streams of a few distinct DHT payloads at once, so that
    // tables are built, inserted and taken from the caches concurrently.
    struct Stream
    {
        QByteArray bytes;
        std::vector<quint16> samples;
    };
    std::vector<Stream> streams;
    for (unsigned k = 0; k < 4; ++k) {
        EncoderOptions o;
        o.precision = 14;
        o.components = 2;
        o.width = 64;
        o.height = 16;
        o.predictor = 1 + int(k);
        Stream s;
        s.samples = sensorLike(64 * 16 * 2, 14, 500 + k % 2, 100 + int(k % 2) * 900);
        s.bytes = encodeLosslessJpeg(o, s.samples);
        streams.push_back(s);
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                const Stream& s = streams[size_t((t + round) % 4)];
                const DecoderKind kind = (t + round) % 2 ? DecoderKind::Camera : DecoderKind::Dng;
                const Outcome outcome = losslessJpegStreamDecodeWith(kind, s.bytes, 128, 16);
                if (!outcome.ok || outcome.out != expectedRaster(kind, s.samples, 14, outcome.out.size()))
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
