// What the root database's queues of versions and masters share: the
// catalog text of a row reference, the claim of the next waiting row and
// the rebuild of a queue table.
#pragma once

#include "core/base/DbID.h"

#include <QList>
#include <QPair>
#include <QString>

class BSqlQuery;

namespace RootQueue {

// The guid text of the catalog of `index`; the null guid's text for an
// index the catalog manager does not hold.
QString catalogText(quint64 index);

// `ids` as runs of one catalog each, in their order: the catalog's text and
// the run's row ids as one JSON array text, for a single statement reading
// them with json_each (binding thousands of rows one by one costs more than
// writing them).
QList<QPair<QString, QString>> catalogRuns(const QList<DbID>& ids);

// Claims the next waiting row (inflight 0) of `table` in `order` (an ORDER
// BY clause or empty) whose catalog is open, through `query`. Rows of
// catalogs without a row in the root database's DB table are deleted on the
// way; those of listed catalogs that are not open are passed over. The
// null DbID when nothing could be claimed.
DbID claimNext(BSqlQuery& query, const QString& table, const QString& order);

// Renames `table` aside, creates it anew with `columns` (the body of its
// CREATE statement), copies `copied` over and drops the old one. Every
// statement runs; true when all succeeded.
bool rebuild(BSqlQuery& query, const QString& table, const QString& columns, const QString& copied);

} // namespace RootQueue
