// Settings are copied for every pipe snapshot and notice, changed on every
// slider move (update, plus inverse and rows for the history step), diffed
// for history jumps, and flattened to rows and rebuilt on every save and
// load. These measure those paths on settings of 5 layers with 50 regions.
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "settings/RegionFactory.h"
#include "settings/Settings.h"
#include "settings/SettingsRegion.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTransform>

#include <benchmark/benchmark.h>

namespace {

// A shape with a handful of coordinates, serialised as one text line like
// the real shapes.
class BenchRegion : public SettingsRegion
{
public:
    explicit BenchRegion(RegionType regionType = eCircular) : SettingsRegion(regionType)
    {
        m_revision = 1;
    }
    const char* regionText() const override { return SettingsRegion::typeText(type); }
    int xmpVersion() const override { return 1; }
    QString toString() const override
    {
        QStringList parts{QString::number(regionid), QString::number(regionpos)};
        for (double value : points)
            parts.append(QString::number(value, 'g', 9));
        return parts.join(QLatin1Char(','));
    }
    bool fromString(QString text) override
    {
        const QStringList parts = text.split(QLatin1Char(','));
        if (parts.size() != 2 + int(std::size(points)))
            return false;
        regionid = parts[0].toInt();
        regionpos = parts[1].toInt();
        for (size_t i = 0; i < std::size(points); ++i)
            points[i] = parts[int(i) + 2].toDouble();
        return true;
    }
    bool renderAlpha(StackTile&, BImage*, const PipeSettings&, bool, SettingsLayer*) override
    {
        return false;
    }
    SettingsRegion* duplicate() const override { return new BenchRegion(*this); }
    bool operator==(const SettingsRegion& other) const override
    {
        return toString() == other.toString();
    }
    void applyTransform(const QTransform&) override {}

    double points[8] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
};

class BenchFactory : public RegionFactory
{
public:
    SettingsRegion* create(SettingsRegion::RegionType type) const override
    {
        return new BenchRegion(type);
    }
};

constexpr int kLayers = 5;
constexpr int kRegionsPerLayer = 10;

// A base layer holding every option at its default, four adjustment layers
// with a few options each, ten regions per layer.
Settings* buildSettings()
{
    auto* settings = new Settings(true);
    SettingsLayer* base = settings->layers.value(0);
    delete base->options;
    base->options = new OptionList(false);
    base->options->setString(FactoryOption::keywordlist, 0, QStringLiteral("sea,sky,harbour"), false);
    for (int id = 1; id < kLayers; ++id) {
        QMap<int, SettingsRegion*> none;
        auto* layer = new SettingsLayer(new OptionList(true), none);
        layer->layerId = id;
        layer->layerPos = id;
        layer->name = BString(QStringLiteral("Layer %1").arg(id));
        layer->options->setDouble(FactoryOption::exposureval, 0, 0.1 * id, false);
        layer->options->setInt(FactoryOption::sat, 0, id, false);
        layer->options->setDouble(FactoryOption::layerOpacity, 0, 0.5, false);
        settings->addLayer(layer);
    }
    for (SettingsLayer* layer : settings->layers) {
        for (int r = 0; r < kRegionsPerLayer; ++r) {
            auto* region = new BenchRegion;
            region->regionid = r;
            region->regionpos = r;
            region->points[0] = r;
            layer->addRegion(region);
        }
    }
    return settings;
}

// A slider move on layer 2 that also edits one of its regions.
Settings* buildChange()
{
    auto* change = new Settings(false);
    auto* layer = new SettingsLayer();
    layer->layerId = 2;
    layer->curRegion = -1;
    layer->options = new OptionList(true);
    layer->options->setDouble(FactoryOption::exposureval, 0, 0.75, false);
    auto* region = new BenchRegion;
    region->regionid = 3;
    region->regionpos = 3;
    region->points[1] = 9.0;
    layer->addRegion(region);
    change->layers.insert(2, layer);
    return change;
}

void BM_CopySettings(benchmark::State& state)
{
    const std::unique_ptr<Settings> settings(buildSettings());
    for (auto _ : state) {
        Settings copy(settings.get());
        benchmark::DoNotOptimize(copy.layers);
    }
}
BENCHMARK(BM_CopySettings);

void BM_UpdateInverseAndHistoryRows(benchmark::State& state)
{
    const std::unique_ptr<Settings> settings(buildSettings());
    const std::unique_ptr<Settings> change(buildChange());
    for (auto _ : state) {
        Settings undo(false);
        undo.inverse(settings.get(), change.get());
        NewSettingsItemMap rows;
        change->toSettingsItems(rows, DbID(1, 42), true, settings.get());
        settings->update(change.get(), true);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_UpdateInverseAndHistoryRows);

void BM_Update(benchmark::State& state)
{
    const std::unique_ptr<Settings> settings(buildSettings());
    const std::unique_ptr<Settings> change(buildChange());
    for (auto _ : state)
        settings->update(change.get(), true);
}
BENCHMARK(BM_Update);

void BM_Diff(benchmark::State& state)
{
    const std::unique_ptr<Settings> before(buildSettings());
    Settings after(before.get());
    const std::unique_ptr<Settings> change(buildChange());
    after.update(change.get(), true);
    for (auto _ : state) {
        Settings step(false);
        step.diff(before.get(), &after);
        benchmark::DoNotOptimize(step.layers);
    }
}
BENCHMARK(BM_Diff);

void BM_FlattenCompleteSettings(benchmark::State& state)
{
    const std::unique_ptr<Settings> settings(buildSettings());
    for (auto _ : state) {
        NewSettingsItemMap rows;
        settings->toSettingsItems(rows, DbID(1, 42), true, nullptr);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_FlattenCompleteSettings);

void BM_RebuildCompleteSettings(benchmark::State& state)
{
    const std::unique_ptr<Settings> settings(buildSettings());
    NewSettingsItemMap rows;
    settings->toSettingsItems(rows, DbID(1, 42), true, nullptr);
    state.counters["rows"] = rows.size();
    for (auto _ : state) {
        Settings rebuilt(false);
        rebuilt.fromSettingsItems(rows, true, true);
        benchmark::DoNotOptimize(rebuilt.layers);
    }
}
BENCHMARK(BM_RebuildCompleteSettings);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    static BenchFactory factory;
    RegionFactory::install(&factory);
    OptionList::buildFactoryDefaults();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
