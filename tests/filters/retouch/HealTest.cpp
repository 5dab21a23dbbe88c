// Heal spots: 99 ring-mean passes inside each spot's mask over the whole
// image, tile by tile in cycles, then a blend through the mask.
#include "RawPipeSupport.h"
#include "RegionTestSupport.h"
#include "TaskTestSupport.h"

#include "filters/retouch/HealingRenderer.h"
#include "image/TileSize.h"
#include "options/OptionList.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/TileStack.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <thread>

using filtertest::FakeSpot;

namespace {

using Input = std::function<quint16(int k, int x, int y)>;
using HealSpots = QList<FakeSpot*>;

// Stands for the stages after the heal stage.
class Tail : public PipeFilter
{
public:
    QString name() override { return QStringLiteral("Tail"); }
    bool needsToRun(ProcessingSettings const&, PipeSettings const&) override { return true; }
};

// The heal of a whole image from its definition: every position a pass
// writes (the padded image but the last two columns and rows) whose mask is
// not 0 becomes the rounded ring mean of the previous pass, reading columns
// left of the padded area reflected as -x and rows above it as -pad - y;
// then the blend through the mask.
class ExpectedHeal
{
public:
    ExpectedHeal(const HealSpots& spots, const Input& input, QSize size, int pad)
        : m_pad(pad), m_w(size.width() + 2 * pad), m_h(size.height() + 2 * pad)
    {
        for (int k = 0; k < 3; ++k) {
            m_input[k].resize(size_t(m_w) * size_t(m_h));
            for (int y = -pad; y < size.height() + pad; ++y)
                for (int x = -pad; x < size.width() + pad; ++x)
                    m_input[k][index(x, y)] = input(k, x, y);
        }
        m_mask.assign(size_t(m_w) * size_t(m_h), 0);
        for (FakeSpot* spot : spots)
            if (spot->enabled() && spot->mode == ICloneRegion::kHeal)
                for (int y = -pad; y < size.height() + pad; ++y)
                    for (int x = -pad; x < size.width() + pad; ++x)
                        if (spot->inside(x, y, 0))
                            m_mask[index(x, y)] = spot->weight;
        for (int k = 0; k < 3; ++k) {
            std::vector<quint16> current = m_input[k];
            for (int pass = 0; pass < HealingRenderer::kPasses; ++pass) {
                std::vector<quint16> next = current;
                auto read = [&](int x, int y) {
                    return current[index(x < -pad ? -x : x, y < -pad ? -pad - y : y)];
                };
                for (int y = -pad; y < size.height() + pad - 2; ++y)
                    for (int x = -pad; x < size.width() + pad - 2; ++x) {
                        if (!m_mask[index(x, y)])
                            continue;
                        quint32 sum = 0;
                        for (int d = -2; d <= 2; ++d)
                            sum += read(x + d, y - 2) + read(x + d, y + 2);
                        for (int d = -1; d <= 1; ++d)
                            sum += read(x - 2, y + d) + read(x + 2, y + d);
                        next[index(x, y)] = quint16((sum + 8) >> 4);
                    }
                current.swap(next);
            }
            m_smoothed[k] = current;
        }
    }

    quint16 at(int k, int x, int y) const
    {
        const size_t i = index(x, y);
        const quint32 a = m_mask[i];
        if (!a)
            return m_input[k][i];
        return quint16((quint32(m_input[k][i]) * (65535 - a) + quint32(m_smoothed[k][i]) * a) >> 16);
    }
    quint16 smoothed(int k, int x, int y) const { return m_smoothed[k][index(x, y)]; }

private:
    size_t index(int x, int y) const { return size_t(y + m_pad) * size_t(m_w) + size_t(x + m_pad); }

    int m_pad, m_w, m_h;
    std::vector<quint16> m_input[3];
    std::vector<quint16> m_smoothed[3];
    std::vector<quint16> m_mask;
};

// Every tile of the stack, waited for with a time limit: a tile that never
// gets its result would hang the suite, so it ends the test program.
void renderWithin(const QList<AssetPtr<StackTile>>& tiles)
{
    auto done = std::async(std::launch::async, [&] { filtertest::renderTiles(tiles); });
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "tiles still waiting after 60 s";
        std::_Exit(1);
    }
}

