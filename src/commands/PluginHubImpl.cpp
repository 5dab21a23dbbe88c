#include "commands/PluginHubImpl.h"

#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "exif/ExifList.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "options/OptionTable.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/PluginDataAsset.h"
#include "pipe/stages/PluginPipeFilter.h"
#include "plugins/PluginLibrary.h"
#include "plugins/PluginManager.h"
#include "plugins/api/Plugin_0.h"
#include "settings/PluginImageSettingsImpl.h"
#include "settings/ProcessingSettings.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QMetaMethod>
#include <QThread>
#include <QVariant>

#include <exception>
#include <memory>

namespace {
const QString s_noiseNinjaStep = QStringLiteral("NoiseNinja");

// The text of whatever a plug-in threw.
QString thrownText(std::exception_ptr thrown)
{
    try {
        std::rethrow_exception(thrown);
    } catch (const QString& text) {
        return text;
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("an unknown exception");
    }
}
} // namespace

PluginHubImpl* PluginHubImpl::instance()
{
    static const std::unique_ptr<PluginHubImpl> hub(new PluginHubImpl);
    return hub.get();
}

PluginHubImpl::PluginHubImpl(PluginManager* manager, QString userFolder)
    : m_manager(manager), m_userFolder(std::move(userFolder))
{
}

void PluginHubImpl::followHotVersion()
{
    connect(Commander::instance(), &Commander::hotnessChanged, this, &PluginHubImpl::doHotnessChanged,
            Qt::UniqueConnection);
}

PluginHubImpl::~PluginHubImpl()
{
    delete m_pendingLayer;
}

PluginManager* PluginHubImpl::manager() const
{
    return m_manager ? m_manager : PluginManager::instance();
}

bool PluginHubImpl::guarded(QString const& what, std::function<void()> const& call)
{
    try {
        call();
        return true;
    } catch (...) {
        ++m_refusals;
        qWarning().noquote() << "PluginHubImpl:" << what << "threw" << thrownText(std::current_exception());
        return false;
    }
}

void PluginHubImpl::notify(QString const& what, std::function<void()> const& emitIt)
{
    m_inNotification = true;
    guarded(what, emitIt);
    m_inNotification = false;
}

// ---- stages ----

bool PluginHubImpl::placeStage(PipeFilter* wrapper, PluginHub_0::Placement placement, QString step)
{
    std::unique_ptr<PipeFilter> owned(wrapper);
    int where = placement;
    // The pipe has no such step: what goes before it goes right after the
    // highlights, anything else right before the spatial distortion.
    if (step == s_noiseNinjaStep) {
        if (where == eBefore) {
            where = eAfter;
            step = QStringLiteral("Highlights");
        } else {
            where = eBefore;
            step = QStringLiteral("SpatialDistortion");
        }
    }
    if (!m_pipe->addFilter(owned.get(), where, step))
        return false;
    // The pipe keeps its stages for the life of the program.
    owned.release();
    return true;
}

bool PluginHubImpl::addFilter(PluginFilter_0* filter, PluginHub_0::Placement placement, QString const& step)
{
    if (!m_pipe || !filter)
        return false;
    return placeStage(new PluginPipeFilter(*filter), placement, step);
}

bool PluginHubImpl::addFilter(PluginLayerFilter_0* filter, PluginHub_0::Placement placement, QString const& step)
{
    if (!m_pipe || !filter)
        return false;
    return placeStage(new PluginPipeLayerFilter(*filter), placement, step);
}

ImagePipeline* PluginHubImpl::numberedPipe() const
{
    // While the plug-ins add their stages the steps are not numbered yet,
    // and the main pipe is still being built.
    return m_pipe ? nullptr : Pipe::instance()->pipeline();
}

int PluginHubImpl::step(PluginFilter_0 const* filter)
{
    ImagePipeline* pipe = numberedPipe();
    return pipe && filter ? pipe->step(const_cast<PluginFilter_0*>(filter)->name()) : -1;
}

int PluginHubImpl::step(PluginLayerFilter_0 const* filter)
{
    ImagePipeline* pipe = numberedPipe();
    return pipe && filter ? pipe->step(const_cast<PluginLayerFilter_0*>(filter)->name()) : -1;
}

int PluginHubImpl::step(QString const& name)
{
    ImagePipeline* pipe = numberedPipe();
    return pipe ? pipe->step(name) : -1;
}

