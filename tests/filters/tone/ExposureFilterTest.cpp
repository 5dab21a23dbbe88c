// The exposure stage: its tone table against the table's formulas, entry by
// entry, for every combination of steps; the direct path's two sample forms;
// alpha blending on both paths; which settings make a layer run and which
// need a table; tables shared by tiles and kept apart per layer; and a real
// tile stack whose tiles wait for the table they share.
#include "filters/tone/ExposureFilter.h"
#include "filters/tone/ExposureLutAsset.h"
#include "filters/tone/ToneStages.h"

#include "color/Spline.h"
#include "core/base/BError.h"
#include "image/TileSize.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/PipeStages.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/TMRequestor.h"

#include "FilterTestSupport.h"
#include "TaskTestSupport.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QMutex>
#include <QRandomGenerator>

#include <cmath>
#include <limits>

using namespace filtertest;

namespace {

using Inputs = ExposureLutAsset::Inputs;

void ensureAllocators()
{
    MemoryManager::instance();
}

// One table entry straight from the formulas, step by step.
int expectedEntry(int i, const Inputs& in)
{
    double t = i;
    if (in.cameraRaw && in.highlight > 0) {
        const double k = in.hrKnee / 16384.0;
        const double x1[3] = {0, k, in.hrWhite / 16384.0};
        const double y1[3] = {0, k, (in.hrWhite - in.hrStep * in.hrBaseSteps) / 16384.0};
        const double x2[3] = {0, k, (in.hrWhite + in.hrStep * in.highlight) / 16384.0};
        const double y2[3] = {0, k, in.hrWhite / 16384.0};
        Spline a(3), b(3);
        a.init(3, x1, y1);
        b.init(3, x2, y2);
        double v = t / 16384.0, w = 0;
        a.applySpline(3, v, w);
        b.applySpline(3, w, v);
        t = std::min(std::max(std::trunc(v * 16384.0 + 0.5), 0.0), 65535.0);
    }
    if (in.exposure != 0) {
        const long long g = (long long)(256.0 * std::pow(2.0, in.exposure));
        t = std::min<long long>(((long long)t * g) >> 8, 65535);
    }
    if (in.blackPoint != 0) {
        const int white = in.cameraRaw ? 16383 : 65535;
        const int d = int(white * 0.06 * in.blackPoint * 0.01);
        const float k = float(white) / float(white - d);
        const float v = float(int(t) - d) * k;
        t = v <= 0 ? 0 : std::min(std::trunc(double(v)), 65535.0);
    }
    if (in.contrast != 0) {
        const double xs[4] = {0, 0.15 - 0.025 * in.contrast / 100.0, 0.85 + 0.05 * in.contrast / 100.0, 1};
        const double ys[4] = {0, 0.15, 0.85, 1};
        Spline c(4);
        c.init(4, xs, ys);
        const int s = in.cameraRaw ? 2 : 0;
        const float h = float(std::min(int(t) * (1 << s), 65535));
        if (h == 0) {
            t = 0;
        } else {
            double x = float(std::log10(double(h))) / 3.61236f, y = 0;
            c.applySpline(4, x, y);
            const float p = float(std::pow(10.0, double(float(y * 3.612359917344075))));
            t = int(p <= 0 ? 0.0 : std::min(std::trunc(double(p)), 65535.0)) >> s;
        }
    }
    return int(t);
}

// An option list with the tone options that are set (NaN: left out).
struct ToneOptions
{
    double exposure = std::nan("");
    int highlight = 0;
    int contrast = 0;
    double black = std::nan("");
};

SettingsLayer* makeLayer(int id, const ToneOptions& o)
{
    developSettings(); // the option tables exist before any list
    auto* layer = new SettingsLayer;
    layer->layerId = id;
    layer->layerPos = id;
    layer->options = new OptionList(true);
    if (!std::isnan(o.exposure))
        layer->options->setDouble(FactoryOption::exposureval, 0, o.exposure, false);
    if (o.highlight)
        layer->options->setInt(FactoryOption::highlightrecval, 0, o.highlight, false);
    if (o.contrast)
        layer->options->setInt(FactoryOption::cont, 0, o.contrast, false);
    if (!std::isnan(o.black))
        layer->options->setDouble(FactoryOption::blackPoint, 0, o.black, false);
    return layer;
}

// Keeps one table per layer id, replaced when it no longer matches.
class TableVersion : public PipeVersion
{
public:
    explicit TableVersion(CameraReader* reader = nullptr) : m_reader(reader ? new ReaderAsset(reader) : nullptr) {}
    QString cameraName() const override { return QStringLiteral("Test Camera"); }
    BaseAssetPtr cameraReader() const override { return m_reader; }
    BaseAssetPtr exposureLut(SettingsLayer const* layer, CameraReader const* reader, bool raw) override
    {
        if (!reader)
            return BaseAssetPtr();
        QMutexLocker locker(&m_lock);
        AssetPtr<ExposureLutAsset>& entry = m_tables[layer->layerId];
        if (!entry || !entry->isIdentical(layer, reader, raw)) {
            entry = AssetPtr<ExposureLutAsset>(new ExposureLutAsset(layer, reader, raw, BaseAssetPtr()));
            ++created;
        }
        return entry;
    }
    ProcessingSettings* processingSettingsAcquire() override
    {
        auto settings = developSettings();
        SettingsLayer* base = settings->layerByID(0);
        base->options->setInt(FactoryOption::cont, 0, contrast, false);
        return settings.release();
    }
    void processingSettingsRelease(ProcessingSettings* settings) override { delete settings; }

