// Schema updates: brings a database's tables to this program's schema
// version step by step through each table's own upgrade, in one
// transaction (the root database at every start), and tells whether a
// catalog's schema fits this program.
#pragma once

#include "catalog/engine/DbSpec.h"

class BSqlQuery;
class DbConnection;
class QObject;

class DBUpdate
{
public:
    static DBUpdate* instance();

    static constexpr int kSchemaVersion = 20;

    // 0 at this program's version, 2 above it, 3 below it or missing.
    int NeedsToUpdate(DbIndex index);
    // The update of the root tables (`rootTables`) or the catalog tables on
    // `connection`.
    bool Update(DbConnection& connection, bool rootTables);
    // The update through `query`; `dialog` (a progress dialog or null)
    // gets its maximum and values through its setMaximum and setValue
    // slots.
    bool Update(DbIndex index, bool rootTables, BSqlQuery& query, QObject* dialog);

private:
    DBUpdate() = default;
};
