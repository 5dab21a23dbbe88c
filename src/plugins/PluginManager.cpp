#include "plugins/PluginManager.h"

#include "core/files/FileUtils.h"
#include "core/state/Globals.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "pipe/engine/PluginDataAsset.h"
#include "plugins/PluginLibrary.h"
#include "plugins/api/Plugin_0.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

PluginManager* s_instance = nullptr;

// Plug-ins known to keep up with 512-pixel tiles; any other loaded plug-in
// makes the pipe use smaller ones.
const char* const kWhiteList[] = {
    "TarvelBuiltin",        "ZandrelSharpenKit",   "ZandrelGrainLab",      "ZandrelToneMapper",
    "ZandrelLensTools",     "ZandrelBorderFrames", "ZandrelColorGrade",    "ZandrelSkinSmooth",
    "ZandrelDefog",         "ZandrelVignettePro",  "ZandrelSplitTone",     "ZandrelChannelMixer",
    "ZandrelFilmLook",      "ZandrelDetailBoost",  "ZandrelHistogramTool", "ZandrelExifInspector",
    "ZandrelWatermark",     "ZandrelInfrared",     "ZandrelMonoMixer",     "ZandrelCurveTools",
    "ZandrelGlow",
};

const int kInterfaceVersion = 3;
const int kSdkVersion = 8;

} // namespace

const char* const PluginManager::kBuiltinName = "TarvelBuiltin";

PluginManager::Folders PluginManager::Folders::fromProgram()
{
    Folders folders;
    if (globals) {
        folders.user = globals->userHome.toQString() + QStringLiteral("/Plugins (64-bit)");
        folders.system = globals->systemHome.toQString() + QStringLiteral("/plugins");
    }
    const QString wide = macSystemApplicationSupportPath();
    if (!wide.isEmpty())
        folders.systemWide = wide + QStringLiteral("/Zandrel/Plugins");
    return folders;
}

PluginManager::PluginManager(Folders const& folders, Hooks const& hooks)
    : m_folders(folders), m_hooks(hooks), m_versions{kInterfaceVersion}, m_sdkVersions{kSdkVersion}
{
}

PluginManager::~PluginManager()
{
    if (s_instance == this)
        s_instance = nullptr;
    if (PluginGroupNames::installed() == this)
        PluginGroupNames::install(nullptr);
    qDeleteAll(m_libraries);
}

PluginManager* PluginManager::instance()
{
    return s_instance;
}

void PluginManager::setInstance(PluginManager* manager)
{
    s_instance = manager;
}

bool PluginManager::isWhiteListed(QString const& name)
{
    return std::any_of(std::begin(kWhiteList), std::end(kWhiteList),
                       [&name](const char* listed) { return name == QLatin1String(listed); });
}

void PluginManager::init()
{
    for (const QString& folder : {m_folders.user, m_folders.systemWide, m_folders.system}) {
        if (!folder.isEmpty())
            loadPluginsInFolder(folder);
    }
    m_receiver = std::make_unique<PluginReceiver>(this);
}

void PluginReceiver::hotnessChanged(AssetPtr<VersionAsset> version)
{
    m_manager->hotnessChanged(version);
}

void PluginManager::hotnessChanged(AssetPtr<VersionAsset> const& version)
{
    if (m_hot) {
        removeAsset(m_hot->settingsAsset());
        removeAsset(m_hot);
    }
    m_hot = version;
    if (m_hot) {
        addAsset(m_hot, 0);
        addAsset(m_hot->settingsAsset(), 0);
    }
}

void PluginManager::cleanup()
{
    hotnessChanged(AssetPtr<VersionAsset>());
}

