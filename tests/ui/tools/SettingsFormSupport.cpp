#include "SettingsFormSupport.h"

#include "commands/selection/Commander.h"
#include "commands/bulk/SettingsChangedCmd.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <QMap>

namespace toolstest {

namespace {

void pushChange(const Version& version, Settings* change, const QString& text)
{
    QList<DbID> versions{version->id()};
    Commander::instance()->push(new SettingsChangedCmd(versions, change, text, QStringList()));
}

} // namespace

void setOptionValue(OptionList& list, const QString& name, const QVariant& value)
{
    switch (value.type()) {
    case QVariant::Double:
        list.setDouble(name, 0, value.toDouble());
        break;
    case QVariant::Bool:
        list.setBool(name, 0, value.toBool());
        break;
    case QVariant::String:
        list.setString(name, 0, value.toString());
        break;
    default:
        list.setInt(name, 0, value.toInt());
        break;
    }
}

void changeOption(const Version& version, const QString& name, const QVariant& value)
{
    auto* list = new OptionList(true);
    list->setBool(QStringLiteral("optionchanged"), 0, true);
    setOptionValue(*list, name, value);
    const Settings& settings = version->settingsAsset()->settings;
    const SettingsLayer* current = settings.layerByID(settings.curLayer);
    QMap<int, SettingsRegion*> noRegions;
    auto* layer = new SettingsLayer(list, noRegions);
    layer->layerId = current ? current->layerId : 0;
    layer->layerPos = current ? current->layerPos : 0;
    auto* change = new Settings(false);
    change->addLayer(layer);
    // Every change its own step, as separate gestures are.
    version->settingsAsset()->closeCurrentHistory();
    pushChange(version, change, name);
}

void addLayer(const Version& version, int id)
{
    auto* change = new Settings(false);
    auto* layer = new SettingsLayer;
    layer->layerId = id;
    layer->layerPos = version->settingsAsset()->settings.layers.size();
    layer->name = BString(QStringLiteral("Layer %1").arg(id));
    layer->setsName = true;
    change->addLayer(layer);
    change->curLayer = id;
    pushChange(version, change, QStringLiteral("Add Layer"));
}

void switchLayer(const Version& version, int id)
{
    auto* change = new Settings(false);
    change->curLayer = id;
    pushChange(version, change, QStringLiteral("Switch Layer"));
}

} // namespace toolstest