struct HealPipe
{
    HealPipe(QSize full, Input input)
    {
        MemoryManager::instance();
        source.full = full;
        source.value = std::move(input);
        pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
        pipeline.addFilter(&heal, ImagePipeline::eEnd, QString());
        pipeline.addFilter(&tail, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
    }

    // Tiles of the given size, or of the default size for 0.
    QList<AssetPtr<StackTile>> start(const HealSpots& spots, int tile = 0)
    {
        version.configure = [spots](Settings& s) { filtertest::addSpotLayer(s, spots); };
        const int oldWidth = TileSize::s_width, oldHeight = TileSize::s_height;
        if (tile)
            TileSize::s_width = TileSize::s_height = tile;
        stack = AssetPtr<TileStack>(new TileStack(pipeline, nullptr, &version, 0, true));
        TileSize::s_width = oldWidth;
        TileSize::s_height = oldHeight;
        return stack->tilesIn(QRect(QPoint(0, 0), stack->size()));
    }

    // The first sample of the tiles (pad included) that differs from the
    // expected heal; empty when none.
    QString compare(const QList<AssetPtr<StackTile>>& tiles, const ExpectedHeal& expected)
    {
        return filtertest::firstTileDifference(tiles, stack->pipeSettings().pad,
                                               [&](int k, int x, int y) { return expected.at(k, x, y); });
    }

    QString check(const HealSpots& spots, int tile = 0)
    {
        const QList<AssetPtr<StackTile>> tiles = start(spots, tile);
        renderWithin(tiles);
        return compare(tiles, ExpectedHeal(spots, source.value, source.full, stack->pipeSettings().pad));
    }

    filtertest::FunctionSource source;
    HealRendererFilter heal;
    Tail tail;
    ImagePipeline pipeline;
    // Stacks released to their allocator may outlive the test.
    filtertest::RawVersion& version = *new filtertest::RawVersion;
    AssetPtr<TileStack> stack;
};

quint16 healPattern(int k, int x, int y)
{
    return quint16((x * 37 + y * 101 + k * 7919 + 40000) & 0xFFFF);
}

FakeSpot* heal(int id, QPointF centre, double radius, quint16 weight = 65535)
{
    auto* spot = new FakeSpot(id, centre, radius, QPoint(), weight);
    spot->mode = ICloneRegion::kHeal;
    return spot;
}

} // namespace

TEST(Heal, StageRunsForEnabledHealSpotsOnly)
{
    std::unique_ptr<FakeSpot> healSpot(heal(1, QPointF(10, 10), 5));
    FakeSpot clone(2, QPointF(10, 10), 5, QPoint(3, 3));
    std::unique_ptr<FakeSpot> disabledHeal(heal(3, QPointF(10, 10), 5));
    disabledHeal->setEnabled(false);
    const struct
    {
        HealSpots spots;
        bool runs;
    } cases[] = {{{healSpot.get()}, true}, {{&clone}, false}, {{&clone, disabledHeal.get()}, true}, {{}, false}};
    HealRendererFilter stage;
    PipeSettings pipe(0, true, nullptr, nullptr);
    for (const auto& c : cases) {
        filtertest::RawVersion version;
        version.configure = [&](Settings& s) { filtertest::addSpotLayer(s, c.spots); };
        std::unique_ptr<ProcessingSettings> settings(version.processingSettingsAcquire());
        EXPECT_EQ(stage.needsToRun(*settings, pipe), c.runs);
        EXPECT_EQ(stage.isLargeRadius(*settings, pipe), c.runs);
        EXPECT_TRUE(stage.isSlow(*settings, pipe));
    }
}

TEST(Heal, RingBufferKeepsFiveRowsAroundTheCentre)
{
    HealRing ring(3);
    EXPECT_GE(ring.stride, 3 + 4);
    EXPECT_EQ(ring.stride % 16, 0);
    for (int y = 0; y < 7; ++y) {
        unsigned short* row = ring.nextRow();
        for (int x = 0; x < 3; ++x)
            row[x] = static_cast<unsigned short>(y * 10 + x);
        if (y < 4)
            continue;
        for (int d = -2; d <= 2; ++d)
            EXPECT_EQ(ring.row(d)[1], (y - 2 + d) * 10 + 1) << y << " " << d;
    }
}

TEST(Heal, SpotsAtEdgesAndTileCornersMatchTheDefinition)
{
    const struct
    {
        QSize size;
        std::vector<std::tuple<QPointF, double, quint16>> spots;
    } cases[] = {
        // Left and top edges (reflected reads), a tile corner, a partial mask.
        {{600, 330}, {{{3, 100}, 9, 65535}, {{300, 2}, 8, 65535}, {{256, 256}, 12, 65535}, {{420, 150}, 10, 20000}}},
        // Right and bottom edges, the width a multiple of the tile size.
        {{512, 300}, {{{509, 120}, 9, 65535}, {{200, 297}, 7, 65535}, {{511, 299}, 6, 65535}}},
        // Spots in the left and top pads read, reflected, where spots just
        // inside the image write.
        {{300, 200}, {{{-5, 60}, 2.5, 65535}, {{7, 60}, 2.5, 65535}, {{100, -5}, 2.5, 65535}, {{100, 3}, 2.5, 65535}}},
    };
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<FakeSpot>> owned;
        HealSpots spots;
        for (const auto& s : c.spots) {
            owned.emplace_back(heal(int(owned.size()) + 1, std::get<0>(s), std::get<1>(s), std::get<2>(s)));
            spots.append(owned.back().get());
        }
        HealPipe pipe(c.size, healPattern);
        EXPECT_EQ(pipe.check(spots), QString()) << c.size.width();
    }
}

