#include "AssetFakes.h"

#include "TaskTestSupport.h"

#include "tasks/memory/MemoryManager.h"

namespace fakes {

namespace {

Allocator* createMasterAllocator()
{
    return new ImageMasterAllocator(nullptr, 200, 2, 2, false, QStringLiteral("ImageMaster"));
}

Allocator* createPathAllocator()
{
    return new PathAllocator(nullptr, 1000, 2, 2, false, QStringLiteral("Path"));
}

Allocator* createVersionAllocator()
{
    return new FakeVersionAllocator(nullptr, 200, 2, 2, false, QStringLiteral("Version"));
}

const bool s_registered = [] {
    MemoryManager::registerAllocator(&createMasterAllocator);
    MemoryManager::registerAllocator(&createPathAllocator);
    MemoryManager::registerAllocator(&createVersionAllocator);
    return true;
}();

Kinds* s_kinds = nullptr;

} // namespace

PathAllocator* pathAllocator()
{
    return dynamic_cast<PathAllocator*>(MemoryManager::instance()->getAllocatorByName("Path"));
}

ImageMasterAllocator* masterAllocator()
{
    return dynamic_cast<ImageMasterAllocator*>(MemoryManager::instance()->getAllocatorByName("ImageMaster"));
}

FakeVersionAllocator* versionAllocator()
{
    return dynamic_cast<FakeVersionAllocator*>(MemoryManager::instance()->getAllocatorByName("Version"));
}

// FakeCatalog ------------------------------------------------------------

int FakeCatalog::idType(const DbID& id)
{
    m_calls.fetch_add(1);
    std::lock_guard<std::mutex> locker(m_lock);
    return m_types.value(id, NoId);
}

bool FakeCatalog::masterFile(const DbID& id, BString* fileName, DbID* pathId)
{
    m_calls.fetch_add(1);
    std::lock_guard<std::mutex> locker(m_lock);
    auto it = m_masters.constFind(id);
    if (it == m_masters.cend())
        return false;
    *fileName = it->first;
    *pathId = it->second;
    return true;
}

bool FakeCatalog::containerPath(const DbID& id, DbID* pathId)
{
    m_calls.fetch_add(1);
    std::lock_guard<std::mutex> locker(m_lock);
    auto it = m_containers.constFind(id);
    if (it == m_containers.cend())
        return false;
    *pathId = it.value();
    return true;
}

bool FakeCatalog::pathRow(const DbID& id, BString* name, DbID* parentId)
{
    m_calls.fetch_add(1);
    std::lock_guard<std::mutex> locker(m_lock);
    auto it = m_paths.constFind(id);
    if (it == m_paths.cend())
        return false;
    *name = it->first;
    *parentId = it->second;
    return true;
}

bool FakeCatalog::findPathRow(const BString& name, const DbID& parentId, DbID* id)
{
    m_calls.fetch_add(1);
    std::lock_guard<std::mutex> locker(m_lock);
    for (auto it = m_paths.cbegin(); it != m_paths.cend(); ++it) {
        if (it->second == parentId && it->first.toQString() == name.toQString()) {
            *id = it.key();
            return true;
        }
    }
    return false;
}

bool FakeCatalog::addPathRow(const BString& name, const DbID& parentId, DbID* id)
{
    m_calls.fetch_add(1);
    if (failWrites.load())
        THROW_BERROR("disk full", BError::eNoDbConnection);
    *id = addFolder(name, parentId);
    m_rowsAdded.fetch_add(1);
    return true;
}

void FakeCatalog::setType(const DbID& id, int type)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_types.insert(id, type);
}

void FakeCatalog::addMaster(const DbID& id, const BString& fileName, const DbID& pathId)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_types.insert(id, ImageMasterId);
    m_masters.insert(id, qMakePair(fileName, pathId));
}

void FakeCatalog::addContainer(const DbID& id, const DbID& pathId)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_types.insert(id, ContainerId);
    m_containers.insert(id, pathId);
}

DbID FakeCatalog::addFolder(const BString& name, const DbID& parentId)
{
    std::lock_guard<std::mutex> locker(m_lock);
    const DbID id(parentId.catalog(), m_nextRow++);
    m_types.insert(id, PathId);
    m_paths.insert(id, qMakePair(name, parentId));
    return id;
}

// Assets -----------------------------------------------------------------

