// Adding and reading 100,000 masters through the catalog tables, against
// the plain SQLite C API (statements prepared once) doing the same inserts
// in one transaction and the same look-ups, on the same schema, pragmas and
// file layer, in the same run.
#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/BrowseTable.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/CatalogVfs.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/ExifTable.h"
#include "catalog/tables/IDTable.h"
#include "catalog/tables/InfoTable.h"
#include "catalog/joined/MasterFileTable.h"
#include "catalog/joined/MasterTable.h"
#include "catalog/joined/MetaDataTable.h"
#include "catalog/joined/PathTable.h"
#include "catalog/tables/RootTable.h"
#include "catalog/tables/ThumbTable.h"
#include "core/base/BUuid.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int kImages = 100000;
// A spread sample of the files is looked up.
constexpr int kLookups = 200;
constexpr int kLookupStep = kImages / kLookups;
const QString kFolderPath = QStringLiteral("/bench/photos");

QString imageName(int i)
{
    return QStringLiteral("IMG_%1.CR2").arg(i, 6, 10, QLatin1Char('0'));
}

// A new, empty catalog with its tables and the folder node of the images.
struct Catalog {
    Catalog()
    {
        folder = dir.path() + QStringLiteral("/catalog");
        QDir().mkpath(folder);
        index = DbManager::instance()->registerCatalog("bench", "bench", BUuid::createUuid(), folder, false);
        CatalogTables::instance().createTables(index);
        PathTableItem item;
        CatalogTables::instance().pathTable().getItemOrAdd(item, index, kFolderPath);
        pathId = item.id;
    }

    QTemporaryDir dir;
    QString folder;
    DbIndex index = 0;
    DbID pathId;
};

void addThroughTables(Catalog& catalog)
{
    CatalogTables& tables = CatalogTables::instance();
    BSqlTransaction transaction(catalog.index, true);
    transaction.transaction();
    for (int i = 0; i < kImages; ++i) {
        MasterFileTableItem file(imageName(i), catalog.pathId, kFolderPath);
        file.uuid = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
        tables.masterFileTable().addItem(file, catalog.index);
        MasterTableItem master;
        master.id = file.id;
        tables.masterTable().addItem(master);
    }
    transaction.commit();
}

