// The curves stage: its four tables against the spline and level formulas
// (defaults, equal input levels, gamma, point counts out of range, arrays of
// the wrong type), the mapping order (channel, then master) with region
// layers going to the scratch image, and the version's table cache under
// threads mixing two settings revisions.
#include "filters/tone/CurveTableCache.h"
#include "filters/tone/CurvesFilter.h"

#include "color/CGammaLut.h"
#include "color/Spline.h"
#include "core/base/BError.h"
#include "options/FactoryOptionTable.h"
#include "pipe/engine/Darodere.h"

#include "../ToneTestSupport.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace filtertest;
using namespace tonetest;

namespace {

struct Curve
{
    std::vector<int> x{0, 65535}, y{0, 65535};
    int count = -1; // -1: the number of points
    int inLow = 0, inHigh = 65535, outLow = 0, outHigh = 65535;
    double gamma = 1.0;
};

// The eight options of four curves (master, red, green, blue), 20 points a row.
void setCurves(OptionList* options, const Curve (&curves)[4])
{
    int2Array n(4, 1), x(4, 20), y(4, 20), ilo(4, 1), ihi(4, 1), olo(4, 1), ohi(4, 1);
    float2Array gamma(4, 1);
    for (int j = 0; j < 4; ++j) {
        const Curve& c = curves[j];
        n.set(0, j, quint16(c.count < 0 ? int(c.x.size()) : c.count));
        for (size_t k = 0; k < c.x.size(); ++k) {
            x.set(int(k), j, quint16(c.x[k]));
            y.set(int(k), j, quint16(c.y[k]));
        }
        ilo.set(0, j, quint16(c.inLow));
        ihi.set(0, j, quint16(c.inHigh));
        olo.set(0, j, quint16(c.outLow));
        ohi.set(0, j, quint16(c.outHigh));
        gamma.set(0, j, c.gamma);
    }
    options->setBool(FactoryOption::curveson, 0, true, false);
    options->setVariant(FactoryOption::curves_m_cn, 0, QVariant::fromValue(n), false);
    options->setVariant(FactoryOption::curves_m_cx, 0, QVariant::fromValue(x), false);
    options->setVariant(FactoryOption::curves_m_cy, 0, QVariant::fromValue(y), false);
    options->setVariant(FactoryOption::curves_m_ilo, 0, QVariant::fromValue(ilo), false);
    options->setVariant(FactoryOption::curves_m_ihi, 0, QVariant::fromValue(ihi), false);
    options->setVariant(FactoryOption::curves_m_olo, 0, QVariant::fromValue(olo), false);
    options->setVariant(FactoryOption::curves_m_ohi, 0, QVariant::fromValue(ohi), false);
    options->setVariant(FactoryOption::curves_m_imid, 0, QVariant::fromValue(gamma), false);
}

// One curve's table from the formulas; points beyond the 20 a row holds
// are not used.
std::vector<int> expectedTable(const Curve& c)
{
    const quint16* lin = Darodere::sRgbLut()->linearisingTable();
    const int n = std::min(c.count < 0 ? int(c.x.size()) : c.count, 20);
    std::vector<int> table(65536);
    if (n == 0) {
        for (int v = 0; v < 65536; ++v)
            table[size_t(v)] = v;
        return table;
    }
    std::vector<double> xs(20, double(lin[0])), ys(20, double(lin[0]));
    for (size_t k = 0; k < c.x.size(); ++k) {
        xs[k] = lin[c.x[k]];
        ys[k] = lin[c.y[k]];
    }
    Spline spline;
    spline.init(n, xs.data(), ys.data());
    const double ilo = lin[c.inLow], ihi = lin[c.inHigh], olo = lin[c.outLow], ohi = lin[c.outHigh];
    for (int v = 0; v < 65536; ++v) {
        double u = ihi == ilo ? 65535 : (v - ilo) * 65536 / (ihi - ilo);
        u = std::clamp(u, 0.0, 65535.0);
        if (c.gamma != 1)
            u = std::pow(u / 65535, c.gamma) * 65535;
        double s = 0;
        spline.applySpline(n, u, s);
        table[size_t(v)] = int(std::clamp(std::trunc(s * (ohi - olo) / 65536 + olo + 0.5), 0.0, 65535.0));
    }
    return table;
}

std::vector<quint16> built(OptionList const* options)
{
    std::vector<quint16> tables(4 * 65536);
    CurveTableCache::build(CurveTableCache::Arrays::read(options), tables.data());
    return tables;
}

// A version that keeps the curve tables.
class CurvesVersion : public PipeVersion
{
public:
    QString cameraName() const override { return QStringLiteral("GenericJpeg"); }
    BaseAssetPtr cameraReader() const override { return BaseAssetPtr(); }
    CurveTableCache* curveTables() override { return &cache; }
    CurveTableCache cache;
};

} // namespace

