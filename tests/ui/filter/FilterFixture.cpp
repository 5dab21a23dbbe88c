#include "FilterFixture.h"

#include "SettingsTestSupport.h"
#include "TaskTestSupport.h"

#include "catalog/tables/AssetDB.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "core/base/ChangeHub.h"
#include "library/containers/RefinementStrings.h"
#include "tasks/assets/AssetHub.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <atomic>

namespace browsertest {

namespace {

std::atomic<int> s_browserDiskErrors{0};

void countBrowserFatal(const QString&, const QString&)
{
    ++s_browserDiskErrors;
}

} // namespace

int diskErrorCount()
{
    return s_browserDiskErrors.load();
}

FilterSpec specOf(quint32 word, bool matchAny, bool showSelected)
{
    FilterSpec spec;
    spec.setFlagWord(word);
    spec.matchAny = matchAny;
    spec.showSelected = showSelected;
    return spec;
}

void FilterTest::SetUp()
{
    settingstest::ensureEnvironment();
    ASSERT_TRUE(m_dir.isValid());
    CatalogTables::install();
    AssetHub::setFatalHandler(&countBrowserFatal);
    m_diskErrorsBefore = diskErrorCount();
    DbManager::instance()->openRoot(BString(m_dir.filePath(QStringLiteral("rootdb"))));
    ASSERT_TRUE(AssetDB::initializeRootdb(DbManager::instance()->rootConnection()));
}

void FilterTest::TearDown()
{
    tasktest::drainNotifications();
    QCoreApplication::processEvents();
    EXPECT_EQ(diskErrorCount(), m_diskErrorsBefore) << "a disk error was reported";
    // The test's catalogs leave the mounted ones, and their Databases close:
    // a process running many tests would otherwise keep them all.
    for (const std::unique_ptr<BrowserCatalog>& catalog : m_catalogs)
        DbManager::instance()->unmount(catalog->index);
}

BrowserCatalog& FilterTest::newCatalog(const QString& name)
{
    auto catalog = std::make_unique<BrowserCatalog>();
    const QString folder =
        m_dir.filePath(name.isEmpty() ? QStringLiteral("catalog%1").arg(m_catalogs.size() + 1) : name);
    EXPECT_TRUE(catalog->create(folder));
    m_catalogs.push_back(std::move(catalog));
    return *m_catalogs.back();
}

Query FilterTest::folderQuery(const QList<DbID>& folders)
{
    Query query(new NContainerAsset);
    query->initialize(RefinementStrings(), folders, false);
    return query;
}

std::unique_ptr<ThumbFilter> FilterTest::makeFilter(const Query& query, SelectionList* selection, int sort1,
                                                    int sort2, ThumbFilter::SortOrder order, const FilterSpec* spec)
{
    auto filter = std::make_unique<ThumbFilter>();
    filter->m_selectionList = selection;
    if (selection)
        QObject::connect(selection,
                         QOverload<const QVector<SelectionRecord>&, const QVector<SelectionRecord>&,
                                   const QVector<SelectionRecord>&>::of(
                             &SelectionList::selectionChanged),
                         filter.get(), &ThumbFilter::updateSelection);
    filter->setSort1(sort1);
    filter->setSort2(sort2);
    filter->setOrders(order);
    if (spec)
        filter->setFilterSpec(*spec);
    filter->setContainer(query);
    settle(query, *filter);
    return filter;
}

namespace {
// The container posts its notices before it stops counting as queued, and
// asks for a revalidation through the hub too: once it is idle, an empty hub
// means the filter has heard everything. Read in this order; a filter
// checked before the notices arrive looks settled.
bool filterFixtureSettled(const Query& query, ThumbFilter& filter)
{
    tasktest::drainNotifications();
    QCoreApplication::processEvents();
    const bool containerIdle = query->valid() && !query->isQueued();
    return containerIdle && !AssetHub::instance()->hasPending() && filter.settled();
}
} // namespace

void FilterTest::settle(const Query& query, ThumbFilter& filter)
{
    const bool done = tasktest::waitUntil([&] { return filterFixtureSettled(query, filter); });
    ASSERT_TRUE(done) << "the filter did not settle";
}

void FilterTest::settleWithoutPolling(const Query& query, ThumbFilter& filter)
{
    QElapsedTimer clock;
    clock.start();
    while (!filterFixtureSettled(query, filter)) {
        ASSERT_LT(clock.elapsed(), 10000) << "the filter did not settle";
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

QStringList FilterTest::output(const ThumbFilter& filter)
{
    QStringList out;
    if (!filter.entries())
        return out;
    for (int i = 0; i < filter.shownCount(); ++i) {
        const FilterEntry& entry = filter.entries()->at(i);
        out.append(QStringLiteral("%1:%2").arg(entry.hid.catalog()).arg(entry.hid.handle()));
    }
    return out;
}

QStringList FilterTest::names(const ThumbFilter& filter)
{
    QStringList out;
    if (!filter.entries())
        return out;
    for (int i = 0; i < filter.shownCount(); ++i) {
        const DbID id = filter.entries()->at(i).id;
        BSqlQuery query(id.catalog(), false);
        query.prepare(QStringLiteral("select name from Version where id = ?"));
        query.addBindValue(qint64(id.row()));
        out.append(query.exec() && query.next() ? query.value(0).toString() : QStringLiteral("?"));
    }
    return out;
}

QStringList FilterTest::describe(const ThumbFilter& filter)
{
    QStringList out;
    if (!filter.entries())
        return out;
    for (int i = 0; i < filter.shownCount(); ++i) {
        const FilterEntry& entry = filter.entries()->at(i);
        QString text = QStringLiteral("%1:%2 v%3 in %4 k%5")
                           .arg(entry.hid.catalog())
                           .arg(entry.hid.handle())
                           .arg(entry.id.row())
                           .arg(entry.parentId.row())
                           .arg(entry.kind);
        if (filter.isAStack(entry.parentId))
            text += QStringLiteral(" stack %1/%2").arg(filter.stackIsOpen(entry.parentId)).arg(
                filter.stackCount(entry.parentId));
        out.append(text);
    }
    out.append(QStringLiteral("entries %1").arg(filter.entries()->size()));
    return out;
}

QStringList FilterTest::workRows(ThumbFilter& filter, bool stackValues)
{
    BSqlQuery query(filter.workConnection(), false);
    const QString effective = stackValues ? QStringLiteral("quote(s1), quote(s2)")
                                          : QStringLiteral("iif(parentIsStack = 1, '-', quote(s1)), "
                                                           "iif(parentIsStack = 1, '-', quote(s2))");
    const QString columns = QStringLiteral("quote(hiddb), quote(hidid), quote(idid), quote(parentid), quote(type), "
                                           "quote(parentIsStack), %1, quote(os1), quote(os2), quote(userOrder), "
                                           "quote(rating), quote(label), quote(tag), quote(selected)")
                                .arg(effective);
    QStringList rows;
    if (!query.exec(QStringLiteral("select %1 from temp.sf%2").arg(columns).arg(quintptr(&filter)))) {
        rows.append(query.lastError().text());
        return rows;
    }
    while (query.next()) {
        QStringList values;
        for (int k = 0; k < 15; ++k)
            values.append(query.value(k).toString());
        rows.append(values.join(QLatin1Char(' ')));
    }
    rows.sort();
    return rows;
}

void FilterTest::expectSameAsRecomputed(const Query& query, ThumbFilter& filter)
{
    const QStringList rows = workRows(filter);
    const QStringList shown = describe(filter);
    ASSERT_FALSE(rows.isEmpty());
    filter.reloadUserOrder();
    settle(query, filter);
    EXPECT_EQ(workRows(filter), rows);
    EXPECT_EQ(describe(filter), shown);
}

void FilterTest::setVersion(const DbID& version, const QString& column, const QVariant& value)
{
    BSqlQuery query(version.catalog(), true);
    ASSERT_TRUE(query.prepare(QStringLiteral("update Version set %1 = ? where id = ?").arg(column)));
    query.addBindValue(value);
    query.addBindValue(qint64(version.row()));
    ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
}

void FilterTest::announce(const QList<DbID>& versions)
{
    SnooperHub::postSettingsChanged(versions, nullptr);
}

} // namespace browsertest