// The anchor: one connection opened like a catalog connection.
class Raw
{
public:
    explicit Raw(const QString& folder)
    {
        sqlite3_open_v2(CatalogVfs::uri(folder + "/base").toUtf8().constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
        sqlite3_exec(m_db, "PRAGMA synchronous=normal", nullptr, nullptr, nullptr);
        for (const char* file : {"thumbs", "settings", "meta"}) {
            const QString schema = QString::fromLatin1(file) == "thumbs" ? "thumbDb" : QString(file) + "Db";
            const QString attach =
                QStringLiteral("ATTACH DATABASE '%1' AS %2").arg(CatalogVfs::uri(folder + "/" + file), schema);
            sqlite3_exec(m_db, attach.toUtf8().constData(), nullptr, nullptr, nullptr);
            sqlite3_exec(m_db, QStringLiteral("PRAGMA %1.synchronous=normal").arg(schema).toUtf8().constData(), nullptr,
                         nullptr, nullptr);
        }
    }
    ~Raw() { sqlite3_close(m_db); }

    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
        return statement;
    }
    void exec(const char* sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    sqlite3_int64 lastId() { return sqlite3_last_insert_rowid(m_db); }

private:
    sqlite3* m_db = nullptr;
};

void bindText(sqlite3_stmt* statement, int position, const QByteArray& text)
{
    sqlite3_bind_text(statement, position, text.constData(), text.size(), SQLITE_TRANSIENT);
}

void addThroughRaw(Catalog& catalog)
{
    Raw raw(catalog.folder);
    sqlite3_stmt* id = raw.prepare("INSERT INTO ID (type, refcount, remove) VALUES (1, 0, 0)");
    sqlite3_stmt* file = raw.prepare("INSERT INTO MasterFile (id, filename, pathId, fileDate, xmpDate, remove, "
                                     "uuid) VALUES (?, ?, ?, ?, ?, 0, ?)");
    sqlite3_stmt* master = raw.prepare("INSERT INTO Master (exifID, thumbID, iptcID, previewID, fileWidth, "
                                       "fileHeight, camera, masterVersionHID, reference, dirty, date, id, remove) "
                                       "VALUES (0, 0, 0, 0, 0, 0, '', 0, 0, 0, '', ?, 0)");
    raw.exec("BEGIN EXCLUSIVE TRANSACTION");
    for (int i = 0; i < kImages; ++i) {
        sqlite3_step(id);
        sqlite3_reset(id);
        const sqlite3_int64 row = raw.lastId();
        sqlite3_bind_int64(file, 1, row);
        bindText(file, 2, imageName(i).toUtf8());
        sqlite3_bind_int64(file, 3, sqlite3_int64(catalog.pathId.row()));
        bindText(file, 4, QByteArray(""));
        bindText(file, 5, QByteArray(""));
        bindText(file, 6, QByteArray("{00000000-0000-0000-0000-000000000000}"));
        sqlite3_step(file);
        sqlite3_reset(file);
        sqlite3_bind_int64(master, 1, row);
        sqlite3_step(master);
        sqlite3_reset(master);
    }
    raw.exec("COMMIT");
    sqlite3_finalize(id);
    sqlite3_finalize(file);
    sqlite3_finalize(master);
}

// Times `add` on a new catalog per iteration; making and removing the
// catalog is not timed.
void onFreshCatalogs(benchmark::State& state, void (*add)(Catalog&))
{
    for (auto _ : state) {
        state.PauseTiming();
        auto catalog = std::make_unique<Catalog>();
        state.ResumeTiming();
        add(*catalog);
        state.PauseTiming();
        catalog.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kImages);
}

// What QtSql alone costs for the same inserts: three QSqlQuery objects
// prepared once on one connection, values bound per row. Shows how much of
// the tables' figure is the driver's binding rather than the catalog layer.
void addThroughQtSql(Catalog& catalog)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-qtsql"));
    {
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
        db.setDatabaseName(CatalogVfs::uri(catalog.folder + "/base"));
        db.open();
        QSqlQuery id(db), file(db), master(db);
        id.exec("PRAGMA synchronous=normal");
        id.prepare("INSERT INTO ID (type, refcount, remove) VALUES (?, 0, 0)");
        file.prepare("INSERT INTO MasterFile (id, filename, pathId, fileDate, xmpDate, remove, uuid) VALUES (?, ?, "
                     "?, ?, ?, 0, ?)");
        master.prepare("INSERT INTO Master (exifID, thumbID, iptcID, previewID, fileWidth, fileHeight, camera, "
                       "masterVersionHID, reference, dirty, date, id, remove) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                       "?, ?, 0)");
        QSqlQuery(db).exec("BEGIN EXCLUSIVE TRANSACTION");
        for (int i = 0; i < kImages; ++i) {
            id.addBindValue(1);
            id.exec();
            const qint64 row = id.lastInsertId().toLongLong();
            file.addBindValue(row);
            file.addBindValue(imageName(i));
            file.addBindValue(qint64(catalog.pathId.row()));
            file.addBindValue(QStringLiteral(""));
            file.addBindValue(QStringLiteral(""));
            file.addBindValue(QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
            file.exec();
            for (int c = 0; c < 6; ++c)
                master.addBindValue(qint64(0));
            master.addBindValue(QStringLiteral(""));
            master.addBindValue(qint64(0));
            master.addBindValue(0);
            master.addBindValue(0);
            master.addBindValue(QStringLiteral(""));
            master.addBindValue(row);
            master.exec();
        }
        QSqlQuery(db).exec("COMMIT");
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bench-qtsql"));
}

void BM_InsertQtSqlOnly(benchmark::State& state)
{
    onFreshCatalogs(state, addThroughQtSql);
}

void BM_InsertTables(benchmark::State& state)
{
    onFreshCatalogs(state, addThroughTables);
}

void BM_InsertRawSqlite(benchmark::State& state)
{
    onFreshCatalogs(state, addThroughRaw);
}

Catalog& filledCatalog()
{
    static Catalog* catalog = [] {
        auto* made = new Catalog;
        addThroughTables(*made);
        return made;
    }();
    return *catalog;
}

void BM_LookupTables(benchmark::State& state)
{
    Catalog& catalog = filledCatalog();
    CatalogTables& tables = CatalogTables::instance();
    for (auto _ : state) {
        for (int i = 0; i < kImages; i += kLookupStep) {
            MasterFileTableItem file(imageName(i), catalog.pathId, kFolderPath);
            if (tables.masterFileTable().getFileExist(file) != 1)
                state.SkipWithError("missing file row");
            benchmark::DoNotOptimize(tables.masterTable().getItem(file.id));
        }
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_LookupRawSqlite(benchmark::State& state)
{
    Catalog& catalog = filledCatalog();
    Raw raw(catalog.folder);
    sqlite3_stmt* file = raw.prepare(
        "SELECT id, uuid, remove FROM MasterFile WHERE filename = ? AND pathId = ? ORDER BY remove ASC LIMIT 1");
    sqlite3_stmt* master = raw.prepare("SELECT exifID, thumbID, iptcID, previewID, fileWidth, fileHeight, camera, "
                                       "masterVersionHID, dirty, date, reference FROM Master WHERE id = ? AND "
                                       "remove = 0 LIMIT 1");
    for (auto _ : state) {
        for (int i = 0; i < kImages; i += kLookupStep) {
            bindText(file, 1, imageName(i).toUtf8());
            sqlite3_bind_int64(file, 2, sqlite3_int64(catalog.pathId.row()));
            if (sqlite3_step(file) != SQLITE_ROW)
                state.SkipWithError("missing file row");
            const sqlite3_int64 id = sqlite3_column_int64(file, 0);
            benchmark::DoNotOptimize(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(file, 1))));
            sqlite3_reset(file);
            sqlite3_bind_int64(master, 1, id);
            if (sqlite3_step(master) == SQLITE_ROW) {
                for (int c = 0; c < 11; ++c)
                    benchmark::DoNotOptimize(sqlite3_column_int64(master, c));
                benchmark::DoNotOptimize(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(master, 6))));
            }
            sqlite3_reset(master);
        }
    }
    sqlite3_finalize(file);
    sqlite3_finalize(master);
    state.SetItemsProcessed(state.iterations() * kLookups);
}

