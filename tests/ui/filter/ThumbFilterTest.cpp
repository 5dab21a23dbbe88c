// The thumbnail filter on generated catalogs: the filter condition, every
// sort key (EXIF keys with and without Browse rows, over two catalogs),
// stacks (top member, custom order, six catalogs), selection visibility,
// a container not yet valid, a catalog unmounted between passes, and a
// seeded random run whose output must equal a fresh filter's after each step.
#include "FilterFixture.h"

#include "SettingsTestSupport.h"
#include "TaskTestSupport.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerItem.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/engine/DbManager.h"
#include "common/TestSupport.h"
#include "commands/selection/SelectionList.h"
#include "core/base/ChangeHub.h"
#include "core/base/ContainerChildItem.h"
#include "ui/filter/SortFields.h"

#include <QCoreApplication>
#include <QMap>
#include <QSet>
#include <QRegularExpression>
#include <QSqlDriver>

#include <sqlite3.h>

#include <random>

using namespace browsertest;

namespace {

TEST(FilterStringTest, ConditionFromSpec)
{
    struct Case
    {
        const char* name;
        FilterSpec spec;
        const char* expected;
    };
    const Case cases[] = {
        {"nothing set", specOf(0, false, true), "1"},
        {"no condition word", specOf(0xffff, true, true), "1"},
        {"all ratings, one label",
         specOf(0x3f << 1 | 1 << 8, false, false), "((label = '1'))"},
        {"ratings 3 and 4, label 1, selected",
         specOf(1 << 4 | 1 << 5 | 1 << 8, false, true),
         "((rating = '3' or rating = '4') and (label = '1') or selected = '1')"},
        {"the same with any",
         specOf(1 << 4 | 1 << 5 | 1 << 8, true, true),
         "((rating = '3' or rating = '4') or  (label = '1') or selected = '1')"},
        {"flags none and reject, all labels",
         specOf(0x3f << 7 | 5 << 13, false, false), "((tag = '0' or tag = '2'))"},
        {"three groups", specOf(1 << 1 | 1 << 12 | 2 << 13, false, false),
         "((rating = '0') and (label = '5') and (tag = '1'))"},
        {"any-rating bit alone is ignored", specOf(1, false, true), "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ThumbFilter::createFilterString(c.spec).toStdString(), c.expected);
    }
}

VersionFields namedFields(const char* name, const char* date, int rating, int label, int tag, quint32 userOrder,
                     QVariant iso = QVariant(), QVariant focal = QVariant())
{
    VersionFields f;
    f.name = QLatin1String(name);
    f.sortdate = QLatin1String(date);
    f.rating = rating;
    f.label = label;
    f.tag = tag;
    f.userOrder = userOrder;
    f.iso = iso;
    f.focal = focal;
    return f;
}

class ThumbFilterTest : public FilterTest
{
};

TEST_F(ThumbFilterTest, EverySortKeyOverTwoCatalogs)
{
    BrowserCatalog& a = newCatalog();
    a.addVersion(namedFields("bravo", "2020-03-01 00:00:00.000", 2, 1, 0, 3, 400, "50.0 mm"));
    a.addVersion(namedFields("Alpha", "2021-01-01 00:00:00.000", 5, 0, 1, 1, 100));
    a.addVersion(namedFields("charlie", "2019-05-05 00:00:00.000", 0, 3, 2, 2, QVariant(), "35.0 mm"));
    a.addVersion(namedFields("delta", "2022-07-07 00:00:00.000", 4, 2, 0, 0, 1600, "200.0 mm"));
    const Query one = folderQuery({a.folder});

    struct Case
    {
        const char* name;
        int sort1;
        ThumbFilter::SortOrder order;
        QStringList expected;
    };
    const Case cases[] = {
        {"name, case-insensitive", 0, ThumbFilter::Ascending, {"Alpha", "bravo", "charlie", "delta"}},
        {"date", 1, ThumbFilter::Ascending, {"charlie", "bravo", "Alpha", "delta"}},
        {"rating", 2, ThumbFilter::Ascending, {"charlie", "bravo", "delta", "Alpha"}},
        {"rating descending", 2, ThumbFilter::Descending, {"Alpha", "delta", "bravo", "charlie"}},
        {"label", 3, ThumbFilter::Ascending, {"Alpha", "bravo", "delta", "charlie"}},
        {"flag, ties by name", 4, ThumbFilter::Ascending, {"bravo", "delta", "Alpha", "charlie"}},
        {"custom", 5, ThumbFilter::Ascending, {"delta", "Alpha", "charlie", "bravo"}},
        {"ISO: no Browse row first, numbers as numbers", 9, ThumbFilter::Ascending,
         {"charlie", "Alpha", "bravo", "delta"}},
        {"focal length: texts", 6, ThumbFilter::Ascending, {"Alpha", "delta", "charlie", "bravo"}},
        {"shutter speed: no node, all equal, by name", 7, ThumbFilter::Ascending,
         {"Alpha", "bravo", "charlie", "delta"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto filter = makeFilter(one, nullptr, c.sort1, c.sort1 == 0 ? 1 : 0, c.order);
        EXPECT_EQ(names(*filter), c.expected);
        // The same key reached by changing keys and orders on a live filter.
        auto live = makeFilter(one, nullptr, 12, 0);
        live->setSort1(c.sort1);
        live->setSort2(c.sort1 == 0 ? 1 : 0);
        live->setOrders(c.order);
        EXPECT_EQ(names(*live), c.expected);
    }

    // A second catalog without an ISO node: all its entries get '1', between
    // the missing rows and the real values of the first.
    BrowserCatalog& b = newCatalog();
    b.addVersion(namedFields("echo", "2020-01-01 00:00:00.000", 0, 0, 0, 0));
    b.addVersion(namedFields("Foxtrot", "2020-01-01 00:00:00.000", 0, 0, 0, 1));
    auto both = makeFilter(folderQuery({a.folder, b.folder}), nullptr, 9, 0);
    EXPECT_EQ(names(*both), QStringList({"charlie", "echo", "Foxtrot", "Alpha", "bravo", "delta"}));
}

// An update pass reads new and changed entries with their sort values
// when the keys are those the table was computed for; the rebuild then
// keeps the table as it is. Every key, values that look like the "not yet
// computed" mark, stacks and entries added or changed later.
TEST_F(ThumbFilterTest, SortValuesReadWithTheEntriesEqualARecomputation)
{
    BrowserCatalog& a = newCatalog();
    BrowserCatalog& b = newCatalog();
    a.addVersion(namedFields("-1", "-1", 3, 1, 0, 4, -1, "-1"));
    a.addVersion(namedFields("Alpha", "2021-01-01 00:00:00.000", 5, 0, 1, 1, 100));
    const GeneratedEntry changed = a.addVersion(namedFields("charlie", "2019-05-05 00:00:00.000", 0, 3, 2, 2));
    const DbID stack = a.addStack(false, 3);
    a.addVersion(namedFields("member b", "2018-01-01 00:00:00.000", 1, 0, 0, 1, 800, "50.0 mm"), stack);
    a.addVersion(namedFields("member a", "2023-01-01 00:00:00.000", 4, 2, 1, 0, 200), stack);
    b.addVersion(namedFields("echo", "2020-01-01 00:00:00.000", 2, 4, 0, 0, 400));
    const Query query = folderQuery({a.folder, b.folder});

    const int keys = SortFields::instance()->fields().size();
    for (int key = 0; key < keys; ++key) {
        SCOPED_TRACE(key);
        auto filter = makeFilter(query, nullptr, key, key == 0 ? 1 : 0);
        expectSameAsRecomputed(query, *filter);

        // A new entry and a changed one arrive through an update pass.
        const GeneratedEntry added = b.addVersion(namedFields("foxtrot", "2017-02-02 00:00:00.000", 1, 5, 2, 9, 50));
        ContainerChildItem child;
        child.hid = added.entry;
        child.childID = added.version;
        child.type = 2;
        SnooperHub::postContainerChildrenAdded(AssetPtr<ContainerAsset>(), {child});
        setVersion(changed.version, "rating", key % 6);
        setVersion(changed.version, "name", QStringLiteral("changed %1").arg(key));
        announce({changed.version});
        settle(query, *filter);
        EXPECT_TRUE(names(*filter).contains(QStringLiteral("foxtrot")));
        EXPECT_TRUE(names(*filter).contains(QStringLiteral("changed %1").arg(key)));
        expectSameAsRecomputed(query, *filter);
        ASSERT_TRUE(CatalogTables::instance().containerTable().removeHID(added.entry));
    }
}

TEST_F(ThumbFilterTest, StacksKeepTogetherAtTheirTop)
{
    BrowserCatalog& c = newCatalog();
    const GeneratedEntry m = c.addVersion(namedFields("m", "", 4, 0, 0, 0));
    c.addVersion(namedFields("q", "", 0, 0, 0, 5));
    const DbID stack = c.addStack(false, 2);
    c.addVersion(namedFields("b", "", 1, 0, 0, 0), stack);
    c.addVersion(namedFields("z", "", 4, 0, 0, 1), stack);
    c.addVersion(namedFields("a", "", 5, 0, 0, 2), stack);
    const Query query = folderQuery({c.folder});
    const FilterSpec atLeast4 = specOf(0x30 << 1 | 0x3f << 7 | 7 << 13, false, false);

    struct Case
    {
        const char* name;
        int sort1;
        const FilterSpec* spec;
        QStringList expected;
    };
    const Case cases[] = {
        {"by name: the block sits at its top 'b'", 0, nullptr, {"b", "z", "a", "m", "q"}},
        {"top filtered out: the first passing member leads", 0, &atLeast4, {"m", "z", "a"}},
        {"custom: the stack takes its own entry's place", 5, nullptr, {"m", "b", "z", "a", "q"}},
        {"rating descending keeps members together", 2, nullptr, {"m", "b", "z", "a", "q"}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        auto filter = makeFilter(query, nullptr, cs.sort1, cs.sort1 == 0 ? 1 : 0,
                                 cs.sort1 == 2 ? ThumbFilter::Descending : ThumbFilter::Ascending, cs.spec);
        EXPECT_EQ(names(*filter), cs.expected);
    }

    auto filter = makeFilter(query);
    EXPECT_TRUE(filter->isAStack(stack));
    EXPECT_FALSE(filter->isAStack(c.folder));
    EXPECT_FALSE(filter->stackIsOpen(stack));
    EXPECT_EQ(filter->stackCount(stack), 3);
    ContainerItem item;
    item.id = stack;
    item.open = true;
    ASSERT_TRUE(CatalogTables::instance().containerInfoTable().updateOpen(item));
    SnooperHub::postStackStateChanged(stack, true);
    settle(query, *filter);
    EXPECT_TRUE(filter->stackIsOpen(stack));

    // A filter change re-picks the tops at once.
    filter->setFilterSpec(atLeast4);
    EXPECT_EQ(names(*filter), QStringList({"m", "z", "a"}));
    Q_UNUSED(m);
}

TEST_F(ThumbFilterTest, SixCatalogsWithStacksSortedByCustomOrder)
{
    QList<DbID> folders;
    for (int k = 0; k < 6; ++k) {
        BrowserCatalog& c = newCatalog();
        c.addVersion(namedFields(qPrintable(QStringLiteral("early%1").arg(k)), "", 0, 0, 0, 5));
        c.addVersion(namedFields(qPrintable(QStringLiteral("late%1").arg(k)), "", 0, 0, 0, 20));
        const DbID stack = c.addStack(true, 10);
        c.addVersion(namedFields(qPrintable(QStringLiteral("member%1a").arg(k)), "", 0, 0, 0, 0), stack);
        c.addVersion(namedFields(qPrintable(QStringLiteral("member%1b").arg(k)), "", 0, 0, 0, 1), stack);
        folders.append(c.folder);
    }
    testsupport::LogCapture log;
    auto filter = makeFilter(folderQuery(folders), nullptr, 5, 0);
    const QStringList shown = names(*filter);
    ASSERT_EQ(shown.size(), 24);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(shown[i].startsWith("early")) << shown.join(' ').toStdString();
    for (int i = 6; i < 18; ++i)
        EXPECT_TRUE(shown[i].startsWith("member")) << shown.join(' ').toStdString();
    for (int i = 18; i < 24; ++i)
        EXPECT_TRUE(shown[i].startsWith("late")) << shown.join(' ').toStdString();
    EXPECT_EQ(log.count("Stack filtering error"), 0);
    EXPECT_EQ(log.count("too many attached"), 0);
}

// The statements SQLite runs on a filter's work database while it lives.
class FilterStatements
{
public:
    explicit FilterStatements(ThumbFilter& filter)
    {
        const QVariant handle = filter.workConnection().database()->sqlDatabase().driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            m_db = *static_cast<sqlite3* const*>(handle.data());
        if (m_db)
            sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &FilterStatements::noted, this);
    }
    ~FilterStatements()
    {
        if (m_db)
            sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
    }
    bool tracing() const { return m_db != nullptr; }
    // The statements since the last call, those `pattern` matches when given.
    QStringList take(const QRegularExpression& pattern = QRegularExpression())
    {
        QStringList matching;
        for (const QString& text : qAsConst(m_texts)) {
            if (pattern.pattern().isEmpty() || pattern.match(text).hasMatch())
                matching.append(text);
        }
        m_texts.clear();
        return matching;
    }

private:
    static int noted(unsigned, void* self, void* statement, void*)
    {
        char* text = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
        static_cast<FilterStatements*>(self)->m_texts.append(QString::fromUtf8(text));
        sqlite3_free(text);
        return 0;
    }
    sqlite3* m_db = nullptr;
    QStringList m_texts;
};

// A new filter given its spec before the first pass over its container (as
// the browser's is, by the bar), the pass and a selection change: each
// publishes what it did before, without the statements whose answer is
// known already: the spec's run over an empty table reads nothing, the
// pass of a spec every row passes counts no versions apart from reading
// them, and runs that change no rows do not count the table's rows.
TEST_F(ThumbFilterTest, RunsSkipStatementsWhoseAnswerIsKnown)
{
    BrowserCatalog& c = newCatalog();
    const GeneratedEntry low = c.addVersion(namedFields("low", "", 1, 0, 0, 0));
    c.addVersion(namedFields("high", "", 5, 0, 0, 1));
    const Query query = folderQuery({c.folder});
    const QRegularExpression countVersions(QStringLiteral("count\\(\\*\\) from \\(select distinct"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The whole table's rows, not those of a condition.
    const QRegularExpression countRows(QStringLiteral("^select count\\(\\*\\) from temp\\.\\w+$"),
                                       QRegularExpression::CaseInsensitiveOption);
    // Whether a row of the table waits for its sort values: none does after
    // a first pass that read every row with them.
    const QRegularExpression sortValuesDue(QStringLiteral("max\\(s1 IS '-1'\\)"),
                                           QRegularExpression::CaseInsensitiveOption);
    struct Case
    {
        const char* name;
        FilterSpec spec;
        QStringList names;
        // Whether the pass reads the number of versions apart.
        bool passCountsVersions;
    };
    const Case cases[] = {
        {"every row passes", specOf(0, false, true), {"high", "low"}, false},
        {"rating 5 only", specOf(1 << 6 | 0x3f << 7 | 7 << 13, false, true), {"high"}, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        SelectionList selection;
        ThumbFilter filter;
        filter.m_selectionList = &selection;
        QObject::connect(&selection,
                         QOverload<const QVector<SelectionRecord>&, const QVector<SelectionRecord>&,
                                   const QVector<SelectionRecord>&>::of(&SelectionList::selectionChanged),
                         &filter, &ThumbFilter::updateSelection);
        FilterStatements statements(filter);
        ASSERT_TRUE(statements.tracing());
        int changes = 0;
        QObject::connect(&filter, &ThumbFilter::containerChanged, [&] { ++changes; });

        filter.setFilterSpec(each.spec);
        EXPECT_EQ(statements.take(), QStringList());
        EXPECT_EQ(changes, 1);
        ASSERT_NE(filter.entries(), nullptr);
        EXPECT_TRUE(filter.entries()->isEmpty());

        filter.setContainer(query);
        settle(query, filter);
        EXPECT_EQ(names(filter), each.names);
        const QStringList pass = statements.take();
        EXPECT_EQ(!pass.filter(countVersions).isEmpty(), each.passCountsVersions);
        EXPECT_EQ(pass.filter(countRows).size(), 1) << pass.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(pass.filter(sortValuesDue), QStringList());

        // Selecting the entry the rating hides shows it (the spec shows the
        // selection; the names sort the output); the table keeps its rows,
        // which are not counted again.
        selection.beginChange();
        selection.addItem(SelectionRecord(low.entry, low.holder, low.version));
        selection.endChange();
        settle(query, filter);
        EXPECT_EQ(names(filter), QStringList({"high", "low"}));
        EXPECT_EQ(statements.take(countRows), QStringList());
    }
}

// The first pass over a container marks the entries selected before it:
// the rows it reads come without their selection.
TEST_F(ThumbFilterTest, AFirstPassShowsTheSelectionMadeBeforeIt)
{
    BrowserCatalog& c = newCatalog();
    const GeneratedEntry low = c.addVersion(namedFields("low", "", 1, 0, 0, 0));
    c.addVersion(namedFields("high", "", 5, 0, 0, 1));
    for (bool showSelected : {true, false}) {
        SCOPED_TRACE(showSelected ? "selected shown" : "selected not shown");
        SelectionList selection;
        selection.beginChange();
        selection.addItem(SelectionRecord(low.entry, low.holder, low.version));
        selection.endChange();
        const FilterSpec spec = specOf(1 << 6 | 0x3f << 7 | 7 << 13, false, showSelected);
        auto filter = makeFilter(folderQuery({c.folder}), &selection, 0, 1, ThumbFilter::Ascending, &spec);
        EXPECT_EQ(names(*filter), showSelected ? QStringList({"high", "low"}) : QStringList({"high"}));
        ASSERT_EQ(selection.selected().size(), 1);
        EXPECT_EQ(selection.selected().first().isVisible(), showSelected);
    }
}

TEST_F(ThumbFilterTest, VersionHeldTwiceIsShownOnce)
{
    BrowserCatalog& c = newCatalog();
    const GeneratedEntry first = c.addVersion(namedFields("one", "", 0, 0, 0, 0));
    c.addVersion(namedFields("two", "", 0, 0, 0, 1));
    ContainerItem folder;
    folder.id = c.folder;
    ContainerChildItem again;
    again.childID = first.version;
    again.type = 2;
    again.userOrder = 2;
    QList<ContainerChildItem> entries{again};
    ASSERT_TRUE(CatalogTables::instance().containerTable().addItem(folder, entries, false));
    auto filter = makeFilter(folderQuery({c.folder}));
    EXPECT_EQ(names(*filter), QStringList({"one", "two"}));
    EXPECT_EQ(filter->entries()->size(), 2);
    EXPECT_EQ(filter->entries()->at(0).hid, first.entry); // the lower of its two entries
}

TEST_F(ThumbFilterTest, SelectionDecidesVisibility)
{
    BrowserCatalog& c = newCatalog();
    const GeneratedEntry low = c.addVersion(namedFields("low", "", 0, 0, 0, 0));
    const GeneratedEntry high = c.addVersion(namedFields("high", "", 5, 0, 0, 1));
    const Query query = folderQuery({c.folder});
    for (bool showSelected : {true, false}) {
        SCOPED_TRACE(showSelected ? "selected shown" : "selected not shown");
        SelectionList selection;
        const FilterSpec spec = specOf(1 << 6 | 0x3f << 7 | 7 << 13, false, showSelected);
        auto filter = makeFilter(query, &selection, 0, 1, ThumbFilter::Ascending, &spec);
        EXPECT_EQ(names(*filter), QStringList({"high"}));
        int changes = 0;
        QObject::connect(filter.get(), &ThumbFilter::containerChanged, [&] { ++changes; });
        // The records each change of the list named as changed.
        QList<QSet<HID>> changedRecords;
        QObject::connect(&selection,
                         qOverload<const QVector<SelectionRecord>&, const QVector<SelectionRecord>&,
                                   const QVector<SelectionRecord>&>(
                             &SelectionList::selectionChanged),
                         [&](const QVector<SelectionRecord>&, const QVector<SelectionRecord>&,
                             const QVector<SelectionRecord>& changed) {
                             QSet<HID> hids;
                             for (const SelectionRecord& record : changed)
                                 hids.insert(record.hid);
                             changedRecords.append(hids);
                         });

        selection.beginChange();
        selection.addItem(SelectionRecord(low.entry, low.holder, low.version));
        selection.addItem(SelectionRecord(high.entry, high.holder, high.version));
        selection.endChange();
        EXPECT_EQ(names(*filter), showSelected ? QStringList({"high", "low"}) : QStringList({"high"}));
        EXPECT_EQ(changes, 1); // the hidden entry's selection rebuilt the output
        for (const SelectionRecord& record : selection.selected())
            EXPECT_EQ(record.isVisible(), record.hid == high.entry || showSelected);
        // Both came in not visible (the filter's change of their visibility
        // runs inside the selection's own): only those it made visible are
        // named changed, not every selected record again.
        QSet<HID> named;
        for (const QSet<HID>& hids : qAsConst(changedRecords))
            named += hids;
        EXPECT_EQ(named, showSelected ? QSet<HID>({low.entry, high.entry}) : QSet<HID>({high.entry}));

        // Deselecting an entry that passes anyway rebuilds nothing.
        selection.beginChange();
        selection.removeItem(high.entry);
        selection.endChange();
        EXPECT_EQ(changes, 1);
        selection.beginChange();
        selection.removeItem(low.entry);
        selection.endChange();
        EXPECT_EQ(names(*filter), QStringList({"high"}));
    }
}

// A selection change that adds an entry on its own decides its visibility
// too, whatever the record came with: a stack's top selected as the stack
// closes arrives marked not visible, and a record made for another view may
// arrive marked visible while this filter hides it.
TEST_F(ThumbFilterTest, EntryAddedAloneGetsItsVisibility)
{
    BrowserCatalog& c = newCatalog();
    const GeneratedEntry low = c.addVersion(namedFields("low", "", 0, 0, 0, 0));
    const GeneratedEntry high = c.addVersion(namedFields("high", "", 5, 0, 0, 1));
    const Query query = folderQuery({c.folder});
    const quint32 highOnly = 1 << 6 | 0x3f << 7 | 7 << 13;
    const struct
    {
        const char* name;
        quint32 groups;
        bool showSelected;
        bool pickHigh;
        bool cameVisible;
        bool visible;
    } cases[] = {
        {"no filter, came not visible", FilterSpec::kNoCondition, false, false, false, true},
        {"passes the filter, came not visible", highOnly, false, true, false, true},
        {"hidden by the filter, came visible", highOnly, false, false, true, false},
        {"shown as selected, came not visible", highOnly, true, false, false, true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        SelectionList selection;
        const FilterSpec spec = specOf(each.groups, false, each.showSelected);
        auto filter = makeFilter(query, &selection, 0, 1, ThumbFilter::Ascending, &spec);
        const GeneratedEntry& target = each.pickHigh ? high : low;
        SelectionRecord record(target.entry, target.holder, target.version);
        if (each.cameVisible)
            record.flags |= SelectionRecord::Visible;
        selection.beginChange();
        selection.addItem(record);
        selection.endChange();
        settle(query, *filter);
        EXPECT_EQ(names(*filter).contains(each.pickHigh ? "high" : "low"), each.visible);
        const SelectionRecord* held = selection.selected().find(target.entry);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->isVisible(), each.visible);
    }
}

// Without a filter a selection change writes nothing to the table: the
// next run that reads the column (a filter showing the selection, a
// changed row, a reader of the table) must find every change since, marks
// and clears alike, including one that clears a mark already written.
TEST_F(ThumbFilterTest, SelectionChangedWithoutAFilterReachesTheNextReader)
{
    BrowserCatalog& c = newCatalog();
    const GeneratedEntry low = c.addVersion(namedFields("low", "", 0, 0, 0, 0));
    const GeneratedEntry mid = c.addVersion(namedFields("mid", "", 2, 0, 0, 0));
    const GeneratedEntry high = c.addVersion(namedFields("high", "", 5, 0, 0, 1));
    const Query query = folderQuery({c.folder});
    const FilterSpec showingSelected = specOf(1 << 6 | 0x3f << 7 | 7 << 13, false, true);
    const FilterSpec none = specOf(FilterSpec::kNoCondition, false, false);
    const SelectionRecord lowRecord(low.entry, low.holder, low.version);
    const SelectionRecord midRecord(mid.entry, mid.holder, mid.version);
    for (bool rowChanged : {false, true}) {
        SCOPED_TRACE(rowChanged ? "a changed row read first" : "the filter first");
        SelectionList selection;
        auto filter = makeFilter(query, &selection, 0, 1, ThumbFilter::Ascending, &showingSelected);
        auto change = [&](const QList<SelectionRecord>& add, const QList<HID>& remove) {
            selection.beginChange();
            for (const HID& hid : remove)
                selection.removeItem(hid);
            for (const SelectionRecord& record : add)
                selection.addItem(record);
            selection.endChange();
            settle(query, *filter);
        };
        // mid's mark is written while the filter reads the column.
        change({midRecord}, {});
        ASSERT_EQ(names(*filter), QStringList({"high", "mid"}));
        filter->setFilterSpec(none);
        settle(query, *filter);
        change({lowRecord}, {mid.entry});
        change({midRecord}, {});
        change({}, {mid.entry});
        EXPECT_EQ(names(*filter), QStringList({"high", "low", "mid"}));
        if (rowChanged) {
            setVersion(high.version, QStringLiteral("label"), 3);
            announce({high.version});
            settle(query, *filter);
        }
        filter->setFilterSpec(showingSelected);
        settle(query, *filter);
        EXPECT_EQ(names(*filter), QStringList({"high", "low"}));
        for (const SelectionRecord& record : selection.selected())
            EXPECT_TRUE(record.isVisible()) << record.hid.handle();
        // A reader of the table sees the column as the selection is.
        filter->setFilterSpec(none);
        settle(query, *filter);
        change({midRecord}, {low.entry});
        int marked = 0;
        for (const QString& row : workRows(*filter)) {
            const bool selected = row.endsWith(QLatin1String(" 1"));
            marked += selected;
            EXPECT_EQ(selected, row.split(QLatin1Char(' ')).value(1) == QString::number(mid.entry.handle())) << row.toStdString();
        }
        EXPECT_EQ(marked, 1);
    }
}

// The container's notice of entries the filter already took from its
// result (the notice was on its way when the filter was bound) must not
// give an entry a second row: the selection's check counts passing rows.
TEST_F(ThumbFilterTest, EntryAnnouncedAgainKeepsOneRow)
{
    BrowserCatalog& c = newCatalog();
    const GeneratedEntry low = c.addVersion(namedFields("low", "", 0, 0, 0, 0));
    const GeneratedEntry high = c.addVersion(namedFields("high", "", 5, 0, 0, 1));
    const Query query = folderQuery({c.folder});
    SelectionList selection;
    const FilterSpec spec = specOf(1 << 6 | 0x3f << 7 | 7 << 13, false, true);
    auto filter = makeFilter(query, &selection, 0, 1, ThumbFilter::Ascending, &spec);
    filter->containerChildrenAdded(query, {qMakePair(low.entry, low.version), qMakePair(high.entry, high.version)});
    settle(query, *filter);
    EXPECT_EQ(names(*filter), QStringList({"high"}));

    selection.beginChange();
    selection.addItem(SelectionRecord(low.entry, low.holder, low.version));
    selection.addItem(SelectionRecord(high.entry, high.holder, high.version));
    selection.endChange();
    EXPECT_EQ(names(*filter), QStringList({"high", "low"}));
    EXPECT_EQ(filter->entries()->size(), 2);
}

// An entry added and removed again before the pass that would add it (undo
// and redo in a burst) must not stay shown, whichever way the removal is
// told: the pass itself deletes its removed entries before it inserts.
TEST_F(ThumbFilterTest, AnEntryRemovedBeforeThePassThatAddsItIsNotShown)
{
    // A small table runs its passes at once; from kBackgroundRows rows on
    // they run on the filter's thread, and a removal may then come while
    // the pass that adds the entry is on its way and not yet published.
    for (const int rows : {2, ThumbFilter::kBackgroundRows}) {
        SCOPED_TRACE(rows);
        BrowserCatalog& c = newCatalog();
        QList<VersionFields> fields;
        for (int i = 0; i < rows; ++i)
            fields << namedFields(qPrintable(QStringLiteral("v%1").arg(i, 5, 10, QLatin1Char('0'))), "", 1, 0, 0,
                                  quint32(i));
        c.addVersions(fields);
        const Query query = folderQuery({c.folder});
        auto filter = makeFilter(query);
        const QStringList before = names(*filter);
        ASSERT_EQ(before.size(), rows);
        // In the catalog after the filter read the folder: shown only as told.
        const GeneratedEntry z = c.addVersion(namedFields("z", "", 3, 0, 0, quint32(rows)));
        ContainerChildItem child;
        child.hid = z.entry;
        child.childID = z.version;
        child.type = 2;
        for (bool byTheHub : {false, true})
            for (bool passAsked : {false, true}) {
                SCOPED_TRACE(byTheHub ? "removal heard through the hub" : "removal told by the container");
                SCOPED_TRACE(passAsked ? "after the adding pass was asked for" : "before the adding pass");
                auto remove = [&] {
                    if (byTheHub)
                        filter->snoopedContainerChildrenRemoved(AssetPtr<ContainerAsset>(), {child});
                    else
                        filter->containerChildrenRemoved(query, {qMakePair(z.entry, z.version)});
                };
                filter->containerChildrenAdded(query, {qMakePair(z.entry, z.version)});
                if (passAsked)
                    filter->postUpdate();
                remove();
                settle(query, *filter);
                EXPECT_EQ(names(*filter), before);
                // Each told after the other's pass: shown, then gone.
                filter->containerChildrenAdded(query, {qMakePair(z.entry, z.version)});
                settle(query, *filter);
                EXPECT_EQ(names(*filter), before + QStringList{"z"});
                remove();
                settle(query, *filter);
                EXPECT_EQ(names(*filter), before);
            }
    }
}

TEST_F(ThumbFilterTest, ChangesReachTheOutput)
{
    BrowserCatalog& c = newCatalog();
    const GeneratedEntry x = c.addVersion(namedFields("x", "", 1, 0, 0, 0));
    const GeneratedEntry y = c.addVersion(namedFields("y", "", 2, 0, 0, 1));
    const Query query = folderQuery({c.folder});
    auto filter = makeFilter(query, nullptr, 2, 0);
    EXPECT_EQ(names(*filter), QStringList({"x", "y"}));

    setVersion(x.version, "rating", 5);
    announce({x.version});
    settle(query, *filter);
    EXPECT_EQ(names(*filter), QStringList({"y", "x"}));

    const GeneratedEntry z = c.addVersion(namedFields("z", "", 3, 0, 0, 2));
    ContainerChildItem added;
    added.hid = z.entry;
    added.childID = z.version;
    added.type = 2;
    SnooperHub::postContainerChildrenAdded(AssetPtr<ContainerAsset>(), {added});
    settle(query, *filter);
    EXPECT_EQ(names(*filter), QStringList({"y", "z", "x"}));

    ASSERT_TRUE(CatalogTables::instance().containerTable().removeHID(y.entry));
    ContainerChildItem removed;
    removed.hid = y.entry;
    removed.childID = y.version;
    removed.type = 2;
    SnooperHub::postContainerChildrenRemoved(AssetPtr<ContainerAsset>(), {removed});
    settle(query, *filter);
    EXPECT_EQ(names(*filter), QStringList({"z", "x"}));

    // A user-order broadcast about any container recomputes at once.
    filter->setSort1(5);
    EXPECT_EQ(names(*filter), QStringList({"x", "z"}));
    {
        BSqlQuery update(c.index, true);
        ASSERT_TRUE(update.exec(QStringLiteral("update Container set userOrder = 9 where hid = %1").arg(x.entry.handle())));
    }
    SnooperHub::postContainerUserOrderChanged(DbID(c.index, 999999));
    EXPECT_EQ(names(*filter), QStringList({"z", "x"}));
}

TEST_F(ThumbFilterTest, ContainerNotYetValidPostponesThePass)
{
    BrowserCatalog& c = newCatalog();
    const GeneratedEntry x = c.addVersion(namedFields("x", "", 0, 0, 0, 0));
    c.addVersion(namedFields("y", "", 0, 0, 0, 1));
    const Query query = folderQuery({c.folder});
    ThumbFilter filter;
    filter.m_container = query; // held, not yet computed
    filter.containerChildrenAdded(query, {qMakePair(x.entry, x.version)});
    ASSERT_FALSE(query->valid());
    filter.postUpdate();
    EXPECT_EQ(filter.entries(), nullptr);
    EXPECT_FALSE(filter.settled());

    filter.setContainer(query);
    settle(query, filter);
    EXPECT_EQ(names(filter), QStringList({"x", "y"}));
}

TEST_F(ThumbFilterTest, UnmountedCatalogIsSkippedWithoutDiskError)
{
    BrowserCatalog& a = newCatalog();
    BrowserCatalog& b = newCatalog();
    const GeneratedEntry ax = a.addVersion(namedFields("ax", "", 1, 0, 0, 0));
    b.addVersion(namedFields("bx", "", 2, 0, 0, 0));
    const Query query = folderQuery({a.folder, b.folder});
    auto filter = makeFilter(query, nullptr, 2, 0);
    EXPECT_EQ(names(*filter), QStringList({"ax", "bx"}));

    DbManager::instance()->unmount(b.index);
    auto expectOnlyA = [&](const char* step) {
        SCOPED_TRACE(step);
        const QStringList shown = output(*filter);
        EXPECT_TRUE(shown.contains(QStringLiteral("%1:%2").arg(a.index).arg(ax.entry.handle())));
        for (const QString& entry : shown)
            EXPECT_FALSE(entry.startsWith(QStringLiteral("%1:").arg(b.index))) << entry.toStdString();
    };
    // A pass for another catalog's change, with the same keys.
    setVersion(ax.version, "rating", 3);
    announce({ax.version});
    settle(query, *filter);
    expectOnlyA("update pass");
    setVersion(ax.version, "rating", 4);
    announce({ax.version});
    filter->setSort1(0); // a full recomputation meets the unmounted catalog
    settle(query, *filter);
    expectOnlyA("recomputation");
    // Mounted again, the container's next change brings it back.
    DbManager::instance()->mount(b.index);
}

// Random edits against a fresh filter over the same container after each step.
class RandomFilterTest : public FilterTest
{
protected:
    QStringList fresh(const Query& query, const SelectionList& live, const ThumbFilter& like,
                      ThumbFilter::SortOrder order)
    {
        SelectionList selection;
        selection.beginChange();
        selection.setList(live.selected());
        selection.endChange();
        auto filter = makeFilter(query, &selection, like.m_sort1, like.m_sort2, order, &like.m_filterSpec);
        return describe(*filter);
    }
};

TEST_F(RandomFilterTest, EveryStepMatchesAFreshFilter)
{
    for (quint32 seed : {11u, 29u, 47u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto pick = [&](int n) { return int(random() % quint32(n)); };
        BrowserCatalog& a = newCatalog();
        BrowserCatalog& b = newCatalog();
        QList<BrowserCatalog*> catalogs{&a, &b};
        QList<GeneratedEntry> entries;
        QList<DbID> stacks;
        int made = 0;
        for (BrowserCatalog* c : catalogs) {
            for (int i = 0; i < 8; ++i)
                entries.append(c->addVersion(variedFields(made++, seed)));
            for (int s = 0; s < 2; ++s) {
                const DbID stack = c->addStack(s == 0, quint32(100 + s));
                stacks.append(stack);
                for (int i = 0; i < 3; ++i)
                    entries.append(c->addVersion(variedFields(made++, seed), stack));
            }
        }
        const Query query = folderQuery({a.folder, b.folder});
        SelectionList selection;
        auto filter = makeFilter(query, &selection);
        ThumbFilter::SortOrder order = ThumbFilter::Ascending;
        const int keys[] = {0, 1, 2, 3, 4, 5, 6, 9};

        for (int step = 0; step < 40; ++step) {
            const int action = pick(9);
            SCOPED_TRACE(QStringLiteral("step %1 action %2").arg(step).arg(action).toStdString());
            const GeneratedEntry target = entries.isEmpty() ? GeneratedEntry() : entries[pick(entries.size())];
            switch (action) {
            case 0: { // add
                BrowserCatalog* c = catalogs[pick(2)];
                const GeneratedEntry e = c->addVersion(variedFields(made++, seed));
                entries.append(e);
                ContainerChildItem child;
                child.hid = e.entry;
                child.childID = e.version;
                child.type = 2;
                SnooperHub::postContainerChildrenAdded(AssetPtr<ContainerAsset>(), {child});
                break;
            }
            case 1: { // remove
                if (entries.size() < 4)
                    break;
                ASSERT_TRUE(CatalogTables::instance().containerTable().removeHID(target.entry));
                entries.removeAll(target);
                ContainerChildItem child;
                child.hid = target.entry;
                child.childID = target.version;
                child.type = 2;
                SnooperHub::postContainerChildrenRemoved(AssetPtr<ContainerAsset>(), {child});
                break;
            }
            case 2: // rating, label or flag
                setVersion(target.version, QStringList({"rating", "label", "tag"})[pick(3)], pick(3));
                announce({target.version});
                break;
            case 3: { // stack toggle
                ContainerItem item;
                item.id = stacks[pick(stacks.size())];
                item.open = pick(2) == 1;
                ASSERT_TRUE(CatalogTables::instance().containerInfoTable().updateOpen(item));
                SnooperHub::postStackStateChanged(item.id, item.open);
                break;
            }
            case 4: // selection
                selection.beginChange();
                if (selection.contains(target.entry))
                    selection.removeItem(target.entry);
                else
                    selection.addItem(SelectionRecord(target.entry, target.holder, target.version));
                selection.endChange();
                break;
            case 5:
                filter->setSort1(keys[pick(8)]);
                break;
            case 6:
                filter->setSort2(keys[pick(8)]);
                break;
            case 7:
                order = pick(2) ? ThumbFilter::Descending : ThumbFilter::Ascending;
                filter->setOrders(order);
                break;
            default: // filter: random groups, sometimes none
                filter->setFilterSpec(specOf(pick(4) == 0 ? 0xffff : quint32(random()) & 0xfffe, pick(2), pick(2)));
                break;
            }
            settle(query, *filter);
            ASSERT_EQ(describe(*filter), fresh(query, selection, *filter, order));
            // What the step's passes left equals a recomputation of every row.
            const QStringList rows = workRows(*filter, false);
            filter->reloadUserOrder();
            settle(query, *filter);
            ASSERT_EQ(workRows(*filter, false), rows);
        }
    }
}

// The output's order of entries a pass places without sorting the table
// again, against a fresh filter's full pass: batches of new entries (some
// named alike but for case, so that the order of equal names decides),
// removals and changes in one pass, among keys with many ties, an EXIF key,
// a filter, a selection and stacks (members added and removed too, which
// the full pass handles). After each step: the same entries in the same
// order, the same number of slots, the same stack information, the same
// visible selection, and an output change that names what changed.
class PlacedRowsTest : public RandomFilterTest
{
protected:
    // The selected entries whose visibility is not whether the output shows
    // them (each version here has one entry, which is the one shown).
    static QStringList misshown(const SelectionList& list, const ThumbFilter& filter)
    {
        QSet<HID> shown;
        for (int i = 0; i < filter.shownCount(); ++i)
            shown.insert(filter.entries()->at(i).hid);
        QStringList out;
        for (const SelectionRecord& record : list.selected()) {
            if (record.isVisible() != shown.contains(record.hid))
                out.append(QStringLiteral("%1:%2 %3")
                               .arg(record.hid.catalog())
                               .arg(record.hid.handle())
                               .arg(record.isVisible()));
        }
        return out;
    }
    static void notice(const QList<GeneratedEntry>& entries, bool added)
    {
        QList<ContainerChildItem> children;
        for (const GeneratedEntry& e : entries) {
            ContainerChildItem child;
            child.hid = e.entry;
            child.childID = e.version;
            child.type = 2;
            children.append(child);
        }
        if (added)
            SnooperHub::postContainerChildrenAdded(AssetPtr<ContainerAsset>(), children);
        else
            SnooperHub::postContainerChildrenRemoved(AssetPtr<ContainerAsset>(), children);
    }
};

TEST_F(PlacedRowsTest, PassesThatPlaceRowsMatchAFullPass)
{
    const QRegularExpression fullSort(QStringLiteral("order by s1"), QRegularExpression::CaseInsensitiveOption);
    int placedPasses = 0;
    for (quint32 seed : {3u, 19u, 71u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto pick = [&](int n) { return int(random() % quint32(n)); };
        BrowserCatalog& a = newCatalog();
        BrowserCatalog& b = newCatalog();
        QList<BrowserCatalog*> catalogs{&a, &b};
        QList<GeneratedEntry> loose;
        QList<DbID> stacks;
        int made = 0;
        // Names equal but for case tie on the name key, and entries of
        // equal custom order on all keys but the last: the next keys and
        // finally catalog and entry order them.
        auto fields = [&] {
            VersionFields f = variedFields(made++, seed);
            if (pick(3) == 0)
                f.name = QStringList({"Same", "same", "SAME", "Same2"})[pick(4)];
            if (pick(2) == 0)
                f.userOrder = quint32(pick(2));
            return f;
        };
        for (BrowserCatalog* c : catalogs) {
            for (int i = 0; i < 20; ++i)
                loose.append(c->addVersion(fields()));
            const DbID stack = c->addStack(c == &a, 100);
            stacks.append(stack);
            for (int i = 0; i < 3; ++i)
                c->addVersion(fields(), stack);
        }
        const Query query = folderQuery({a.folder, b.folder});
        SelectionList selection;
        auto filter = makeFilter(query, &selection, 2, 0);
        FilterStatements statements(*filter);
        ASSERT_TRUE(statements.tracing());
        int changes = 0;
        QObject::connect(filter.get(), &ThumbFilter::containerChanged, [&] { ++changes; });
        ThumbFilter::SortOrder order = ThumbFilter::Ascending;
        // Keys with many ties (rating, label, flag), names, dates, ISO.
        const int keys[] = {2, 3, 4, 0, 1, 9};

        for (int step = 0; step < 36; ++step) {
            const int action = pick(10);
            SCOPED_TRACE(QStringLiteral("step %1 action %2").arg(step).arg(action).toStdString());
            const QVector<FilterEntry> before = *filter->entries();
            const quint64 serialBefore = filter->outputChange().serial;
            changes = 0;
            bool rowsOnly = false;
            if (action <= 4) {
                // A pass of new, removed and changed entries together.
                rowsOnly = true;
                QList<GeneratedEntry> added;
                const int adding = action == 0 ? 0 : 1 + pick(4);
                for (int i = 0; i < adding; ++i)
                    added.append(catalogs[pick(2)]->addVersion(fields()));
                QList<GeneratedEntry> removed;
                if (pick(2) == 0 && loose.size() > 8) {
                    const GeneratedEntry gone = loose.takeAt(pick(loose.size()));
                    ASSERT_TRUE(CatalogTables::instance().containerTable().removeHID(gone.entry));
                    removed.append(gone);
                }
                if (action == 0 || pick(2) == 0) {
                    const GeneratedEntry target = loose[pick(loose.size())];
                    setVersion(target.version, QStringList({"rating", "label", "tag"})[pick(3)], pick(6));
                    if (pick(2) == 0)
                        setVersion(target.version, QStringLiteral("name"), QStringLiteral("same"));
                    announce({target.version});
                }
                loose += added;
                notice(added, true);
                notice(removed, false);
            } else if (action == 5) {
                // A member joins or leaves a stack.
                BrowserCatalog* c = catalogs[pick(2)];
                const GeneratedEntry member = c->addVersion(fields(), stacks[c == &a ? 0 : 1]);
                notice({member}, true);
                if (pick(2) == 0) {
                    ASSERT_TRUE(CatalogTables::instance().containerTable().removeHID(member.entry));
                    notice({member}, false);
                }
            } else if (action == 6) {
                const GeneratedEntry target = loose[pick(loose.size())];
                selection.beginChange();
                if (selection.contains(target.entry))
                    selection.removeItem(target.entry);
                else
                    selection.addItem(SelectionRecord(target.entry, target.holder, target.version));
                selection.endChange();
            } else if (action == 7) {
                filter->setSort1(keys[pick(6)]);
                filter->setSort2(keys[pick(6)]);
            } else if (action == 8) {
                order = pick(2) ? ThumbFilter::Descending : ThumbFilter::Ascending;
                filter->setOrders(order);
            } else {
                filter->setFilterSpec(specOf(pick(3) == 0 ? 0xffff : quint32(random()) & 0xfffe, pick(2), pick(2)));
            }
            settle(query, *filter);
            const bool sorted = !statements.take(fullSort).isEmpty();
            if (rowsOnly && !sorted)
                ++placedPasses;

            ASSERT_EQ(describe(*filter), fresh(query, selection, *filter, order));
            // A pass sets the visibility of every selected entry, a
            // selection change alone that of what it added.
            ASSERT_EQ(misshown(selection, *filter), QStringList());
            const QVector<FilterEntry>& now = *filter->entries();
            const auto same = [](const FilterEntry& x, const FilterEntry& y) {
                return x.kind == y.kind && x.hid == y.hid && x.id == y.id && x.parentId == y.parentId;
            };
            if (now.size() != before.size() || !std::equal(now.cbegin(), now.cend(), before.cbegin(), same)) {
                EXPECT_GT(changes, 0);
            }
            // One output published since the last step: what it changed is
            // the longest common start and end of the two outputs.
            const ThumbFilter::OutputChange& change = filter->outputChange();
            if (change.serial == serialBefore + 1) {
                EXPECT_EQ(change.base, serialBefore);
                const int common = std::min(now.size(), before.size());
                int first = 0;
                while (first < common && same(now[first], before[first]))
                    ++first;
                int tail = 0;
                while (tail < common - first && same(now[now.size() - 1 - tail], before[before.size() - 1 - tail]))
                    ++tail;
                EXPECT_EQ(change.first, first);
                EXPECT_EQ(change.tail, tail);
            }
        }
        // The table the passes left equals a recomputation of every row.
        expectSameAsRecomputed(query, *filter);
    }
    // Most passes of rows alone placed them: the comparison above is of
    // placed outputs, not of full passes with each other.
    EXPECT_GT(placedPasses, 30);
}

// An import's batch into a large table places its rows: the pass sorts
// nothing. Batches the full pass handles (a stack's new member, a batch of
// more than a quarter of the table) still sort it, and every output equals
// a fresh filter's.
TEST_F(PlacedRowsTest, ImportBatchIntoALargeTableSortsNothing)
{
    BrowserCatalog& c = newCatalog();
    QList<VersionFields> many;
    for (int i = 0; i < 3000; ++i)
        many.append(variedFields(i, 7));
    c.addVersions(many);
    const DbID stack = c.addStack(true, 5000);
    c.addVersion(variedFields(3000, 7), stack);
    const Query query = folderQuery({c.folder});
    const FilterSpec spec = specOf(0x3c << 1 | 0x3f << 7 | 7 << 13, false, true); // ratings 2-5
    auto filter = makeFilter(query, nullptr, 0, 2, ThumbFilter::Ascending, &spec);
    ASSERT_GT(filter->shownCount(), 1000);
    FilterStatements statements(*filter);
    ASSERT_TRUE(statements.tracing());
    const QRegularExpression fullSort(QStringLiteral("order by s1"), QRegularExpression::CaseInsensitiveOption);
    // What only the full pass reads: the whole table's rows for their
    // sort values, and every stack's top.
    const QRegularExpression fullPass(QStringLiteral("max\\(s1 IS '-1'\\)|order by hiddb, parentid, userOrder"),
                                      QRegularExpression::CaseInsensitiveOption);

    struct Case
    {
        const char* name;
        int count;
        bool inStack;
        bool sorts;
    };
    const Case cases[] = {
        {"import batch of 40", 40, false, false},
        {"one more", 1, false, false},
        {"a stack's new member", 1, true, true},
        {"a batch of more than a quarter of the table", 900, false, true},
    };
    int made = 4000;
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        QList<VersionFields> batch;
        for (int i = 0; i < cs.count; ++i)
            batch.append(variedFields(made++, 7));
        const QList<GeneratedEntry> added = c.addVersions(batch, cs.inStack ? stack : DbID());
        statements.take();
        notice(added, true);
        settle(query, *filter);
        const QStringList run = statements.take();
        EXPECT_EQ(!run.filter(fullSort).isEmpty(), cs.sorts) << run.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(!run.filter(fullPass).isEmpty(), cs.sorts);
        ASSERT_EQ(describe(*filter), fresh(query, SelectionList(), *filter, ThumbFilter::Ascending));
    }
}

} // namespace