    int created = 0;
    int contrast = 0;

private:
    BaseAssetPtr m_reader;
    QMutex m_lock;
    QMap<int, AssetPtr<ExposureLutAsset>> m_tables;
};

// A 16×16 tile (pad 2) of the stage's geometry.
struct SmallPipe
{
    explicit SmallPipe(int fileType) : p(fileType, &reader)
    {
        p.pipe.tileSize = QSize(16, 16);
        p.pipe.pad = 2;
        p.pipe.version = &version;
    }
    FakeReader reader;
    PipeFor p;
    TableVersion version;
};

std::unique_ptr<BImage> alphaTile(quint32 seed)
{
    auto alpha = std::make_unique<BImage>(1, 16, 16, 1, 2, false, 2);
    QRandomGenerator random(seed);
    for (int y = -2; y < 18; ++y)
        for (int x = -2; x < 18; ++x) {
            const int pick = random.bounded(4);
            sample(*alpha, x, y, 0) = pick == 0 ? 0 : pick == 1 ? 65535 : quint16(random.bounded(65536));
        }
    return alpha;
}

// The direct path's value: the first 16 padded samples of a row (two steps
// of eight) in single precision rounded, the last four in double precision
// truncated.
int expectedDirect(int v, int a, double ev, int paddedX, bool withAlpha)
{
    const double f = std::pow(2.0, ev);
    const double white = std::min(std::trunc(double(float(65535.0 * f)) + 0.5), 65535.0);
    if (withAlpha && a == 0)
        return v;
    if (paddedX < 16) {
        const float g = float(f), m = float(white);
        float out;
        if (!withAlpha)
            out = std::min(std::max(float(v) * g, 0.0f), m);
        else
            out = std::min(std::max((std::min(float(v) * g, m) * float(a) + (65535.0f - float(a)) * float(v))
                                        * (1.0f / 65536.0f),
                                    0.0f),
                           65535.0f);
        return int(std::nearbyint(out));
    }
    if (!withAlpha)
        return int(std::min(std::max(std::trunc(v * f), 0.0), white));
    return int((quint64(65535 - a) * v + quint64(std::trunc(a * std::min(v * f, white)))) >> 16);
}

} // namespace

