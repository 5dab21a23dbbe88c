#include "pipe/engine/PluginDataAsset.h"

#include "core/base/BError.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/PluginPipeSettingsImpl.h"
#include "pipe/engine/PluginPipeSettingsTileMapper.h"
#include "pipe/engine/PluginTileImpl.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileMapper.h"
#include "pipe/engine/TileStack.h"
#include "plugins/api/PluginData_0.h"
#include "plugins/api/Plugin_0.h"
#include "settings/PluginImageSettingsImpl.h"
#include "settings/ProcessingSettings.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/CachingAllocator.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/ResourceManager.h"
#include "tasks/threads/TMWaitList.h"
#include "tasks/assets/ThreadSharedAutoUser.h"

#include <QDebug>
#include <QSet>

#include <memory>

Allocator* PluginDataAsset::s_allocator = nullptr;

namespace {
// The pyramid level every provider works on.
constexpr int kPluginDataMip = 4;

const bool s_pluginDataAllocatorRegistered = [] {
    MemoryManager::registerAllocator([]() -> Allocator* {
        return new CachingAllocator(&PluginDataAsset::s_allocator, 3, 6, 8, false, QStringLiteral("PluginData"));
    });
    return true;
}();

std::mutex s_pluginDataLookupLock;
PluginDataAsset::Lookup s_pluginDataLookup;

PluginDataAsset::Source lookUpPluginDataSource(QString const& library)
{
    PluginDataAsset::Lookup lookup;
    {
        std::lock_guard<std::mutex> locker(s_pluginDataLookupLock);
        lookup = s_pluginDataLookup;
    }
    return lookup ? lookup(library) : PluginDataAsset::Source();
}
} // namespace

// PluginDataWrapperAsset ----------------------------------------------------

PluginDataWrapperAsset::PluginDataWrapperAsset(QString const& name, PluginData_0* provider,
                                               AssetPtr<TileStack> const& stack, bool ownsProvider)
    : Asset(BaseAssetPtr(), Asset::s_allocator),
      m_name(name),
      m_stageName(provider ? provider->filterName() : QString()),
      m_provider(provider),
      m_ownsProvider(ownsProvider),
      m_resource(provider && provider->requiresDisk() ? ResourceManager::io() : ResourceManager::cpu()),
      m_stack(stack)
{
}

PluginDataWrapperAsset::~PluginDataWrapperAsset()
{
    clearPrereqs();
    releaseSnapshot();
    if (m_ownsProvider)
        delete m_provider;
}

QList<BaseAssetPtr> PluginDataWrapperAsset::prerequisites() const
{
    return m_prereqs;
}

void PluginDataWrapperAsset::startPrereqs()
{
    for (const BaseAssetPtr& asset : m_prereqs) {
        asset->addDependent(this, -1);
        asset->waitRedispatch()->unlock();
    }
}

void PluginDataWrapperAsset::clearPrereqs()
{
    for (const BaseAssetPtr& asset : m_prereqs)
        asset->removeDependent(this);
    m_prereqs.clear();
}

void PluginDataWrapperAsset::releaseSnapshot()
{
    if (m_snapshot && m_version)
        m_version->processingSettingsRelease(m_snapshot);
    m_snapshot = nullptr;
}

TMReturnStatus PluginDataWrapperAsset::finish()
{
    clearPrereqs();
    releaseSnapshot();
    m_version = nullptr;
    m_versionAsset.reset();
    TMWaitList* own = waitList();
    own->lock();
    own->setError(m_error.load());
    return TMReturnStatus(TMReturnStatus::Done, own);
}

