#include "common/NullPluginHub.h"
#include "plugins/api/Plugin_0.h"

#include <gtest/gtest.h>

namespace {

// A hub that only answers "no"; it proves the interface's meta-object and
// signal signatures are usable by plug-ins.
using RecordingHub = NullPluginHub;

class MinimalPlugin : public Plugin_0
{
public:
    int priority() override { return 0; }
    QString name() override { return QStringLiteral("Minimal"); }
    QString group() override { return QString(); }
    bool init(PluginHub_0*, int, int, QString const&) override { return true; }
    bool registerFilters() override { return true; }
    bool registerOptions() override { return true; }
    bool finish() override { return true; }
    PluginDependency* createDependency(QString const&) override { return nullptr; }
    void toolWidgetCreated(QWidget*) override {}
    QStringList toolFiles() override { return {}; }
    QList<QWidget*> toolWidgets() override { return {}; }
};

} // namespace

TEST(PluginInterface, HubSignalsAndPluginVersion)
{
    RecordingHub hub;
    QStringList received;
    QObject::connect(&hub, &PluginHub_0::hotnessCleared, [&] { received << QStringLiteral("cleared"); });
    QObject::connect(&hub, &PluginHub_0::pluginDataInvalid, [&](const QString& name) { received << name; });
    // Plug-ins built against the interface connect by signature text.
    EXPECT_TRUE(QObject::connect(&hub, SIGNAL(pluginDataComplete(QString, const PluginData*)), &hub,
                                 SIGNAL(hotnessCleared())));
    EXPECT_GE(hub.metaObject()->indexOfSignal(
                  "settingsChanged(PluginImageSettings,PluginImageSettings,int)"),
              0);
    emit hub.hotnessCleared();
    emit hub.pluginDataInvalid(QStringLiteral("Minimal:histogram"));
    emit hub.pluginDataComplete(QStringLiteral("Minimal:histogram"), nullptr);
    EXPECT_EQ(received, QStringList({"cleared", "Minimal:histogram", "cleared"}));
    EXPECT_EQ(int(PluginHub_0::eBefore), 2);

    MinimalPlugin plugin;
    EXPECT_EQ(plugin.version(), 3);
}
