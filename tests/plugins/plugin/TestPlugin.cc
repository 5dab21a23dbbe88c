// A plug-in library for the host's tests. One source, built several times
// with different compile definitions: name, group, interface version,
// priority, init() result, and whether the factory is exported. It reports
// what the host calls through the hub's startPluginData, so a fake hub in
// the test sees the calls and their order.
#include "plugins/api/PluginHub_0.h"
#include "plugins/api/Plugin_0.h"

namespace {

class TestPlugin : public Plugin_0
{
public:
    int version() override { return TEST_PLUGIN_VERSION; }
    int priority() override { return TEST_PLUGIN_PRIORITY; }
    // Texts are built on the heap: the host may keep them after the
    // library is unloaded.
    QString name() override { return QString::fromLatin1(TEST_PLUGIN_NAME); }
    QString group() override { return QString::fromLatin1(TEST_PLUGIN_GROUP); }
    bool init(PluginHub_0* hub, int id, int groupId, QString const& path) override
    {
        m_hub = hub;
        report(QString::fromLatin1("init:%1:%2:%3:%4").arg(name()).arg(id).arg(groupId).arg(path));
        return TEST_PLUGIN_INIT;
    }
    bool registerFilters() override
    {
        report(QString::fromLatin1("registerFilters:") + name());
        return true;
    }
    bool registerOptions() override { return true; }
    bool finish() override
    {
        report(QString::fromLatin1("finish:") + name());
        return true;
    }
    PluginDependency* createDependency(QString const&) override { return nullptr; }
    void toolWidgetCreated(QWidget*) override {}
    QStringList toolFiles() override { return QStringList(); }
    QList<QWidget*> toolWidgets() override { return QList<QWidget*>(); }

private:
    void report(const QString& text)
    {
        if (m_hub)
            m_hub->startPluginData(text);
    }

    PluginHub_0* m_hub = nullptr;
};

} // namespace

#if TEST_PLUGIN_FACTORY
extern "C" __attribute__((visibility("default"))) Plugin_0* t5plugin()
{
    return new TestPlugin;
}
#endif
