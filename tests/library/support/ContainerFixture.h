// Real catalogs in temporary folders for the container tests: folders made
// through the catalog's own folder creation, versions with masters and
// settings rows, and recorders for what requestors and snoopers hear.
#pragma once

#include "catalog/engine/DbSpec.h"
#include "core/base/ChangeHub.h"
#include "core/base/ContainerChildItem.h"
#include "library/containers/ContainerAsset.h"
#include "tasks/assets/AssetRequestor.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <mutex>

namespace librarytest {

// What a requestor hears about a container's entries, as "+row" / "-row" of
// the child ids (folder containers) or of the entries (query containers).
class EntryRecorder : public AssetRequestor
{
public:
    void containerChildrenAdded(const AssetPtr<ContainerAsset>&, const QList<ContainerChildItem>& children) override;
    void containerChildrenRemoved(const AssetPtr<ContainerAsset>&, const QList<ContainerChildItem>& children) override;
    void containerChildrenAdded(const AssetPtr<NContainerAsset>&, const QList<QPair<HID, DbID>>& children) override;
    void containerChildrenRemoved(const AssetPtr<NContainerAsset>&, const QList<QPair<HID, DbID>>& children) override;

    QStringList heard;
    int addedNotices = 0;
    int removedNotices = 0;
};

class SnoopRecorder : public ContainerSnooper
{
public:
    void snoopedContainerChildrenAdded(const AssetPtr<ContainerAsset>& container,
                                       const QList<ContainerChildItem>& children) override;
    QStringList heard;
};

class ContainerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new catalog, made the way the program makes one.
    DbIndex newCatalog();
    // The folder container of a path (made when missing), loaded.
    AssetPtr<ContainerAsset> folder(DbIndex catalog, const QString& path);
    // A version of a new master (file size w × h; no master row when w < 0)
    // entered in the container, with stored settings name → value.
    HID addVersion(const AssetPtr<ContainerAsset>& container, int width, int height,
                   const QMap<QString, QString>& settings = {}, DbID* version = nullptr);
    // A stack inside the folder: a container without a path, entered with
    // isStack set, holding new versions.
    AssetPtr<ContainerAsset> addStack(const AssetPtr<ContainerAsset>& folder, int versions, QList<HID>* entries);

    void exec(DbIndex catalog, const QString& sql, const QVariantList& values = {});
    QVariant value(DbIndex catalog, const QString& sql, const QVariantList& values = {});
    static int wait(const BaseAssetPtr& asset);

    QTemporaryDir m_dir;
    int m_catalogs = 0;
    // The catalogs made, unmounted at the end (their Databases close).
    QList<DbIndex> m_indices;
};

} // namespace librarytest
