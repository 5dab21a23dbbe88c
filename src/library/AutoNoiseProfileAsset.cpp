#include "library/AutoNoiseProfileAsset.h"

#include "library/ImageMasterAsset.h"
#include "tasks/MemoryManager.h"
#include "tasks/ResourceManager.h"
#include "tasks/TMWaitList.h"

#include <QDebug>

namespace {

Allocator* sharedAllocator()
{
    if (!Asset::s_allocator)
        MemoryManager::instance();
    return Asset::s_allocator;
}

} // namespace

AutoNoiseProfileAsset::AutoNoiseProfileAsset(AssetPtr<ImageMasterAsset> master, int mip, int preset)
    : Asset(master, sharedAllocator()), m_mip(mip), m_preset(preset)
{
}

AutoNoiseProfileAsset::~AutoNoiseProfileAsset() = default;

TMResource* AutoNoiseProfileAsset::resource() const
{
    return ResourceManager::cpu();
}

TMReturnStatus AutoNoiseProfileAsset::run()
{
    qDebug("AutoNoiseProfileAsset::run() - no noise engine");
    TMWaitList* list = waitList();
    list->lock();
    list->setError(1);
    return TMReturnStatus(TMReturnStatus::Done, list);
}

bool AutoNoiseProfileAsset::valid()
{
    return false;
}

AssetPtr<ImageMasterAsset> AutoNoiseProfileAsset::imageMaster() const
{
    return AssetPtr<ImageMasterAsset>(BaseAssetPtr(parentAsset()));
}
