#include "library/versions/VersionAllocator.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/NewSettingsTable.h"
#include "catalog/joined/VersionTable.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/NotifySettingsChanged.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/store/PathNamedAllocator.h"

#include <QDebug>
#include <QHash>
#include <QMap>
#include <QWriteLocker>

#include <algorithm>
#include <mutex>

namespace {

const bool s_versionAllocatorRegistered = [] {
    MemoryManager::registerAllocator(&VersionAllocatorRegistration::createAllocator);
    return true;
}();

} // namespace

Allocator* VersionAllocatorRegistration::createAllocator()
{
    return new VersionAllocator(&VersionAsset::s_allocator, QStringLiteral("Version"), 200u, 200u, 50u);
}

VersionAllocator::VersionAllocator(Allocator** out, QString const& name, unsigned purgeFactor,
                                   unsigned cacheFactor, unsigned cacheMinimum)
    : DbidNamedAllocator(out, purgeFactor, cacheFactor, cacheMinimum, false, name)
{
}

VersionAllocator* VersionAllocator::instance()
{
    if (!VersionAsset::s_allocator)
        MemoryManager::instance();
    return dynamic_cast<VersionAllocator*>(VersionAsset::s_allocator);
}

BaseAssetPtr VersionAllocator::findAsset(const DbID& id)
{
    if (!CatalogTables::instance().versionTable().isIDValid(id))
        return BaseAssetPtr();
    return DbidNamedAllocator::findAsset(id);
}

BaseAssetPtr VersionAllocator::findDeadAsset(const DbID& id)
{
    return DbidNamedAllocator::findAsset(id);
}

QVector<BaseAssetPtr> VersionAllocator::findAssets(const QVector<DbID>& ids)
{
    QVector<BaseAssetPtr> found(ids.size());
    auto* masters = dynamic_cast<PathNamedAllocator*>(MemoryManager::instance()->getAllocatorByName("ImageMaster"));
    if (!masters)
        return found;
    QMap<quint64, QVector<int>> positionsByCatalog;
    for (int i = 0; i < ids.size(); ++i) {
        if (ids.at(i).isComplete())
            positionsByCatalog[ids.at(i).catalog()].append(i);
    }
    for (auto catalog = positionsByCatalog.cbegin(); catalog != positionsByCatalog.cend(); ++catalog) {
        // The live versions need only the test that their rows still exist
        // and are not removed; the others their whole rows, to be made.
        QVector<int> livePositions;
        QVector<BaseAssetPtr> liveAssets;
        QVector<int> others;
        {
            std::lock_guard<std::recursive_mutex> names(m_nameLock);
            for (int position : catalog.value()) {
                auto it = m_ids.constFind(ids.at(position));
                if (it != m_ids.cend()) {
                    livePositions.append(position);
                    liveAssets.append(BaseAssetPtr(it.value()));
                } else {
                    others.append(position);
                }
            }
        }
        if (!livePositions.isEmpty()) {
            QVector<quint64> rowIds;
            rowIds.reserve(livePositions.size());
            for (int position : qAsConst(livePositions))
                rowIds.append(ids.at(position).row());
            QSet<quint64> valid;
            CatalogTables::instance().versionTable().validRows(catalog.key(), rowIds, &valid);
            for (int k = 0; k < livePositions.size(); ++k) {
                if (valid.contains(rowIds.at(k)))
                    found[livePositions.at(k)] = liveAssets.at(k);
            }
        }
        if (others.isEmpty())
            continue;
        QVector<quint64> rowIds;
        rowIds.reserve(others.size());
        for (int position : qAsConst(others))
            rowIds.append(ids.at(position).row());
        // As findAsset() answers a failed read: no version (rows read before
        // the failure are still answered).
        QHash<quint64, VersionTableItem> rows;
        CatalogTables::instance().versionTable().getItems(catalog.key(), rowIds, &rows);
        // The versions not made yet, and their masters, found together.
        QVector<int> toMake;
        QVector<DbID> masterIds;
        for (int position : qAsConst(others)) {
            auto row = rows.constFind(ids.at(position).row());
            if (row == rows.cend())
                continue;
            {
                // Made meanwhile by another thread.
                std::lock_guard<std::recursive_mutex> names(m_nameLock);
                auto it = m_ids.constFind(row->id);
                if (it != m_ids.cend()) {
                    found[position] = BaseAssetPtr(it.value());
                    continue;
                }
            }
            toMake.append(position);
            masterIds.append(row->masterID);
        }
        const QVector<BaseAssetPtr> foundMasters = masters->findAssets(masterIds);
        for (int k = 0; k < toMake.size(); ++k) {
            const int position = toMake.at(k);
            found[position] = BaseAssetPtr(
                createFromRow(rows.value(ids.at(position).row()), AssetPtr<ImageMasterAsset>(foundMasters.at(k))));
        }
    }
    return found;
}