// What the image master calls: look-up, and for a new file its dates (two
// stats and four sidecar probes) and both rows; 1,000 new files in an empty
// catalog, in one transaction.
constexpr int kNewFiles = 1000;

void BM_GetItemOrAddNewFiles(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto catalog = std::make_unique<Catalog>();
        state.ResumeTiming();
        BSqlTransaction transaction(catalog->index, true);
        transaction.transaction();
        for (int i = 0; i < kNewFiles; ++i)
            CatalogTables::instance().masterTable().getItemOrAdd(imageName(i), kFolderPath, "", catalog->pathId,
                                                                 HID());
        transaction.commit();
        state.PauseTiming();
        catalog.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNewFiles);
}

// A thumbnail grid: 10,000 stored 12 KB thumbnails read in random order,
// each read once as the grid does; the anchor selects each blob once.
constexpr int kThumbs = 10000;

struct BlobCatalog {
    BlobCatalog()
    {
        QByteArray thumb(12 * 1024, '\0');
        for (int i = 0; i < thumb.size(); ++i)
            thumb[i] = char((i * 131) & 0xff);
        CatalogTables& tables = CatalogTables::instance();
        BSqlTransaction transaction(catalog.index, true);
        transaction.transaction();
        for (int i = 0; i < kThumbs; ++i) {
            ThumbTable::ThumbTableData data;
            data.bytes = thumb;
            thumbs.push_back(tables.thumbTable().addThumb(data, catalog.index));
            exifs.push_back(tables.exifTable().addExif(XQString(QString(3000, QLatin1Char('e'))), catalog.index));
        }
        transaction.commit();
        std::mt19937 random(7);
        std::shuffle(thumbs.begin(), thumbs.end(), random);
        std::shuffle(exifs.begin(), exifs.end(), random);
    }

    Catalog catalog;
    std::vector<DbID> thumbs;
    std::vector<DbID> exifs;
};

BlobCatalog& blobCatalog()
{
    static BlobCatalog* catalog = new BlobCatalog;
    return *catalog;
}