TEST(Curves, TablesFollowTheSplineAndLevelFormulas)
{
    const Curve plain;
    Curve equalLevels;
    equalLevels.inLow = equalLevels.inHigh = 30000;
    Curve gammaHalf;
    gammaHalf.gamma = 0.5;
    Curve sCurve;
    sCurve.x = {0, 16000, 48000, 65535};
    sCurve.y = {0, 12000, 52000, 65535};
    sCurve.inLow = 2000;
    sCurve.inHigh = 60000;
    sCurve.outLow = 1000;
    sCurve.outHigh = 64000;
    Curve none;
    none.count = 0;
    Curve one;
    one.count = 1;
    one.outLow = 5000;
    Curve tooMany = sCurve;
    tooMany.count = 299; // the arrays hold 20 a row; the next row is not read
    struct Case
    {
        const char* what;
        Curve curves[4];
    };
    const Case cases[] = {
        {"defaults", {plain, plain, plain, plain}},
        {"equal input levels on red", {plain, equalLevels, plain, plain}},
        {"gamma 0.5 on the master", {gammaHalf, sCurve, plain, plain}},
        {"counts 0 and 1", {plain, none, one, sCurve}},
        {"count above the row", {tooMany, plain, tooMany, gammaHalf}},
    };
    for (const Case& c : cases) {
        auto layer = optionLayer(0);
        setCurves(layer->options, c.curves);
        const std::vector<quint16> tables = built(layer->options);
        for (int j = 0; j < 4; ++j) {
            const std::vector<int> expected = expectedTable(c.curves[j]);
            for (int v = 0; v < 65536; ++v)
                ASSERT_EQ(tables[size_t(j) * 65536 + size_t(v)], expected[size_t(v)])
                    << c.what << " curve " << j << " at " << v;
        }
    }
    // The default curve is the identity but for white, whose input scaling
    // is limited before the output scaling.
    auto layer = optionLayer(0);
    const Curve defaults[4];
    setCurves(layer->options, defaults);
    const std::vector<quint16> tables = built(layer->options);
    for (int v : {0, 1, 1000, 32768, 65534})
        EXPECT_EQ(tables[size_t(v)], v);
    EXPECT_EQ(tables[65535], 65534);
    // Equal input levels send every input to the curve's top.
    EXPECT_EQ(expectedTable(equalLevels)[0], expectedTable(equalLevels)[65535]);
    // A gamma of 0.5 brightens mid-tones.
    EXPECT_GT(expectedTable(gammaHalf)[16384], 16384 + 10000);
}

TEST(Curves, WrongTypedArraysLeaveEveryCurveAsItIs)
{
    auto layer = optionLayer(0);
    layer->options->setBool(FactoryOption::curveson, 0, true, false);
    for (int id : {int(FactoryOption::curves_m_cn), int(FactoryOption::curves_m_cx)})
        layer->options->setVariant(id, 0, QVariant(QStringLiteral("not an array")), false);
    const CurveTableCache::Arrays arrays = CurveTableCache::Arrays::read(layer->options);
    EXPECT_EQ(arrays.count.get(0, 0), 65535);
    const std::vector<quint16> tables = built(layer->options);
    for (size_t i = 0; i < tables.size(); i += 97)
        ASSERT_EQ(tables[i], i % 65536);
}