AssetRef VersionAllocator::create(const DbID& id)
{
    VersionTableItem row;
    row.id = id;
    if (!CatalogTables::instance().versionTable().getItem(row))
        return AssetRef();
    return createFromRow(row);
}

AssetRef VersionAllocator::createFromRow(const VersionTableItem& row)
{
    if (!row.masterID.isComplete())
        return AssetRef();
    auto* masters = dynamic_cast<PathNamedAllocator*>(MemoryManager::instance()->getAllocatorByName("ImageMaster"));
    if (!masters)
        return AssetRef();
    return createFromRow(row, AssetPtr<ImageMasterAsset>(masters->findAsset(row.masterID)));
}

AssetRef VersionAllocator::createFromRow(const VersionTableItem& row, const AssetPtr<ImageMasterAsset>& master)
{
    if (!row.masterID.isComplete() || !master)
        return AssetRef();
    VersionAsset* version = nullptr;
    try {
        version = new VersionAsset(master, nullptr);
    } catch (...) {
        qWarning() << "Failed to new IoAsset: " << master->fileName().toQString();
        return AssetRef();
    }
    version->versionItem = row;
    version->setId(row.id);
    return registerAssetNamed(version);
}

Asset* VersionAllocator::create(BString const&)
{
    return nullptr;
}

AssetPtr<VersionAsset> VersionAllocator::live(const DbID& id)
{
    std::lock_guard<std::recursive_mutex> names(m_nameLock);
    auto it = m_ids.constFind(id);
    if (it == m_ids.cend())
        return AssetPtr<VersionAsset>();
    return AssetPtr<VersionAsset>(BaseAssetPtr(it.value()));
}

bool VersionAllocator::writeSettings(bool reload, QList<DbID> ids)
{
    bool written = true;
    for (const DbID& id : ids) {
        const AssetPtr<VersionAsset> version = live(id);
        if (!version)
            continue;
        AutoUser user;
        user.add(version.get());
        bool failed = false;
        if (version->hasSettingsAsset()) {
            const AssetPtr<SettingsAsset> settings = version->settingsAsset();
            user.add(settings.get());
            QWriteLocker tables(&NewSettingsTable::s_rwLock);
            SettingsDataLocker data(settings.get());
            // A failed write keeps the unsaved steps in memory: reloading
            // would drop them.
            failed = settings->isModified() && !settings->write();
            if (reload && !failed) {
                settings->loaded = false;
                settings->loadStage = SettingsAsset::kLoadRows;
            }
        }
        if (failed) {
            qWarning() << "VersionAllocator::writeSettings: the settings of version" << id
                       << "could not be written; it keeps them and is not reloaded";
            written = false;
            continue;
        }
        if (reload)
            version->setValid(false);
    }
    return written;
}

void VersionAllocator::fakeSettingsChange(QList<DbID> const& ids, Settings* settings)
{
    for (const DbID& id : ids) {
        const AssetPtr<VersionAsset> version = live(id);
        if (!version || !version->hasSettingsAsset())
            continue;
        AutoUser user;
        user.add(version.get());
        const AssetPtr<SettingsAsset> settingsAsset = version->settingsAsset();
        {
            NotifySettingsChanged notice(settingsAsset, version, settings, false);
        }
        version->settingsChanged(settings);
    }
}

void VersionAllocator::doGuiSettingsChanged()
{
    QList<DbID> ids;
    {
        std::lock_guard<std::recursive_mutex> names(m_nameLock);
        ids = m_ids.keys();
    }
    // In id order, whatever the table's.
    std::sort(ids.begin(), ids.end());
    for (const DbID& id : qAsConst(ids)) {
        const AssetPtr<VersionAsset> version = live(id);
        if (!version)
            continue;
        AutoUser user;
        user.add(version.get());
        version->doGuiSettingsChanged();
    }
}

AssetPtr<SettingsAsset> VersionAllocator::liveSettings(DbID id)
{
    const AssetPtr<VersionAsset> version = live(id);
    if (!version)
        return AssetPtr<SettingsAsset>();
    AutoUser user;
    user.add(version.get());
    return version->hasSettingsAsset() ? version->settingsAsset() : AssetPtr<SettingsAsset>();
}