// As the thumbnail and EXIF assets ask: one read, no row counting as none.
void BM_ThumbGridTables(benchmark::State& state)
{
    BlobCatalog& blobs = blobCatalog();
    ThumbTable& table = CatalogTables::instance().thumbTable();
    for (auto _ : state) {
        for (const DbID& id : blobs.thumbs) {
            const ThumbTable::ThumbTableData row = table.getThumb(id);
            if (row.size() == 0)
                state.SkipWithError("missing thumbnail");
            benchmark::DoNotOptimize(row.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kThumbs);
}

void BM_ExifTables(benchmark::State& state)
{
    BlobCatalog& blobs = blobCatalog();
    ExifTable& table = CatalogTables::instance().exifTable();
    for (auto _ : state) {
        for (const DbID& id : blobs.exifs) {
            XQString text;
            if (!table.getExif(id, text))
                state.SkipWithError("missing EXIF row");
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * kThumbs);
}

// Selects each blob once; `asText` reads it as the EXIF table does.
void rawBlobs(benchmark::State& state, const char* sql, const std::vector<DbID>& ids, bool asText)
{
    Raw raw(blobCatalog().catalog.folder);
    sqlite3_stmt* select = raw.prepare(sql);
    for (auto _ : state) {
        for (const DbID& id : ids) {
            sqlite3_bind_int64(select, 1, sqlite3_int64(id.row()));
            if (sqlite3_step(select) != SQLITE_ROW)
                state.SkipWithError("missing row");
            const char* blob = static_cast<const char*>(sqlite3_column_blob(select, 0));
            const int size = sqlite3_column_bytes(select, 0);
            if (asText)
                benchmark::DoNotOptimize(QString::fromUtf8(blob, size));
            else
                benchmark::DoNotOptimize(QByteArray(blob, size));
            sqlite3_reset(select);
        }
    }
    sqlite3_finalize(select);
    state.SetItemsProcessed(state.iterations() * kThumbs);
}

// As the grid asked before it read once: a validity check and then the
// read, two statements per item. Shows what the second statement cost (its
// read transaction's file lock, journal check and change-counter read).
void rawCheckedBlobs(benchmark::State& state, const char* check, const char* sql, const std::vector<DbID>& ids,
                     bool asText)
{
    Raw raw(blobCatalog().catalog.folder);
    sqlite3_stmt* valid = raw.prepare(check);
    sqlite3_stmt* select = raw.prepare(sql);
    for (auto _ : state) {
        for (const DbID& id : ids) {
            sqlite3_bind_int64(valid, 1, sqlite3_int64(id.row()));
            if (sqlite3_step(valid) != SQLITE_ROW)
                state.SkipWithError("missing row");
            sqlite3_reset(valid);
            sqlite3_bind_int64(select, 1, sqlite3_int64(id.row()));
            if (sqlite3_step(select) != SQLITE_ROW)
                state.SkipWithError("missing row");
            const char* blob = static_cast<const char*>(sqlite3_column_blob(select, 0));
            const int size = sqlite3_column_bytes(select, 0);
            if (asText)
                benchmark::DoNotOptimize(QString::fromUtf8(blob, size));
            else
                benchmark::DoNotOptimize(QByteArray(blob, size));
            sqlite3_reset(select);
        }
    }
    sqlite3_finalize(valid);
    sqlite3_finalize(select);
    state.SetItemsProcessed(state.iterations() * kThumbs);
}

void BM_ThumbGridCheckedRawSqlite(benchmark::State& state)
{
    rawCheckedBlobs(state, "SELECT 1 FROM thumbDb.Thumb WHERE id = ? AND remove = 0 LIMIT 1",
                    "SELECT thumb FROM thumbDb.Thumb WHERE id = ? AND remove = 0 LIMIT 1", blobCatalog().thumbs, false);
}

void BM_ExifCheckedRawSqlite(benchmark::State& state)
{
    rawCheckedBlobs(state, "SELECT 1 FROM Exif WHERE id = ? AND remove = 0 LIMIT 1",
                    "SELECT exif FROM Exif WHERE id = ? AND remove = 0 LIMIT 1", blobCatalog().exifs, true);
}

void BM_ThumbGridRawSqlite(benchmark::State& state)
{
    rawBlobs(state, "SELECT thumb FROM thumbDb.Thumb WHERE id = ? AND remove = 0 LIMIT 1", blobCatalog().thumbs, false);
}

void BM_ExifRawSqlite(benchmark::State& state)
{
    rawBlobs(state, "SELECT exif FROM Exif WHERE id = ? AND remove = 0 LIMIT 1", blobCatalog().exifs, true);
}


// The metadata browser's node count and the keyword panel's counts over a
// catalog of 100,000 versions, each with three keywords (of 50), a rating
// and a colour label, filed in the browse index as the import files them.
constexpr int kCatalogVersions = 100000;

struct BrowseCatalog {
    Catalog catalog;
    DbID ratingNode;
    QList<DbID> versions;
};

BrowseCatalog& browseCatalog()
{
    static BrowseCatalog* made = [] {
        auto* bc = new BrowseCatalog;
        const DbIndex index = bc->catalog.index;
        MetaDataTable& meta = CatalogTables::instance().metaDataTable();
        MetaTableItem root;
        meta.getMetaRoot(root, index);
        QList<MetaChildItem> branches;
        for (const char* name : {"Keywords", "Rating", "Color Label"})
            branches.append(MetaChildItem(DbID(), BString(name), BString("KW"), 0));
        meta.addChildren(root, branches, false);
        bc->ratingNode = meta.getIDForPath(BString("Root of All Meta;Rating"), index);
        const DbID keywords = meta.getIDForPath(BString("Root of All Meta;Keywords"), index);
        const DbID labels = meta.getIDForPath(BString("Root of All Meta;Color Label"), index);
        BSqlQuery query(index, true);
        TransactionLevel level(query, true);
        const QString series = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                                              "i < %1) ")
                                   .arg(kCatalogVersions);
        query.exec(series + "INSERT INTO Version (id, masterID, settingID, rating, label, remove) SELECT i, i, "
                            "i + 1000000, i % 6, i % 5, 0 FROM n");
        for (int k = 0; k < 3; ++k)
            query.exec(series + QStringLiteral("INSERT INTO NewSettingsMulti (settingsID, layer, name, value) SELECT "
                                               "i + 1000000, 0, 'keywordlist', 'keyword' || ((i * 7 + %1) % 50) FROM n")
                                    .arg(k * 17));
        // Implied rows under the three branches (one per keyword, rating
        // and label) and the value rows under the value nodes (ids 1..).
        for (int k = 0; k < 3; ++k)
            query.exec(series + QStringLiteral("INSERT INTO Browse (id, childID, value, master, private, implied, "
                                               "remove) SELECT %1, i, 'keyword' || ((i * 7 + %2) % 50), 0, 0, 1, 0 "
                                               "FROM n")
                                    .arg(keywords.row())
                                    .arg(k * 17));
        query.exec(series + QStringLiteral("INSERT INTO Browse (id, childID, value, master, private, implied, remove) "
                                           "SELECT %1, i, i % 6, 0, 0, 1, 0 FROM n")
                                .arg(bc->ratingNode.row()));
        query.exec(series + QStringLiteral("INSERT INTO Browse (id, childID, value, master, private, implied, remove) "
                                           "SELECT %1, i, i % 5, 0, 0, 1, 0 FROM n")
                                .arg(labels.row()));
        level.commit();
        for (int i = 1; i <= kCatalogVersions; ++i)
            bc->versions.append(DbID(index, quint64(i)));
        return bc;
    }();
    return *made;
}

void BM_NodeCountTables(benchmark::State& state)
{
    BrowseCatalog& bc = browseCatalog();
    MetaTableItem node;
    node.id = bc.ratingNode;
    for (auto _ : state) {
        CatalogTables::instance().metaDataTable().getPopulatedChildren(node);
        if (node.versionCount != kCatalogVersions)
            state.SkipWithError("wrong count");
    }
}

void BM_NodeCountRawSqlite(benchmark::State& state)
{
    BrowseCatalog& bc = browseCatalog();
    Raw raw(bc.catalog.folder);
    sqlite3_stmt* count = raw.prepare("SELECT count(*) FROM Browse WHERE id = ? AND remove = 0");
    for (auto _ : state) {
        sqlite3_bind_int64(count, 1, sqlite3_int64(bc.ratingNode.row()));
        if (sqlite3_step(count) != SQLITE_ROW || sqlite3_column_int(count, 0) != kCatalogVersions)
            state.SkipWithError("wrong count");
        sqlite3_reset(count);
    }
    sqlite3_finalize(count);
}

void BM_KeywordsForVersionsTables(benchmark::State& state)
{
    BrowseCatalog& bc = browseCatalog();
    for (auto _ : state) {
        QMap<QString, int> counts;
        CatalogTables::instance().browseTable().getKeywordsForVersions(counts, bc.versions, BString("keywordlist"));
        if (counts.size() != 50)
            state.SkipWithError("wrong keywords");
    }
}

void BM_KeywordsForVersionsRawSqlite(benchmark::State& state)
{
    BrowseCatalog& bc = browseCatalog();
    Raw raw(bc.catalog.folder);
    sqlite3_stmt* select = raw.prepare(
        "SELECT value, count(*) FROM NewSettingsMulti WHERE settingsID IN (SELECT settingID FROM Version WHERE id IN "
        "(SELECT value FROM json_each(?))) AND name = ? AND value IS NOT NULL GROUP BY value ORDER BY value");
    for (auto _ : state) {
        QMap<QString, int> counts;
        for (int start = 0; start < kCatalogVersions; start += BrowseTable::kChunk) {
            const int end = std::min(kCatalogVersions, start + BrowseTable::kChunk);
            QByteArray ids = "[";
            for (int i = start; i < end; ++i) {
                if (i != start)
                    ids += ',';
                ids += QByteArray::number(qint64(bc.versions.at(i).row()));
            }
            ids += ']';
            sqlite3_bind_text(select, 1, ids.constData(), ids.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(select, 2, "keywordlist", -1, SQLITE_STATIC);
            while (sqlite3_step(select) == SQLITE_ROW)
                counts[QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)))] +=
                    sqlite3_column_int(select, 1);
            sqlite3_reset(select);
        }
        if (counts.size() != 50)
            state.SkipWithError("wrong keywords");
    }
    sqlite3_finalize(select);
}

