// Decoding speed of a 24 MP 14-bit lossless-JPEG DNG (6000 x 4000, tiles of
// 256 x 256, per-tile optimised Huffman tables, predictor 1) by the DNG
// decoder tile by tile, against LibRaw's open_buffer + unpack of the same
// file bytes, both on one thread. Both results are checked against the
// source samples before anything is timed.
//
// The same file also goes the program's way: the registry chooses the
// reader (the DNG reader passes it on: its model is in no table, it is
// tiled and its raw image is the first directory), which opens it, extracts
// the raw data and decodes it with 1 and with 8 of the task manager's cpu
// workers, against the same LibRaw anchor.
#include "LosslessJpegEncoder.h"

#include "cameras/base/CWbLut.h"
#include "cameras/base/CameraReader.h"
#include "cameras/readers/CameraReaderFactory.h"
#include "exif/ExifList.h"
#include "tasks/threads/ResourceManager.h"
#include "tasks/threads/TMResource.h"
#include "cameras/jpeg/LosslessJpegDngDecoder.h"
#include "image/TBufferedPointer.h"
#include "tasks/threads/TmTask.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <libraw/libraw.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kLosslessJpegWidth = 6000;
constexpr int kLosslessJpegHeight = 4000;
constexpr int kTile = 256;
constexpr int kTilesAcross = (kLosslessJpegWidth + kTile - 1) / kTile;
constexpr int kTilesDown = (kLosslessJpegHeight + kTile - 1) / kTile;
constexpr int kWhite = 16383;

class BenchReader : public CameraReader
{
public:
    BenchReader() : CameraReader(BString())
    {
        rawWidth = kTile;
        rawHeight = kTile;
        grx = 1;
        gry = 0;
    }
    const CameraEntry* cameras() override { return nullptr; }
};

class BenchTask : public TmTask
{
public:
    TMResource* resource() const override { return nullptr; }
    int waitListPriority() override { return 0; }
    TMReturnStatus run() override { return TMReturnStatus(); }
    QList<TMWaitList*> waitLists() override { return {}; }
};

// A smooth Bayer scene with photon-like noise, 14 bits.
std::vector<quint16> makeScene()
{
    std::vector<quint16> scene(size_t(kLosslessJpegWidth) * kLosslessJpegHeight);
    quint64 state = 0x9E3779B97F4A7C15ull;
    auto uniform = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return double(state >> 11) * (1.0 / 9007199254740992.0);
    };
    const double channelScale[4] = {0.55, 1.0, 1.0, 0.7};
    for (int y = 0; y < kLosslessJpegHeight; ++y) {
        for (int x = 0; x < kLosslessJpegWidth; ++x) {
            const int channel = (y & 1) * 2 + (x & 1);
            const double light = 2500.0 + 2000.0 * std::sin(x / 700.0) * std::cos(y / 500.0)
                                 + 1200.0 * std::sin((x + 2 * y) / 90.0);
            const double mean = std::max(50.0, light * channelScale[channel]);
            // Sum of three uniforms: close enough to a normal distribution.
            const double noise = (uniform() + uniform() + uniform() - 1.5) * 2.0;
            const double v = mean + noise * (0.6 * std::sqrt(mean) + 6.0);
            scene[size_t(y) * kLosslessJpegWidth + size_t(x)] = quint16(std::min(double(kWhite), std::max(0.0, v)));
        }
    }
    return scene;
}

// The samples of one tile; beyond the image edge the edge samples repeat.
std::vector<quint16> tileOf(const std::vector<quint16>& scene, int tx, int ty)
{
    std::vector<quint16> tile(size_t(kTile) * kTile);
    for (int y = 0; y < kTile; ++y) {
        for (int x = 0; x < kTile; ++x) {
            int sx = tx * kTile + x;
            int sy = ty * kTile + y;
            while (sx >= kLosslessJpegWidth)
                sx -= 2;
            while (sy >= kLosslessJpegHeight)
                sy -= 2;
            tile[size_t(y) * kTile + size_t(x)] = scene[size_t(sy) * kLosslessJpegWidth + size_t(sx)];
        }
    }
    return tile;
}

// A little-endian TIFF directory entry.
struct Entry
{
    quint16 tag;
    quint16 type;
    quint32 count;
    QByteArray value;
};

template <class T> QByteArray le(std::initializer_list<T> values)
{
    QByteArray bytes;
    for (T v : values) {
        T le = qToLittleEndian(v);
        bytes.append(reinterpret_cast<const char*>(&le), sizeof(T));
    }
    return bytes;
}

QByteArray ascii(const char* text)
{
    return QByteArray(text, int(std::strlen(text)) + 1);
}

