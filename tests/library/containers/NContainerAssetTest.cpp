// Query containers on real catalogs: the three forms over folders, stacks,
// subfolders and two catalogs, conditions built from registered terms with
// hostile values, stored descriptions, item sizes over many catalogs, and
// keeping current through snooped changes (with seeded random runs), and
// which statements those changes cost.
#include "ContainerFixture.h"
#include "SettingsTestSupport.h"
#include "TaskTestSupport.h"
#include "common/TestSupport.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/Database.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/IDTable.h"
#include "core/base/ChangeHub.h"
#include "library/containers/NContainerAsset.h"
#include "library/containers/RefinementStrings.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/store/AssetManager.h"
#include "tasks/memory/ItemSizeTable.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>

#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>
#include <tuple>

using namespace librarytest;

// Readable entries in failure messages.
void PrintTo(const HID& hid, std::ostream* out)
{
    *out << hid.catalog() << ":" << hid.handle();
}

void PrintTo(const DbID& id, std::ostream* out)
{
    *out << id.catalog() << ":" << id.row();
}

namespace {

const QString kNContainerAssetRoot = QStringLiteral("__CATALOG_ROOT__/assets");

using Query = AssetPtr<NContainerAsset>;

RefinementCondition term(const QString& kind, const QVariantList& values)
{
    RefinementCondition condition;
    EXPECT_TRUE(RefinementTerms::term(kind, values, &condition)) << kind.toStdString();
    return condition;
}

RefinementStrings refine(DbIndex catalog, const RefinementCondition& condition)
{
    RefinementStrings r;
    r.insert(catalog, condition);
    return r;
}

// The container steps' statements, as traced on every connection opened
// while installed (the io worker's among them): the full passes over the
// folders, and the checks of listed entries with their text.
struct StepStatements
{
    static StepStatements& instance()
    {
        static StepStatements statements;
        return statements;
    }
    static int traced(unsigned, void*, void* statement, void*)
    {
        const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
        if (!sql.startsWith(QLatin1String("select C.hid, C.childID, C.type from")))
            return 0;
        StepStatements& self = instance();
        std::lock_guard<std::mutex> locker(self.lock);
        // A full pass lists no entries.
        if (sql.startsWith(QLatin1String("select C.hid, C.childID, C.type from Container C where"))
            && !sql.contains(QLatin1String("C.hid in (")))
            ++self.fullPasses;
        else
            self.checks.insert(sql);
        return 0;
    }
    static int opened(sqlite3* db, char**, const sqlite3_api_routines*)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &StepStatements::traced, nullptr);
        return SQLITE_OK;
    }
    void install()
    {
        ASSERT_EQ(sqlite3_auto_extension(reinterpret_cast<void (*)()>(&StepStatements::opened)), SQLITE_OK);
    }
    void uninstall() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&StepStatements::opened)); }
    int takeFullPasses()
    {
        std::lock_guard<std::mutex> locker(lock);
        return std::exchange(fullPasses, 0);
    }
    QSet<QString> takeChecks()
    {
        std::lock_guard<std::mutex> locker(lock);
        return std::exchange(checks, {});
    }

    std::mutex lock;
    int fullPasses = 0;
    QSet<QString> checks;
};