TEST(Heal, DotOnAGradientHealsAndFlatAreasStay)
{
    auto gradient = [](int k, int x, int y) { return quint16(std::clamp(8000 + 60 * x + 25 * y + 500 * k, 0, 65535)); };
    auto dotted = [gradient](int k, int x, int y) {
        return (x - 150) * (x - 150) + (y - 90) * (y - 90) <= 9 ? quint16(300) : gradient(k, x, y);
    };
    std::unique_ptr<FakeSpot> spot(heal(1, QPointF(150.5, 90.5), 9));
    HealPipe pipe(QSize(300, 200), dotted);
    const QList<AssetPtr<StackTile>> tiles = pipe.start({spot.get()});
    renderWithin(tiles);
    EXPECT_EQ(pipe.compare(tiles, ExpectedHeal({spot.get()}, dotted, QSize(300, 200), pipe.stack->pipeSettings().pad)),
              QString());
    int worst = 0;
    for (int y = 80; y <= 100; ++y)
        for (int x = 140; x <= 160; ++x)
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(int(filtertest::sample(tiles[0]->image(), k, x, y)) - gradient(k, x, y)));
    EXPECT_LE(worst, 655) << "within 1 % of white of the clean gradient";

    // A flat area: the passes keep it, the blend takes one off.
    auto flat = [](int, int, int) { return quint16(30000); };
    const ExpectedHeal flatHeal({spot.get()}, flat, QSize(300, 200), 4);
    EXPECT_EQ(flatHeal.smoothed(0, 150, 90), 30000);
    EXPECT_EQ(flatHeal.at(0, 150, 90), (30000u * 65535u) >> 16);
    HealPipe flatPipe(QSize(300, 200), flat);
    EXPECT_EQ(flatPipe.check({spot.get()}), QString());
}

TEST(Heal, SettingsChangeDuringAJobRestartsTheWaitingTiles)
{
    // The first job stops while drawing a mask; meanwhile the spot moves
    // (or the heal layer goes), and every tile must end with the new result.
    for (bool removeLayer : {false, true}) {
        std::unique_ptr<FakeSpot> before(heal(1, QPointF(100, 100), 10));
        std::unique_ptr<FakeSpot> after(heal(1, QPointF(300, 120), 12));
        auto started = std::make_shared<tasktest::Gate>();
        auto proceed = std::make_shared<tasktest::Gate>();
        before->beforeDrawing = std::make_shared<std::function<void()>>([started, proceed] {
            started->open();
            proceed->wait();
        });
        HealPipe pipe(QSize(520, 300), healPattern);
        const QList<AssetPtr<StackTile>> tiles = pipe.start({before.get()});
        // Workers take settings while the change happens: it flips a switch
        // in the function they call instead of replacing that function.
        const HealSpots first{before.get()};
        const HealSpots now = removeLayer ? HealSpots() : HealSpots{after.get()};
        auto changed = std::make_shared<std::atomic<bool>>(false);
        pipe.version.configure = [first, now, removeLayer, changed](Settings& s) {
            if (!changed->load())
                filtertest::addSpotLayer(s, first);
            else if (!removeLayer)
                filtertest::addSpotLayer(s, now);
        };
        auto rendering = std::async(std::launch::async, [&] { renderWithin(tiles); });
        ASSERT_TRUE(started->wait());
        changed->store(true);
        pipe.stack->versionSettingsChanged(1);
        proceed->open();
        rendering.wait();
        // A tile already delivered from the old job is stale: ask again.
        renderWithin(tiles);
        EXPECT_EQ(pipe.compare(tiles, ExpectedHeal(now, healPattern, QSize(520, 300), pipe.stack->pipeSettings().pad)),
                  QString())
            << removeLayer;
    }
}