TEST(ExposureFilter, StackTilesWaitForTheTableTheyShare)
{
    ensureAllocators();
    registerToneStages();
    static std::unique_ptr<PipeFilter> stage(PipeStages::global().create(QStringLiteral("Exposure"), false));
    ASSERT_TRUE(dynamic_cast<ExposureFilter*>(stage.get()));
    // Kept for the process: completion notices may outlive the run.
    static FakeReader reader;
    static TableVersion version(&reader);
    version.contrast = 25;
    const int tile = TileSize::s_width;
    static RampSource source(QSize(tile + 40, 60));
    static ImagePipeline pipeline;
    pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
    pipeline.addFilter(stage.get(), ImagePipeline::eEnd, QString());
    pipeline.numberSteps();
    AssetPtr<TileStack> stack(new TileStack(pipeline, nullptr, &version, 0, false));
    QList<AssetPtr<StackTile>> tiles{stack->tileAt(0, 0), stack->tileAt(1, 0)};
    TMRequestor together;
    for (const AssetPtr<StackTile>& t : tiles)
        together.addTask(t.get(), 0);
    // A camera name other than the generic ones makes a RAW source.
    Inputs in;
    in.contrast = 25;
    in.cameraRaw = true;
    for (const AssetPtr<StackTile>& t : tiles) {
        const int error = filtertest::waitComputed(t);
        ASSERT_EQ(error, 0);
        BImage* image = t->image();
        ASSERT_TRUE(image);
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < 60; y += 7)
                for (int x = 0; x < tile; x += 13)
                    ASSERT_EQ(sample(*image, x, y, c), expectedEntry(rampSample(t->x() + x, y, c), in))
                        << t->column() << " " << x << "," << y;
    }
    EXPECT_EQ(version.created, 1);
}

TEST(ExposureTable, EntriesFollowTheFormulasForEveryStepCombination)
{
    const Inputs defaults;
    const int edges[] = {0, 1, defaults.hrKnee, defaults.hrWhite, 16383, 16384, 32768, 65534, 65535};
    QRandomGenerator random(11);
    std::vector<quint16> table(65536);
    for (int mask = 0; mask < 32; ++mask) {
        for (double ev : {-1.0, 0.5, 1.0}) {
            Inputs in;
            in.cameraRaw = mask & 1;
            in.highlight = (mask & 2) ? 35 : 0;
            in.exposure = (mask & 4) ? ev : 0.0;
            in.blackPoint = (mask & 8) ? 100.0 : 0.0;
            in.contrast = (mask & 16) ? 20 : 0;
            ExposureLutAsset::build(in, table.data());
            for (int i : edges)
                ASSERT_EQ(table[i], expectedEntry(i, in)) << "steps " << mask << " ev " << ev << " at " << i;
            for (int n = 0; n < 64; ++n) {
                const int i = random.bounded(65536);
                ASSERT_EQ(table[i], expectedEntry(i, in)) << "steps " << mask << " ev " << ev << " at " << i;
            }
        }
    }
}

TEST(ExposureTable, HandCheckedEntries)
{
    std::vector<quint16> table(65536);
    Inputs in;
    in.exposure = 1.0;
    ExposureLutAsset::build(in, table.data());
    EXPECT_EQ(table[1000], 2000);
    EXPECT_EQ(table[40000], 65535);
    in.exposure = -1.0;
    ExposureLutAsset::build(in, table.data());
    EXPECT_EQ(table[1001], 500);

    // Black point 100 on a JPEG source: d = 3932.
    Inputs black;
    black.blackPoint = 100.0;
    ExposureLutAsset::build(black, table.data());
    EXPECT_EQ(table[3932], 0);
    EXPECT_EQ(table[3000], 0);
    EXPECT_GT(table[3933], 0);

    // Highlight recovery passes through the knee on a RAW source.
    Inputs raw;
    raw.cameraRaw = true;
    raw.highlight = 35;
    ExposureLutAsset::build(raw, table.data());
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[raw.hrKnee], raw.hrKnee);
    EXPECT_NE(table[raw.hrWhite], raw.hrWhite);
}

