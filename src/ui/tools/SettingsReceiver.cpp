#include "ui/tools/SettingsReceiver.h"

#include "cameras/base/CameraReader.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "commands/bulk/SettingsChangedCmd.h"
#include "core/state/Globals.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionChangeList.h"
#include "options/OptionList.h"
#include "options/OptionListXmp.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/tools/ImageCursorMode.h"
#include "ui/tools/OptionBot.h"
#include "ui/tools/SettingsWindow.h"

#include <QDebug>
#include <QMap>
#include <QVariant>

#include <memory>

namespace {

// The built-in white-balance options whose reset asks the camera.
constexpr int kKelvinId = 87;
constexpr int kTintId = 88;
// The white-balance preset a reset of temperature and tint goes back to:
// "whitetype"'s default, the camera's own setting.
constexpr int kAsShotPreset = 8;
// The click-white-balance cursor mode of the image tool bar.
constexpr int kClickWhiteMode = 2;

unsigned receiverOptionFlags(const OptionList& list, int id, int owner)
{
    const OptionTable* table = list.constTable();
    const OptionTable::BaseNode* node = table ? table->node(table->lookUp(id, owner)) : nullptr;
    return node ? node->flags : 0;
}

} // namespace

bool SettingsReceiver::optionsAboutToChange(OptionChangeList&, bool)
{
    return true;
}

bool SettingsReceiver::optionChanged(OptionChangeList&, bool)
{
    return m_panel != nullptr;
}

bool SettingsReceiver::optionEnable(OptionChangeList&, bool)
{
    return false;
}

bool SettingsReceiver::sendAllChanges()
{
    return true;
}

bool SettingsReceiver::optionChanged(OptionChangeList&, bool, const QList<QObject*>&)
{
    return true;
}

bool SettingsReceiver::doMoreDependencies(OptionChangeList&, bool)
{
    return true;
}

QString SettingsReceiver::optionName(const QObject* who)
{
    const QString name = who ? who->objectName() : QString();
    const int cut = name.lastIndexOf(QLatin1Char('_'));
    return cut < 0 ? name : name.left(cut);
}

bool SettingsReceiver::resolve(const QString& name, QObject* who, Resolved& out)
{
    QString group;
    QObject* at = who;
    for (; at && !qobject_cast<SettingsWindow*>(at); at = at->parent()) {
        if (group.isEmpty())
            group = at->property("TARVEL_PLUGIN_GROUP").toString();
        if (out.plugin.isEmpty())
            out.plugin = at->property("TARVEL_PLUGIN_NAME").toString();
    }
    m_panel = at;
    out.owner = 0;
    if (!group.isEmpty()) {
        const PluginGroupNames* groups = PluginGroupNames::installed();
        out.owner = groups ? groups->groupId(group) : -1;
        if (out.owner < 0)
            return false;
    }
    const OptionList names(true);
    out.id = names.idFromName(name, out.owner);
    return out.id >= 0;
}

void SettingsReceiver::setOption(int i, QObject* who, bool preClose)
{
    change(Kind::Int, i, who, preClose);
}

void SettingsReceiver::setOption(QString s, QObject* who, bool preClose)
{
    change(Kind::String, s, who, preClose);
}

void SettingsReceiver::setOption(bool b, QObject* who, bool preClose)
{
    change(Kind::Bool, b, who, preClose);
}

void SettingsReceiver::setOption(QColor color, QObject* who, bool preClose)
{
    change(Kind::Color, color, who, preClose);
}

