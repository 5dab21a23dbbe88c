// Versions of image masters over real files in a real catalog, found
// through the "Version" allocator.
#pragma once

#include "MasterFileFixture.h"

#include "library/VersionAllocator.h"
#include "library/VersionAsset.h"

using Version = AssetPtr<VersionAsset>;

class VersionFixture : public MasterFileFixture
{
protected:
    void SetUp() override;

    static VersionAllocator* versions() { return VersionAllocator::instance(); }
    // A new `Version` row of the master with its settings rows; its id.
    DbID addVersionRow(const Master& m);
    // The version of a JPEG master made for the test, not run.
    Version jpegVersion(const QString& name = QStringLiteral("photo.jpg"));
    // The version of a master over the file written with these bytes.
    Version versionOf(const QString& name, const QByteArray& bytes);
    Version find(const DbID& id) { return Version(versions()->findAsset(id)); }
};