TEST(ExposureTable, OptionsReadAsTheTableUsesThem)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    FakeReader reader;
    struct Case
    {
        ToneOptions options;
        bool raw;
        Inputs expected;
    };
    auto inputs = [](int contrast, int highlight, double exposure, double black, bool raw) {
        Inputs in;
        in.contrast = contrast;
        in.highlight = highlight;
        in.exposure = exposure;
        in.blackPoint = black;
        in.cameraRaw = raw;
        return in;
    };
    const Case cases[] = {
        {{0.5, 0, 0, nan}, false, inputs(0, 0, 0.5, 0, false)},
        {{nan, 50, 0, nan}, true, inputs(0, 35, 0, 0, true)},
        {{nan, -3, 0, nan}, true, inputs(0, 0, 0, 0, true)},
        {{nan, 0, 20, 30}, false, inputs(20, 0, 0, 30, false)},
        {{nan, 0, 0, nan}, false, inputs(0, 0, 0, 0, false)},
        {{inf, 0, 0, -inf}, false, inputs(0, 0, 0, 0, false)},
    };
    for (const Case& c : cases) {
        std::unique_ptr<SettingsLayer> layer(makeLayer(1, c.options));
        EXPECT_TRUE(Inputs::read(layer->options, &reader, c.raw) == c.expected) << c.options.exposure;
    }
    // A NaN exposure reads as 0, so the table made for it is found again.
    ensureAllocators();
    std::unique_ptr<SettingsLayer> plain(makeLayer(1, {nan, 0, 20, nan}));
    AssetPtr<ExposureLutAsset> table(new ExposureLutAsset(plain.get(), &reader, false, BaseAssetPtr()));
    std::unique_ptr<SettingsLayer> withNan(makeLayer(1, {0.0, 0, 20, nan}));
    withNan->options->setDouble(FactoryOption::exposureval, 0, nan, false);
    EXPECT_TRUE(table->isIdentical(withNan.get(), &reader, false));
    EXPECT_FALSE(table->isIdentical(plain.get(), &reader, true));
    FakeReader other;
    other.highlightKnee = 300;
    EXPECT_FALSE(table->isIdentical(plain.get(), &other, false));
}

TEST(ExposureFilter, WhichLayersRunAndWhichNeedATable)
{
    ExposureFilter filter;
    EXPECT_EQ(filter.name(), QStringLiteral("Exposure"));
    auto settings = developSettings();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        ToneOptions options;
        int fileType;
        bool runs;
        bool table;
    };
    const Case cases[] = {
        {{}, PipeSettings::eRawFile, false, false},
        {{0.0, 0, 0, 0.0}, PipeSettings::eRawFile, false, false},
        {{1.0, 0, 0, nan}, PipeSettings::eJpegFile, true, false},
        {{nan, 20, 0, nan}, PipeSettings::eJpegFile, false, false},
        {{nan, 20, 0, nan}, PipeSettings::eTiffFile, false, false},
        {{nan, 20, 0, nan}, PipeSettings::eRawFile, true, true},
        {{nan, -3, 0, nan}, PipeSettings::eRawFile, true, true},
        {{nan, 0, 20, nan}, PipeSettings::eJpegFile, true, true},
        {{nan, 0, 0, 10.0}, PipeSettings::eTiffFile, true, true},
        {{0.5, 0, -10, nan}, PipeSettings::eRawFile, true, true},
    };
    for (const Case& c : cases) {
        PipeFor p(c.fileType, nullptr);
        std::unique_ptr<SettingsLayer> layer(makeLayer(1, c.options));
        EXPECT_EQ(filter.needsToRunLayer(*settings, p.pipe, layer.get()), c.runs) << c.fileType;
        EXPECT_EQ(ExposureFilter::needsLuts(layer->options, p.pipe), c.table) << c.fileType;
    }
    // A NaN exposure from a sidecar makes nothing run.
    PipeFor p(PipeSettings::eRawFile, nullptr);
    std::unique_ptr<SettingsLayer> odd(makeLayer(1, {nan, 0, 0, nan}));
    odd->options->setDouble(FactoryOption::exposureval, 0, nan, false);
    odd->options->setDouble(FactoryOption::blackPoint, 0, nan, false);
    EXPECT_FALSE(filter.needsToRunLayer(*settings, p.pipe, odd.get()));
    EXPECT_FALSE(filter.needsToRunLayer(*settings, p.pipe, nullptr));
    SettingsLayer bare;
    try {
        filter.needsToRunLayer(*settings, p.pipe, &bare);
        ADD_FAILURE() << "no error for a layer without options";
    } catch (const BError& e) {
        EXPECT_EQ(e.type(), BError::eNullOptionList);
    }
}