// A minimal DNG: one directory holding the CFA image as lossless-JPEG tiles.
QByteArray writeDng(const std::vector<QByteArray>& tiles)
{
    const quint32 tileCount = quint32(tiles.size());
    std::vector<Entry> entries = {
        {254, 4, 1, le<quint32>({0})},
        {256, 4, 1, le<quint32>({kLosslessJpegWidth})},
        {257, 4, 1, le<quint32>({kLosslessJpegHeight})},
        {258, 3, 1, le<quint16>({16})},
        {259, 3, 1, le<quint16>({7})},
        {262, 3, 1, le<quint16>({32803})},
        {271, 2, 8, ascii("Zandrel")},
        {272, 2, 6, ascii("Bench")},
        {274, 3, 1, le<quint16>({1})},
        {277, 3, 1, le<quint16>({1})},
        {284, 3, 1, le<quint16>({1})},
        {322, 4, 1, le<quint32>({kTile})},
        {323, 4, 1, le<quint32>({kTile})},
        {324, 4, tileCount, QByteArray()}, // offsets, filled below
        {325, 4, tileCount, QByteArray()}, // byte counts
        {33421, 3, 2, le<quint16>({2, 2})},
        {33422, 1, 4, QByteArray::fromHex("00010102")},
        {50706, 1, 4, QByteArray::fromHex("01040000")},
        {50708, 2, 14, ascii("Zandrel Bench")},
        {50710, 1, 3, QByteArray::fromHex("000102")},
        {50711, 3, 1, le<quint16>({1})},
        {50714, 4, 1, le<quint32>({0})},
        {50717, 4, 1, le<quint32>({kWhite})},
        {50721, 10, 9, le<qint32>({1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1})}, // identity
        {50728, 5, 3, le<quint32>({1, 2, 1, 1, 2, 3})}, // as-shot neutral
        {50778, 3, 1, le<quint16>({21})},
    };
    QByteArray byteCounts;
    for (const QByteArray& t : tiles)
        byteCounts += le<quint32>({quint32(t.size())});
    entries[14].value = byteCounts;

    const quint32 ifdOffset = 8;
    const quint32 ifdSize = 2 + 12 * quint32(entries.size()) + 4;
    quint32 dataOffset = ifdOffset + ifdSize;
    quint32 extra = 0;
    for (const Entry& e : entries) {
        const quint32 size = e.tag == 324 ? 4 * tileCount : quint32(e.value.size());
        if (size > 4)
            extra += (size + 1) & ~1u;
    }
    quint32 tileOffset = dataOffset + extra;
    QByteArray offsets;
    for (const QByteArray& t : tiles) {
        offsets += le<quint32>({tileOffset});
        tileOffset += quint32(t.size());
    }
    entries[13].value = offsets;

    QByteArray file = QByteArray::fromHex("49492a00") + le<quint32>({ifdOffset});
    QByteArray ifd = le<quint16>({quint16(entries.size())});
    QByteArray data;
    for (const Entry& e : entries) {
        ifd += le<quint16>({e.tag}) + le<quint16>({e.type}) + le<quint32>({e.count});
        if (e.value.size() <= 4) {
            ifd += e.value + QByteArray(4 - e.value.size(), char(0));
        } else {
            ifd += le<quint32>({dataOffset + quint32(data.size())});
            data += e.value;
            if (data.size() & 1)
                data += char(0);
        }
    }
    ifd += le<quint32>({0});
    file += ifd + data;
    for (const QByteArray& t : tiles)
        file += t;
    return file;
}

struct Fixture
{
    std::vector<quint16> scene;
    std::vector<QByteArray> tileStreams;
    QByteArray dng;
    bool valid = false;
    QString problem;
};

