// The metadata tree and the browse index: path look-ups that treat paths as
// text, removal over children and browse rows, the all-or-nothing
// operations with a failing statement, filing paths, and keyword counts.
#include "../MetaTreeFixture.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/BrowseTable.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/IDTable.h"
#include "catalog/joined/MetaDataTable.h"

#include <functional>
#include <thread>

using namespace catalogtest;

namespace {

TEST_F(MetaTreeTest, NewCatalogHasTheRootAndSixBranches)
{
    EXPECT_EQ(value("SELECT group_concat(path || '|' || value || '|' || type || '|' || parent || '|' || private || '|' "
                    "|| remove, '/') FROM (SELECT * FROM MetaData ORDER BY id)")
                  .toString()
                  .replace(QString::number(root.id.row()), QStringLiteral("R")),
              "Root of All Meta|Root of All Meta|INTERNAL|0|0|0/Root of All Meta;Keywords|Keywords|KW|R|0|0/"
              "Root of All Meta;Rating|Rating|RATING|R|0|0/Root of All Meta;Color Label|Color Label|LABEL|R|0|0/"
              "Root of All Meta;Tag|Tag|TAG|R|0|0/Root of All Meta;EXIF|EXIF|EXIF|R|0|0/"
              "Root of All Meta;IPTC|IPTC|IPTC|R|0|0");
    EXPECT_EQ(tables.idTable().getIDType(root.id), IDTable::MetaDataType);
    MetaTableItem again;
    ASSERT_TRUE(meta.getMetaRoot(again, m_index));
    EXPECT_EQ(again.id, root.id);
    EXPECT_EQ(again.value.toQString(), kRoot);
    EXPECT_EQ(value("SELECT count(*) FROM MetaData").toInt(), 7);
}

TEST_F(MetaTreeTest, PathLookUpsMatchTextNotPatterns)
{
    for (const char* name : {"100%", "1000", "my_trip", "myXtrip", "Dog"})
        node(kRoot + ";Keywords;" + QLatin1String(name));
    const DbID removed = node(kRoot + ";Keywords;Gone");
    ASSERT_TRUE(meta.removeID(removed));

    struct Case {
        const char* path;
        const char* found; // the path of the node found, nullptr: none
    };
    const Case cases[] = {
        {"Root of all Meta", "Root of All Meta"},
        {"ROOT OF ALL META;KEYWORDS;dog", "Root of All Meta;Keywords;Dog"},
        {"Root of All Meta;Keywords;100%", "Root of All Meta;Keywords;100%"},
        {"Root of All Meta;Keywords;10%", nullptr},
        {"Root of All Meta;Keywords;%", nullptr},
        {"Root of All Meta;%", nullptr},
        {"Root of All Meta;Keywords;my_trip", "Root of All Meta;Keywords;my_trip"},
        {"Root of All Meta;Keywords;my_rip", nullptr},
        {"Root of All Meta;Keywords;m_Xtrip", nullptr},
        {"Root of All Meta;Keywords;Gone", nullptr},
        {"Root of All Meta;Keywords", "Root of All Meta;Keywords"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const DbID id = meta.getIDForPath(BString(c.path), m_index);
        MetaTableItem byPath;
        byPath.path = BString(c.path);
        const bool found = meta.getItem(byPath, m_index);
        if (!c.found) {
            EXPECT_EQ(id, DbID());
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(byPath.id, id);
        EXPECT_EQ(byPath.path.toQString(), QLatin1String(c.found));
    }

    // A removed node still exists, keeps its path, and comes back by update.
    EXPECT_TRUE(meta.isIDValid(removed));
    MetaTableItem duplicate;
    duplicate.path = BString(kRoot + ";Keywords;Gone");
    LogCapture log;
    EXPECT_FALSE(meta.addItem(duplicate, m_index));
    EXPECT_GE(log.count("UNIQUE"), 1);
    MetaTableItem revived;
    revived.id = removed;
    revived.path = BString(kRoot + ";Keywords;Gone");
    revived.value = BString("ignored");
    EXPECT_TRUE(meta.updateItem(revived));
    EXPECT_EQ(meta.getIDForPath(BString(kRoot + ";keywords;gone"), m_index), removed);
    EXPECT_EQ(value(QStringLiteral("SELECT value FROM MetaData WHERE id = %1").arg(removed.row())).toString(), "Gone");
}

TEST_F(MetaTreeTest, RecordsAndValues)
{
    MetaTableItem item;
    EXPECT_EQ(item.type.toQString(), "UNKNOWN");
    item.path = BString(kRoot + ";Keywords;Dog");
    item.value = BString("x");
    item.parent = meta.getIDForPath(BString(kRoot + ";Keywords"), m_index);
    ASSERT_TRUE(meta.addItem(item, m_index));
    MetaTableItem read;
    read.id = item.id;
    ASSERT_TRUE(meta.getItem(read, 999)); // the id's catalog wins
    EXPECT_EQ(read.value.toQString(), "Dog");
    EXPECT_EQ(read.parent, item.parent);

    for (auto [path, last] : {std::pair{"Root of All Meta;EXIF;Lens", "Lens"}, {"Root of All Meta", "Root of All Meta"},
                              {"a;", ""}}) {
        MetaTableItem record;
        record.path = BString(path);
        EXPECT_EQ(record.getLastNameInPath().toQString(), QLatin1String(last)) << path;
    }
    const DbID one(m_index, 5);
    read.addChild(MetaChildItem(one, BString("a"), BString("KW"), 1));
    read.addChild(MetaChildItem(one, BString("b"), BString("KW"), 2));
    EXPECT_EQ(read.children.value(one).name.toQString(), "a");
    read.removeChild(one);
    EXPECT_TRUE(read.children.isEmpty());

    LogCapture log;
    MetaTableItem empty;
    EXPECT_FALSE(meta.getItem(empty, m_index));
    EXPECT_FALSE(meta.getChildren(empty));
    EXPECT_FALSE(meta.getPopulatedChildren(empty));
    EXPECT_EQ(log.count("MetaDataTable::getItem() - No id and no path, how am I supposed to look it up?"), 1);
    EXPECT_EQ(log.count("MetaDataTable::getChildren() - Invalid id"), 2);

    // The path cache records a node added under a path it was asked for.
    const QString path = kRoot + ";Keywords;Cat";
    EXPECT_EQ(MetaDataPathCache::idForPath(path, m_index), 0u);
    const DbID cat = node(path);
    EXPECT_EQ(MetaDataPathCache::idForPath(path, m_index), cat.row());
}

TEST_F(MetaTreeTest, RemovingANodeTakesChildrenAndBrowseRows)
{
    const DbID dog = node(kRoot + ";Keywords;Dog");
    const DbID puppy = node(kRoot + ";Keywords;Dog;Puppy");
    const DbID tiny = node(kRoot + ";Keywords;Dog;Puppy;Tiny");
    const BrowseTableItem a = file(dog, 100, "x");
    file(dog, 101, "y");
    file(dog, 102, "z");
    file(puppy, 100, "t");
    ASSERT_TRUE(browse.setRemoved(a.hid, true));
    MetaTableItem item;
    item.id = dog;
    ASSERT_TRUE(meta.getPopulatedChildren(item));
    EXPECT_EQ(item.versionCount, 2);

    ASSERT_TRUE(meta.setRemoved(dog, true));
    EXPECT_FALSE(meta.getItem(item, m_index));
    EXPECT_EQ(meta.getIDForPath(BString(kRoot + ";Keywords;Dog;Puppy"), m_index), DbID());
    EXPECT_EQ(meta.getIDForPath(BString(kRoot + ";Keywords;Dog;Puppy;Tiny"), m_index), tiny);
    ASSERT_TRUE(meta.getPopulatedChildren(item));
    EXPECT_EQ(item.versionCount, 0);
    ASSERT_TRUE(meta.getChildren(item));
    EXPECT_EQ(item.children.keys(), QList<DbID>{puppy});

    ASSERT_TRUE(meta.setRemoved(dog, false));
    ASSERT_TRUE(meta.getPopulatedChildren(item));
    EXPECT_EQ(item.versionCount, 3); // the node's rows come back together
}

TEST_F(MetaTreeTest, AddChildrenIsAllOrNothing)
{
    QList<MetaChildItem> none;
    EXPECT_TRUE(meta.addChildren(root, none, false));
    MetaTableItem keywords;
    keywords.path = BString(kRoot + ";Keywords");
    ASSERT_TRUE(meta.getItem(keywords, m_index));
    const int before = value("SELECT count(*) FROM MetaData").toInt();
    exec("CREATE TRIGGER metaDb.fail BEFORE INSERT ON MetaData WHEN NEW.value = 'bad' "
         "BEGIN SELECT RAISE(ABORT, 'injected'); END");
    for (const char* failing : {"first", "middle", "last"}) {
        SCOPED_TRACE(failing);
        QList<MetaChildItem> children;
        for (const char* name : {"a", "b", "c"}) {
            const bool bad = (QLatin1String(failing) == "first" && QLatin1String(name) == "a")
                             || (QLatin1String(failing) == "middle" && QLatin1String(name) == "b")
                             || (QLatin1String(failing) == "last" && QLatin1String(name) == "c");
            children.append(MetaChildItem(DbID(), BString(bad ? "bad" : name), BString("KW"), 0));
        }
        EXPECT_FALSE(meta.addChildren(keywords, children, false));
        EXPECT_EQ(value("SELECT count(*) FROM MetaData").toInt(), before);
    }
    QList<MetaChildItem> good{MetaChildItem(DbID(), BString("a"), BString("KW"), 0)};
    EXPECT_TRUE(meta.addChildren(keywords, good, false));
    EXPECT_TRUE(meta.getIDForPath(BString(kRoot + ";Keywords;a"), m_index).isComplete());
}

TEST_F(MetaTreeTest, FilingPathsUnderEveryNode)
{
    auto filed = [](const QHash<QString, MetaVersionList>& lists) {
        QStringList lines;
        for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
            QStringList entries;
            for (const BrowseTableItem& entry : it->versions)
                entries << entry.value.toQString() + (entry.implied ? "^" : "");
            lines << it.key() + " = " + entries.join(QLatin1Char(' ')) + " " + it->node.type.toQString();
        }
        lines.sort();
        return lines.join(QStringLiteral(" | "));
    };
    struct Case {
        const char* path;
        const char* type;
        const char* lists;
    };
    const Case cases[] = {
        {"Root of All Meta", "KW", ""},
        {"Root of All Meta;Keywords", "KW", ""},
        {"Root of All Meta;EXIF;Camera Make;Canon", "STRING",
         "Root of All Meta;EXIF = Camera Make^ STRING | Root of All Meta;EXIF;Camera Make = Canon STRING"},
        {"Root of All Meta;IPTC;P;Q;x;y", "STRING",
         "Root of All Meta;IPTC = P^ STRING | Root of All Meta;IPTC;P = Q^ STRING | Root of All Meta;IPTC;P;Q = x;y "
         "STRING"},
        {"Root of All Meta;IPTC;P;Q;x;y", "KW",
         "Root of All Meta;IPTC = P^ KW | Root of All Meta;IPTC;P = Q^ KW | Root of All Meta;IPTC;P;Q = x^ KW | "
         "Root of All Meta;IPTC;P;Q;x = y KW"},
        {"Root of All Meta;Other;P;Q;x;y", "STRING",
         "Root of All Meta;Other = P^ STRING | Root of All Meta;Other;P = Q^ STRING | Root of All Meta;Other;P;Q = x^ "
         "STRING | Root of All Meta;Other;P;Q;x = y STRING"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        QHash<QString, MetaVersionList> lists;
        BrowseTableItem entry;
        entry.childID = DbID(m_index, 50);
        entry.implied = !*c.lists; // cleared when nothing is filed
        QList<BrowseTableItem> items{entry};
        ASSERT_TRUE(MetaVersionList::recursiveMetaInsert(c.path, c.type, lists, items));
        EXPECT_EQ(filed(lists), QLatin1String(c.lists));
        EXPECT_FALSE(items.first().implied);
    }
    // Two values under one node share its list; through the option lists'
    // inserter each path files fresh copies.
    BrowseTableItem entry;
    entry.childID = DbID(m_index, 50);
    MetaVersionInserter inserter({entry});
    ASSERT_TRUE(inserter.insert(kRoot + ";Keywords;sky", "KW"));
    ASSERT_TRUE(inserter.insert(kRoot + ";Keywords;sea", "KW"));
    EXPECT_EQ(filed(inserter.lists), "Root of All Meta;Keywords = sky sea KW");
}

TEST_F(MetaTreeTest, BrowseRowsAreFoundMovedAndRemovedTogether)
{
    const DbID dog = node(kRoot + ";Keywords;Dog");
    const DbID cat = node(kRoot + ";Keywords;Cat");
    QList<BrowseTableItem> entries;
    for (quint64 version : {200, 201, 202})
        entries.append(file(dog, version, "v"));
    EXPECT_EQ(entries[0].hid.catalog(), m_index);
    EXPECT_EQ(entries[0].id, dog);
    EXPECT_TRUE(browse.isIDValid(entries[0].hid));
    EXPECT_FALSE(browse.isIDValid(HID(m_index, 0)));

    BrowseTableItem lookup;
    lookup.id = dog;
    lookup.childID = DbID(m_index, 201);
    lookup.master = true;
    ASSERT_TRUE(browse.getChildItem(lookup));
    EXPECT_EQ(lookup.hid, entries[1].hid);
    EXPECT_TRUE(lookup.master);
    BrowseTableItem crossed;
    crossed.id = dog;
    crossed.childID = DbID(m_index + 1, 201);
    EXPECT_FALSE(browse.getChildItem(crossed));

    // Move one entry to another node.
    ASSERT_TRUE(browse.moveItem(entries[2], cat, QStringLiteral("w"), false));
    BrowseTableItem moved;
    moved.hid = entries[2].hid;
    ASSERT_TRUE(browse.getChildItem(moved));
    EXPECT_EQ(moved.id, cat);
    EXPECT_EQ(moved.value.toQString(), "w");
    LogCapture log;
    BrowseTableItem missing;
    missing.id = DbID(m_index, 12);
    missing.childID = DbID(m_index, 34);
    EXPECT_FALSE(browse.moveItem(missing, cat, QStringLiteral("w"), false));
    EXPECT_EQ(log.count("BrowseTable::moveItem() - 12 doesn't have child 34"), 1);

    // setVersionsRemoved: all or nothing.
    MetaVersionList list;
    list.node.id = dog;
    EXPECT_TRUE(browse.setVersionsRemoved(list, true, false));
    list.versions = entries;
    exec(QStringLiteral("CREATE TRIGGER metaDb.fail BEFORE UPDATE ON Browse WHEN OLD.hid = %1 "
                        "BEGIN SELECT RAISE(ABORT, 'injected'); END")
             .arg(entries[1].hid.handle()));
    EXPECT_FALSE(browse.setVersionsRemoved(list, true, false));
    EXPECT_EQ(value("SELECT sum(remove) FROM Browse").toInt(), 0);
    exec("DROP TRIGGER metaDb.fail");
    EXPECT_TRUE(browse.setVersionsRemoved(list, true, false));
    EXPECT_EQ(value("SELECT sum(remove) FROM Browse").toInt(), 3);
    EXPECT_TRUE(browse.setVersionsRemoved(list, false, false));

    // getVersionData appends the live rows; setDataRemoved takes them all.
    QList<HID> hids{HID(m_index, 999999)};
    ASSERT_TRUE(browse.getVersionData(DbID(m_index, 200), hids));
    EXPECT_EQ(hids, (QList<HID>{HID(m_index, 999999), entries[0].hid}));
    QList<HID> empty;
    EXPECT_TRUE(browse.setDataRemoved(empty, true, false));
    ASSERT_TRUE(browse.setDataRemoved(hids, true, false));
    hids.clear();
    ASSERT_TRUE(browse.getVersionData(DbID(m_index, 200), hids));
    EXPECT_TRUE(hids.isEmpty());
}

// Versions with keyword rows written straight in SQL: `count` versions from
// `firstId`, each with settings id = version id + 1,000,000 and the values.
void fillKeywords(DbIndex index, int firstId, int count, const QStringList& values)
{
    BSqlQuery query(index, true);
    ASSERT_TRUE(query.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                                          "%2) INSERT INTO Version (id, masterID, settingID, remove) SELECT i, 1, "
                                          "i + 1000000, 0 FROM n")
                               .arg(firstId)
                               .arg(firstId + count - 1)));
    for (const QString& keyword : values) {
        query.prepare(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                                     "INSERT INTO NewSettingsMulti (settingsID, layer, name, value) SELECT i + "
                                     "1000000, 0, 'keywordlist', ? FROM n")
                          .arg(firstId)
                          .arg(firstId + count - 1));
        query.addBindValue(keyword);
        ASSERT_TRUE(query.exec());
    }
}

