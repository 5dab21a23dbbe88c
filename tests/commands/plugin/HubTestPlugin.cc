// A plug-in library for the hub's tests, built from the plug-in interface
// headers and Qt only, loaded by the real plug-in manager. One source, built
// with different names and groups; HUB_TEST_THROWS makes registerOptions
// throw a text. It adds a pass-through stage, a stage that declares its left
// neighbour and an undeclared tile, a pass-through layer stage and a few
// refused placements; registers options; provides data on the built-in
// histogram; connects to the hub's signals by member pointer; and reports
// what it saw through the exported hubTestState().
#include "plugins/api/HistogramData.h"
#include "plugins/api/PluginHub_0.h"
#include "plugins/api/Plugin_0.h"

#include "HubTestState.h"
#include "common/PlainPluginFilter.h"

#include <QObject>
#include <QStringList>

namespace {

HubTestState s_state;

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString stagePrefix()
{
    return QString::fromLatin1(HUB_TEST_NAME);
}

// Leaves the tile as the previous step made it (the host hands it over in
// the stage's format).
class PassStage : public PlainPluginFilter
{
public:
    QString name() override { return stagePrefix() + QLatin1String("Pass"); }
};

// Declares the previous step's tile to its left; while running it reads
// that tile and also asks for the one to its right, which it did not
// declare (null, and the host fails the tile with "Old tile list" unless
// the tile has no right neighbour). Only runs when asked to.
class NeighbourStage : public PassStage
{
public:
    QString name() override { return stagePrefix() + QLatin1String("Neighbour"); }
    bool needsToRun(PluginImageSettings_0 const&, PluginPipeSettings_0 const&) override { return enabled; }
    QList<PluginDependency*> prerequisites(PluginImageSettings_0 const&, PluginPipeSettings_0 const& pipe,
                                           PluginTile_0 const& tile) override
    {
        if (tile.col() == 0)
            return {};
        return {pipe.tileAt(tile.col() - 1, tile.row(), tile.step() - 1)};
    }
    bool run(PluginImageSettings_0 const&, PluginPipeSettings_0 const& pipe, PluginTile_0& tile) override
    {
        s_state.neighbourRuns.fetch_add(1);
        if (tile.col() > 0 && pipe.tileAt(tile.col() - 1, tile.row(), tile.step() - 1))
            s_state.leftSeen.fetch_add(1);
        if (askUndeclared && !pipe.tileAt(tile.col() + 1, tile.row(), tile.step() - 1))
            s_state.undeclaredNull.fetch_add(1);
        return true;
    }
    bool enabled = false;
    bool askUndeclared = false;
};

class PassLayers : public PlainPluginLayerFilter
{
public:
    QString name() override { return stagePrefix() + QLatin1String("Layers"); }
};

// Data of the plug-in's own making on the built-in histogram of a step: the
// host must recognise it as plug-in data, and the plug-in the histogram.
class HistogramTotal : public PluginData_0
{
public:
    QList<PluginDependency*> prerequisites(PluginImageSettings_0 const&, PluginPipeSettings_0 const& pipe) const override
    {
        return {pipe.dependency(QStringLiteral("TarvelBuiltin:histogram_Sharpen"))};
    }
    int run(PluginImageSettings_0 const&, PluginPipeSettings_0 const& pipe) override
    {
        auto* histogram =
            dynamic_cast<HistogramData*>(pipe.dependency(QStringLiteral("TarvelBuiltin:histogram_Sharpen")));
        if (!histogram)
            return 0;
        s_state.histogramTotal = histogram->totalSamples();
        return eDone;
    }
    bool requiresDisk() const override { return false; }
    QString filterName() const override { return QStringLiteral("Sharpen"); }
};

// Named like a built-in stage: the pipe refuses it.
class CollidingStage : public PassStage
{
public:
    QString name() override { return QStringLiteral("Sharpen"); }
};

class HubTestPlugin : public QObject, public Plugin_0
{
public:
    int priority() override { return 20; }
    QString name() override { return QString::fromLatin1(HUB_TEST_NAME); }
    QString group() override { return QString::fromLatin1(HUB_TEST_GROUP); }
    bool init(PluginHub_0* hub, int, int, QString const&) override
    {
        m_hub = hub;
        s_state.events.append(QStringLiteral("init:addFilter=") + yesNo(hub->addFilter(&m_pass, PluginHub_0::eEnd, {})));
        // By member pointer: the host's executable must export the hub
        // interface's meta-object for this to resolve.
        connect(hub, &PluginHub_0::hotnessChanged, this, [this](PluginImageSettings const&) {
            s_state.events.append(QStringLiteral("hotnessChanged"));
            s_state.changeInHotness = m_hub->beginSettingsChange(QStringLiteral("inside"));
        });
        connect(hub, &PluginHub_0::hotnessCleared, this, [] { s_state.events.append(QStringLiteral("hotnessCleared")); });
        connect(hub, &PluginHub_0::settingsChanged, this, [](PluginImageSettings const&, PluginImageSettings const&, int layer) {
            s_state.events.append(QStringLiteral("settingsChanged:%1").arg(layer));
            if (s_state.throwInSettingsChanged)
                throw QStringLiteral("a faulty slot");
        });
        connect(hub, &PluginHub_0::pluginDataInvalid, this,
                [](QString const& name) { s_state.events.append(QStringLiteral("invalid:") + name); });
        connect(hub, &PluginHub_0::pluginDataComplete, this, [](QString const& name, PluginData const* data) {
            s_state.events.append(QStringLiteral("complete:") + name);
            s_state.completedData = data;
        });
        return true;
    }
    bool registerFilters() override
    {
        s_state.placed = {m_hub->addFilter(&m_pass, PluginHub_0::eAfter, QStringLiteral("Sharpen")),
                          m_hub->addFilter(&m_neighbour, PluginHub_0::eBefore, QStringLiteral("NoiseNinja")),
                          m_hub->addFilter(&m_layers, PluginHub_0::eAfter, QStringLiteral("NoiseNinja")),
                          m_hub->addFilter(&m_colliding, PluginHub_0::eEnd, QString()),
                          m_hub->addFilter(&m_pass, PluginHub_0::eAfter, QStringLiteral("NoSuchStep"))};
        return true;
    }
    bool registerOptions() override
    {
        s_state.events.append(QStringLiteral("registerOptions:")
                              + yesNo(m_hub->addIntOption(1, QStringLiteral("kitStrength"),
                                                          QStringLiteral("Strength"), QString(), QString(), 3, 0, 0)));
#ifdef HUB_TEST_THROWS
        throw QStringLiteral("options refused");
#endif
        return true;
    }
    bool finish() override
    {
        s_state.hubStepAtFinish = m_hub->step(&m_pass);
        return true;
    }
    PluginDependency* createDependency(QString const& name) override
    {
        return name == QLatin1String("histogramTotal") ? new HistogramTotal : nullptr;
    }
    void toolWidgetCreated(QWidget*) override { s_state.events.append(QStringLiteral("toolWidgetCreated")); }
    QStringList toolFiles() override { return {QStringLiteral("kit.ui"), QStringLiteral("/abs/other.ui")}; }
    QList<QWidget*> toolWidgets() override { return {}; }

    NeighbourStage m_neighbour;

private:
    PluginHub_0* m_hub = nullptr;
    PassStage m_pass;
    PassLayers m_layers;
    CollidingStage m_colliding;
};

HubTestPlugin* s_plugin = nullptr;

} // namespace

extern "C" __attribute__((visibility("default"))) Plugin_0* t5plugin()
{
    s_plugin = new HubTestPlugin;
    return s_plugin;
}

extern "C" __attribute__((visibility("default"))) HubTestState* hubTestState()
{
    return &s_state;
}

// Switches the neighbour stage on and whether it asks for an undeclared tile.
extern "C" __attribute__((visibility("default"))) void hubTestNeighbour(bool enabled, bool askUndeclared)
{
    if (s_plugin) {
        s_plugin->m_neighbour.enabled = enabled;
        s_plugin->m_neighbour.askUndeclared = askUndeclared;
    }
}
