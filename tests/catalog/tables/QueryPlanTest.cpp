// The hot look-ups take their selective index: every statement a call runs
// on the table of interest is traced on the connection and its plan read
// back with EXPLAIN QUERY PLAN. The index on `remove` alone matches nearly
// every row and must never be the one taken.
#include "../ManagerFixture.h"
#include "common/TestSupport.h"

#include "catalog/joined/BrowseTable.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/Database.h"
#include "catalog/tables/ImportPreviewTable.h"
#include "catalog/joined/MasterFileTable.h"
#include "catalog/joined/MasterTable.h"
#include "catalog/joined/PathTable.h"

#include <QSqlDriver>

#include <functional>
#include <sqlite3.h>

using namespace catalogtest;

namespace {

sqlite3* handleOf(Database* database)
{
    const QVariant handle = database->sqlDatabase().driver()->handle();
    return handle.isValid() ? *static_cast<sqlite3* const*>(handle.data()) : nullptr;
}

int recordStatement(unsigned, void* context, void* statement, void*)
{
    static_cast<QStringList*>(context)->append(
        QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))));
    return 0;
}

struct HotStatement {
    const char* name;
    // The table whose SELECTs are checked, as it appears after FROM.
    const char* table;
    const char* index;
};

class QueryPlanTest : public RootTest
{
protected:
    // Runs `call` with every statement of `connection`'s thread connection
    // traced, then checks the plan of each SELECT on `hot.table`.
    void expectIndex(DbConnection& connection, const HotStatement& hot, const std::function<void()>& call,
                     bool write = false)
    {
        SCOPED_TRACE(hot.name);
        QStringList statements;
        // The hold keeps the thread on one SQLite connection for the call.
        BSqlQuery hold(connection, write);
        sqlite3* db = handleOf(hold.database());
        ASSERT_NE(db, nullptr);
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &recordStatement, &statements);
        call();
        sqlite3_trace_v2(db, 0, nullptr, nullptr);
        int checked = 0;
        for (const QString& sql : qAsConst(statements)) {
            if (!sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)
                || !sql.contains(QStringLiteral("FROM ") + QLatin1String(hot.table), Qt::CaseInsensitive))
                continue;
            ++checked;
            const QString plan = testsupport::queryPlan(db, sql);
            EXPECT_TRUE(plan.contains(QStringLiteral("INDEX ") + QLatin1String(hot.index)))
                << sql.toStdString() << "\n  plan: " << plan.toStdString();
            EXPECT_FALSE(plan.contains(QLatin1String("remove_Idx"), Qt::CaseInsensitive)) << plan.toStdString();
        }
        EXPECT_GT(checked, 0) << "no statement on " << hot.table << " ran";
    }
};

TEST_F(QueryPlanTest, HotLookUpsTakeTheirSelectiveIndex)
{
    CatalogTables& tables = CatalogTables::instance();
    PathTableItem folder;
    ASSERT_TRUE(tables.pathTable().getItemOrAdd(folder, m_index, "/photos"));
    // Enough live rows that a scan of `remove` would be slow; SQLite picks
    // plans without statistics, so the plan alone shows the fault.
    {
        BSqlQuery query(m_index, true);
        const QString series =
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) ");
        ASSERT_TRUE(query.exec(series
                               + QStringLiteral("INSERT INTO MasterFile (id, filename, pathId, fileDate, xmpDate, "
                                                "remove, uuid) SELECT i + 1000000, 'IMG_' || i || '.CR2', %1, '', '', 0, "
                                                "'' FROM n")
                                     .arg(folder.id.row())));
        ASSERT_TRUE(query.exec(series
                               + QStringLiteral("INSERT INTO Browse (id, childID, value, master, private, implied, "
                                                "remove) SELECT i % 40, i / 3, 'v', 0, 0, 0, 0 FROM n")));
    }
    MasterFileTable& files = tables.masterFileTable();
    DbConnection& catalog = *DbManager::instance()->connection(m_index);

    expectIndex(catalog, {"getFileExist", "MasterFile", "MasterFile_Path_Name_Idx"}, [&] {
        MasterFileTableItem file(BString("IMG_77.CR2"), folder.id, BString("/photos"));
        EXPECT_EQ(files.getFileExist(file), 1);
    });
    expectIndex(catalog, {"getItemOrAdd of a new file", "MasterFile", "MasterFile_Path_Name_Idx"}, [&] {
        EXPECT_TRUE(tables.masterTable().getItemOrAdd("new.CR2", "/photos", "", folder.id, HID()).isNew);
    }, true);
    expectIndex(catalog, {"getVersionData", "Browse", "ChildId_Id_Idx"}, [&] {
        QList<HID> hids;
        EXPECT_TRUE(tables.browseTable().getVersionData(DbID(m_index, 500), hids));
        EXPECT_EQ(hids.size(), 3);
    });
    expectIndex(catalog, {"getChildItem by node and version", "Browse", "Browse_Big2_Idx"}, [&] {
        BrowseTableItem item;
        item.id = DbID(m_index, 1500 % 40);
        item.childID = DbID(m_index, 500);
        EXPECT_TRUE(tables.browseTable().getChildItem(item));
    });

    QList<DbID> queued;
    for (quint64 i = 1; i <= 3000; ++i)
        queued.append(DbID(m_index, i));
    ASSERT_TRUE(tables.importPreviewTable().addVersions(queued, false));
    // Claimed and removed rows sit before the waiting ones in the table.
    rootExec(QStringLiteral("update ImportPreview set inflight = 1 where id <= 1000"));
    expectIndex(root(), {"grabNextVersions", "ImportPreview", "ImportPreview_Claim_Idx"}, [&] {
        EXPECT_EQ(tables.importPreviewTable().grabNextVersions(2), (QList<DbID>{DbID(m_index, 1001), DbID(m_index, 1002)}));
    });
}

} // namespace