void SettingsReceiver::change(Kind kind, const QVariant& value, QObject* who, bool preClose)
{
    const QString name = optionName(who);
    const AssetPtr<VersionAsset> hot = Commander::instance()->hotness();
    if (!hot)
        return;
    AutoUser versionUser;
    if (hot->waitBlock(versionUser) != 0)
        return;
    Resolved option;
    if (!resolve(name, who, option))
        return;

    auto list = std::make_unique<OptionList>(true);
    const int id = option.id;
    const int owner = option.owner;
    bool ok = false;
    const int type = list->getType(id, owner, ok);
    const QString displayName = list->getDisplayName(id, owner);
    if (kind != Kind::Int || !name.toLower().startsWith(QLatin1String("zoom"))) {
        list->setBool(QStringLiteral("optionchanged"), 0, true);
        list->setBool(QStringLiteral("hasSettings"), 0, true);
    }

    const QString on = tr("On");
    const QString off = tr("Off");
    QString text;
    switch (kind) {
    case Kind::Int: {
        const int i = value.toInt();
        QString valueText;
        if (type == OptionTable::eInt) {
            const int stored =
                OptionBot::instance().contains(name) ? OptionBot::instance().transformer(name).xformFromDisplay(i) : i;
            list->setInt(id, owner, stored, false);
            valueText = QString::number(stored);
        } else if (type == OptionTable::eDouble) {
            const double stored = i / 100.0;
            list->setDouble(id, owner, stored, false);
            valueText = QString::number(stored, 'g', 2);
        } else if (type == OptionTable::eBool) {
            list->setBool(id, owner, i != 0, false);
            valueText = i != 0 ? on : off;
        }
        text = displayName + QStringLiteral(" = ") + valueText;
        break;
    }
    case Kind::String: {
        const QString s = value.toString();
        QString shown = s;
        if (type == OptionTable::eInt) {
            list->setInt(id, owner, s.toInt(nullptr, 10), false);
        } else if (type == OptionTable::eDouble) {
            list->setDouble(id, owner, s.toDouble(), false);
        } else if (type == OptionTable::eBool) {
            const bool b = s == QLatin1String("true") || s == QLatin1String("TRUE");
            list->setBool(id, owner, b, false);
            shown = b ? on : off;
        } else if (type == OptionTable::eString) {
            list->setString(id, owner, s, false);
        }
        text = displayName + QStringLiteral(" = ") + shown;
        break;
    }
    case Kind::Bool: {
        const bool b = value.toBool();
        list->setBool(id, owner, b, false);
        text = displayName + (b ? QStringLiteral(" On") : QStringLiteral(" Off"));
        break;
    }
    case Kind::Color:
        list->setInt(id, owner, int(value.value<QColor>().rgb()), false);
        text = QStringLiteral("Set Option(QColor)");
        break;
    }

    const AssetPtr<SettingsAsset> settingsAsset = hot->settingsAsset();
    const BaseAssetPtr master = hot->imageMaster();
    AssetPtr<CameraReaderAsset> reader;
    if (auto* imageMaster = dynamic_cast<ImageMasterAsset*>(master.get()))
        reader = imageMaster->cameraReaderAsset();
    QString edited = name;
    doDependencies(edited, owner, list.get(), reader, settingsAsset, option.plugin);
    // The rules drop an edit they cannot complete by emptying the list.
    if (!list->contains(id, owner))
        return;
    hot->doDependencies(list.get());

    AutoUser settingsUser;
    if (!settingsAsset || settingsAsset->waitBlock(settingsUser) != 0)
        return;
    // The current layer is read under the data lock, which workers take to
    // read the settings; the push happens after it is released, since the
    // command's notices make panels wait for assets that workers compute
    // under that lock. Edits come from this thread only, so nothing moves
    // the layer in between.
    int layerId = 0;
    int layerPos = 0;
    {
        SettingsDataLocker locked(settingsAsset.get());
        if (preClose)
            settingsAsset->closeCurrentHistory();
        const Settings& current = settingsAsset->settings;
        const SettingsLayer* currentLayer = current.layerByID(current.curLayer);
        if (currentLayer && !(kind == Kind::String && current.curLayer < 0)) {
            layerId = currentLayer->layerId;
            layerPos = currentLayer->layerPos;
        }
    }

    auto settings = std::make_unique<Settings>(false);
    QMap<int, SettingsRegion*> noRegions;
    auto* layer = new SettingsLayer(list.release(), noRegions);
    layer->layerId = layerId;
    layer->layerPos = layerPos;
    settings->addLayer(layer, -1);
    if (kind == Kind::String)
        settings->curLayer = layerId;

    QList<DbID> versions{hot->id()};
    const bool bulk = kind == Kind::Int && (receiverOptionFlags(*layer->options, id, owner) & OptMetadata);
    if (bulk) {
        Commander::instance()->push(new BulkSettingsChangedCmd(versions, settings.get(), text, QString()));
    } else {
        Commander::instance()->push(new SettingsChangedCmd(versions, settings.release(), text, QStringList()));
    }
}