class NContainerTest : public ContainerTest
{
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        RefinementTerms::registerKind("test.named", [](const QVariantList& v) {
            return v.size() == 1 ? QStringLiteral("C.childID in (select id from Version where name = ?)") : QString();
        });
        RefinementTerms::registerKind("test.namedAny", [](const QVariantList& v) {
            QStringList marks;
            for (int i = 0; i < v.size(); ++i)
                marks.append(QStringLiteral("?"));
            return v.isEmpty() ? QString()
                               : QStringLiteral("C.childID in (select id from Version where name in (%1))")
                                     .arg(marks.join(QLatin1Char(',')));
        });
        RefinementTerms::registerKind("test.rating", [](const QVariantList& v) {
            return v.size() == 1 ? QStringLiteral("C.childID in (select id from Version where rating >= ?)")
                                 : QString();
        });
        RefinementTerms::registerKind("test.type", [](const QVariantList& v) {
            return v.size() == 1 ? QStringLiteral("C.type = ?") : QString();
        });
    }

    static Query make() { return Query(new NContainerAsset); }

    // Runs the query container until it is valid and every notice is out,
    // the revalidations it asked for included (the last notices delivered
    // may start another step).
    static void settle(const Query& query)
    {
        for (int turn = 0; turn < 100; ++turn) {
            tasktest::drainNotifications();
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            ASSERT_TRUE(tasktest::waitUntil([&] { return query->valid() && !query->isQueued(); }));
            if (!AssetHub::instance()->hasPending())
                return;
        }
        FAIL() << "the container never settled";
    }
    static QSet<HID> result(const Query& query)
    {
        const QList<HID> keys = query->children().keys();
        return QSet<HID>(keys.begin(), keys.end());
    }
    // The live rows of a container, straight from the table.
    QSet<HID> rowsOf(const DbID& container)
    {
        BSqlQuery q(container.catalog(), false);
        q.prepare(QStringLiteral("select hid from Container where id = ? and remove = 0"));
        q.addBindValue(qint64(container.row()));
        EXPECT_TRUE(q.exec());
        QSet<HID> out;
        while (q.next())
            out.insert(HID(container.catalog(), q.value(0).toULongLong()));
        return out;
    }
    void setRating(const DbID& version, int rating)
    {
        exec(version.catalog(), "update Version set rating = ? where id = ?", {rating, version.row()});
    }
    void setName(const DbID& version, const QString& name)
    {
        exec(version.catalog(), "update Version set name = ? where id = ?", {name, version.row()});
    }
    // A settings change that carries the one option.
    static std::unique_ptr<Settings> changeOf(const QString& option, int value)
    {
        auto settings = std::make_unique<Settings>(false);
        SettingsLayer* layer = settingstest::newLayer(0, 0);
        settings->addLayer(layer);
        OptionList& options = settingstest::optionsOf(layer);
        EXPECT_TRUE(options.setInt(option, 0, value) || options.setDouble(option, 0, value)) << option.toStdString();
        return settings;
    }
    DbID childOf(const HID& hid)
    {
        return DbID(hid.catalog(),
                    value(hid.catalog(), "select childID from Container where hid = ?", {hid.handle()}).toULongLong());
    }

    // New versions entered in the container in one batch, as an import
    // enters them: one notice for all.
    QList<HID> addBatch(const AssetPtr<ContainerAsset>& container, int count, const QString& name = {})
    {
        const DbIndex catalog = container->id().catalog();
        IDTable& ids = CatalogTables::instance().idTable();
        QList<ContainerChildItem> children;
        for (int i = 0; i < count; ++i) {
            const DbID version = ids.addID(IDTable::VersionType, catalog, 0);
            exec(catalog, "insert into Version (id, masterID, settingID, name, remove) values (?, 0, 0, ?, 0)",
                 {version.row(), name});
            ContainerChildItem child;
            child.childID = version;
            child.type = 2;
            children.append(child);
        }
        EXPECT_TRUE(container->addChildren(children, false, true));
        QList<HID> hids;
        for (const ContainerChildItem& child : children)
            hids.append(child.hid);
        return hids;
    }
    // Removes the entries' rows and tells the containers that held them.
    void removeEntries(const QList<AssetPtr<ContainerAsset>>& containers, const QList<HID>& hids)
    {
        for (const auto& c : containers) {
            QList<ContainerChildItem> held;
            for (const HID& hid : hids) {
                ContainerChildItem child;
                child.hid = hid;
                if (c->getChildByHid(child))
                    held.append(child);
            }
            for (const ContainerChildItem& child : held)
                EXPECT_TRUE(CatalogTables::instance().containerTable().removeHID(child.hid));
            if (!held.isEmpty())
                c->removeChildrenRefs(held, false, true);
        }
    }

    DbIndex m_a = 0;
};

TEST(RefinementStringsTest, AlgebraJoinsTextsAndKeepsValueOrder)
{
    auto make = [](std::initializer_list<std::pair<unsigned long long, RefinementCondition>> entries) {
        RefinementStrings r;
        for (const auto& e : entries)
            r.insert(e.first, e.second);
        return r;
    };
    const RefinementCondition x{"x = ?", {1}}, y{"y = ?", {2}}, z{"z = ?", {3}}, pct{"p like '%1'", {}};
    struct Case
    {
        const char* name;
        RefinementStrings result;
        RefinementStrings expected;
    };
    const Case cases[] = {
        {"disjoint and", make({{1, x}}) & make({{2, y}}), make({{1, x}, {2, y}})},
        {"same and", make({{1, x}}) & make({{1, y}}), make({{1, {"(x = ?) and (y = ?)", {1, 2}}}})},
        {"same or", make({{1, x}}) | make({{1, y}}), make({{1, {"(x = ?) or (y = ?)", {1, 2}}}})},
        {"nested", (make({{1, x}}) & make({{1, y}})) & make({{1, z}}),
         make({{1, {"((x = ?) and (y = ?)) and (z = ?)", {1, 2, 3}}}})},
        {"literal %1", make({{1, pct}}) & make({{1, x}}), make({{1, {"(p like '%1') and (x = ?)", {1}}}})},
        {"condition to each", make({{1, x}, {2, y}}) & z,
         make({{1, {"(x = ?) and (z = ?)", {1, 3}}}, {2, {"(y = ?) and (z = ?)", {2, 3}}}})},
        {"condition on empty", RefinementStrings() & z, RefinementStrings()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.keys(), c.expected.keys());
        for (auto key : c.expected.keys()) {
            EXPECT_EQ(c.result.value(key).text.toStdString(), c.expected.value(key).text.toStdString());
            EXPECT_EQ(c.result.value(key).values, c.expected.value(key).values);
        }
    }
    RefinementStrings r = make({{1, x}});
    r &= make({{1, y}});
    r |= make({{2, z}});
    EXPECT_EQ(r.value(1).values, QVariantList({1, 2}));
    EXPECT_TRUE(make({{1, {"", {}}}}).isEmpty());
    EXPECT_FALSE(make({{1, {"", {}}}, {2, x}}).isEmpty());
    EXPECT_TRUE(RefinementStrings().isEmpty());
}

