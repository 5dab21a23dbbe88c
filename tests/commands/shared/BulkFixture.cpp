#include "BulkFixture.h"

#include "CatalogFixture.h"
#include "SettingsTestSupport.h"

#include "catalog/tables/AssetDB.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/NewSettingsTable.h"
#include "catalog/tables/RevisionTable.h"
#include "core/base/XQString.h"
#include "core/state/Globals.h"
#include "options/OptionList.h"
#include "tasks/threads/AutoUser.h"

#include <QFile>
#include <QMap>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace commandstest {

std::unique_ptr<Settings> baseChange(const QList<QPair<QString, QVariant>>& values)
{
    auto change = std::make_unique<Settings>(false);
    SettingsLayer* layer = settingstest::changeLayer(0, -1);
    OptionList& options = settingstest::optionsOf(layer);
    for (const auto& value : values) {
        bool set = false;
        switch (value.second.type()) {
        case QVariant::Int:
            set = options.setInt(value.first, 0, value.second.toInt());
            break;
        case QVariant::Double:
            set = options.setDouble(value.first, 0, value.second.toDouble());
            break;
        case QVariant::Bool:
            set = options.setBool(value.first, 0, value.second.toBool());
            break;
        default:
            set = options.setString(value.first, 0, value.second.toString());
            break;
        }
        EXPECT_TRUE(set) << value.first.toStdString();
    }
    change->addLayer(layer);
    return change;
}

void BulkFixture::SetUp()
{
    VersionFixture::SetUp();
    m_second = catalogtest::makeCatalog(m_dir.path() + QStringLiteral("/second"));
    m_cache = catalogtest::makeCatalog(m_dir.path() + QStringLiteral("/cache"));
    m_savedCache = DbManager::s_tmpDb;
    DbManager::s_tmpDb = m_cache;
    DbManager::instance()->openRoot(m_dir.path() + QStringLiteral("/rootdb"));
    ASSERT_TRUE(AssetDB::initializeRootdb(DbManager::instance()->rootConnection()));
    m_globals = std::make_unique<Globals>();
    globals = m_globals.get();
    // The top of the metadata tree, as a catalog holds it.
    for (DbIndex catalog : {DbIndex(m_catalog), m_second, m_cache}) {
        rawRun(catalog, QStringLiteral(
                            "INSERT INTO metaDb.MetaData (id, parent, path, value, type, private, remove) VALUES "
                            "(10, NULL, 'Root of All Meta', 'Root of All Meta', '', 0, 0), "
                            "(11, 10, 'Root of All Meta;Rating', 'Rating', 'RATING', 0, 0), "
                            "(12, 10, 'Root of All Meta;Color Label', 'Color Label', 'LABEL', 0, 0), "
                            "(13, 10, 'Root of All Meta;Tag', 'Tag', 'TAG', 0, 0), "
                            "(14, 10, 'Root of All Meta;Keywords', 'Keywords', 'KW', 0, 0), "
                            "(15, 10, 'Root of All Meta;IPTC', 'IPTC', '', 0, 0), "
                            "(16, 10, 'Root of All Meta;EXIF', 'EXIF', '', 0, 0);"
                            "INSERT INTO ID (id, type, remove, refcount) VALUES (10, 8, 0, 0), (11, 8, 0, 0), "
                            "(12, 8, 0, 0), (13, 8, 0, 0), (14, 8, 0, 0), (15, 8, 0, 0), (16, 8, 0, 0);"));
    }
}

void BulkFixture::TearDown()
{
    globals = nullptr;
    m_globals.reset();
    DbManager::s_tmpDb = m_savedCache;
    DbManager::instance()->openRoot(BString());
    VersionFixture::TearDown();
    // The second and cache catalogs, and those a test made besides.
    catalogtest::unmountRegistered();
}