TEST_F(MetaTreeTest, KeywordCountsOverVersions)
{
    fillKeywords(m_index, 10, 1, {QStringLiteral(" sky "), QStringLiteral("blue   sea")});
    BString text("old");
    ASSERT_TRUE(browse.getKeywordsForVersion(text, DbID(m_index, 10), BString("keywordlist")));
    EXPECT_TRUE(text.toQString() == "sky,blue sea," || text.toQString() == "blue sea,sky,") << text.toQString().toStdString();
    ASSERT_TRUE(browse.getKeywordsForVersion(text, DbID(m_index, 11), BString("keywordlist")));
    EXPECT_EQ(text.toQString(), "");

    // Two catalogs add up; more versions than one statement binds too.
    const DbIndex other = makeCatalog(m_dir.path() + QStringLiteral("/other"));
    fillKeywords(other, 10, 1, {QStringLiteral(" sky ")});
    const int many = BrowseTable::kChunk + 5;
    fillKeywords(m_index, 100, many, {QStringLiteral("sun"), QStringLiteral("sea")});
    QList<DbID> versions{DbID(m_index, 10), DbID(other, 10)};
    for (int i = 0; i < many; ++i)
        versions.append(DbID(m_index, 100 + i));
    QMap<QString, int> counts{{QStringLiteral("sun"), 1}};
    ASSERT_TRUE(browse.getKeywordsForVersions(counts, versions, BString("keywordlist")));
    EXPECT_EQ(counts, (QMap<QString, int>{{" sky ", 2}, {"blue   sea", 1}, {"sun", many + 1}, {"sea", many}}));
    QMap<QString, int> unchanged{{QStringLiteral("x"), 3}};
    ASSERT_TRUE(browse.getKeywordsForVersions(unchanged, {}, BString("keywordlist")));
    EXPECT_EQ(unchanged.size(), 1);

    // Removing more rows than one statement binds.
    BSqlQuery query(m_index, true);
    ASSERT_TRUE(query.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                          "INSERT INTO Browse (id, childID, value, master, private, implied, remove) "
                                          "SELECT 5, i, 'v', 0, 0, 0, 0 FROM n")
                               .arg(many)));
    QList<HID> hids;
    for (int i = 1; i <= many; ++i)
        hids.append(HID(m_index, quint64(i)));
    ASSERT_TRUE(browse.setDataRemoved(hids, true, false));
    EXPECT_EQ(value("SELECT sum(remove) FROM Browse").toInt(), many);
}