TEST(Curves, ChannelsThenMasterAndRegionLayersGoToTheScratchImage)
{
    CurvesFilter filter;
    EXPECT_EQ(filter.name(), QStringLiteral("Curves"));
    auto settings = developSettings();
    CurvesVersion version;
    Curve lift;
    lift.x = {0, 30000, 65535};
    lift.y = {0, 40000, 65535};
    Curve drop;
    drop.x = {0, 30000, 65535};
    drop.y = {0, 20000, 65535};
    Curve gammaHalf;
    gammaHalf.gamma = 0.5;
    const Curve curves[4] = {gammaHalf, lift, drop, Curve()};
    for (bool withVersion : {true, false}) {
        PipeFor p(PipeSettings::eJpegFile, nullptr);
        p.pipe.version = withVersion ? &version : nullptr;
        for (int id : {0, 1}) {
            auto layer = optionLayer(id);
            EXPECT_FALSE(filter.needsToRunLayer(*settings, p.pipe, layer.get()));
            setCurves(layer->options, curves);
            EXPECT_TRUE(filter.needsToRunLayer(*settings, p.pipe, layer.get()));
            const std::vector<quint16> t = built(layer->options);
            auto input = randomTile(quint32(id + 40), 65536);
            AssetPtr<StackTile> tile = tileOf(*input);
            filter.runLayer(*settings, p.pipe, *tile, layer.get());
            EXPECT_EQ(tile->needsBlending(), id != 0);
            BImage* result = id ? tile->tempImage() : tile->image();
            if (id) {
                EXPECT_EQ(maxDifference(*tile->image(), *input), 0);
            }
            for (int k = 0; k < 3; ++k)
                for (int y = -2; y < 18; ++y)
                    for (int x = -2; x < 18; ++x) {
                        const int v = sample(*input, x, y, k);
                        ASSERT_EQ(sample(*result, x, y, k), t[t[size_t(k + 1) * 65536 + size_t(v)]])
                            << "layer " << id << " plane " << k << " at " << x << "," << y;
                    }
        }
    }
    // No option list: an error, not a silent skip.
    SettingsLayer bare;
    PipeFor p(PipeSettings::eJpegFile, nullptr);
    EXPECT_THROW(filter.needsToRunLayer(*settings, p.pipe, &bare), BError);
    AssetPtr<StackTile> tile = tileOf(*randomTile(1, 100));
    EXPECT_THROW(filter.runLayer(*settings, p.pipe, *tile, &bare), BError);
}

TEST(Curves, CachedTablesAlwaysMatchTheTilesOwnArrays)
{
    // Two settings revisions race over three layers while the version
    // flags the tables now and then: every tile must map through the
    // tables of its own arrays.
    Curve lift;
    lift.x = {0, 30000, 65535};
    lift.y = {0, 40000, 65535};
    const Curve first[4] = {lift, Curve(), Curve(), Curve()};
    Curve drop = lift;
    drop.y = {0, 20000, 65535};
    const Curve second[4] = {Curve(), drop, Curve(), lift};
    auto a = optionLayer(0), b = optionLayer(0);
    setCurves(a->options, first);
    setCurves(b->options, second);
    const CurveTableCache::Arrays revisions[2] = {CurveTableCache::Arrays::read(a->options),
                                                 CurveTableCache::Arrays::read(b->options)};
    const std::vector<quint16> expected[2] = {built(a->options), built(b->options)};
    ASSERT_NE(expected[0], expected[1]);
    CurveTableCache cache;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            QRandomGenerator random(quint32(1000 + t));
            for (int i = 0; i < 40; ++i) {
                const int revision = random.bounded(2);
                if (random.bounded(10) == 0)
                    cache.invalidateAll();
                cache.withTables(random.bounded(3), revisions[revision], [&](const quint16* tables) {
                    if (!std::equal(tables, tables + 4 * 65536, expected[revision].begin()))
                        ++wrong;
                });
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