QList<DbID> BulkFixture::rowVersions(DbIndex catalog, int count, const Settings* rows)
{
    QList<DbID> made;
    NewSettingsItemMap items;
    const Settings defaults(true);
    (rows ? rows : &defaults)->toSettingsItems(items, DbID(), true, nullptr);
    BSqlQuery query(catalog, true);
    TransactionLevel level(query, true);
    const auto newId = [&query](int type) {
        query.prepare(QStringLiteral("INSERT INTO ID (type, refcount, remove) VALUES (?, 0, 0)"));
        query.addBindValue(type);
        EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
        return query.lastInsertId().toULongLong();
    };
    for (int i = 0; i < count; ++i) {
        const quint64 master = newId(1);
        const quint64 version = newId(2);
        const quint64 settings = newId(3);
        const quint64 imported = newId(3);
        query.prepare(QStringLiteral("INSERT INTO Master (id, dirty, remove) VALUES (?, 0, 0)"));
        query.addBindValue(master);
        EXPECT_TRUE(query.exec());
        query.prepare(QStringLiteral("INSERT INTO Version (id, masterID, settingID, importSettingID, name, rating, "
                                     "label, tag, remove) VALUES (?, ?, ?, ?, ?, 0, 0, 0, 0)"));
        query.addBindValue(version);
        query.addBindValue(master);
        query.addBindValue(settings);
        query.addBindValue(imported);
        query.addBindValue(QStringLiteral("v%1").arg(i));
        EXPECT_TRUE(query.exec());
        for (quint64 id : {settings, imported}) {
            query.prepare(QStringLiteral("INSERT INTO Settings (id, currentHistory, modifiedDate, remove) VALUES "
                                         "(?, -1, '', 0)"));
            query.addBindValue(id);
            EXPECT_TRUE(query.exec());
            for (const NewSettingsItem& item : qAsConst(items)) {
                query.prepare(QStringLiteral("INSERT INTO %1 (settingsID, layer, name, value, remove) VALUES (?, ?, "
                                             "?, ?, 0)")
                                  .arg(item.isMulti ? QStringLiteral("NewSettingsMulti") : QStringLiteral("NewSettings")));
                query.addBindValue(id);
                query.addBindValue(item.layer);
                query.addBindValue(item.name);
                query.addBindValue(item.value);
                EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
            }
        }
        made.append(DbID(catalog, version));
    }
    EXPECT_TRUE(level.commit());
    return made;
}

Version BulkFixture::liveVersion(const QString& name)
{
    Version version = jpegVersion(name);
    EXPECT_TRUE(version);
    if (!version)
        return version;
    EXPECT_EQ(wait(version), 0);
    EXPECT_EQ(wait(version->settingsAsset()), 0);
    return version;
}

QPair<qint64, qint64> BulkFixture::twoStoredSteps(const Version& version)
{
    const qint64 one = CatalogTables::instance().revisionTable().newRevision(m_catalog, QStringLiteral("one"));
    const qint64 two = CatalogTables::instance().revisionTable().newRevision(m_catalog, QStringLiteral("two"));
    rawRun(m_catalog, QStringLiteral("INSERT INTO History VALUES (%1, %2, 'exposureval', '1', '0', 0, 0),"
                                     "(%1, %3, 'exposureval', '2', '1', 0, 0);"
                                     "UPDATE Settings SET currentHistory = %2 WHERE id = %1;")
                          .arg(version->versionItem.settingID.row())
                          .arg(one)
                          .arg(two));
    return qMakePair(one, two);
}

QString BulkFixture::file(DbIndex catalog, const QString& name) const
{
    return DbManager::instance()->spec(catalog).url.toQString() + QLatin1Char('/') + name;
}

namespace {

sqlite3* bulkOpenRaw(const QString& base, const QString& settings, const QString& meta)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(base.toUtf8().constData(), &db), SQLITE_OK);
    // A background writer of the program may hold the lock a moment: a read
    // waits for it rather than coming back short.
    sqlite3_busy_timeout(db, 60000);
    const QString attach = QStringLiteral("ATTACH '%1' AS settingsDb; ATTACH '%2' AS metaDb;").arg(settings, meta);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, attach.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK) << error;
    sqlite3_free(error);
    return db;
}

