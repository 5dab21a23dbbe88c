#include "SettingsAssetFixture.h"

#include "common/TestSupport.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/NewSettingsTable.h"
#include "catalog/joined/SettingsTable.h"
#include "core/base/BUuid.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/threads/AutoUser.h"

#include <QDir>
#include <QReadLocker>
#include <QWriteLocker>

#include <sqlite3.h>

namespace librarytest {

namespace {

QVariant rawQuery(const QString& file, const QString& sql, bool fetch)
{
    sqlite3* db = nullptr;
    QVariant result;
    EXPECT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    const int prepared = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr);
    EXPECT_EQ(prepared, SQLITE_OK) << sql.toStdString() << ": " << sqlite3_errmsg(db);
    const int step = prepared == SQLITE_OK ? sqlite3_step(statement) : SQLITE_ERROR;
    if (fetch && step == SQLITE_ROW) {
        if (sqlite3_column_type(statement, 0) == SQLITE_INTEGER)
            result = qint64(sqlite3_column_int64(statement, 0));
        else if (sqlite3_column_type(statement, 0) != SQLITE_NULL)
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    } else if (!fetch) {
        EXPECT_EQ(step, SQLITE_DONE) << sql.toStdString() << ": " << sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

} // namespace

FakeVersion::FakeVersion(const DbID& id) : tasktest::TestAsset({}, tasktest::plainAllocator())
{
    setId(id);
    setValid(true);
    m_master = BaseAssetPtr(new tasktest::TestAsset([this](tasktest::TestAsset&) {
        if (onMasterRun)
            onMasterRun();
        return 0;
    }));
}

bool FakeVersion::settingsChanged(Settings*)
{
    ++changes;
    return rerender;
}

void NoticeRecorder::settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>&,
                                     Settings* settings, bool before)
{
    // The asset's exposure shows whether the change is applied yet.
    const SettingsLayer* base = settingsAsset->settings.layerByID(0);
    const double exposure = base && base->options ? base->options->getDouble(QStringLiteral("exposureval")) : 0.0;
    seen.append(QStringLiteral("%1: %2 now %3")
                    .arg(before ? QStringLiteral("before") : QStringLiteral("after"), settingstest::describe(*settings))
                    .arg(exposure));
    if (order)
        order->append(name);
    if (during)
        during(before);
}

void SettingsAssetTest::SetUp()
{
    settingstest::ensureEnvironment();
    if (!Asset::s_allocator)
        Asset::s_allocator = tasktest::plainAllocator();
    ASSERT_TRUE(m_dir.isValid());
    const QString folder = m_dir.path() + QStringLiteral("/catalog");
    QDir().mkpath(folder);
    CatalogTables::install();
    AssetHub::setFatalHandler(&testsupport::ignoreFatalError);
    m_catalog = DbManager::instance()->registerCatalog("test", "test", BUuid::createUuid(), folder, false);
    CatalogTables::instance().createTables(m_catalog);
    newVersion();
}

void SettingsAssetTest::newVersion()
{
    SettingsTableItem row;
    m_versionId = CatalogTables::instance().settingsTable().addSettings(row, m_catalog);
    ASSERT_TRUE(m_versionId.isComplete());
    m_version = AssetPtr<FakeVersion>(new FakeVersion(m_versionId));
}

void SettingsAssetTest::TearDown()
{
    tasktest::drainNotifications();
    DbManager::instance()->unmount(m_catalog);
}

AssetPtr<SettingsAsset> SettingsAssetTest::newAsset()
{
    return AssetPtr<SettingsAsset>(new SettingsAsset(m_version));
}

int SettingsAssetTest::load(const AssetPtr<SettingsAsset>& asset)
{
    AutoUser user;
    return asset->waitBlock(user);
}

AssetPtr<SettingsAsset> SettingsAssetTest::loaded()
{
    AssetPtr<SettingsAsset> asset = newAsset();
    EXPECT_EQ(load(asset), 0);
    EXPECT_TRUE(asset->valid());
    return asset;
}

AssetPtr<SettingsAsset> SettingsAssetTest::withExposureSteps(std::initializer_list<double> values)
{
    storeRows(Settings(true));
    const AssetPtr<SettingsAsset> asset = loaded();
    for (double value : values) {
        auto change = exposure(value);
        command(*asset, change.get(), QStringLiteral("Exposure %1").arg(value));
        asset->closeCurrentHistory();
    }
    return asset;
}

AssetPtr<SettingsAsset> SettingsAssetTest::start()
{
    storeRows(Settings(true));
    return loaded();
}

std::unique_ptr<Settings> SettingsAssetTest::baseChange(const QString& option, double value)
{
    auto change = std::make_unique<Settings>(false);
    SettingsLayer* layer = settingstest::changeLayer(0, -1);
    settingstest::optionsOf(layer).setDouble(option, 0, value);
    change->addLayer(layer);
    return change;
}

double SettingsAssetTest::exposureOf(const SettingsAsset& asset)
{
    return asset.settings.layerByID(0)->options->getDouble(QStringLiteral("exposureval"));
}

void SettingsAssetTest::storeRows(const Settings& settings)
{
    NewSettingsItemMap rows;
    settings.toSettingsItems(rows, m_versionId, true, nullptr);
    ASSERT_TRUE(CatalogTables::instance().newSettingsTable().addOrUpdate(rows, m_catalog, false, false));
}

void SettingsAssetTest::rawSettings(const QString& sql)
{
    rawQuery(m_dir.path() + QStringLiteral("/catalog/settings"), sql, false);
}

QVariant SettingsAssetTest::settingsValue(const QString& sql)
{
    return rawQuery(m_dir.path() + QStringLiteral("/catalog/settings"), sql, true);
}

void SettingsAssetTest::command(SettingsAsset& asset, Settings* change, const QString& text)
{
    SettingsHistoryRecord* current = asset.currentHistoryRecord();
    if (current && asset.merge(change)) {
        SettingsDataLocker data(&asset);
        QString newText = text;
        current->setText(newText);
        current->unsaved = true;
    } else {
        SettingsHistoryRecord* step = asset.makeNewSettingsHistoryRecord(change, text);
        change->geometryChanged = false;
        // The cut steps leave the catalog's history too, as the command
        // marks them.
        const QList<SettingsHistoryRecord*> tail = asset.pruneHistory();
        for (SettingsHistoryRecord* cut : tail) {
            if (cut->unsaved)
                continue;
            BSqlQuery query(asset.settingsRow.id.catalog(), true);
            for (const char* table : {"History", "Revision"}) {
                query.prepare(QStringLiteral("UPDATE settingsDb.%1 SET remove = 1 WHERE revision = ?").arg(table));
                query.addBindValue(cut->revision);
                EXPECT_TRUE(query.exec());
            }
        }
        qDeleteAll(tail);
        asset.addHistory(step);
        asset.lastChange = *change;
    }
    asset.changeSettings(change);
}

void SettingsAssetTest::undo(SettingsAsset& asset)
{
    if (SettingsHistoryRecord* step = asset.currentHistoryRecord()) {
        step->doUndo();
        --asset.stepIndex;
    }
}

void SettingsAssetTest::redo(SettingsAsset& asset)
{
    if (asset.stepIndex + 1 < asset.steps.size()) {
        ++asset.stepIndex;
        asset.currentHistoryRecord()->doRedo();
    }
}

bool SettingsAssetTest::writeLocked(SettingsAsset& asset)
{
    QWriteLocker tables(&NewSettingsTable::s_rwLock);
    SettingsDataLocker data(&asset);
    return asset.write();
}

} // namespace librarytest
