// The "Version" allocator: keeps the live versions by their row id, makes a
// version from its `Version` row on first request and caches unreferenced
// ones. Its services over the live versions never create one: ids whose
// version is not alive are skipped.
#pragma once

#include "core/base/BString.h"
#include "tasks/memory/DbidNamedAllocator.h"

#include <QList>
#include <QVector>

class ImageMasterAsset;
class SettingsAsset;
class Settings;
class VersionAsset;
class VersionTableItem;

class VersionAllocator : public DbidNamedAllocator
{
public:
    VersionAllocator(Allocator** out, QString const& name, unsigned purgeFactor, unsigned cacheFactor,
                     unsigned cacheMinimum);

    // The version of a live (not removed) row; null otherwise.
    BaseAssetPtr findAsset(const DbID& id) override;
    // findAsset() of each id, in order, with one catalog read per catalog
    // (per few hundred ids) for all of them. The browser asks for every cell
    // a scroll step brings into sight; a statement of its own per id, each
    // with its own read transaction, cost more than painting the cells.
    QVector<BaseAssetPtr> findAssets(const QVector<DbID>& ids);
    // The live version of the id whether its row is removed or not; made
    // only from a live row.
    BaseAssetPtr findDeadAsset(const DbID& id);
    // A new, registered version of the row, or null (no live row, no master
    // id, no image master).
    AssetRef create(const DbID& id) override;
    // Versions are never made by name.
    Asset* create(BString const& name);

    // Before the catalog's settings rows of these versions are rewritten
    // directly: writes their unsaved settings and, with reload, makes the
    // versions and their settings read the catalog again on next use. A
    // version whose settings could not be written keeps them and is not
    // reloaded; the result is then false (the caller must not rewrite).
    bool writeSettings(bool reload, QList<DbID> ids);
    // Tells the requestors of these versions that their settings became
    // `settings`, as an edit would.
    void fakeSettingsChange(QList<DbID> const& ids, Settings* settings);
    // Lets every live version re-render after display preferences changed.
    void doGuiSettingsChanged();
    // The settings asset of a live version that has it; null otherwise.
    AssetPtr<SettingsAsset> liveSettings(DbID id);

    // The allocator the memory manager made; null before.
    static VersionAllocator* instance();

private:
    // A new, registered version of a live row already read.
    AssetRef createFromRow(const VersionTableItem& row);
    // With the row's master, found already.
    AssetRef createFromRow(const VersionTableItem& row, const AssetPtr<ImageMasterAsset>& master);
    // The live version of the id with a reference, or null.
    AssetPtr<VersionAsset> live(const DbID& id);
};