// Each row of `sql` as its columns' texts joined by "|", NULL as "NULL".
QStringList bulkRowsOf(sqlite3* db, const QString& sql)
{
    QStringList rows;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr), SQLITE_OK)
        << sql.toStdString() << ": " << sqlite3_errmsg(db);
    const int columns = statement ? sqlite3_column_count(statement) : 0;
    int step = SQLITE_DONE;
    while (statement && (step = sqlite3_step(statement)) == SQLITE_ROW) {
        QString row;
        for (int i = 0; i < columns; ++i) {
            if (i > 0)
                row += QLatin1Char('|');
            if (sqlite3_column_type(statement, i) == SQLITE_NULL) {
                row += QLatin1String("NULL");
            } else {
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                row += QString::fromUtf8(text, sqlite3_column_bytes(statement, i));
            }
        }
        rows << row;
    }
    EXPECT_EQ(step, SQLITE_DONE) << sql.toStdString() << ": " << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return rows;
}

} // namespace

QStringList BulkFixture::rawRows(DbIndex catalog, const QString& sql) const
{
    sqlite3* db = bulkOpenRaw(file(catalog, QStringLiteral("base")), file(catalog, QStringLiteral("settings")),
                              file(catalog, QStringLiteral("meta")));
    const QStringList rows = bulkRowsOf(db, sql);
    sqlite3_close(db);
    return rows;
}

QVariant BulkFixture::raw(DbIndex catalog, const QString& sql) const
{
    const QStringList rows = rawRows(catalog, sql);
    if (rows.isEmpty() || rows.first() == QLatin1String("NULL"))
        return QVariant();
    return rows.first().section(QLatin1Char('|'), 0, 0);
}

void BulkFixture::rawRun(DbIndex catalog, const QString& sql) const
{
    sqlite3* db = bulkOpenRaw(file(catalog, QStringLiteral("base")), file(catalog, QStringLiteral("settings")),
                              file(catalog, QStringLiteral("meta")));
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << sql.toStdString() << ": " << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

void BulkFixture::rawRunRoot(const QString& sql) const
{
    catalogtest::rawExec(m_dir.path() + QStringLiteral("/rootdb"), sql);
}

qint64 BulkFixture::rootCount(const QString& sql) const
{
    return catalogtest::rawValue(m_dir.path() + QStringLiteral("/rootdb"), sql).toLongLong();
}

namespace {

// The tables snapshot() reads: a name, then the statement of its rows.
const char* const kSnapshotParts[] = {
    "NewSettings", "SELECT settingsID, layer, name, value FROM NewSettings WHERE NOT (layer = 0 AND value IS NULL)",
    "NewSettingsMulti", "SELECT settingsID, layer, name, value FROM NewSettingsMulti",
    "Settings", "SELECT id, currentHistory FROM Settings",
    "Version", "SELECT id, rating, label, tag, sortdate FROM Version",
    "Browse", "SELECT id, childID, value, master, private, implied FROM Browse WHERE remove = 0"};
constexpr int kSnapshotPartCount = int(sizeof(kSnapshotParts) / sizeof(kSnapshotParts[0])) / 2;

// Each row of `sql` as bulkRowsOf gives it, in UTF-8, the rows in byte
// order, each preceded by its length: two multisets of rows give the same
// bytes exactly when they hold the same rows.
QByteArray bulkPackedRowsOf(sqlite3* db, const char* sql)
{
    QByteArray rows;
    QList<QPair<int, int>> spans;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db);
    const int columns = statement ? sqlite3_column_count(statement) : 0;
    int step = SQLITE_DONE;
    while (statement && (step = sqlite3_step(statement)) == SQLITE_ROW) {
        const int start = rows.size();
        for (int i = 0; i < columns; ++i) {
            if (i > 0)
                rows += '|';
            if (sqlite3_column_type(statement, i) == SQLITE_NULL) {
                rows += "NULL";
            } else {
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                rows.append(text, sqlite3_column_bytes(statement, i));
            }
        }
        spans.append({start, rows.size() - start});
    }
    EXPECT_EQ(step, SQLITE_DONE) << sql << ": " << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    const char* const data = rows.constData();
    std::sort(spans.begin(), spans.end(), [data](const QPair<int, int>& a, const QPair<int, int>& b) {
        const int common = qMin(a.second, b.second);
        const int order = std::memcmp(data + a.first, data + b.first, size_t(common));
        return order != 0 ? order < 0 : a.second < b.second;
    });
    QByteArray packed;
    packed.reserve(rows.size() + 4 * spans.size());
    for (const auto& span : qAsConst(spans)) {
        const quint32 length = quint32(span.second);
        packed.append(reinterpret_cast<const char*>(&length), sizeof(length));
        packed.append(data + span.first, span.second);
    }
    return packed;
}

} // namespace

