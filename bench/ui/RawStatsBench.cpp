// The raw statistics of a catalogued 24 MP DNG (6000 x 4000, 14-bit
// lossless JPEG tiles of 256 x 256, as cameras write them): DSModel's
// measurement, which decodes the sensor data again through the master's
// assets and fills the six sets' minimum, maximum, median and average,
// against LibRaw opening the same file, unpacking it and taking the same
// six sets' statistics with std::nth_element for the medians. Goal: at
// most 1.5x the anchor's wall time.
//
// Ours and the anchor run interleaved, 7 repetitions each; medians of wall
// and CPU time are reported with their ratio and the load average.
#include "DngTestWriter.h"
#include "ToolBenchCatalog.h"
#include "ViewerFixture.h"

#include "core/state/Globals.h"
#include "ui/viewer/panels/DSModel.h"

#include <libraw/libraw.h>

#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int kRawStatsWidth = 6000;
constexpr int kRawStatsHeight = 4000;
constexpr int kRawStatsRepetitions = 7;

class RawStatsBenchCatalog : public ViewerFixture
{
public:
    RawStatsBenchCatalog()
    {
        toolBenchScheduler();
        ViewerFixture::SetUp();
        // Measured as the series measures: the data as the sensor gave it.
        globals->blackSub = false;
        globals->inputScale = false;
        globals->applyGains = false;
        dngtest::DngOptions options = dngtest::srgbCameraOptions(kRawStatsWidth, kRawStatsHeight);
        options.bits = 14;
        options.compression = 7;
        options.tileSide = 256;
        options.samples = dngtest::testSamples(kRawStatsWidth, kRawStatsHeight, 14, 24);
        version = catalogued(QStringLiteral("stats.dng"), dngtest::dngBytes(options));
        if (!version)
            qFatal("Raw stats bench: the DNG was not catalogued");
        path = imagePath(QStringLiteral("stats.dng"));
    }
    void TestBody() override {}

    Version version;
    QString path;
};

RawStatsBenchCatalog& rawStatsCatalog()
{
    static auto* catalog = new RawStatsBenchCatalog;
    return *catalog;
}

// LibRaw's unpack and the six sets' statistics; the medians, shifted right
// by `shift` bits for the check (the timed runs use 0).
std::array<int, 6> libRawSixSets(const QString& path, int shift)
{
    LibRaw raw;
    if (raw.open_file(QFile::encodeName(path).constData()) != LIBRAW_SUCCESS || raw.unpack() != LIBRAW_SUCCESS)
        qFatal("Raw stats bench: LibRaw cannot read the file");
    const libraw_rawdata_t& data = raw.imgdata.rawdata;
    const int w = data.sizes.raw_width, h = data.sizes.raw_height, pitch = int(data.sizes.raw_pitch / 2);
    std::array<std::vector<quint16>, 6> sets;
    sets[5].reserve(size_t(w) * h);
    for (size_t s = 0; s < 4; ++s)
        sets[s].reserve(size_t(w) * h / 4);
    sets[4].reserve(size_t(w) * h / 2);
    for (int y = 0; y < h; ++y) {
        const bool redRow = raw.COLOR(y, 0) == 0 || raw.COLOR(y, 1) == 0;
        for (int x = 0; x < w; ++x) {
            const quint16 v = data.raw_image[y * pitch + x];
            const int c = raw.COLOR(y, x);
            const int set = c == 0 ? 0 : c == 2 ? 3 : redRow ? 1 : 2;
            sets[size_t(set)].push_back(v);
            if (set == 1 || set == 2)
                sets[4].push_back(v);
            sets[5].push_back(v);
        }
    }
    std::array<int, 6> medians{};
    for (size_t s = 0; s < sets.size(); ++s) {
        std::vector<quint16>& set = sets[s];
        const auto [low, high] = std::minmax_element(set.begin(), set.end());
        long long sum = 0;
        for (quint16 v : set)
            sum += v;
        benchmark::DoNotOptimize(*low + *high + sum);
        std::nth_element(set.begin(), set.begin() + long(set.size() / 2), set.end());
        medians[s] = set[set.size() / 2] >> shift;
    }
    return medians;
}

void BM_RawStatsWholeFrame(benchmark::State& state)
{
    RawStatsBenchCatalog& catalog = rawStatsCatalog();
    DSModel model;
    model.setVersion(catalog.version);
    // Both sides measure the same thing: the model's medians are LibRaw's on
    // the decoders' 14-bit scale (the reader reports the depth it decoded).
    if (!model.calculate(false, DbID(), nullptr, 0)) {
        state.SkipWithError("nothing was measured");
        return;
    }
    const std::array<int, 6> expected = libRawSixSets(catalog.path, std::max(0, model.bitDepth() - 14));
    for (int set = 0; set < DSModel::kSets; ++set) {
        if (model.value(set, 2) != expected[size_t(set)] || expected[size_t(set)] == 0) {
            state.SkipWithError("the model's medians differ from LibRaw's");
            return;
        }
    }
    std::vector<ToolBenchSample> ours, anchor;
    for (auto _ : state) {
        for (int rep = 0; rep < kRawStatsRepetitions; ++rep) {
            ours.push_back(toolBenchTimed([&] {
                if (!model.calculate(false, DbID(), nullptr, 0))
                    qFatal("Raw stats bench: nothing was measured");
            }));
            anchor.push_back(toolBenchTimed([&] { benchmark::DoNotOptimize(libRawSixSets(catalog.path, 0)); }));
        }
    }
    toolBenchReport(state, QStringLiteral("RawStatsWholeFrame"), ours, anchor);
}
BENCHMARK(BM_RawStatsWholeFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