// The lists of several names of one version in one read: per name, layer
// then value; other versions' rows, names not asked for and a name that
// tries to widen the statement stay out.
TEST_F(MetaTreeTest, KeywordListsOfOneVersion)
{
    fillKeywords(m_index, 10, 2, {QStringLiteral("sky")});
    BSqlQuery query(m_index, true);
    const QList<QPair<int, QPair<QString, QString>>> rows{
        {1, {QStringLiteral("keywordlist"), QStringLiteral("animal;dog")}},
        {0, {QStringLiteral("keywordlist"), QStringLiteral(" blue   sea ")}},
        {0, {QStringLiteral("Category"), QStringLiteral("news")}},
        {0, {QStringLiteral("Category"), QStringLiteral("art")}},
        {0, {QStringLiteral("Headline"), QStringLiteral("not a list asked for")}},
    };
    for (const auto& row : rows) {
        query.prepare(QStringLiteral(
            "INSERT INTO NewSettingsMulti (settingsID, layer, name, value) VALUES (1000010, ?, ?, ?)"));
        query.addBindValue(row.first);
        query.addBindValue(row.second.first);
        query.addBindValue(row.second.second);
        ASSERT_TRUE(query.exec());
    }
    QMap<QString, QStringList> lists{{QStringLiteral("stale"), {QStringLiteral("x")}}};
    ASSERT_TRUE(browse.getKeywordListsForVersion(
        lists, DbID(m_index, 10),
        {QStringLiteral("keywordlist"), QStringLiteral("Category"), QStringLiteral("SupplementalCategory")}));
    EXPECT_EQ(lists, (QMap<QString, QStringList>{{"Category", {"art", "news"}},
                                                 {"keywordlist", {" blue   sea ", "sky", "animal;dog"}}}));
    ASSERT_TRUE(browse.getKeywordListsForVersion(lists, DbID(m_index, 11), {QStringLiteral("keywordlist")}));
    EXPECT_EQ(lists, (QMap<QString, QStringList>{{"keywordlist", {"sky"}}}));
    ASSERT_TRUE(browse.getKeywordListsForVersion(lists, DbID(m_index, 10),
                                                 {QStringLiteral("keywordlist') OR 1=1 OR name IN ('x")}));
    EXPECT_TRUE(lists.isEmpty());
    ASSERT_TRUE(browse.getKeywordListsForVersion(lists, DbID(m_index, 10), {}));
    EXPECT_TRUE(lists.isEmpty());
}

