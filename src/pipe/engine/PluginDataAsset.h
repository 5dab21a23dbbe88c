// Plug-in data inside the asset framework. A plug-in data name is a plug-in
// library's name, a colon and the data's own name; the library's plug-in
// makes the provider (createDependency), which computes its result about a
// whole version from the version's level-4 tile stack.
//
//   PluginDataAsset         one per version: the version's providers by name,
//                           each behind a wrapper asset, made on first
//                           request and forgotten when the settings change at
//                           or before the stage the provider reads.
//   PluginDataWrapperAsset  one per provider: asks it for its prerequisites,
//                           waits for them and runs it.
#pragma once

#include "tasks/assets/Asset.h"
#include "tasks/assets/AssetRequestor.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <mutex>

class PipeVersion;
class Plugin_0;
class PluginData_0;
class PluginDependency;
class ProcessingSettings;
class TileStack;

class PluginDataWrapperAsset : public Asset
{
public:
    // Run phases: start, asking the prerequisites, waiting, running the
    // provider, an awaited asset failed, done.
    enum Phase { eStart = 0, eAsking = 1, eWaiting = 2, eRunning = 3, eFailedWait = 4, eDone = 5 };
    // The code of a provider run that failed.
    static constexpr int kDataFailed = 1033;

    // `ownsProvider`: the host made the provider and deletes it with the
    // wrapper; a plug-in's provider stays the plug-in's.
    PluginDataWrapperAsset(QString const& name, PluginData_0* provider, AssetPtr<TileStack> const& stack,
                           bool ownsProvider = false);
    ~PluginDataWrapperAsset() override;

    TMResource* resource() const override { return m_resource; }
    TMReturnStatus run() override;
    bool valid() override { return m_valid.load(); }

    // Waits for every prerequisite as a dependent one below this asset and
    // has each computed; clearPrereqs undoes it and empties the list.
    void startPrereqs();
    void clearPrereqs();

    QString const& name() const { return m_name; }
    QString const& stageName() const { return m_stageName; }
    PluginData_0* provider() const { return m_provider; }
    int phase() const { return m_phase.load(); }
    int error() const { return m_error.load(); }
    QList<BaseAssetPtr> prerequisites() const;

private:
    TMReturnStatus finish();
    void releaseSnapshot();

    const QString m_name;
    const QString m_stageName;
    PluginData_0* const m_provider;
    const bool m_ownsProvider;
    std::atomic<bool> m_valid{false};
    std::atomic<int> m_phase{eStart};
    std::atomic<int> m_error{0};
    TMResource* m_resource;
    QList<BaseAssetPtr> m_prereqs;
    AssetPtr<TileStack> m_stack;
    // While running: the version (kept alive through its asset) and the
    // settings snapshot taken from it.
    BaseAssetPtr m_versionAsset;
    PipeVersion* m_version = nullptr;
    ProcessingSettings* m_snapshot = nullptr;
};

class PluginDataAsset : public QObject, public Asset, public AssetRequestor
{
    Q_OBJECT

public:
    // What the plug-in host answers for a library name: its plug-in object
    // (null for an unknown library) and whether the host made that plug-in,
    // in which case the host owns the providers it makes.
    struct Source
    {
        Plugin_0* plugin = nullptr;
        bool hostMade = false;
    };
    using Lookup = std::function<Source(QString const& library)>;
    // Installed by the plug-in host, which is built above this library;
    // without one no data name resolves.
    static void installLookup(Lookup lookup);

    // The "PluginData" allocator.
    static Allocator* s_allocator;

    // `version` is the version's asset, also its PipeVersion.
    explicit PluginDataAsset(BaseAssetPtr const& version);
    ~PluginDataAsset() override;

    bool valid() override { return true; }
    TMReturnStatus run() override;
    // A wrapper of this asset completed, with any error: tells
    // pluginDataCompleted from the event loop.
    void assetComplete(const BaseAssetPtr& asset, int error) override;

    // The wrapper of a data name, made on first request; null for a name
    // without a colon, an unknown library or one that makes no provider of
    // that name (nothing is kept, so a later request asks again). Called on
    // workers and on the GUI thread.
    AssetPtr<PluginDataWrapperAsset> wrapper(QString const& name);
    // The wrapper made for that provider; null for one this asset did not make.
    AssetPtr<PluginDataWrapperAsset> wrapper(PluginData_0* provider);
    // Forgets every wrapper whose stage is a main-pipe stage at or after
    // `step`; wrappers of other stage names stay.
    void invalidate(int step);
    QStringList names();

    // The assets a stage or a provider waits for, from what a plug-in named
    // as its prerequisites: the host's tile views' stack tiles and the
    // wrappers of the version's plug-in data, in order, then each tile's
    // stack once. Anything else is skipped.
    static QList<BaseAssetPtr> prerequisiteAssets(QList<PluginDependency*> const& wanted, PipeVersion* version);

signals:
    void pluginDataCompleted(QString const& name);
    void pluginDataDeleted(QList<QString> const& names);

private:
    PipeVersion* m_version;
    std::mutex m_mutex;
    QMap<QString, AssetPtr<PluginDataWrapperAsset>> m_byName;
    QMap<PluginData_0*, AssetPtr<PluginDataWrapperAsset>> m_byProvider;
};