// A catalog of 1,000,000 masters in one folder, each with a version filed
// under two metadata nodes (2,000,000 browse rows), made with set-based
// statements before any timing. Then: adding 1,000 new files one by one as
// a folder import does (look-up, dates, both rows, one commit each), a
// version's browse rows, and the quick check that opening a catalog runs.
constexpr int kMillion = 1000000;
constexpr int kMillionNewFiles = 1000;
constexpr quint64 kFirstMaster = 1000;
constexpr quint64 kFirstVersion = 3000000;
constexpr int kVersionLookups = 1000;

Catalog& millionCatalog()
{
    static Catalog* made = [] {
        auto* catalog = new Catalog;
        BSqlQuery query(catalog->index, true);
        TransactionLevel level(query, true);
        const QString series = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                                              "i < %1) ")
                                   .arg(kMillion);
        quint64 firstMaster = 0;
        if (query.exec(QStringLiteral("SELECT coalesce(max(id), 0) FROM ID")) && query.next())
            firstMaster = query.value(0).toULongLong() + kFirstMaster;
        query.finish();
        const QString master = QString::number(firstMaster);
        const QString version = QString::number(kFirstVersion);
        for (const QString& sql :
             {series + "INSERT INTO ID (id, type, refcount, remove) SELECT i + " + master + ", 1, 0, 0 FROM n",
              series + "INSERT INTO MasterFile (id, filename, pathId, fileDate, xmpDate, remove, uuid) SELECT i + "
                  + master + ", printf('IMG_%07d.CR2', i), " + QString::number(catalog->pathId.row())
                  + ", '2026-01-01 00:00:00.000', '', 0, '{00000000-0000-0000-0000-000000000000}' FROM n",
              series + "INSERT INTO Master (exifID, thumbID, iptcID, previewID, fileWidth, fileHeight, camera, "
                       "masterVersionHID, reference, dirty, date, id, remove) SELECT 0, 0, 0, 0, 6000, 4000, "
                       "'Camera', 0, 0, 0, '', i + "
                  + master + ", 0 FROM n",
              series + "INSERT INTO Version (id, masterID, settingID, rating, label, remove) SELECT i + " + version
                  + ", i + " + master + ", 0, i % 6, i % 5, 0 FROM n",
              series + "INSERT INTO Browse (id, childID, value, master, private, implied, remove) SELECT 1 + i % 50, "
                       "i + "
                  + version + ", 'keyword', 0, 0, 1, 0 FROM n",
              series + "INSERT INTO Browse (id, childID, value, master, private, implied, remove) SELECT 60, i + "
                  + version + ", i % 6, 0, 0, 1, 0 FROM n"}) {
            if (!query.exec(sql))
                qFatal("million catalog: %s", qPrintable(query.lastError().text()));
        }
        level.commit();
        return catalog;
    }();
    return *made;
}