TEST(Heal, ARequestWithoutAHealLayerGetsItsInputOnce)
{
    // Without a heal layer the step before the heal step is not cached, so
    // every lookup of an input makes a new tile; a request that still
    // reaches the renderer must be answered from one computed input, not
    // from an endless chain of fresh ones.
    auto samples = std::make_shared<std::atomic<qint64>>(0);
    HealPipe pipe(QSize(520, 300), [samples](int k, int x, int y) {
        samples->fetch_add(1);
        return healPattern(k, x, y);
    });
    pipe.start({});
    pipe.version.configure = [](Settings&) {};
    pipe.stack->versionSettingsChanged(0);
    const int step = pipe.stack->pipeline().step(QStringLiteral("HealRendererFilter"));
    ASSERT_FALSE(pipe.stack->steps().stepRuns.value(step));
    ASSERT_FALSE(pipe.stack->steps().stepCached.value(step - 1));
    const PipeSettings& settings = pipe.stack->pipeSettings();
    const qint64 perTile = qint64(settings.tileSize.width() + 2 * settings.pad)
                           * (settings.tileSize.height() + 2 * settings.pad) * 3;
    AssetPtr<HealingRenderer> renderer = HealingRenderer::forStack(pipe.stack);
    renderer->queueTile(1, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!renderer->queuedTiles().isEmpty() || !renderer->abortedTiles().isEmpty()) {
        if (samples->load() > 4 * perTile || std::chrono::steady_clock::now() > deadline) {
            // A renderer that keeps making inputs would swamp the tests after.
            ADD_FAILURE() << "request still open after " << samples->load() / perTile << " input tiles";
            std::_Exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_LE(samples->load(), perTile);
}

TEST(Heal, RandomSpotsMatchTheDefinition)
{
    std::mt19937 random(1217);
    for (int round = 0; round < 3; ++round) {
        const QSize size(300 + int(random() % 400), 200 + int(random() % 200));
        std::vector<std::unique_ptr<FakeSpot>> owned;
        HealSpots spots;
        const int count = 1 + int(random() % 5);
        for (int i = 0; i < count; ++i) {
            owned.emplace_back(heal(i + 1, QPointF(random() % size.width(), random() % size.height()),
                                    3 + random() % 20, quint16(1 + random() % 65535)));
            if (random() % 4 == 0)
                owned.back()->setEnabled(false);
            spots.append(owned.back().get());
        }
        HealPipe pipe(size, healPattern);
        EXPECT_EQ(pipe.check(spots), QString()) << "round " << round;
    }
}

// Large and small spots, some across tile corners and image edges, some with
// partial weights, for every tiling, each group of spots in one asset or
// pass by pass in bands: the bands follow the worker count, so the same runs
// again in processes with 1, 2 and 8 workers.
TEST(Heal, TilingsAndWorkerCountsMatchTheDefinition)
{
    std::mt19937 random(4711);
    const QSize size(700, 540);
    std::vector<std::unique_ptr<FakeSpot>> owned;
    HealSpots spots;
    const std::tuple<QPointF, double> fixed[] = {
        {{256, 256}, 60}, {{512, 300}, 25}, {{2, 520}, 14}, {{697, 4}, 11}, {{690, 530}, 30}};
    for (const auto& [centre, radius] : fixed)
        owned.emplace_back(heal(int(owned.size()) + 1, centre, radius));
    for (int i = 0; i < 4; ++i)
        owned.emplace_back(heal(int(owned.size()) + 1, QPointF(random() % size.width(), random() % size.height()),
                                5 + random() % 40, quint16(1 + random() % 65535)));
    for (const auto& spot : owned)
        spots.append(spot.get());
    HealPipe pipe(size, healPattern);
    std::unique_ptr<ExpectedHeal> expected;
    const qint64 bandedArea = HealingRenderer::s_bandedArea;
    for (qint64 banded : {bandedArea, qint64(0)})
        for (int tile : {256, 512, 1024}) {
            HealingRenderer::s_bandedArea = banded;
            const QList<AssetPtr<StackTile>> tiles = pipe.start(spots, tile);
            renderWithin(tiles);
            HealingRenderer::s_bandedArea = bandedArea;
            if (!expected)
                expected = std::make_unique<ExpectedHeal>(spots, healPattern, size, pipe.stack->pipeSettings().pad);
            EXPECT_EQ(pipe.compare(tiles, *expected), QString()) << "tiles of " << tile << (banded ? "" : ", in bands");
        }

    if (qEnvironmentVariableIsSet("HEAL_WORKERS_CHILD"))
        return;
    for (int cores : {1, 2, 8}) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CORES"), QString::number(cores));
        environment.insert(QStringLiteral("HEAL_WORKERS_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=Heal.TilingsAndWorkerCountsMatchTheDefinition")});
        ASSERT_TRUE(child.waitForFinished(180000)) << cores;
        EXPECT_EQ(child.exitCode(), 0) << cores << " workers\n" << child.readAllStandardOutput().toStdString();
    }
}