// A layer above the base without an option list never runs (it gets no
// mask), so neither whether the stage runs nor its tables ask it, where the
// layer itself would throw.
TEST(ExposureFilter, ALayerWithoutOptionsIsNotAsked)
{
    ensureAllocators();
    ExposureFilter filter;
    SmallPipe s(PipeSettings::eRawFile);
    for (const int contrast : {0, 20}) {
        SCOPED_TRACE(contrast);
        auto settings = developSettings();
        settings->layerByID(0)->options->setInt(FactoryOption::cont, 0, contrast, false);
        auto* bare = new SettingsLayer;
        bare->layerId = 1;
        bare->layerPos = 1;
        settings->addLayer(bare);
        bool runs = false;
        EXPECT_NO_THROW(runs = filter.needsToRun(*settings, s.p.pipe));
        EXPECT_EQ(runs, contrast != 0);
        AssetPtr<StackTile> tile(new StackTile(nullptr, tasktest::plainAllocator(), 0, 0, 0));
        QList<BaseAssetPtr> assets;
        EXPECT_NO_THROW(assets = filter.prerequisites(*settings, s.p.pipe, *tile));
        EXPECT_EQ(assets.size(), contrast != 0 ? 1 : 0);
    }
}

TEST(ExposureFilter, DirectPathMatchesBothSampleForms)
{
    ExposureFilter filter;
    auto settings = developSettings();
    for (double ev : {1.0, -1.0, 0.5, -2.25, 20.0}) {
        for (bool withAlpha : {false, true}) {
            SmallPipe s(PipeSettings::eJpegFile);
            std::unique_ptr<SettingsLayer> layer(makeLayer(withAlpha ? 1 : 0, {ev, 0, 0, std::nan("")}));
            auto input = randomTile(quint32(ev * 100 + 7), 65536);
            AssetPtr<StackTile> tile(new StackTile(nullptr, tasktest::plainAllocator(), 0, 0, 0));
            tile->setImage(copyOf(*input).release(), true);
            auto alpha = alphaTile(3);
            if (withAlpha)
                tile->setAlphaImage(1, BImage::createCopy(alpha.get()));
            filter.runLayer(*settings, s.p.pipe, *tile, layer.get());
            EXPECT_EQ(s.version.created, 0);
            for (int c = 0; c < 3; ++c)
                for (int y = -2; y < 18; ++y)
                    for (int x = -2; x < 18; ++x) {
                        const int expected = expectedDirect(sample(*input, x, y, c), sample(*alpha, x, y, 0), ev,
                                                            x + 2, withAlpha);
                        ASSERT_EQ(sample(*tile->image(), x, y, c), expected)
                            << "ev " << ev << " alpha " << withAlpha << " at " << x << "," << y;
                    }
        }
    }
}