// A name no earlier iteration used.
QString newFileName(int round, int i)
{
    return QStringLiteral("NEW_%1_%2.CR2").arg(round).arg(i, 4, 10, QLatin1Char('0'));
}

void BM_MillionGetItemOrAddTables(benchmark::State& state)
{
    Catalog& catalog = millionCatalog();
    MasterTable& masters = CatalogTables::instance().masterTable();
    static int round = 0;
    for (auto _ : state) {
        ++round;
        for (int i = 0; i < kMillionNewFiles; ++i) {
            if (!masters.getItemOrAdd(newFileName(round, i), kFolderPath, "", catalog.pathId, HID()).isNew)
                state.SkipWithError("file not added");
        }
    }
    state.SetItemsProcessed(state.iterations() * kMillionNewFiles);
}

// The anchor: the same look-up and three inserts in one transaction per
// file, statements prepared once.
void BM_MillionGetItemOrAddRawSqlite(benchmark::State& state)
{
    Catalog& catalog = millionCatalog();
    Raw raw(catalog.folder);
    sqlite3_stmt* find = raw.prepare(
        "SELECT id, uuid, remove FROM MasterFile WHERE filename = ? AND pathId = ? ORDER BY +remove ASC LIMIT 1");
    sqlite3_stmt* id = raw.prepare("INSERT INTO ID (type, refcount, remove) VALUES (1, 0, 0)");
    sqlite3_stmt* file = raw.prepare("INSERT INTO MasterFile (id, filename, pathId, fileDate, xmpDate, remove, "
                                     "uuid) VALUES (?, ?, ?, ?, ?, 0, ?)");
    sqlite3_stmt* master = raw.prepare("INSERT INTO Master (exifID, thumbID, iptcID, previewID, fileWidth, "
                                       "fileHeight, camera, masterVersionHID, reference, dirty, date, id, remove) "
                                       "VALUES (0, 0, 0, 0, 0, 0, '', 0, 0, 0, '', ?, 0)");
    static int round = 0;
    for (auto _ : state) {
        ++round;
        for (int i = 0; i < kMillionNewFiles; ++i) {
            const QByteArray name = QStringLiteral("RAW_%1_%2.CR2").arg(round).arg(i).toUtf8();
            raw.exec("BEGIN EXCLUSIVE TRANSACTION");
            bindText(find, 1, name);
            sqlite3_bind_int64(find, 2, sqlite3_int64(catalog.pathId.row()));
            if (sqlite3_step(find) == SQLITE_ROW)
                state.SkipWithError("file exists");
            sqlite3_reset(find);
            sqlite3_step(id);
            sqlite3_reset(id);
            const sqlite3_int64 row = raw.lastId();
            sqlite3_bind_int64(file, 1, row);
            bindText(file, 2, name);
            sqlite3_bind_int64(file, 3, sqlite3_int64(catalog.pathId.row()));
            bindText(file, 4, QByteArray(""));
            bindText(file, 5, QByteArray(""));
            bindText(file, 6, QByteArray("{00000000-0000-0000-0000-000000000000}"));
            sqlite3_step(file);
            sqlite3_reset(file);
            sqlite3_bind_int64(master, 1, row);
            sqlite3_step(master);
            sqlite3_reset(master);
            raw.exec("COMMIT");
        }
    }
    sqlite3_finalize(find);
    sqlite3_finalize(id);
    sqlite3_finalize(file);
    sqlite3_finalize(master);
    state.SetItemsProcessed(state.iterations() * kMillionNewFiles);
}