QString PluginHubImpl::filterNameForStep(int step)
{
    ImagePipeline* pipe = numberedPipe();
    return pipe ? pipe->name(step) : QString();
}

// ---- options ----

void PluginHubImpl::registerPluginOptions()
{
    PluginManager* plugins = manager();
    if (!plugins)
        return;
    for (PluginLibrary* library : plugins->libraries()) {
        if (!library->lastError().isEmpty())
            continue;
        m_owner = library->groupId();
        if (Plugin_0* plugin = library->plugin()) {
            try {
                plugin->registerOptions();
            } catch (const QString& text) {
                // The library's tool forms are skipped from now on.
                library->setLastError(text);
            } catch (...) {
                ++m_refusals;
                qWarning().noquote() << "PluginHubImpl::registerPluginOptions:" << plugin->name() << "threw"
                                     << thrownText(std::current_exception());
            }
        }
        m_owner = 0;
    }
}

template <typename Value>
bool PluginHubImpl::addOption(int id, QString const& name, QString const& displayName, QString const& description,
                              QString const& extra, Value value, Value zero, int flags)
{
    PluginManager* plugins = manager();
    if (m_owner == 0 || !plugins)
        return false;
    // The table ends the program on a key it holds already; a plug-in that
    // repeats a key of its group is refused instead.
    if (OptionList::s_table && OptionList::s_table->lookUp(id, m_owner) >= 0) {
        qWarning().noquote() << "PluginHubImpl: option" << id << name << "is already in group"
                             << plugins->groupName(m_owner);
        return false;
    }
    return OptionList::madd(id, m_owner, name, displayName, plugins->groupName(m_owner), description, value, zero,
                            unsigned(flags), extra);
}

bool PluginHubImpl::addBoolOption(int id, QString const& name, QString const& displayName,
                                  QString const& description, QString const& extra, bool value, bool zero, int flags)
{
    return addOption(id, name, displayName, description, extra, value, zero, flags);
}

bool PluginHubImpl::addIntOption(int id, QString const& name, QString const& displayName, QString const& description,
                                 QString const& extra, int value, int zero, int flags)
{
    return addOption(id, name, displayName, description, extra, value, zero, flags);
}

bool PluginHubImpl::addStringOption(int id, QString const& name, QString const& displayName,
                                    QString const& description, QString const& extra, QString const& value,
                                    QString const& zero, int flags)
{
    return addOption<QString const&>(id, name, displayName, description, extra, value, zero, flags);
}

bool PluginHubImpl::addDoubleOption(int id, QString const& name, QString const& displayName,
                                    QString const& description, QString const& extra, double value, double zero,
                                    int flags)
{
    return addOption(id, name, displayName, description, extra, value, zero, flags);
}

int PluginHubImpl::optionIdForName(QString const& optionName, int owner)
{
    return OptionList::s_ZeroTable ? OptionList::s_ZeroTable->idFromName(optionName, owner) : -1;
}

int PluginHubImpl::exifIdForName(QString const& optionName)
{
    return ExifList::exifIdFromName(optionName);
}

// ---- the hot version ----

AssetPtr<PluginDataAsset> PluginHubImpl::dataOf(AssetPtr<VersionAsset> const& version) const
{
    return version ? AssetPtr<PluginDataAsset>(version->pluginData()) : AssetPtr<PluginDataAsset>();
}

void PluginHubImpl::doHotnessChanged(AssetPtr<VersionAsset> version)
{
    if (m_hot) {
        if (const AssetPtr<PluginDataAsset> data = dataOf(m_hot)) {
            disconnect(data.get(), nullptr, this, nullptr);
            data->setBasePriority(kColdDataPriority);
        }
        removeAsset(m_hot->settingsAsset());
        removeAsset(m_hot);
    }
    m_hot = version;
    if (!m_hot) {
        notify(QStringLiteral("hotnessCleared"), [this] { emit hotnessCleared(); });
        return;
    }
    addAsset(m_hot, 0);
    addAsset(m_hot->settingsAsset(), 0);
    if (const AssetPtr<PluginDataAsset> data = dataOf(m_hot)) {
        connect(data.get(), &PluginDataAsset::pluginDataCompleted, this, &PluginHubImpl::handlePluginDataCompeted);
        connect(data.get(), &PluginDataAsset::pluginDataDeleted, this, &PluginHubImpl::handlePluginDataDeleted);
        data->setBasePriority(kHotDataPriority);
    }
    if (!isSignalConnected(QMetaMethod::fromSignal(&PluginHub_0::hotnessChanged)))
        return;
    const AssetPtr<VersionAsset> hot = m_hot;
    ProcessingSettings* settings = hot->processingSettingsAcquire();
    if (!settings)
        return;
    notify(QStringLiteral("hotnessChanged"), [&] { emit hotnessChanged(*settings->proxy()); });
    hot->processingSettingsRelease(settings);
}

