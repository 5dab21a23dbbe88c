// Versions of image masters over real files in a real catalog, found
// through the "Version" allocator.
#pragma once

#include "MasterFileFixture.h"

#include "library/containers/ContainerAsset.h"
#include "library/versions/VersionAllocator.h"
#include "library/versions/VersionAsset.h"

#include "tasks/threads/ResourceManager.h"

#include <atomic>

using Version = AssetPtr<VersionAsset>;

// A child asset that is valid as soon as it exists, on the allocator it is
// given; counts its constructions and destructions when asked to.
class ReadyChild : public Asset
{
public:
    ReadyChild(const BaseAssetPtr& parent, Allocator* allocator, std::atomic<int>* made = nullptr,
               std::atomic<int>* destroyed = nullptr)
        : Asset(parent, allocator), m_destroyed(destroyed)
    {
        if (made)
            made->fetch_add(1);
    }
    ~ReadyChild() override
    {
        if (m_destroyed)
            m_destroyed->fetch_add(1);
    }
    TMResource* resource() const override { return ResourceManager::cpu(); }
    bool valid() override { return true; }
    TMReturnStatus run() override
    {
        waitList()->lock();
        return TMReturnStatus(TMReturnStatus::Done, waitList());
    }
    // Free for the test's own marks.
    int tag = 0;

private:
    std::atomic<int>* m_destroyed;
};

class VersionFixture : public MasterFileFixture
{
protected:
    void SetUp() override;

    static VersionAllocator* versions() { return VersionAllocator::instance(); }
    // A new `Version` row of the master with its settings rows; its id.
    DbID addVersionRow(const Master& m);
    // The version of a JPEG master made for the test, not run.
    Version jpegVersion(const QString& name = QStringLiteral("photo.jpg"));
    // The JPEG version run, with its master's reader, EXIF, properties and
    // the version's settings loaded.
    Version readyJpegVersion();
    // The same waits for any version.
    Version ready(const Version& v);
    // The version of a master over the file written with these bytes.
    Version versionOf(const QString& name, const QByteArray& bytes);
    Version find(const DbID& id) { return Version(versions()->findAsset(id)); }
    // The catalog folder container of the image folder, loaded.
    AssetPtr<ContainerAsset> imageFolder();
    // The file written, catalogued and entered in `container` (the image
    // folder when null) as the master's own entry; the version run with its
    // master's reader, EXIF and sizes and its settings loaded.
    Version catalogued(const QString& name, const QByteArray& bytes,
                       AssetPtr<ContainerAsset> container = AssetPtr<ContainerAsset>());
    // A root database beside the catalog, listing it as mounted (the tables
    // of import jobs and previews live there), imports kept at start-up.
    void openRootDatabase();
};