std::vector<quint64> versionSample()
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pick(1, kMillion);
    std::vector<quint64> sample;
    for (int i = 0; i < kVersionLookups; ++i)
        sample.push_back(kFirstVersion + quint64(pick(random)));
    return sample;
}

void BM_MillionGetVersionDataTables(benchmark::State& state)
{
    Catalog& catalog = millionCatalog();
    const std::vector<quint64> sample = versionSample();
    BrowseTable& browse = CatalogTables::instance().browseTable();
    for (auto _ : state) {
        for (quint64 version : sample) {
            QList<HID> hids;
            if (!browse.getVersionData(DbID(catalog.index, version), hids) || hids.size() != 2)
                state.SkipWithError("wrong browse rows");
        }
    }
    state.SetItemsProcessed(state.iterations() * kVersionLookups);
}

void BM_MillionGetVersionDataRawSqlite(benchmark::State& state)
{
    Catalog& catalog = millionCatalog();
    const std::vector<quint64> sample = versionSample();
    Raw raw(catalog.folder);
    sqlite3_stmt* select = raw.prepare("SELECT hid FROM metaDb.Browse WHERE childID = ? AND +remove = 0");
    for (auto _ : state) {
        for (quint64 version : sample) {
            sqlite3_bind_int64(select, 1, sqlite3_int64(version));
            int rows = 0;
            while (sqlite3_step(select) == SQLITE_ROW) {
                benchmark::DoNotOptimize(sqlite3_column_int64(select, 0));
                ++rows;
            }
            sqlite3_reset(select);
            if (rows != 2)
                state.SkipWithError("wrong browse rows");
        }
    }
    sqlite3_finalize(select);
    state.SetItemsProcessed(state.iterations() * kVersionLookups);
}