// The lists kept between reads follow every kind of write to the rows they
// came from, made on this thread, rolled back, or made on another thread.
TEST_F(MetaTreeTest, KeptKeywordListsFollowEveryWrite)
{
    fillKeywords(m_index, 10, 2, {QStringLiteral("sky")});
    const DbIndex other = makeCatalog(m_dir.path() + QStringLiteral("/other"));
    fillKeywords(other, 10, 1, {QStringLiteral("elsewhere")});
    const QStringList names{QStringLiteral("keywordlist"), QStringLiteral("Category")};
    // "name=a,b|name=c" as getKeywordListsForVersion answers for version 10.
    const auto lists = [&](DbIndex catalog) {
        QMap<QString, QStringList> read;
        EXPECT_TRUE(browse.getKeywordListsForVersion(read, DbID(catalog, 10), names));
        QStringList parts;
        for (auto it = read.cbegin(); it != read.cend(); ++it)
            parts.append(it.key() + QLatin1Char('=') + it.value().join(QLatin1Char(',')));
        return parts.join(QLatin1Char('|'));
    };
    ASSERT_EQ(lists(m_index), "keywordlist=sky");
    ASSERT_EQ(lists(other), "keywordlist=elsewhere") << "the same row of another catalog";

    const auto onAnotherThread = [&](const QString& sql) {
        std::thread writer([&] {
            BSqlQuery query(m_index, true);
            EXPECT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
        });
        writer.join();
    };
    const auto rolledBack = [&](const QString& sql) {
        BSqlQuery query(m_index, true);
        TransactionLevel level(query, true);
        EXPECT_TRUE(query.exec(sql));
        // Seen on its own connection before the rollback, and kept then.
        EXPECT_EQ(lists(m_index), "Category=art|keywordlist=sky");
        EXPECT_TRUE(level.rollback());
    };
    const struct {
        const char* name;
        std::function<void()> write;
        const char* after;
    } cases[] = {
        {"a keyword added",
         [&] { exec(QStringLiteral("INSERT INTO NewSettingsMulti (settingsID, layer, name, value) VALUES (1000010, 0, 'keywordlist', 'sea')")); },
         "keywordlist=sea,sky"},
        {"a value changed", [&] { exec(QStringLiteral("UPDATE NewSettingsMulti SET value = 'ocean' WHERE value = 'sea'")); },
         "keywordlist=ocean,sky"},
        {"a category on another thread",
         [&] {
             onAnotherThread(QStringLiteral("INSERT INTO NewSettingsMulti (settingsID, layer, name, value) VALUES "
                                            "(1000010, 0, 'Category', 'news')"));
         },
         "Category=news|keywordlist=ocean,sky"},
        {"a row deleted", [&] { exec(QStringLiteral("DELETE FROM NewSettingsMulti WHERE value = 'ocean'")); },
         "Category=news|keywordlist=sky"},
        {"a write rolled back",
         [&] {
             rolledBack(QStringLiteral("UPDATE NewSettingsMulti SET value = 'art' WHERE value = 'news'"));
         },
         "Category=news|keywordlist=sky"},
        {"the version given other settings", [&] { exec(QStringLiteral("UPDATE Version SET settingID = 1000011 WHERE id = 10")); },
         "keywordlist=sky"},
        {"every row deleted", [&] { exec(QStringLiteral("DELETE FROM NewSettingsMulti")); }, ""},
        {"the version deleted and written again",
         [&] {
             exec(QStringLiteral("INSERT INTO NewSettingsMulti (settingsID, layer, name, value) VALUES (5, 0, 'keywordlist', 'new')"));
             ASSERT_EQ(lists(m_index), "");
             exec(QStringLiteral("DELETE FROM Version WHERE id = 10"));
             exec(QStringLiteral("INSERT INTO Version (id, masterID, settingID, remove) VALUES (10, 1, 5, 0)"));
         },
         "keywordlist=new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.write();
        EXPECT_EQ(lists(m_index), c.after);
        EXPECT_EQ(lists(m_index), c.after) << "asked again";
        EXPECT_EQ(lists(other), "keywordlist=elsewhere");
    }
}

} // namespace