TEST_F(NContainerTest, FormsCoverFoldersStacksSubfoldersAndCatalogs)
{
    const DbIndex a = newCatalog();
    const DbIndex b = newCatalog();
    const auto trip = folder(a, kNContainerAssetRoot + "/trip");
    const auto day = folder(a, kNContainerAssetRoot + "/trip/day");
    const auto other = folder(b, kNContainerAssetRoot + "/other");
    DbID v1, v2, v5, v6;
    addVersion(trip, 10, 10, {}, &v1);
    addVersion(trip, 10, 10, {}, &v2);
    const auto stack = addStack(trip, 2, nullptr);
    addVersion(day, 10, 10, {}, &v5);
    addVersion(other, 10, 10, {}, &v6);
    setRating(v2, 4);
    setRating(v5, 5);
    setRating(v6, 5);

    const QSet<HID> tripRows = rowsOf(trip->id()) + rowsOf(stack->id());
    QSet<HID> rated;
    for (const DbID& v : {v2, v5})
        rated.insert(HID(a, value(a, "select hid from Container where childID = ?", {v.row()}).toULongLong()));
    struct Case
    {
        const char* name;
        std::function<void(NContainerAsset&)> init;
        QSet<HID> expected;
        bool world;
    };
    const RefinementStrings none;
    const Case cases[] = {
        {"folder", [&](NContainerAsset& q) { q.initialize(none, QList<DbID>{trip->id()}, false); }, tripRows, false},
        {"folder and subfolders",
         [&](NContainerAsset& q) { q.initialize(none, QList<DbID>{trip->id()}, true); },
         tripRows + rowsOf(day->id()), false},
        {"nested selection searched once",
         [&](NContainerAsset& q) { q.initialize(none, QList<DbID>{day->id(), trip->id()}, true); },
         tripRows + rowsOf(day->id()), false},
        {"two catalogs",
         [&](NContainerAsset& q) { q.initialize(none, QList<DbID>{trip->id(), other->id()}, false); },
         tripRows + rowsOf(other->id()), false},
        {"catalogs, one refined",
         [&](NContainerAsset& q) {
             q.initialize(refine(a, term("test.rating", {3})), QList<unsigned long long>{a, b});
         },
         rated, false},
        {"catalogs without condition", [&](NContainerAsset& q) { q.initialize(none, QList<unsigned long long>{a}); },
         {}, true},
        {"container of an entry", [&](NContainerAsset& q) { q.initialize(trip->item().hid); },
         rowsOf(DbID(a, 1)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Query query = make();
        c.init(*query);
        ASSERT_EQ(wait(query), 0);
        EXPECT_EQ(result(query), c.expected);
        EXPECT_EQ(query->containsTheWorld(), c.world);
        // Every entry of a child is listed under it exactly once.
        const QMultiMap<DbID, HID> byChild = query->entriesByChild();
        EXPECT_EQ(byChild.size(), query->children().size());
        for (auto it = byChild.cbegin(); it != byChild.cend(); ++it)
            EXPECT_EQ(query->children().value(it.value()), it.key());
    }
    const Query single = make();
    single->initialize(none, QList<DbID>{trip->id()}, false);
    EXPECT_TRUE(single->isSingleFolder());
    EXPECT_EQ(single->singleFolder(), trip->id());
    single->initialize(none, QList<DbID>{trip->id()}, true);
    EXPECT_FALSE(single->isSingleFolder());
}

TEST_F(NContainerTest, HostileValuesAreOnlyEverBound)
{
    const DbIndex a = newCatalog();
    const auto trip = folder(a, kNContainerAssetRoot + "/trip");
    const QStringList names = {"x' OR '1'='1", "100%", "my_trip", "\"); DROP TABLE Container; --",
                               "x",            "1000", "myXtrip", "100"};
    QMap<QString, HID> entries;
    for (const QString& name : names) {
        DbID version;
        entries.insert(name, addVersion(trip, 10, 10, {}, &version));
        setName(version, name);
    }
    const int rows = value(a, "select count(*) from Container").toInt();
    for (const QString& hostile : names.mid(0, 4)) {
        SCOPED_TRACE(hostile.toStdString());
        const Query query = make();
        query->initialize(refine(a, term("test.named", {hostile})), QList<unsigned long long>{a});
        ASSERT_EQ(wait(query), 0);
        EXPECT_EQ(result(query), QSet<HID>{entries.value(hostile)});
        EXPECT_EQ(value(a, "select count(*) from Container").toInt(), rows);
    }

    // Stored descriptions: only the term form is read; anything else
    // matches nothing.
    struct Case
    {
        const char* name;
        QString description;
        QSet<HID> expected;
    };
    const Case cases[] = {
        {"term", RefinementTerms::describe("test.named", {"my_trip"}), {entries.value("my_trip")}},
        {"joined",
         RefinementTerms::describeJoined({RefinementTerms::describe("test.named", {"x"}),
                                          RefinementTerms::describe("test.named", {"100"})},
                                         true),
         {entries.value("x"), entries.value("100")}},
        {"plain SQL", "1 = 1", {}},
        {"SQL in a kind", R"({"kind": "1 = 1) or (1", "values": []})", {}},
        {"unknown kind", RefinementTerms::describe("test.nothing", {"x"}), {}},
        {"unfit values", RefinementTerms::describe("test.named", {"x", "y"}), {}},
        {"value not plain", R"({"kind": "test.named", "values": [["x"]]})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContainerItem row;
        row.description = BString(c.description);
        ASSERT_TRUE(CatalogTables::instance().containerInfoTable().addItem(row, IDTable::ContainerType, a));
        // Served as a query by the asset manager, one per id.
        const Query query(AssetManager::instance()->getAsset(row.id, "ReadOnlyContainer"));
        ASSERT_TRUE(query);
        EXPECT_EQ(query.get(), Query(AssetManager::instance()->getAsset(row.id, "ReadOnlyContainer")).get());
        EXPECT_EQ(query->ownId(), row.id);
        ASSERT_EQ(wait(query), 0);
        EXPECT_EQ(result(query), c.expected);
    }
    EXPECT_EQ(value(a, "select count(*) from Container").toInt(), rows);
}

TEST_F(NContainerTest, ComposedConditionsBindValuesInPlaceholderOrder)
{
    const DbIndex a = newCatalog();
    const auto trip = folder(a, kNContainerAssetRoot + "/trip");
    struct Version
    {
        QString name;
        int rating;
        HID hid;
    };
    QList<Version> versions = {{"a", 1, {}}, {"b", 4, {}}, {"c", 5, {}}, {"d", 0, {}}};
    for (Version& v : versions) {
        DbID id;
        v.hid = addVersion(trip, 10, 10, {}, &id);
        setName(id, v.name);
        setRating(id, v.rating);
    }
    const RefinementStrings named = refine(a, term("test.named", {"a"}));
    const RefinementStrings rated = refine(a, term("test.rating", {4}));
    const RefinementCondition anyOf = term("test.namedAny", {"b", "c", "d"});
    struct Case
    {
        const char* name;
        RefinementStrings refinements;
        std::function<bool(const Version&)> matches;
    };
    const Case cases[] = {
        {"or", named | rated, [](const Version& v) { return v.name == "a" || v.rating >= 4; }},
        {"or, then and", (named | rated) & anyOf,
         [](const Version& v) { return (v.name == "a" || v.rating >= 4) && v.name != "a"; }},
        {"and", rated & refine(a, term("test.named", {"c"})),
         [](const Version& v) { return v.rating >= 4 && v.name == "c"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSet<HID> expected;
        for (const Version& v : versions) {
            if (c.matches(v))
                expected.insert(v.hid);
        }
        const Query query = make();
        query->initialize(c.refinements, QList<DbID>{trip->id()}, false);
        ASSERT_EQ(wait(query), 0);
        EXPECT_EQ(result(query), expected);
    }
}

TEST_F(NContainerTest, NewRefinementsGiveOneRemovedAndOneAddedNotice)
{
    const DbIndex a = newCatalog();
    const auto trip = folder(a, kNContainerAssetRoot + "/trip");
    DbID first, second;
    const HID h1 = addVersion(trip, 10, 10, {}, &first);
    const HID h2 = addVersion(trip, 10, 10, {}, &second);
    setName(first, "a");
    setName(second, "b");
    const Query query = make();
    EntryRecorder recorder;
    recorder.addAsset(query, 0);
    query->initialize(refine(a, term("test.named", {"a"})), QList<DbID>{trip->id()}, false);
    ASSERT_EQ(wait(query), 0);
    settle(query);
    EXPECT_EQ(recorder.heard, QStringList{QStringLiteral("+%1").arg(h1.handle())});
    recorder.heard.clear();
    recorder.addedNotices = 0;

    query->initialize(refine(a, term("test.named", {"b"})), QList<DbID>{trip->id()}, false);
    query->reinitialized();
    settle(query);
    EXPECT_EQ(result(query), QSet<HID>{h2});
    EXPECT_EQ(recorder.removedNotices, 1);
    EXPECT_EQ(recorder.addedNotices, 1);
    EXPECT_EQ(recorder.heard, QStringList({QStringLiteral("-%1").arg(h1.handle()), QStringLiteral("+%1").arg(h2.handle())}));
    EXPECT_EQ(query->versionString(a), QString::number(second.row()));
    recorder.removeAsset(query);
}

TEST_F(NContainerTest, SizesComeFromFilesAndCropsInEveryCatalog)
{
    struct Case
    {
        const char* name;
        int width, height; // -1: no master row
        QMap<QString, QString> settings;
        ItemSizeTable::ItemSize expected;
    };
    const Case cases[] = {
        {"no master, no crop", -1, 0, {}, {0, 0, true}},
        {"no crop settings", 4000, 3000, {}, {4000, 3000, true}},
        {"crop without size", 4000, 3000, {{"cropdpi", "-1"}, {"cropwidth", "3"}}, {4000, 3000, true}},
        {"crop to size", 4000, 3000,
         {{"cropdpi", "300"}, {"cropwidth", "4"}, {"cropheight", "6"}, {"cropstyle", "0"}}, {1200, 1800, true}},
        {"truncated", 4000, 3000, {{"cropdpi", "72.5"}, {"cropwidth", "3.3"}, {"cropheight", "2"}}, {239, 145, true}},
        {"crop to ratio", 4000, 3000, {{"cropdpi", "300"}, {"cropwidth", "4"}, {"cropstyle", "1"}}, {4000, 3000, true}},
        {"autorotate 1", 640, 480, {{"autorotate", "1"}}, {640, 480, false}},
        {"autorotate 2", 640, 480, {{"autorotate", "2"}}, {640, 480, true}},
    };
    // Spread over five catalogs: more files than one connection may attach.
    QList<DbIndex> catalogs;
    QList<AssetPtr<ContainerAsset>> folders;
    RefinementStrings versionsOnly;
    for (int i = 0; i < 5; ++i) {
        catalogs.append(newCatalog());
        folders.append(folder(catalogs.last(), kNContainerAssetRoot + "/f"));
        versionsOnly.insert(catalogs.last(), term("test.type", {2}));
    }
    QMap<HID, const Case*> made;
    int n = 0;
    for (const Case& c : cases) {
        for (int copy = 0; copy < 2; ++copy)
            made.insert(addVersion(folders.at(n++ % 5), c.width, c.height, c.settings), &c);
    }
    const Query query = make();
    query->initialize(versionsOnly, catalogs);
    ASSERT_EQ(wait(query), 0);
    settle(query);
    EXPECT_EQ(query->children().size(), made.size());
    ItemSizeTable& sizes = AssetManager::instance()->itemSizeTable();
    for (auto it = made.cbegin(); it != made.cend(); ++it) {
        SCOPED_TRACE(it.value()->name);
        unsigned width = 0, height = 0;
        bool autoRotate = !it.value()->expected.autoRotate;
        ASSERT_TRUE(sizes.getItemSize(it.key(), width, height, autoRotate));
        EXPECT_EQ(width, it.value()->expected.width);
        EXPECT_EQ(height, it.value()->expected.height);
        EXPECT_EQ(autoRotate, it.value()->expected.autoRotate);
    }
    // An entry the query never made has no size, and the outputs stay.
    unsigned width = 11, height = 12;
    bool autoRotate = true;
    EXPECT_FALSE(sizes.getItemSize(HID(), width, height, autoRotate));
    EXPECT_EQ(std::make_tuple(width, height, autoRotate), std::make_tuple(11u, 12u, true));
    // A size already known is not replaced.
    const HID first = made.firstKey();
    sizes.set(first, {7, 7, false});
    const Query again = make();
    again->initialize(versionsOnly, catalogs);
    ASSERT_EQ(wait(again), 0);
    settle(again);
    ItemSizeTable::ItemSize kept;
    ASSERT_TRUE(sizes.get(first, &kept));
    EXPECT_EQ(kept, (ItemSizeTable::ItemSize{7, 7, false}));
}

TEST_F(NContainerTest, OnlyBrowsableChangesMakeTheContainerLookAgain)
{
    const DbIndex a = newCatalog();
    const auto trip = folder(a, kNContainerAssetRoot + "/trip");
    DbID v1, v2;
    const HID h1 = addVersion(trip, 10, 10, {}, &v1);
    const HID h2 = addVersion(trip, 10, 10, {}, &v2);
    setRating(v1, 4);
    setRating(v2, 4);
    const Query query = make();
    query->initialize(refine(a, term("test.rating", {3})), QList<DbID>{trip->id()}, false);
    ASSERT_EQ(wait(query), 0);
    settle(query);
    ASSERT_EQ(result(query), (QSet<HID>{h1, h2}));

    // The rows change behind the container's back; only a browsable option
    // makes it look again.
    setRating(v1, 1);
    setRating(v2, 1);
    const auto exposure = changeOf("exposureval", 1);
    const auto rating = changeOf("rating", 1);
    SnooperHub::postSettingsChanged(QList<DbID>{v1, v2}, exposure.get());
    settle(query);
    EXPECT_EQ(result(query), (QSet<HID>{h1, h2}));
    // With a condition in play the look is a full pass, which finds both
    // rows changed.
    SnooperHub::postSettingsChanged(QList<DbID>{v1}, rating.get());
    settle(query);
    EXPECT_TRUE(result(query).isEmpty());
    // A change without settings counts as browsable.
    setRating(v2, 4);
    SnooperHub::postSettingsChanged(QList<DbID>{v2}, nullptr);
    settle(query);
    EXPECT_EQ(result(query), QSet<HID>{h2});

    // A new stack in a searched folder makes the container start again, so
    // the versions stacked in it are found.
    setRating(v1, 4);
    QList<HID> stacked;
    const auto stack = addStack(trip, 2, &stacked);
    for (const HID& hid : stacked)
        setRating(childOf(hid), 5);
    settle(query);
    EXPECT_EQ(result(query), (QSet<HID>{h1, h2, stacked.at(0), stacked.at(1)}));
}

// A change to a version can be heard while a step has read its row but not
// yet entered it: nothing is queued for it, and the revalidation that follows
// is a full pass. That pass must drop what no longer matches, or the version
// stays in the result with a rating below the condition.
TEST_F(NContainerTest, AFullPassDropsEntriesNoChangeNamed)
{
    const DbIndex a = newCatalog();
    const auto trip = folder(a, kNContainerAssetRoot + "/trip");
    DbID low, high;
    addVersion(trip, 10, 10, {}, &low);
    const HID kept = addVersion(trip, 10, 10, {}, &high);
    setRating(low, 4);
    setRating(high, 5);
    const Query query = make();
    query->initialize(refine(a, term("test.rating", {3})), QList<DbID>{trip->id()}, false);
    ASSERT_EQ(wait(query), 0);
    settle(query);
    ASSERT_EQ(result(query).size(), 2);

    setRating(low, 1);
    ASSERT_TRUE(QMetaObject::invokeMethod(query.get(), "revalidate"));
    settle(query);
    EXPECT_EQ(result(query), QSet<HID>{kept});
    EXPECT_EQ(query->versionString(a), QString::number(high.row()));
}

TEST_F(NContainerTest, AFailedStatementKeepsEntriesForTheNextStep)
{
    const DbIndex a = newCatalog();
    const auto trip = folder(a, kNContainerAssetRoot + "/trip");
    const HID h1 = addVersion(trip, 10, 10);
    const HID h2 = addVersion(trip, 10, 10);
    const Query query = make();
    query->initialize(RefinementStrings(), QList<DbID>{trip->id()}, false);
    ASSERT_EQ(wait(query), 0);
    settle(query);
    ASSERT_EQ(result(query), (QSet<HID>{h1, h2}));

    ASSERT_TRUE(CatalogTables::instance().containerTable().removeHID(h1));
    exec(a, "alter table Container rename to ContainerAway");
    ContainerChildItem gone;
    gone.hid = h1;
    QList<ContainerChildItem> removed{gone};
    trip->removeChildrenRefs(removed, false, true);
    settle(query);
    EXPECT_EQ(result(query), (QSet<HID>{h1, h2}));

    exec(a, "alter table ContainerAway rename to Container");
    QList<ContainerChildItem> nothing;
    SnooperHub::postContainerChildrenAdded(trip, nothing);
    settle(query);
    EXPECT_EQ(result(query), QSet<HID>{h2});
}

// Random edits while steps run: adding, removing and re-rating entries and
// adding stacks, some heard while a step is running. Once settled, the
// result always equals what the rows say.
TEST_F(NContainerTest, RandomEditsKeepTheResultEqualToTheRows)
{
    std::mt19937 random(20261217);
    const DbIndex a = newCatalog();
    const auto trip = folder(a, kNContainerAssetRoot + "/trip");
    QList<AssetPtr<ContainerAsset>> containers{trip};
    QList<HID> live;
    for (int i = 0; i < 4; ++i)
        live.append(addVersion(trip, 10, 10));
    const Query query = make();
    query->initialize(refine(a, term("test.rating", {3})), QList<DbID>{trip->id()}, false);
    ASSERT_EQ(wait(query), 0);

    auto oracle = [&] {
        QSet<HID> expected;
        for (const auto& c : containers) {
            for (const HID& hid : rowsOf(c->id())) {
                const QVariant rating =
                    value(a, "select rating from Version where id = ?", {childOf(hid).row()});
                if (rating.isValid() && rating.toInt() >= 3)
                    expected.insert(hid);
            }
        }
        return expected;
    };
    const auto ratingChange = changeOf("rating", 1);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            switch (random() % 4) {
            case 0:
                live.append(addVersion(containers.at(int(random() % containers.size())), 10, 10));
                break;
            case 1:
                if (!live.isEmpty()) {
                    const HID hid = live.takeAt(int(random() % live.size()));
                    ASSERT_TRUE(CatalogTables::instance().containerTable().removeHID(hid));
                    for (const auto& c : containers) {
                        ContainerChildItem child;
                        child.hid = hid;
                        if (c->getChildByHid(child)) {
                            QList<ContainerChildItem> list{child};
                            c->removeChildrenRefs(list, false, true);
                        }
                    }
                }
                break;
            case 2:
                if (!live.isEmpty()) {
                    const DbID version = childOf(live.at(int(random() % live.size())));
                    setRating(version, int(random() % 6));
                    SnooperHub::postSettingsChanged(QList<DbID>{version}, ratingChange.get());
                }
                break;
            default:
                if (containers.size() < 4) {
                    QList<HID> stacked;
                    containers.append(addStack(trip, 1, &stacked));
                    live += stacked;
                }
                break;
            }
            // Let a step start now and then, so that later edits meet it.
            if (random() % 2)
                QCoreApplication::processEvents();
        }
        settle(query);
        EXPECT_EQ(result(query), oracle());
    }
}

// Handlers on the GUI thread meet steps running on a worker: every change is
// heard while the previous one is being queried.
TEST_F(NContainerTest, HandlersMeetRunningSteps)
{
    std::mt19937 random(4242);
    const DbIndex a = newCatalog();
    const auto trip = folder(a, kNContainerAssetRoot + "/trip");
    QList<DbID> versions;
    for (int i = 0; i < 30; ++i) {
        DbID version;
        addVersion(trip, 10, 10, {}, &version);
        versions.append(version);
    }
    const Query query = make();
    query->initialize(refine(a, term("test.rating", {3})), QList<DbID>{trip->id()}, false);
    ASSERT_EQ(wait(query), 0);
    const auto ratingChange = changeOf("rating", 1);
    QMap<DbID, int> ratings;
    for (int i = 0; i < 300; ++i) {
        const DbID version = versions.at(int(random() % versions.size()));
        const int rating = int(random() % 6);
        setRating(version, rating);
        ratings.insert(version, rating);
        SnooperHub::postSettingsChanged(QList<DbID>{version}, ratingChange.get());
        QCoreApplication::processEvents();
    }
    settle(query);
    QSet<DbID> expected;
    for (auto it = ratings.cbegin(); it != ratings.cend(); ++it) {
        if (it.value() >= 3)
            expected.insert(it.key());
    }
    QSet<DbID> found;
    for (const DbID& child : query->children())
        found.insert(child);
    EXPECT_EQ(found, expected);
}

// An import's batches of new entries into a large folder, and removals, all
// name their entries: the container checks just those, looking each one up
// by its key, and never reads the folder's rows again. Conditions in play
// change nothing for changes that name their entries.
TEST_F(NContainerTest, BatchesIntoALargeFolderAreCheckedByTheirEntriesAlone)
{
    StepStatements& traced = StepStatements::instance();
    traced.install();
    const DbIndex a = newCatalog();
    const auto trip = folder(a, kNContainerAssetRoot + "/trip");
    BSqlQuery hold(a, false);
    sqlite3* db = nullptr;
    {
        const QVariant handle = hold.database()->sqlDatabase().driver()->handle();
        ASSERT_TRUE(handle.isValid());
        db = *static_cast<sqlite3* const*>(handle.data());
    }
    ASSERT_NE(db, nullptr);
    // Enough rows that the folder's index looks attractive to the planner.
    exec(a,
         "with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) "
         "insert into Container (id, childID, type, remove) select ?, 5000000 + i, 2, 0 from n",
         {trip->id().row()});
    const struct
    {
        const char* name;
        RefinementStrings refinements;
    } cases[] = {{"no condition", {}}, {"named", refine(a, term("test.namedAny", {"x", "y"}))}};
    std::mt19937 random(31337);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Query query = make();
        query->initialize(c.refinements, QList<DbID>{trip->id()}, false);
        ASSERT_EQ(wait(query), 0);
        settle(query);
        traced.takeFullPasses();
        traced.takeChecks();

        QList<HID> added;
        for (int batch = 0; batch < 12; ++batch) {
            added += addBatch(trip, 1 + int(random() % 40), batch % 2 ? "x" : "z");
            // Some batches are heard while a step is queued or running.
            if (random() % 2)
                QCoreApplication::processEvents();
            if (random() % 3 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (batch % 4 == 3) {
                removeEntries({trip}, {added.takeAt(int(random() % added.size()))});
            }
        }
        settle(query);
        EXPECT_EQ(traced.takeFullPasses(), 0);
        const QSet<QString> checks = traced.takeChecks();
        EXPECT_FALSE(checks.isEmpty());
        for (const QString& sql : checks) {
            const QString plan = testsupport::queryPlan(db, sql);
            EXPECT_TRUE(plan.contains(QLatin1String("SEARCH C USING INTEGER PRIMARY KEY"))) << plan.toStdString();
            EXPECT_FALSE(plan.contains(QLatin1String("Container_Id_Idx"))) << plan.toStdString();
            EXPECT_FALSE(plan.contains(QRegularExpression(QStringLiteral("SCAN C\\b")))) << plan.toStdString();
        }

        const Query fresh = make();
        fresh->initialize(c.refinements, QList<DbID>{trip->id()}, false);
        ASSERT_EQ(wait(fresh), 0);
        EXPECT_EQ(result(query), result(fresh));
    }
    traced.uninstall();
}

// Seeded random changes heard at odd moments (while a step is queued, while
// it reads its rows, between steps), in the folder and the catalog forms:
// batches added and removed, ratings and names changed, stacks added and the
// conditions replaced. Once settled, the container holds what a fresh one
// finds, and a round whose changes all named their entries made no full
// pass.
TEST_F(NContainerTest, RandomChangesLeaveWhatAFreshContainerFinds)
{
    StepStatements& traced = StepStatements::instance();
    traced.install();
    const RefinementStrings none;
    for (const bool catalogForm : {false, true}) {
        SCOPED_TRACE(catalogForm ? "catalog form" : "folder form");
        std::mt19937 random(catalogForm ? 7001 : 7002);
        const DbIndex a = newCatalog();
        const auto trip = folder(a, kNContainerAssetRoot + "/trip");
        QList<AssetPtr<ContainerAsset>> containers{trip};
        QList<HID> live = addBatch(trip, 30, "x");
        const QList<RefinementStrings> choices{catalogForm ? refine(a, term("test.type", {2})) : none,
                                               refine(a, term("test.rating", {3})),
                                               refine(a, term("test.namedAny", {"x", "y"}))};
        RefinementStrings refinements = choices.first();
        auto define = [&](const Query& q) {
            if (catalogForm)
                q->initialize(refinements, QList<unsigned long long>{a});
            else
                q->initialize(refinements, QList<DbID>{trip->id()}, false);
        };
        const Query query = make();
        // The notices, added up from the first, are the entries: a step
        // tells every entry it added or removed, and nothing else.
        EntryRecorder recorder;
        recorder.addAsset(query, 0);
        QSet<QString> told;
        define(query);
        ASSERT_EQ(wait(query), 0);
        settle(query);
        const auto ratingChange = changeOf("rating", 1);
        for (int round = 0; round < 30; ++round) {
            SCOPED_TRACE(round);
            traced.takeFullPasses();
            QStringList done;
            const int edits = 1 + int(random() % 5);
            for (int e = 0; e < edits; ++e) {
                switch (random() % 6) {
                case 0:
                case 1:
                    live += addBatch(containers.at(int(random() % containers.size())), 1 + int(random() % 8),
                                     random() % 2 ? "x" : "z");
                    done.append(QStringLiteral("add"));
                    break;
                case 2: {
                    QList<HID> gone;
                    for (int n = int(random() % 4); n > 0 && !live.isEmpty(); --n)
                        gone.append(live.takeAt(int(random() % live.size())));
                    removeEntries(containers, gone);
                    done.append(QStringLiteral("remove"));
                    break;
                }
                case 3:
                    if (!live.isEmpty()) {
                        const DbID version = childOf(live.at(int(random() % live.size())));
                        setRating(version, int(random() % 6));
                        setName(version, random() % 2 ? "y" : "z");
                        SnooperHub::postSettingsChanged(QList<DbID>{version}, ratingChange.get());
                        done.append(QStringLiteral("settings"));
                    }
                    break;
                case 4:
                    if (containers.size() < 4) {
                        QList<HID> stacked;
                        containers.append(addStack(trip, 1 + int(random() % 2), &stacked));
                        live += stacked;
                        done.append(QStringLiteral("stack"));
                    }
                    break;
                default:
                    refinements = choices.at(int(random() % choices.size()));
                    define(query);
                    query->reinitialized();
                    done.append(QStringLiteral("conditions"));
                    break;
                }
                // Let a revalidation or a step start now and then, so that
                // later changes meet it queued or running.
                if (random() % 2)
                    QCoreApplication::processEvents();
                if (random() % 3 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 2000));
            }
            settle(query);
            // How many full passes a round's settling made is not checked
            // here: a full pass that met a busy catalog leaves the next
            // revalidation a full pass too, so on a crowded machine a later
            // round may meet one. The batch test above counts the passes.
            // Settled too, so that no notice keeps it (and its passes)
            // alive into the next round.
            const Query fresh = make();
            define(fresh);
            ASSERT_EQ(wait(fresh), 0);
            settle(fresh);
            EXPECT_EQ(query->children(), fresh->children());
            QStringList changes;
            for (const QString& notice : std::exchange(recorder.heard, {}))
                changes += notice.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (const QString& notice : qAsConst(changes)) {
                const QString entry = notice.mid(1);
                if (notice.startsWith(QLatin1Char('+'))) {
                    EXPECT_FALSE(told.contains(entry)) << "added twice";
                    told.insert(entry);
                } else {
                    EXPECT_TRUE(told.remove(entry)) << "removed, never added";
                }
            }
            QSet<QString> entries;
            for (const HID& hid : result(query))
                entries.insert(QString::number(hid.handle()));
            EXPECT_EQ(told, entries) << done.join(QLatin1Char(' ')).toStdString();
        }
        recorder.removeAsset(query);
    }
    traced.uninstall();
}

// A browsed folder of the cache catalog is cleaned once per initialization,
// before its first query, by the installed cleaner.
TEST_F(NContainerTest, CacheCatalogFolderIsCleanedFirst)
{
    const DbIndex cache = newCatalog();
    const auto browsed = folder(cache, m_dir.path() + "/browsed");
    const HID entry = addVersion(browsed, 10, 10);
    static std::atomic<int> cleanings{0};
    static QList<DbID> cleaned;
    cleanings = 0;
    cleaned.clear();
    NContainerAsset::installCleaner([](const DbID& folder) -> BaseAssetPtr {
        cleaned.append(folder);
        return BaseAssetPtr(new tasktest::TestAsset([](tasktest::TestAsset&) {
            ++cleanings;
            return 0;
        }));
    });
    const DbIndex savedCache = DbManager::s_tmpDb;
    DbManager::s_tmpDb = cache;
    const Query query = make();
    query->initialize(RefinementStrings(), QList<DbID>{browsed->id()}, false);
    EXPECT_TRUE(query->inCacheCatalog());
    ASSERT_EQ(wait(query), 0);
    EXPECT_EQ(cleanings.load(), 1);
    EXPECT_EQ(cleaned, QList<DbID>{browsed->id()});
    EXPECT_FALSE(query->inCacheCatalog());
    EXPECT_EQ(result(query), QSet<HID>{entry});
    // Later steps do not clean again.
    SnooperHub::postContainerChildrenAdded(browsed, {});
    settle(query);
    EXPECT_EQ(cleanings.load(), 1);
    DbManager::s_tmpDb = savedCache;
    NContainerAsset::installCleaner(nullptr);
}

} // namespace