// Our decode of every tile through 14-bit tables that map samples to
// themselves, or a description of the first difference from the scene.
QString checkOurs(const Fixture& f)
{
    BenchReader reader;
    BenchTask task;
    CWbLut lut;
    const float gains[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    lut.init(14, 0, kWhite, gains);
    CLosslessJpegDngDecoder decoder(&reader);
    TBufferedPointer<unsigned short> out;
    out.allocate(quint64(kTile) * kTile, kTile);
    std::vector<quint16> values(size_t(kTile) * kTile);
    for (int ty = 0; ty < kTilesDown; ++ty) {
        for (int tx = 0; tx < kTilesAcross; ++tx) {
            const QByteArray& stream = f.tileStreams[size_t(ty * kTilesAcross + tx)];
            TBufferedPointer<unsigned char> in;
            in.allocate(quint64(stream.size()), -1);
            in.copy(reinterpret_cast<const unsigned char*>(stream.constData()), quint64(stream.size()));
            if (!decoder.decode(out, in, &task, &lut))
                return QStringLiteral("tile %1,%2 did not decode").arg(tx).arg(ty);
            TBufferedPointer<unsigned short> view(out);
            view.copyTo(values.data(), values.size());
            if (values != tileOf(f.scene, tx, ty))
                return QStringLiteral("tile %1,%2 differs from the scene").arg(tx).arg(ty);
        }
    }
    return QString();
}

QString checkLibRaw(const Fixture& f)
{
    auto raw = std::make_unique<LibRaw>();
    QByteArray bytes = f.dng;
    if (raw->open_buffer(bytes.data(), size_t(bytes.size())) != LIBRAW_SUCCESS)
        return QStringLiteral("LibRaw cannot open the DNG");
    if (raw->unpack() != LIBRAW_SUCCESS)
        return QStringLiteral("LibRaw cannot unpack the DNG");
    const auto& sizes = raw->imgdata.sizes;
    if (!raw->imgdata.rawdata.raw_image || sizes.raw_width != kLosslessJpegWidth || sizes.raw_height != kLosslessJpegHeight)
        return QStringLiteral("LibRaw unpacked %1 x %2").arg(sizes.raw_width).arg(sizes.raw_height);
    const int pitch = sizes.raw_pitch / 2;
    for (int y = 0; y < kLosslessJpegHeight; ++y) {
        if (std::memcmp(raw->imgdata.rawdata.raw_image + size_t(y) * size_t(pitch), f.scene.data() + size_t(y) * kLosslessJpegWidth,
                        size_t(kLosslessJpegWidth) * 2) != 0)
            return QStringLiteral("LibRaw row %1 differs from the scene").arg(y);
    }
    return QString();
}

const Fixture& fixture()
{
    static const Fixture f = [] {
        Fixture made;
        made.scene = makeScene();
        ljpegtest::EncoderOptions options;
        options.precision = 14;
        options.components = 2; // two horizontally adjacent samples per MCU
        options.width = kTile / 2;
        options.height = kTile;
        options.predictor = 1;
        for (int ty = 0; ty < kTilesDown; ++ty) {
            for (int tx = 0; tx < kTilesAcross; ++tx)
                made.tileStreams.push_back(ljpegtest::encodeLosslessJpeg(options, tileOf(made.scene, tx, ty)));
        }
        made.dng = writeDng(made.tileStreams);
        made.problem = checkOurs(made);
        if (made.problem.isEmpty())
            made.problem = checkLibRaw(made);
        made.valid = made.problem.isEmpty();
        return made;
    }();
    return f;
}

void report(benchmark::State& state)
{
    const double pixels = double(kLosslessJpegWidth) * kLosslessJpegHeight;
    state.counters["MPix/s"] =
        benchmark::Counter(pixels * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    state.counters["MB"] = double(fixture().dng.size()) / 1e6;
}

void BM_DngDecoderTiles(benchmark::State& state)
{
    const Fixture& f = fixture();
    if (!f.valid) {
        state.SkipWithError(f.problem.toUtf8().constData());
        return;
    }
    std::vector<TBufferedPointer<unsigned char>> inputs(f.tileStreams.size());
    for (size_t k = 0; k < inputs.size(); ++k) {
        const QByteArray& s = f.tileStreams[k];
        inputs[k].allocate(quint64(s.size()), -1);
        inputs[k].copy(reinterpret_cast<const unsigned char*>(s.constData()), quint64(s.size()));
    }
    BenchReader reader;
    BenchTask task;
    CWbLut lut;
    const float gains[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    lut.init(14, 0, kWhite, gains);
    CLosslessJpegDngDecoder decoder(&reader);
    TBufferedPointer<unsigned short> out;
    out.allocate(quint64(kTile) * kTile, kTile);
    for (auto _ : state) {
        for (const auto& in : inputs) {
            if (!decoder.decode(out, in, &task, &lut)) {
                state.SkipWithError("a tile did not decode");
                return;
            }
        }
    }
    report(state);
}
BENCHMARK(BM_DngDecoderTiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibRawOpenBufferUnpack(benchmark::State& state)
{
    const Fixture& f = fixture();
    if (!f.valid) {
        state.SkipWithError(f.problem.toUtf8().constData());
        return;
    }
    QByteArray bytes = f.dng;
    auto raw = std::make_unique<LibRaw>();
    for (auto _ : state) {
        if (raw->open_buffer(bytes.data(), size_t(bytes.size())) != LIBRAW_SUCCESS || raw->unpack() != LIBRAW_SUCCESS) {
            state.SkipWithError("LibRaw failed");
            return;
        }
        benchmark::DoNotOptimize(raw->imgdata.rawdata.raw_image);
        raw->recycle();
    }
    report(state);
}
BENCHMARK(BM_LibRawOpenBufferUnpack)->Unit(benchmark::kMillisecond)->UseRealTime();

// The file on disk, for the registry.
QString dngPath()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString name = folder.filePath(QStringLiteral("bench.dng"));
        QFile file(name);
        if (file.open(QIODevice::WriteOnly))
            file.write(fixture().dng);
        return name;
    }();
    return path;
}

// One open, extract and decode of the file at `path`: the process's peak
// resident size in KiB before and after, as "before after", or "failed".
QByteArray decodePeaksKb(const QString& path)
{
    const auto peakKb = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return qint64(usage.ru_maxrss);
    };
    const qint64 before = peakKb();
    std::unique_ptr<CameraReader> reader(CameraReaderFactory::createCameraReader(BString(path)));
    std::unique_ptr<ExifList> exif(reader ? reader->readExif() : nullptr);
    TBufferedPointer<unsigned char> raw;
    TBufferedPointer<unsigned short> out;
    BenchTask task;
    int bits = 0;
    if (!exif || !reader->extractRawData(raw) || !reader->decompressRawData(out, raw, &bits, &task))
        return "failed";
    return QByteArray::number(before) + ' ' + QByteArray::number(peakKb());
}

// Peak resident size (MB) of a fresh process of this program before and
// after one open, extract and decode. The image pool's arena, which holds
// the raw bytes and the output, is part of the first figure.
std::pair<double, double> registryPeaksMb()
{
    static const std::pair<double, double> measured = [] {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak-of"), dngPath()});
        if (!child.waitForFinished(120000))
            return std::make_pair(-1.0, -1.0);
        const QList<QByteArray> kb = child.readAllStandardOutput().trimmed().split(' ');
        if (kb.size() != 2)
            return std::make_pair(-1.0, -1.0);
        return std::make_pair(kb[0].toDouble() / 1024.0, kb[1].toDouble() / 1024.0);
    }();
    return measured;
}

// Open (registry, EXIF, identification), extract and decode, as the image
// master does, with state.range(0) cpu workers taking tiles.
void BM_RegistryOpenExtractDecode(benchmark::State& state)
{
    const Fixture& f = fixture();
    if (!f.valid) {
        state.SkipWithError(f.problem.toUtf8().constData());
        return;
    }
    const QString path = dngPath();
    TMResource* cpu = ResourceManager::cpu();
    const int workers = int(state.range(0));
    // The decode runs on this thread and helpers take the free run slots: the
    // slots held here leave workers - 1 of them.
    const int held = cpu->maxConcurrent() - (workers - 1);
    if (held < 0 || !cpu->tryTakeRunSlots(held)) {
        state.SkipWithError("the cpu resource has too few run slots");
        return;
    }
    BenchTask task;
    bool failed = false;
    QString readerName;
    for (auto _ : state) {
        std::unique_ptr<CameraReader> reader(CameraReaderFactory::createCameraReader(BString(path)));
        std::unique_ptr<ExifList> exif(reader ? reader->readExif() : nullptr);
        TBufferedPointer<unsigned char> raw;
        TBufferedPointer<unsigned short> out;
        int bits = 0;
        if (!exif || !reader->extractRawData(raw) || !reader->decompressRawData(out, raw, &bits, &task)
            || out.size() != quint64(kLosslessJpegWidth) * kLosslessJpegHeight) {
            failed = true;
            break;
        }
        readerName = reader->qualName.toQString();
    }
    cpu->releaseRunSlots(held);
    if (failed) {
        state.SkipWithError("the registry path failed");
        return;
    }
    state.SetLabel(readerName.toStdString());
    state.counters["workers"] = workers;
    if (workers == 1) {
        state.counters["startPeakMB"] = registryPeaksMb().first;
        state.counters["decodePeakMB"] = registryPeaksMb().second;
    }
    report(state);
}
BENCHMARK(BM_RegistryOpenExtractDecode)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

int main(int argc, char** argv)
{
    // Eight cpu workers, whatever the machine has.
    qputenv("CORES", "8");
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    ResourceManager resources;
    ExifList::buildFactoryDefaults();
    registerCameraReaders();
    // LibRaw is built with OpenMP; the comparison is on one thread.
    using SetThreads = void (*)(int);
    if (auto setThreads = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads")))
        setThreads(1);
    if (argc == 3 && QByteArray(argv[1]) == "--peak-of") {
        std::printf("%s\n", decodePeaksKb(QString::fromLocal8Bit(argv[2])).constData());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