TMReturnStatus PluginDataWrapperAsset::run()
{
    QMutexLocker lock(assetLock());
    // A tile withdrawn from under the wait (overtaken by a change, or
    // abandoned for a moment when no other requester wanted it) is asked for
    // again by the wait below; any other error of an awaited asset is this
    // run's answer.
    const int woken = lastWaitError();
    if (m_phase.load() != eDone && woken != 0 && !StackTile::withdrawn(woken)) {
        m_error.store(woken);
        m_phase.store(eFailedWait);
    }
    if (m_phase.load() == eFailedWait) {
        // Starts again from the beginning when it is next asked for.
        m_phase.store(eStart);
        return finish();
    }
    if (m_phase.load() == eDone)
        return finish();
    if (!m_stack || !m_provider) {
        m_error.store(BError::eNullStack);
        m_phase.store(eDone);
        return finish();
    }

    if (m_phase.load() == eStart) {
        m_version = m_stack->version();
        m_versionAsset = m_version ? m_version->asset() : BaseAssetPtr();
        // May end the step blocked while the settings load; phase 0 stays.
        m_snapshot = m_version ? m_version->processingSettingsAcquire() : nullptr;
        m_error.store(0);
        m_phase.store(eAsking);
    }
    // The provider views the snapshot; a version without one renders with
    // empty settings, and so does the provider.
    std::unique_ptr<ProcessingSettings> empty(m_snapshot ? nullptr : new ProcessingSettings);
    ProcessingSettings const& settings = m_snapshot ? *m_snapshot : *empty;
    PipeSettings& pipe = m_stack->pipeSettings();

    if (m_phase.load() == eAsking) {
        // The scope keeps what the provider looks up alive until its
        // prerequisites are held as assets.
        ThreadSharedAutoUser scope;
        const QList<PluginDependency*> wanted = m_provider->prerequisites(*settings.proxy(), *pipe.proxy());
        clearPrereqs();
        m_prereqs = PluginDataAsset::prerequisiteAssets(wanted, m_version);
        startPrereqs();
        m_phase.store(eWaiting);
    }

    // Waiting, and again on every resumed run of the provider (one that
    // waits itself throws the wait status and comes back here): the
    // prerequisites stay in use for the provider's run.
    AutoUser user;
    for (const BaseAssetPtr& asset : m_prereqs)
        StackTile::waitValid(asset.get(), user);
    m_phase.store(eRunning);
    const TileMapper mapper(m_prereqs, kPluginDataMip);
    PluginPipeSettingsTileMapper view(&pipe, mapper, m_prereqs);
    const int result = m_provider->run(*settings.proxy(), view);
    if (result == PluginData_0::eRunAgain) {
        clearPrereqs();
        releaseSnapshot();
        m_phase.store(eStart);
        return TMReturnStatus(TMReturnStatus::Again);
    }
    m_valid.store(result == PluginData_0::eDone);
    m_error.store(result == PluginData_0::eDone ? 0 : kDataFailed);
    if (result != PluginData_0::eDone)
        qWarning() << "PluginDataWrapperAsset::run:" << m_name << "failed with" << result;
    m_phase.store(eDone);
    return finish();
}

// PluginDataAsset -----------------------------------------------------------

void PluginDataAsset::installLookup(Lookup lookup)
{
    std::lock_guard<std::mutex> locker(s_pluginDataLookupLock);
    s_pluginDataLookup = std::move(lookup);
}

PluginDataAsset::PluginDataAsset(BaseAssetPtr const& version)
    : Asset(version, s_allocator ? s_allocator : Asset::s_allocator),
      m_version(dynamic_cast<PipeVersion*>(version.get()))
{
}

PluginDataAsset::~PluginDataAsset()
{
    for (const AssetPtr<PluginDataWrapperAsset>& wrapper : m_byName)
        removeAsset(wrapper);
}

TMReturnStatus PluginDataAsset::run()
{
    TMWaitList* own = waitList();
    own->lock();
    own->setError(0);
    return TMReturnStatus(TMReturnStatus::Done, own);
}

void PluginDataAsset::assetComplete(const BaseAssetPtr& asset, int)
{
    QString name;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        auto* wrapper = dynamic_cast<PluginDataWrapperAsset*>(asset.get());
        if (!wrapper || m_byProvider.value(wrapper->provider()).get() != wrapper)
            return;
        name = wrapper->name();
    }
    // Told from the event loop, not from inside the delivery: the delivery
    // holds the wrapper's requestor lock, and listeners reach the version,
    // whose data lock comes before that one when a settings change drops
    // data.
    QMetaObject::invokeMethod(
        this, [this, name] { emit pluginDataCompleted(name); }, Qt::QueuedConnection);
}