QStringList BulkFixture::snapshot(DbIndex catalog) const
{
    QStringList rows;
    // One connection for all the tables: a snapshot is taken after every
    // step of the random tests, and opening a catalog reads its schema.
    sqlite3* db = bulkOpenRaw(file(catalog, QStringLiteral("base")), file(catalog, QStringLiteral("settings")),
                              file(catalog, QStringLiteral("meta")));
    for (int i = 0; i < kSnapshotPartCount; ++i) {
        QStringList part = bulkRowsOf(db, QString::fromLatin1(kSnapshotParts[2 * i + 1]));
        part.sort();
        rows << QString::fromLatin1(kSnapshotParts[2 * i]) << part;
    }
    sqlite3_close(db);
    return rows;
}

QList<QByteArray> BulkFixture::packedSnapshot(DbIndex catalog) const
{
    QList<QByteArray> parts;
    sqlite3* db = bulkOpenRaw(file(catalog, QStringLiteral("base")), file(catalog, QStringLiteral("settings")),
                              file(catalog, QStringLiteral("meta")));
    for (int i = 0; i < kSnapshotPartCount; ++i)
        parts << bulkPackedRowsOf(db, kSnapshotParts[2 * i + 1]);
    sqlite3_close(db);
    return parts;
}

QStringList BulkFixture::unpacked(const QList<QByteArray>& packed)
{
    QStringList rows;
    for (int i = 0; i < packed.size(); ++i) {
        rows << QString::fromLatin1(kSnapshotParts[2 * (i % kSnapshotPartCount)]);
        const QByteArray& part = packed.at(i);
        for (int at = 0; at + int(sizeof(quint32)) <= part.size();) {
            quint32 length = 0;
            std::memcpy(&length, part.constData() + at, sizeof(length));
            at += int(sizeof(length));
            rows << QString::fromUtf8(part.constData() + at, int(length));
            at += int(length);
        }
    }
    return rows;
}

std::string BulkFixture::differences(const QStringList& from, const QStringList& to)
{
    // Rows counted, so that a row held twice shows too.
    QMap<QString, int> counts;
    for (const QString& row : from)
        --counts[row];
    for (const QString& row : to)
        ++counts[row];
    QStringList lines;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() != 0)
            lines << QStringLiteral("%1%2 %3").arg(it.value() < 0 ? QLatin1Char('-') : QLatin1Char('+')).arg(qAbs(it.value())).arg(it.key());
    }
    return lines.mid(0, 40).join(QLatin1Char('\n')).toStdString();
}

void BulkFixture::writeDefaults(const QString& name, double exposure) const
{
    Settings settings(true);
    settings.layerByID(0)->options->setDouble(QStringLiteral("exposureval"), 0, exposure);
    XQString text;
    ASSERT_TRUE(settings.writeToString(text));
    QFile file(m_globals->defaultsFolder.toQString() + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

QVariant BulkFixture::optionOf(const DbID& version, const QString& name, int layer) const
{
    return raw(version.catalog(), QStringLiteral("SELECT n.value FROM Version v JOIN NewSettings n ON n.settingsID = "
                                                 "v.settingID WHERE v.id = %1 AND n.name = '%2' AND n.layer = %3")
                                      .arg(version.row())
                                      .arg(name)
                                      .arg(layer));
}

} // namespace commandstest