void PluginHubImpl::settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>&,
                                    Settings* changed, bool before)
{
    // Only what has been applied is told, and only to somebody listening.
    if (before || !settingsAsset || !changed
        || !isSignalConnected(QMetaMethod::fromSignal(&PluginHub_0::settingsChanged)))
        return;
    AutoUser user;
    if (settingsAsset->waitBlock(user) != 0)
        return;
    Settings& settings = settingsAsset->settings;
    const SettingsLayer* layer = settings.layerByID(settings.curLayer);
    if (!layer)
        settings.curLayer = 0;
    const int position = layer ? layer->layerPos : -1;
    notify(QStringLiteral("settingsChanged"),
           [&] { emit PluginHub_0::settingsChanged(*settings.proxy(), *changed->proxy(), position); });
}

void PluginHubImpl::postControlChange(QString const& optionName, int groupId, AssetPtr<SettingsAsset> const& settings,
                                      OptionList* changes)
{
    if (!settings || !changes)
        return;
    const SettingsLayer* layer = settings->settings.layerByID(settings->settings.curLayer);
    if (!layer || !layer->options)
        return;
    guarded(QStringLiteral("controlChanged"), [&] {
        emit controlChanged(optionName, groupId, layer->layerPos, *settings->settings.proxy(),
                            *layer->options->proxy(), *changes->proxy());
    });
}

// ---- settings changes ----

PluginOptionList_0* PluginHubImpl::beginSettingsChange(QString const& name)
{
    const bool guiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    // A pending change is refused as well: the wait below runs a nested
    // event loop in which another plug-in could begin one.
    if (!guiThread || m_inNotification || !m_hot || m_pendingLayer)
        return nullptr;
    const AssetPtr<VersionAsset> hot = m_hot;
    const AssetPtr<SettingsAsset> settingsAsset = hot->settingsAsset();
    AutoUser user;
    if (hot->waitBlock(user) != 0 || !settingsAsset || settingsAsset->waitBlock(user) != 0)
        return nullptr;
    if (m_pendingLayer || m_hot != hot)
        return nullptr;
    const Settings& settings = settingsAsset->settings;
    const SettingsLayer* current = settings.layerByID(settings.curLayer);
    QMap<int, SettingsRegion*> noRegions;
    m_pendingLayer = new SettingsLayer(new OptionList(true), noRegions);
    m_pendingLayer->layerId = current ? current->layerId : 0;
    m_pendingLayer->layerPos = current ? current->layerPos : 0;
    m_pendingName = name;
    return m_pendingLayer->options->proxy();
}

void PluginHubImpl::endSettingChange()
{
    if (!m_pendingLayer)
        return;
    std::unique_ptr<SettingsLayer> layer(m_pendingLayer);
    m_pendingLayer = nullptr;
    const QString name = m_pendingName;
    m_pendingName.clear();
    // The version went away since the change began: nothing to change.
    if (!m_hot)
        return;
    Settings change(false);
    change.addLayer(layer.release());
    QList<DbID> versions{m_hot->versionRow().id};
    // The command keeps its own copy of the settings.
    Commander::instance()->push(new BulkSettingsChangedCmd(versions, &change, name, QString()));
}

// ---- plug-in data ----

bool PluginHubImpl::startPluginData(QString const& name)
{
    if (!m_hot)
        return false;
    const AssetPtr<VersionAsset> hot = m_hot;
    AutoUser user;
    if (hot->waitBlock(user) != 0)
        return false;
    const AssetPtr<PluginDataAsset> data = dataOf(hot);
    const AssetPtr<PluginDataWrapperAsset> wrapper = data ? data->wrapper(name) : AssetPtr<PluginDataWrapperAsset>();
    if (!wrapper)
        return false;
    user.add(wrapper.get());
    wrapper->waitRedispatch()->unlock();
    if (wrapper->valid())
        guarded(QStringLiteral("pluginDataComplete"),
                [&] { emit pluginDataComplete(wrapper->name(), wrapper->provider()); });
    return true;
}

