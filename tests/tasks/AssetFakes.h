// Stand-ins for what the catalog and the library modules install into the
// asset framework: an in-memory catalog, and plain file-backed assets for the
// image master, path, container and metadata kinds. The test binary also
// registers "ImageMaster", "Path" and "Version" allocators with the memory
// manager, as those modules do.
#pragma once

#include "core/base/BError.h"
#include "tasks/store/AssetCatalog.h"
#include "tasks/assets/AssetKinds.h"
#include "tasks/memory/DbidNamedAllocator.h"
#include "tasks/store/IoAsset.h"
#include "tasks/store/PathAllocator.h"

#include <QMap>
#include <QPair>
#include <QSet>

#include <atomic>
#include <mutex>

namespace fakes {

// An in-memory catalog; installs itself for its lifetime.
class FakeCatalog : public AssetCatalog
{
public:
    FakeCatalog() { AssetCatalog::install(this); }
    ~FakeCatalog() override { AssetCatalog::install(nullptr); }

    int idType(const DbID& id) override;
    bool masterFile(const DbID& id, BString* fileName, DbID* pathId) override;
    bool containerPath(const DbID& id, DbID* pathId) override;
    bool pathRow(const DbID& id, BString* name, DbID* parentId) override;
    bool findPathRow(const BString& name, const DbID& parentId, DbID* id) override;
    bool addPathRow(const BString& name, const DbID& parentId, DbID* id) override;

    void setType(const DbID& id, int type);
    void addMaster(const DbID& id, const BString& fileName, const DbID& pathId);
    void addContainer(const DbID& id, const DbID& pathId);
    // Adds a folder row and returns its id.
    DbID addFolder(const BString& name, const DbID& parentId);

    int calls() const { return m_calls.load(); }
    int rowsAdded() const { return m_rowsAdded.load(); }
    // Folder rows can no longer be added: addPathRow throws.
    std::atomic<bool> failWrites{false};

private:
    mutable std::mutex m_lock;
    QMap<DbID, int> m_types;
    QMap<DbID, QPair<BString, DbID>> m_masters;
    QMap<DbID, DbID> m_containers;
    QMap<DbID, QPair<BString, DbID>> m_paths;
    quint64 m_nextRow = 1000;
    std::atomic<int> m_calls{0};
    std::atomic<int> m_rowsAdded{0};
};

// A file-backed asset whose data is there at once.
class KindAsset : public IoAsset
{
public:
    KindAsset(const BaseAssetPtr& parent, Allocator* allocator) : IoAsset(parent, allocator) {}
    bool valid() override { return true; }
    TMReturnStatus run() override { return TMReturnStatus(); }
};

class FakeMaster : public KindAsset
{
public:
    FakeMaster(const BString& name, const DbID& pathId, Allocator* allocator);
};

class FakePath : public KindAsset
{
public:
    // A folder row's asset: keyed by its parent id (read from the catalog)
    // and its name.
    FakePath(const BString& name, const BaseAssetPtr& parent, const DbID& id);
    // Knows only its row.
    FakePath(const DbID& id, const BaseAssetPtr& parent);
};

class FakeContainer : public KindAsset
{
public:
    FakeContainer(const BaseAssetPtr& parent, const DbID& id);
};

class FakeMetaData : public KindAsset
{
public:
    FakeMetaData(const BString& name, const DbID& id);
    BString name;
};

// Installs the four kinds for its lifetime and counts what they make.
class Kinds
{
public:
    Kinds();
    ~Kinds();

    std::atomic<int> masters{0};
    std::atomic<int> paths{0};
    std::atomic<int> containers{0};
    std::atomic<int> metadata{0};
    // The folder text of a container id (empty when absent).
    QMap<DbID, BString> containerTexts;
    // The path text of a metadata node id.
    QMap<DbID, BString> metaDataTexts;
    // Making a master throws while set.
    std::atomic<bool> failMasters{false};
    // Where new masters register (the registered "ImageMaster" allocator
    // unless set).
    ImageMasterAllocator* masterHome = nullptr;
};

// The version allocator of the tests: versions whose ids are in `dead` are
// not found unless asked for dead ones.
class FakeVersionAllocator : public DbidNamedAllocator
{
public:
    using DbidNamedAllocator::DbidNamedAllocator;
    BaseAssetPtr findAsset(const DbID& id) override;
    AssetRef create(const DbID& id) override;

    QSet<DbID> dead;
    std::mutex deadLock;
};

class FakeVersion : public KindAsset
{
public:
    explicit FakeVersion(const DbID& id);
};

PathAllocator* pathAllocator();
ImageMasterAllocator* masterAllocator();
FakeVersionAllocator* versionAllocator();

} // namespace fakes