bool SettingsReceiver::clearOption(QObject* who)
{
    const QString objectName = who ? who->objectName() : QString();
    if (!objectName.contains(QLatin1Char('_'))) {
        qDebug().noquote() << QStringLiteral("This object doesn't correspond to a valid option in clearOption \"%1\"")
                                  .arg(objectName);
        return false;
    }
    const QString name = optionName(who);
    Resolved option;
    resolve(name, who, option);
    if (option.owner < 0)
        return false;
    const OptionList* defaults = globals ? globals->referenceOptions : nullptr;
    const int id = defaults ? defaults->idFromName(name, option.owner) : -1;
    if (id < 0 || !defaults->contains(id, option.owner))
        return false;

    if (option.owner == 0 && (id == kKelvinId || id == kTintId)) {
        const AssetPtr<VersionAsset> hot = Commander::instance()->hotness();
        if (!hot)
            return true;
        auto* master = dynamic_cast<ImageMasterAsset*>(hot->imageMaster().get());
        const AssetPtr<CameraReaderAsset> readerAsset = master ? master->cameraReaderAsset() : AssetPtr<CameraReaderAsset>();
        AutoUser user;
        CameraReader* reader = nullptr;
        if (readerAsset && readerAsset->waitBlock(user) == 0)
            reader = readerAsset->reader;
        // A master whose file no reader takes has no camera to ask: the
        // reset is dropped rather than guessed.
        if (!reader) {
            qDebug("SettingsReceiver::clearOption() - no camera reader for the white balance of \"%s\"",
                   qPrintable(name));
            return true;
        }
        float red = 0;
        float green = 0;
        float blue = 0;
        reader->getWB(red, green, blue, kAsShotPreset);
        int temperature = 0;
        int tint = 0;
        reader->calcTemp(red, green, blue, &temperature, &tint);
        setOption(id == kKelvinId ? temperature : tint, who, true);
        return true;
    }

    bool ok = false;
    switch (defaults->getType(id, option.owner, ok)) {
    case OptionTable::eInt: {
        int value = defaults->getInt(id, option.owner, ok);
        if (OptionBot::instance().contains(name))
            value = OptionBot::instance().transformer(name).xformFromOption(value);
        setOption(value, who, true);
        break;
    }
    case OptionTable::eDouble:
        setOption(QString::number(defaults->getDouble(id, option.owner, ok), 'g', 6), who, true);
        break;
    case OptionTable::eBool:
        setOption(defaults->getBool(id, option.owner, ok), who, true);
        break;
    case OptionTable::eString:
        setOption(defaults->getString(id, option.owner, ok).toQString(), who, true);
        break;
    default:
        break;
    }
    return true;
}

void SettingsReceiver::buttonClick(QObject* who)
{
    qDebug("FIXME: SettingsReceiver::buttonClick");
    QString name = who ? who->objectName() : QString();
    const int cut = name.lastIndexOf(QLatin1Char('_'));
    if (cut > 0)
        name = name.left(cut);
    if (name.isEmpty())
        return;
    qDebug("Button %s clicked.\n", qPrintable(name));
    Resolved ignored;
    resolve(name, who, ignored);
}

void SettingsReceiver::buttonClickWhite(QObject*)
{
    if (globals && globals->mainWindow)
        static_cast<QWidget*>(globals->mainWindow)->setFocus(Qt::OtherFocusReason);
    setImageCursorMode(kClickWhiteMode, false);
}

void SettingsReceiver::slotPickProfile(QObject*) {}

void SettingsReceiver::slotPickOutputProfile(QObject*) {}

void SettingsReceiver::slotMaximizeCrop(QObject*) {}