void PluginHubImpl::handlePluginDataCompeted(QString const& name)
{
    startPluginData(name);
}

void PluginHubImpl::handlePluginDataDeleted(QList<QString> const& names)
{
    for (const QString& name : names)
        guarded(QStringLiteral("pluginDataInvalid"), [&] { emit pluginDataInvalid(name); });
}

// ---- tool forms ----

void PluginHubImpl::loadToolForms()
{
    if (m_toolFormsLoaded)
        return;
    m_toolFormsLoaded = true;
    PluginManager* plugins = manager();
    if (!plugins)
        return;
    for (PluginLibrary* library : plugins->libraries()) {
        Plugin_0* plugin = library->plugin();
        if (!library->lastError().isEmpty() || !plugin)
            continue;
        const QString identifier = library->fileData().identifier();
        QList<QWidget*> widgets;
        QStringList files;
        if (!guarded(plugin->name() + QStringLiteral(" toolWidgets/toolFiles"), [&] {
                widgets = plugin->toolWidgets();
                files = plugin->toolFiles();
            }))
            continue;
        const QDir ui(library->path() + QStringLiteral("/ui"));
        for (QString& file : files)
            file = QDir::isAbsolutePath(file) ? file : ui.absoluteFilePath(file);
        m_toolWidgets += widgets;
        m_toolWidgetsById[identifier] += widgets;
        m_toolFiles += files;
        m_toolFilesById[identifier] += files;
    }
}

QList<QWidget*> PluginHubImpl::toolWidgets()
{
    loadToolForms();
    return m_toolWidgets;
}

QList<QWidget*> PluginHubImpl::toolWidgets(QString const& identifier)
{
    loadToolForms();
    return m_toolWidgetsById.value(identifier);
}

QStringList PluginHubImpl::toolFiles()
{
    loadToolForms();
    return m_toolFiles;
}

QStringList PluginHubImpl::toolFiles(QString const& identifier)
{
    loadToolForms();
    return m_toolFilesById.value(identifier);
}

void PluginHubImpl::settingFormCreated(QObject* form, QWidget* widget)
{
    PluginManager* plugins = manager();
    if (!form || !widget || !plugins)
        return;
    const QString name = form->property("TARVEL_PLUGIN_NAME").toString();
    PluginLibrary* library = name.isEmpty() ? nullptr : plugins->lib(name);
    if (Plugin_0* plugin = library ? library->plugin() : nullptr)
        guarded(name + QStringLiteral(" toolWidgetCreated"), [&] { plugin->toolWidgetCreated(widget); });
}

// ---- properties ----

uint PluginHubImpl::versionNumber(QString const& version, int index)
{
    const QStringList numbers = version.split(QLatin1Char('-')).value(0).split(QLatin1Char('.'));
    bool ok = false;
    const uint number = numbers.value(index).toUInt(&ok, 10);
    return ok ? number : 0;
}

QString PluginHubImpl::versionRevision(QString const& version)
{
    return version.split(QLatin1Char('-')).value(1);
}

uint PluginHubImpl::tarvelMajorVersionProperty() const
{
    return versionNumber(QCoreApplication::applicationVersion(), 0);
}

uint PluginHubImpl::tarvelMinorVersionProperty() const
{
    return versionNumber(QCoreApplication::applicationVersion(), 1);
}

uint PluginHubImpl::tarvelSubVersionProperty() const
{
    return versionNumber(QCoreApplication::applicationVersion(), 2);
}

QString PluginHubImpl::tarvelRevisionProperty() const
{
    return versionRevision(QCoreApplication::applicationVersion());
}

QString PluginHubImpl::pluginStorageHomeProperty() const
{
    const QString user = m_userFolder.isEmpty() && globals ? globals->userHome.toQString() : m_userFolder;
    const QString folder = QDir(user).absoluteFilePath(QStringLiteral("PluginData"));
    if (!QDir().mkpath(folder))
        qWarning().noquote() << "PluginHubImpl::pluginStorageHome: cannot make" << folder;
    return folder;
}