AssetPtr<PluginDataWrapperAsset> PluginDataAsset::wrapper(QString const& name)
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        if (const auto it = m_byName.constFind(name); it != m_byName.constEnd())
            return it.value();
    }
    const int colon = name.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {};
    // The plug-in's createDependency and the wait for the stack run outside
    // the mutex: the wait may run a nested event loop that asks for data of
    // this version again, and plug-in code may take its own locks.
    const Source source = lookUpPluginDataSource(name.left(colon));
    if (!source.plugin)
        return {};
    PluginDependency* made = source.plugin->createDependency(name.mid(colon + 1));
    auto* provider = dynamic_cast<PluginData_0*>(made);
    if (!provider) {
        if (source.hostMade)
            delete made;
        return {};
    }
    AssetPtr<TileStack> stack;
    try {
        stack = AssetPtr<TileStack>(m_version ? m_version->tileStack(kPluginDataMip, true) : BaseAssetPtr());
    } catch (...) {
        if (source.hostMade)
            delete provider;
        throw;
    }
    AssetPtr<PluginDataWrapperAsset> fresh(new PluginDataWrapperAsset(name, provider, stack, source.hostMade));
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        // Another thread may have made the same name meanwhile: the first
        // insert wins, and this wrapper (with a host-made provider) goes.
        if (const auto it = m_byName.constFind(name); it != m_byName.constEnd())
            return it.value();
        m_byName.insert(name, fresh);
        m_byProvider.insert(provider, fresh);
    }
    addAsset(fresh, 0);
    startAsset(fresh);
    return fresh;
}

AssetPtr<PluginDataWrapperAsset> PluginDataAsset::wrapper(PluginData_0* provider)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_byProvider.value(provider);
}

QStringList PluginDataAsset::names()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_byName.keys();
}

void PluginDataAsset::invalidate(int step)
{
    const ImagePipeline* pipeline = Pipe::instance()->pipeline();
    QList<QString> names;
    QList<AssetPtr<PluginDataWrapperAsset>> dropped;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        for (auto it = m_byName.begin(); it != m_byName.end();) {
            const int stage = pipeline->step(it.value()->stageName());
            if (stage < 0 || stage < step) {
                ++it;
                continue;
            }
            names.append(it.key());
            dropped.append(it.value());
            m_byProvider.remove(it.value()->provider());
            it = m_byName.erase(it);
        }
    }
    // Withdrawn and released outside the mutex: a wrapper's last reference
    // deletes it, and with it a host-made provider.
    for (const AssetPtr<PluginDataWrapperAsset>& wrapper : dropped)
        removeAsset(wrapper);
    dropped.clear();
    if (!names.isEmpty())
        emit pluginDataDeleted(names);
}

QList<BaseAssetPtr> PluginDataAsset::prerequisiteAssets(QList<PluginDependency*> const& wanted, PipeVersion* version)
{
    QList<BaseAssetPtr> assets;
    QList<BaseAssetPtr> stacks;
    QSet<Asset*> seenStacks;
    AssetPtr<PluginDataAsset> data;
    bool dataLookedUp = false;
    for (PluginDependency* dependency : wanted) {
        if (auto* view = dynamic_cast<PluginTileImpl*>(dependency)) {
            if (!view->tile())
                continue;
            assets.append(BaseAssetPtr(view->tile()));
            const AssetPtr<TileStack> stack = view->tile()->stack();
            if (stack && !seenStacks.contains(stack.get())) {
                seenStacks.insert(stack.get());
                stacks.append(stack);
            }
        } else if (auto* provider = dynamic_cast<PluginData_0*>(dependency)) {
            // Only data that the version's own asset made has a wrapper; a
            // provider the plug-in made itself is not waited for.
            if (!dataLookedUp) {
                dataLookedUp = true;
                data = AssetPtr<PluginDataAsset>(version ? version->pluginData() : BaseAssetPtr());
            }
            if (data)
                if (const AssetPtr<PluginDataWrapperAsset> wrapper = data->wrapper(provider))
                    assets.append(wrapper);
        }
    }
    return assets + stacks;
}
