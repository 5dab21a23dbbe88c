// The plug-in host: finds the plug-in bundles at start-up, loads their
// libraries through the factory t5plugin, checks them, gives each an id and
// an option group, registers them by name and identifier, lets them add
// their pipe stages in priority order, and installs plug-in archives into
// the user's plug-in folder. GUI thread; the tables do not change after
// start-up.
#pragma once

#include "options/OptionListXmp.h"
#include "plugins/QuaZipUtil.h"
#include "tasks/assets/AssetRequestor.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QObject>

#include <functional>
#include <memory>

class Plugin_0;
class PluginFileData;
class PluginHub_0;
class PluginLibrary;

class PluginManager;
class VersionAsset;

// Passes the command hub's hot-version changes on to the manager.
class PluginReceiver : public QObject
{
    Q_OBJECT
public:
    explicit PluginReceiver(PluginManager* manager) : m_manager(manager) {}

public slots:
    void hotnessChanged(AssetPtr<VersionAsset> version);

private:
    PluginManager* m_manager;
};

class PluginManager : public AssetRequestor, public PluginGroupNames
{
public:
    // The plug-in folders, scanned in this order; the first is also where
    // archives are installed.
    struct Folders
    {
        QString user;       // user folder + "/Plugins (64-bit)"
        QString systemWide; // computer-wide application data + "/Zandrel/Plugins"
        QString system;     // support files + "/plugins"

        // The folders of the running program (the global state's folders).
        static Folders fromProgram();
    };

    // What only the program above this library can give.
    struct Hooks
    {
        // The hub every plug-in's init() receives (fallback: none).
        std::function<PluginHub_0*()> hub;
        // Makes the built-in plug-in (fallback: none, the built-in entry is
        // left out).
        std::function<Plugin_0*()> builtin;
        // Restarts the program after an install (fallback: nothing).
        std::function<void()> restart;
        // Caps for unpacking archives.
        QuaZipUtil::Limits unzipLimits;
    };

    static const char* const kBuiltinName;  // "TarvelBuiltin"

    PluginManager(Folders const& folders, Hooks const& hooks);
    ~PluginManager() override;

    // Loads the bundles of the three folders.
    void init();

    PluginLibrary* lib(QString const& name) const;
    PluginLibrary* libForIdentifier(QString const& identifier) const;
    QString groupName(int id) const override;
    int groupId(QString const& name) const override;
    // The loaded libraries in load order.
    QList<PluginLibrary*> const& libraries() const { return m_libraries; }
    // Set when a plug-in outside the white list is loaded: tiles then are
    // 256 pixels wide.
    bool slowTiles() const { return m_slowTiles; }
    static bool isWhiteListed(QString const& name);

    // Lets the versions' plug-in data find this manager's plug-ins by
    // library name; the built-in plug-in's data objects are the host's.
    void installAsDataSource();

    // Connects the command hub's hot-version signal to the receiver (the
    // command hub lives above this library). Start-up calls it once the
    // pipes exist.
    template <typename Hub, typename Signal>
    void initReceiver(Hub* commandHub, Signal hotnessSignal)
    {
        if (m_receiver)
            QObject::connect(commandHub, hotnessSignal, m_receiver.get(), &PluginReceiver::hotnessChanged);
    }
    // Keeps the new hot version and its settings asset requested in place of
    // the previous ones; plug-ins hear of the change through the hub.
    void hotnessChanged(AssetPtr<VersionAsset> const& version);
    AssetPtr<VersionAsset> const& hotVersion() const { return m_hot; }
    // At shut-down: lets the hot version and its settings asset go.
    void cleanup();

    // Lets every plug-in add its pipe stages, lowest priority first.
    void initializePlugins();

    // Installs each archive in turn; every outcome is shown to the user.
    void installPlugins(QStringList const& archives);
    void installPlugin(QString const& archive);

    // Absolute locale files of the loaded plug-ins, in load order.
    QStringList localeFiles() const;

    // The program's manager (null before start-up made it); not owned.
    static PluginManager* instance();
    static void setInstance(PluginManager* manager);

private:
    void loadPluginsInFolder(QString folder);
    // Loads one entry; the failure text, empty when it loaded or failed
    // quietly.
    QString loadEntry(PluginLibrary* library);
    void unregister(PluginLibrary* library, QString const& name, QString const& identifier, bool groupCreated);
    // Throws the failure text.
    void install(QString const& archive, PluginFileData& fresh);
    void readArchiveManifest(QString const& archive, PluginFileData& fresh, QString& bundleName);

    Folders m_folders;
    Hooks m_hooks;
    QList<PluginLibrary*> m_libraries;
    QMap<QString, PluginLibrary*> m_byName;
    QMap<QString, PluginLibrary*> m_byIdentifier;
    QMap<int, QString> m_groupNames;
    QMap<QString, int> m_groupIds;
    QSet<int> m_versions;
    QSet<int> m_sdkVersions;
    bool m_slowTiles = false;
    AssetPtr<VersionAsset> m_hot;
    std::unique_ptr<PluginReceiver> m_receiver;
    int m_nextId = 1;
};