void PluginManager::loadPluginsInFolder(QString folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    const QFileInfoList found = dir.entryInfoList(QStringList{QStringLiteral("*.qmplugin")},
                                                  QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    QStringList paths;
    for (const QFileInfo& info : found)
        paths.append(info.absoluteFilePath());
    if (!paths.isEmpty() && !m_byName.contains(QLatin1String(kBuiltinName)) && m_hooks.builtin)
        paths.prepend(PluginLibrary::kBuiltinPath);

    for (const QString& path : qAsConst(paths)) {
        auto* library = new PluginLibrary(path, m_hooks.builtin);
        const QString failure = loadEntry(library);
        if (m_libraries.contains(library))
            continue;
        if (!failure.isEmpty()) {
            qDebug() << QStringLiteral("Error loading plugin: %1").arg(path);
            qDebug() << failure;
            qDebug() << "";
        }
        delete library;
    }
}

QString PluginManager::loadEntry(PluginLibrary* library)
{
    if (!library->init())
        return QString();
    Plugin_0* plugin = library->plugin();
    if (!plugin)
        return QObject::tr("Plugin library contained no recognizable symbols.");
    // The version comes first: a library built against another interface
    // has another layout of operations, so nothing else may be called.
    const int version = plugin->version();
    if (!m_versions.contains(version))
        return QObject::tr("Invalid plugin version number: %1. Plugin must be recompiled against the current SDK.")
            .arg(version);
    const QString name = plugin->name();
    const QString group = plugin->group();
    const QString identifier = library->fileData().identifier();
    if (m_byName.contains(name))
        return QObject::tr("A plugin with the same name has already loaded.");
    if (m_byIdentifier.contains(identifier))
        return QObject::tr("Plugin identifier (%1) is already in use.").arg(identifier);

    m_byName.insert(name, library);
    m_byIdentifier.insert(identifier, library);
    library->setLibraryId(m_nextId);
    const bool groupCreated = !m_groupIds.contains(group);
    if (groupCreated) {
        m_groupIds.insert(group, m_nextId);
        m_groupNames.insert(m_nextId, group);
    }
    library->setGroupId(m_groupIds.value(group));

    PluginHub_0* hub = m_hooks.hub ? m_hooks.hub() : nullptr;
    if (!plugin->init(hub, library->libraryId(), library->groupId(), library->path())) {
        unregister(library, name, identifier, groupCreated);
        // It may have connected itself to the hub: its code stays mapped.
        library->keepLoaded();
        return QObject::tr("Plugin reported an initialization error.");
    }
    if (!isWhiteListed(name)) {
        qDebug() << "Warning: slow tiles used because plugin is not white listed: " << name;
        m_slowTiles = true;
    }
    m_libraries.append(library);
    ++m_nextId;
    return QString();
}

void PluginManager::unregister(PluginLibrary* library, QString const& name, QString const& identifier,
                               bool groupCreated)
{
    m_byName.remove(name);
    m_byIdentifier.remove(identifier);
    if (groupCreated) {
        m_groupNames.remove(library->groupId());
        m_groupIds.remove(m_groupIds.key(library->groupId()));
    }
    library->setLibraryId(-1);
    library->setGroupId(-1);
}

PluginLibrary* PluginManager::lib(QString const& name) const
{
    return m_byName.value(name);
}

void PluginManager::installAsDataSource()
{
    // The tables are complete before any version asks, and stay as they are.
    PluginDataAsset::installLookup([this](QString const& name) {
        PluginDataAsset::Source source;
        if (PluginLibrary* library = lib(name); library && library->lastError().isEmpty()) {
            source.plugin = library->plugin();
            source.hostMade = library->path() == PluginLibrary::kBuiltinPath;
        }
        return source;
    });
}

PluginLibrary* PluginManager::libForIdentifier(QString const& identifier) const
{
    return m_byIdentifier.value(identifier);
}

QString PluginManager::groupName(int id) const
{
    return m_groupNames.value(id);
}

int PluginManager::groupId(QString const& name) const
{
    return m_groupIds.value(name, -1);
}

void PluginManager::initializePlugins()
{
    // Equal priorities run the one loaded last first.
    QList<PluginLibrary*> order(m_libraries.crbegin(), m_libraries.crend());
    std::stable_sort(order.begin(), order.end(), [](PluginLibrary* a, PluginLibrary* b) {
        return a->plugin()->priority() < b->plugin()->priority();
    });
    for (PluginLibrary* library : qAsConst(order)) {
        Plugin_0* plugin = library->plugin();
        qDebug() << "Registering Zandrel plugin... " << plugin->name();
        plugin->registerFilters();
        plugin->finish();
    }
}

QStringList PluginManager::localeFiles() const
{
    QStringList files;
    for (const PluginLibrary* library : m_libraries) {
        for (const QString& file : library->fileData().absoluteLocaleFiles()) {
            if (!file.isEmpty())
                files.append(file);
        }
    }
    return files;
}
