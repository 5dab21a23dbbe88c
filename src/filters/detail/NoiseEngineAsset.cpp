#include "filters/detail/NoiseEngineAsset.h"

#include "autocorrect/PfcNoiseBinding.h"
#include "cameras/base/IImageMaster.h"
#include "pipe/engine/StackTile.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/TMWaitList.h"

#include <QRegularExpression>
#include <QtDebug>

#include <cstring>

Allocator* NoiseEngineAsset::s_allocator = nullptr;

namespace {

constexpr int kNoUsableProfile = 4;

const bool s_noiseEngineAllocatorRegistered = [] {
    MemoryManager::registerAllocator([]() -> Allocator* { return new NoiseEngineAllocator; });
    return true;
}();

} // namespace

NoiseEngineAsset::NoiseEngineAsset(QString key, const AssetPtr<AutoNoiseProfileAsset>& profile)
    : IoAsset(BaseAssetPtr(), s_allocator),
      m_key(std::move(key)),
      m_mip(profile ? profile->mip() : 0),
      m_profileAsset(profile)
{
}

NoiseEngineAsset::~NoiseEngineAsset() = default;

bool NoiseEngineAsset::usable()
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_usable;
}

TMReturnStatus NoiseEngineAsset::run()
{
    auto finish = [this](int error) {
        TMWaitList* own = waitList();
        own->lock();
        own->setError(error);
        return TMReturnStatus(TMReturnStatus::Done, own);
    };
    const int woken = lastWaitError();
    if (woken != 0 && woken != StackTile::eStale)
        return finish(woken);
    if (!m_profileAsset)
        return finish(1);
    AutoUser user;
    StackTile::waitValid(m_profileAsset.get(), user);
    PFCNProfile loaded;
    m_profileAsset->getPfcProfile(loaded);
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_profile = loaded;
        m_usable = std::memcmp(loaded.data, AutoNoiseProfileAsset::m_InvalidPFCProfile.data, sizeof loaded.data) != 0;
    }
    m_valid.store(true);
    allocator()->touchAsset(this);
    return finish(0);
}

int NoiseEngineAsset::removeNoise(void* record, PFCNParams* params, unsigned char* pixels)
{
    PFCNProfile profile;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        if (!m_usable)
            return kNoUsableProfile;
        profile = m_profile;
    }
    const auto* r = static_cast<const PfcNoiseRecord*>(record);
    const int w = r->region.right() - r->region.left() + 1;
    const int h = r->region.bottom() - r->region.top() + 1;
    const double megaSamples = double(w) * double(h) * 3.0 / 1000000.0;
    return pfcNoiseBinding().noiseFilter(params, 0, pixels, r->format, w, h, megaSamples, w * 6, nullptr, nullptr,
                                         &profile);
}

// ---------------------------------------------------------------- allocator

NoiseEngineAllocator::NoiseEngineAllocator()
    : CachingAllocator(&NoiseEngineAsset::s_allocator, 50, 50, 50, false, QStringLiteral("NoiseEngine"))
{
}

NoiseEngineAllocator::~NoiseEngineAllocator() = default;

AssetPtr<NoiseEngineAsset> NoiseEngineAllocator::findAsset(const QString& key)
{
    std::lock_guard<std::recursive_mutex> locker(m_mapLock);
    NoiseEngineAsset* engine = m_engines.value(key);
    // An engine whose last reference is going is left to its deletion.
    if (engine && engine->addReferenceIfAlive()) {
        AssetPtr<NoiseEngineAsset> kept(engine);
        engine->dropExtraReference();
        return kept;
    }
    return AssetPtr<NoiseEngineAsset>(create(key));
}

NoiseEngineAsset* NoiseEngineAllocator::create(const QString& key)
{
    static const QRegularExpression form(QStringLiteral("^auto:(\\d*):(\\d*):(\\d*):(\\d*):(\\d*)$"));
    const QRegularExpressionMatch match = form.match(key);
    if (!match.hasMatch())
        return nullptr;
    const DbID masterId(match.captured(1).toULongLong(), match.captured(2).toULongLong());
    const int mip = match.captured(4).toInt();
    const int preset = match.captured(5).toInt();
    const AssetRef found = AssetManager::instance()->getAsset(masterId, "", false);
    auto* master = dynamic_cast<IImageMaster*>(found.get());
    if (!master) {
        qDebug() << "NoiseEngineAllocator::create() - no image master for" << key;
        return nullptr;
    }
    const AssetPtr<AutoNoiseProfileAsset> profile(master->autoNoiseProfile(mip, preset));
    if (!profile)
        return nullptr;
    std::lock_guard<std::recursive_mutex> locker(m_mapLock);
    auto* engine = new NoiseEngineAsset(key, profile);
    m_engines.insert(key, engine);
    return engine;
}

bool NoiseEngineAllocator::preDelete(Asset* asset)
{
    std::lock_guard<std::recursive_mutex> locker(m_mapLock);
    if (asset->refs() > 0)
        return false;
    auto* engine = static_cast<NoiseEngineAsset*>(asset);
    auto it = m_engines.find(engine->key());
    if (it != m_engines.end() && it.value() == engine)
        m_engines.erase(it);
    return true;
}

void NoiseEngineAllocator::doDelete(Asset* asset)
{
    delete asset;
}

int NoiseEngineAllocator::mappedCount()
{
    std::lock_guard<std::recursive_mutex> locker(m_mapLock);
    return m_engines.size();
}