TEST(ExposureFilter, TablePathSharesOneTablePerLayerAndBlends)
{
    ensureAllocators();
    ExposureFilter filter;
    auto settings = developSettings();
    for (int fileType : {PipeSettings::eJpegFile, PipeSettings::eRawFile}) {
        SmallPipe s(fileType);
        std::unique_ptr<SettingsLayer> base(makeLayer(0, {0.25, 30, 20, 5.0}));
        std::unique_ptr<SettingsLayer> masked(makeLayer(1, {0.25, 30, 20, 5.0}));
        Inputs in = Inputs::read(base->options, &s.reader, fileType == PipeSettings::eRawFile);
        auto alpha = alphaTile(9);
        for (int round = 0; round < 2; ++round) {
            for (SettingsLayer* layer : {base.get(), masked.get()}) {
                AssetPtr<StackTile> tile(new StackTile(nullptr, tasktest::plainAllocator(), 0, 0, 0));
                auto input = randomTile(quint32(round * 10 + layer->layerId), 65536);
                tile->setImage(copyOf(*input).release(), true);
                if (layer->layerId)
                    tile->setAlphaImage(1, BImage::createCopy(alpha.get()));
                // The table is built before the tiles run, as the stack
                // does through its prerequisites.
                auto table = s.version.exposureLut(layer, &s.reader, fileType == PipeSettings::eRawFile);
                AutoUser user;
                ASSERT_EQ(table->waitBlock(user), 0);
                filter.runLayer(*settings, s.p.pipe, *tile, layer);
                for (int c = 0; c < 3; ++c)
                    for (int y = -2; y < 18; ++y)
                        for (int x = -2; x < 18; ++x) {
                            const int v = sample(*input, x, y, c);
                            const int t = expectedEntry(v, in);
                            const int a = sample(*alpha, x, y, 0);
                            const int expected = !layer->layerId ? t
                                                 : a == 0     ? v
                                                              : int((quint32(v) * (65535 - a) + quint32(a) * t) >> 16);
                            ASSERT_EQ(sample(*tile->image(), x, y, c), expected) << fileType << " layer "
                                                                                 << layer->layerId;
                        }
            }
        }
        // Two layers with the same options, each with its own table, built
        // once for both rounds.
        EXPECT_EQ(s.version.created, 2);
    }
}

TEST(ExposureFilter, FullAlphaOnTheTablePathGivesOneBelowTheEntry)
{
    ensureAllocators();
    ExposureFilter filter;
    auto settings = developSettings();
    SmallPipe s(PipeSettings::eTiffFile);
    std::unique_ptr<SettingsLayer> layer(makeLayer(1, {std::nan(""), 0, 40, std::nan("")}));
    auto table = s.version.exposureLut(layer.get(), &s.reader, false);
    AutoUser user;
    ASSERT_EQ(table->waitBlock(user), 0);
    const quint16* t = static_cast<ExposureLutAsset*>(table.get())->table();
    auto input = randomTile(21, 65536);
    AssetPtr<StackTile> tile(new StackTile(nullptr, tasktest::plainAllocator(), 0, 0, 0));
    tile->setImage(copyOf(*input).release(), true);
    auto alpha = std::make_unique<BImage>(1, 16, 16, 1, 2, false, 2);
    alpha->clear(65535, 65535, 65535);
    tile->setAlphaImage(1, alpha.release());
    filter.runLayer(*settings, s.p.pipe, *tile, layer.get());
    for (int y = -2; y < 18; ++y)
        for (int x = -2; x < 18; ++x) {
            const int entry = t[sample(*input, x, y, 1)];
            ASSERT_EQ(sample(*tile->image(), x, y, 1), entry ? entry - 1 : 0);
        }
}

TEST(ExposureFilter, WithoutATableTheLayerStaysUnchanged)
{
    ExposureFilter filter;
    auto settings = developSettings();
    PipeFor p(PipeSettings::eJpegFile, nullptr);
    TableVersion version;
    p.pipe.tileSize = QSize(16, 16);
    p.pipe.pad = 2;
    p.pipe.version = &version;
    std::unique_ptr<SettingsLayer> layer(makeLayer(0, {std::nan(""), 0, 20, std::nan("")}));
    auto input = randomTile(5, 65536);
    AssetPtr<StackTile> tile(new StackTile(nullptr, tasktest::plainAllocator(), 0, 0, 0));
    tile->setImage(copyOf(*input).release(), true);
    filter.runLayer(*settings, p.pipe, *tile, layer.get());
    EXPECT_EQ(maxDifference(*tile->image(), *input), 0);
}