// What the damage check costs when a catalog is opened: SQLite's quick
// check of its four files, as the catalog's validation runs it.
void BM_MillionQuickCheck(benchmark::State& state)
{
    Catalog& catalog = millionCatalog();
    for (auto _ : state) {
        BSqlQuery query(catalog.index, false);
        for (const char* schema : {"main", "settingsDb", "metaDb", "thumbDb"}) {
            if (!query.exec(QStringLiteral("PRAGMA %1.quick_check(1)").arg(QLatin1String(schema))) || !query.next()
                || query.value(0).toString() != QLatin1String("ok"))
                state.SkipWithError("quick check failed");
            query.finish();
        }
    }
}

// The bytes the quick check reads, read once with plain reads: the floor
// of any check that looks at every page.
void BM_MillionReadFiles(benchmark::State& state)
{
    Catalog& catalog = millionCatalog();
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        qint64 total = 0;
        for (const char* name : {"base", "settings", "meta", "thumbs"}) {
            QFile file(catalog.folder + QLatin1Char('/') + QLatin1String(name));
            if (!file.open(QIODevice::ReadOnly))
                state.SkipWithError("missing file");
            qint64 got = 0;
            while ((got = file.read(buffer.data(), qint64(buffer.size()))) > 0)
                total += got;
        }
        benchmark::DoNotOptimize(total);
        state.counters["MiB"] = double(total) / (1024 * 1024);
    }
}

BENCHMARK(BM_MillionGetItemOrAddTables)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MillionGetItemOrAddRawSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MillionGetVersionDataTables)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MillionGetVersionDataRawSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MillionQuickCheck)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MillionReadFiles)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NodeCountTables)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_NodeCountRawSqlite)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_KeywordsForVersionsTables)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_KeywordsForVersionsRawSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ThumbGridTables)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ThumbGridRawSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExifTables)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExifRawSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ThumbGridCheckedRawSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExifCheckedRawSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_InsertTables)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InsertRawSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InsertQtSqlOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LookupTables)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LookupRawSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GetItemOrAddNewFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The catalogs kept for the whole run (the million-photo one is 400 MiB)
    // are never destroyed; made inside this folder, they go with it.
    QTemporaryDir runFolder;
    if (!runFolder.isValid())
        qFatal("bench_catalog: no temporary folder");
    qputenv("TMPDIR", QFile::encodeName(runFolder.path()));
    CatalogTables::install();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
