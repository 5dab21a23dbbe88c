// The metadata browser's counts under a three-word catalog search
// ("red car beach") over 20,000 versions, each filed under three of 40
// keywords: MetaDataModel::recount of the six top nodes with the search
// condition of the left tool box, against the plain SQLite C API running
// the same six bound count statements (prepared once) on a copy of the
// catalog files. Goal: 1.5x. Ours and the anchor run interleaved, 15
// repetitions each; medians of wall and CPU time are reported with their
// ratio and the load average.
#include "ToolBenchCatalog.h"

#include "BulkBenchSupport.h"
#include "LiveCatalogBench.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/MetaDataTable.h"
#include "ui/workspace/BrowseMetaWidget.h"
#include "ui/workspace/QueueToolBox.h"

#include <QStringList>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kSearchBenchVersions = 20000;
constexpr int kSearchBenchKeywordsEach = 3;
constexpr int kSearchBenchRepetitions = 15;
const QString kSearchBenchText = QStringLiteral("red car beach");

const QStringList& searchBenchWords()
{
    static const QStringList words = [] {
        QStringList list = {QStringLiteral("red"), QStringLiteral("car"), QStringLiteral("beach")};
        for (int i = list.size(); i < 40; ++i)
            list.append(QStringLiteral("topic%1").arg(i));
        return list;
    }();
    return words;
}

// The catalog: its metadata root and six branches, 40 keywords under
// "Keywords", and 20,000 versions filed under three keywords each (and so
// under the branch).
struct SearchBenchCatalog
{
    SearchBenchCatalog()
    {
        static ToolBenchState state(true);
        MetaDataTable& meta = CatalogTables::instance().metaDataTable();
        MetaTableItem root;
        ok = catalog.ok && meta.getMetaRoot(root, catalog.index);
        QList<MetaChildItem> branches;
        for (const char* name : {"Keywords", "Rating", "Color Label", "Tag", "EXIF", "IPTC"})
            branches.append(MetaChildItem(DbID(), BString(name), BString(name == QByteArray("Keywords") ? "KW" : "INTERNAL"), 0));
        ok = ok && meta.addChildren(root, branches, false);
        const QString branch = QString::fromLatin1(MetaDataTable::rootPath()) + QStringLiteral(";Keywords");
        const quint64 branchId = MetaDataPathCache::idForPath(branch, catalog.index);
        ok = ok && branchId != 0;
        BSqlQuery query(catalog.index, true);
        TransactionLevel level(query, true);
        std::vector<qint64> keywordIds;
        for (int k = 0; k < searchBenchWords().size() && ok; ++k) {
            query.prepare(QStringLiteral("INSERT INTO MetaData (parent, path, type, private, remove) VALUES (?, ?, 'KW', 0, 0)"));
            query.addBindValue(branchId);
            query.addBindValue(branch + QLatin1Char(';') + searchBenchWords().at(k));
            ok = ok && query.exec();
            keywordIds.push_back(query.lastInsertId().toLongLong());
        }
        for (int v = 1; v <= kSearchBenchVersions && ok; ++v) {
            query.prepare(QStringLiteral("INSERT INTO Version (id, name, remove) VALUES (?, ?, 0)"));
            query.addBindValue(v);
            query.addBindValue(QStringLiteral("IMG_%1").arg(v, 5, 10, QLatin1Char('0')));
            ok = ok && query.exec();
            query.prepare(QStringLiteral("INSERT INTO Container (id, childID, type, remove) VALUES (1, ?, 2, 0)"));
            query.addBindValue(v);
            ok = ok && query.exec();
            for (int k = 0; k < kSearchBenchKeywordsEach && ok; ++k) {
                const int word = (v * 7 + k * 13) % searchBenchWords().size();
                for (qint64 node : {keywordIds[size_t(word)], qint64(branchId)}) {
                    query.prepare(QStringLiteral("INSERT INTO Browse (id, childID, value, master, private, implied, "
                                                 "remove) VALUES (?, ?, ?, 0, 0, 0, 0)"));
                    query.addBindValue(node);
                    query.addBindValue(v);
                    query.addBindValue(searchBenchWords().at(word));
                    ok = ok && query.exec();
                }
            }
        }
        ok = ok && level.commit();
        if (ok)
            model.reload({catalog.index});
        ok = ok && model.rowCount() == 6;
    }

    livebench::LiveBenchCatalog catalog;
    MetaDataModel model;
    bool ok = false;
};

void BM_SearchCountThreeWords(benchmark::State& state)
{
    static SearchBenchCatalog bench;
    if (!bench.ok) {
        state.SkipWithError("the catalog of 20,000 versions could not be made");
        return;
    }
    const RefinementCondition condition = QueueToolBox::createSearchQuery(kSearchBenchText);
    bulkbench::BulkBenchRaw raw(bench.catalog.base());
    const QByteArray sql =
        QStringLiteral("SELECT COUNT(DISTINCT b.childID) FROM Browse b WHERE b.id = ? AND b.remove = 0 AND b.childID "
                       "IN (SELECT C.childid FROM Container C WHERE C.remove = 0 AND (%1))")
            .arg(condition.text)
            .toUtf8();
    sqlite3_stmt* statement = raw.prepare(sql.constData());
    std::vector<QByteArray> patterns;
    for (const QVariant& value : condition.values)
        patterns.push_back(value.toString().toUtf8());
    std::vector<qint64> nodes;
    for (int row = 0; row < bench.model.rowCount(); ++row) {
        for (quint64 node : bench.model.nodesOf(bench.model.index(row, 0)))
            nodes.push_back(qint64(node));
    }
    if (raw.failed(state))
        return;
    const QModelIndex keywords = bench.model.indexOfPath(QString::fromLatin1(MetaDataTable::rootPath())
                                                         + QStringLiteral(";Keywords"));
    std::vector<ToolBenchSample> ours, anchor;
    qint64 anchorKeywords = 0;
    for (auto _ : state) {
        for (int rep = 0; rep < kSearchBenchRepetitions; ++rep) {
            ours.push_back(toolBenchTimed([&] { bench.model.recount(QueueToolBox::createSearchQuery(kSearchBenchText)); }));
            anchor.push_back(toolBenchTimed([&] {
                for (qint64 node : nodes) {
                    sqlite3_bind_int64(statement, 1, node);
                    for (size_t i = 0; i < patterns.size(); ++i)
                        sqlite3_bind_text(statement, int(i) + 2, patterns[i].constData(), patterns[i].size(),
                                          SQLITE_STATIC);
                    if (raw.next(statement)) {
                        const qint64 count = sqlite3_column_int64(statement, 0);
                        if (node == qint64(bench.model.nodesOf(keywords).value(bench.catalog.index)))
                            anchorKeywords = count;
                    }
                    sqlite3_reset(statement);
                }
            }));
        }
    }
    sqlite3_finalize(statement);
    if (raw.failed(state))
        return;
    const qint64 oursKeywords = keywords.sibling(keywords.row(), 1).data().toLongLong();
    if (oursKeywords == 0 || oursKeywords != anchorKeywords) {
        state.SkipWithError("the browser and the anchor counted differently");
        return;
    }
    state.counters["matched"] = double(oursKeywords);
    toolBenchReport(state, QStringLiteral("SearchCountThreeWords"), ours, anchor);
}
BENCHMARK(BM_SearchCountThreeWords)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