FakeMaster::FakeMaster(const BString& name, const DbID& pathId, Allocator* allocator)
    : KindAsset(BaseAssetPtr(), allocator)
{
    setFileName(name);
    setPath(pathId);
    setId(DbID(pathId.catalog(), 0));
}

FakePath::FakePath(const BString& name, const BaseAssetPtr& parent, const DbID& id)
    : KindAsset(parent, pathAllocator())
{
    BString rowName;
    DbID parentId;
    AssetCatalog::instance()->pathRow(id, &rowName, &parentId);
    setFileName(name);
    setPath(parentId);
    setId(id);
}

FakePath::FakePath(const DbID&, const BaseAssetPtr& parent) : KindAsset(parent, pathAllocator()) {}

FakeContainer::FakeContainer(const BaseAssetPtr& parent, const DbID& id)
    : KindAsset(parent, tasktest::plainAllocator())
{
    setId(id);
}

FakeMetaData::FakeMetaData(const BString& text, const DbID& id)
    : KindAsset(BaseAssetPtr(), tasktest::plainAllocator()), name(text)
{
    setId(id);
}

FakeVersion::FakeVersion(const DbID& id) : KindAsset(BaseAssetPtr(), versionAllocator())
{
    setId(id);
}

BaseAssetPtr FakeVersionAllocator::findAsset(const DbID& id)
{
    {
        std::lock_guard<std::mutex> locker(deadLock);
        if (dead.contains(id))
            return BaseAssetPtr();
    }
    return DbidNamedAllocator::findAsset(id);
}

AssetRef FakeVersionAllocator::create(const DbID& id)
{
    return registerAssetNamed(new FakeVersion(id));
}

// Kinds ------------------------------------------------------------------

Kinds::Kinds()
{
    s_kinds = this;
    AssetKinds::install(AssetKinds::ImageMaster,
                        {[](Asset* a) { return dynamic_cast<FakeMaster*>(a) != nullptr; },
                         [](const BString& name, const BaseAssetPtr&, const DbID& pathId) -> Asset* {
                             if (s_kinds->failMasters.load())
                                 THROW_BERROR("no master", BError::eNoDbConnection);
                             s_kinds->masters.fetch_add(1);
                             ImageMasterAllocator* home = s_kinds->masterHome;
                             return new FakeMaster(name, pathId, home ? home : masterAllocator());
                         },
                         {},
                         {}});
    AssetKinds::install(AssetKinds::Path,
                        {[](Asset* a) { return dynamic_cast<FakePath*>(a) != nullptr; },
                         [](const BString& name, const BaseAssetPtr& parent, const DbID& id) -> Asset* {
                             s_kinds->paths.fetch_add(1);
                             return new FakePath(name, parent, id);
                         },
                         [](const DbID& id, const BaseAssetPtr& parent) -> Asset* {
                             s_kinds->paths.fetch_add(1);
                             return new FakePath(id, parent);
                         },
                         {}});
    AssetKinds::install(AssetKinds::Container,
                        {[](Asset* a) { return dynamic_cast<FakeContainer*>(a) != nullptr; },
                         [](const BString&, const BaseAssetPtr& parent, const DbID& id) -> Asset* {
                             s_kinds->containers.fetch_add(1);
                             return new FakeContainer(parent, id);
                         },
                         [](const DbID& id, const BaseAssetPtr& parent) -> Asset* {
                             s_kinds->containers.fetch_add(1);
                             return new FakeContainer(parent, id);
                         },
                         [](const DbID& id) { return s_kinds->containerTexts.value(id); }});
    AssetKinds::install(AssetKinds::MetaData,
                        {[](Asset* a) { return dynamic_cast<FakeMetaData*>(a) != nullptr; },
                         [](const BString& name, const BaseAssetPtr&, const DbID& id) -> Asset* {
                             s_kinds->metadata.fetch_add(1);
                             return new FakeMetaData(name, id);
                         },
                         {},
                         [](const DbID& id) { return s_kinds->metaDataTexts.value(id); }});
}

Kinds::~Kinds()
{
    for (AssetKinds::Kind kind : {AssetKinds::ImageMaster, AssetKinds::Path, AssetKinds::Container,
                                  AssetKinds::MetaData})
        AssetKinds::install(kind, AssetKind());
    s_kinds = nullptr;
}

} // namespace fakes
