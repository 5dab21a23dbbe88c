// Option rows of settings ids: the real settings model stored and read back,
// multi-valued rows, copies, deletion with shared step names, and the
// all-or-nothing operations with a failing statement.
#include "CatalogFixture.h"
#include "SettingsChangeCases.h"
#include "SettingsTestSupport.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/IDTable.h"
#include "catalog/joined/NewSettingsTable.h"
#include "catalog/joined/SettingsTable.h"
#include "settings/Settings.h"

#include <memory>
#include <set>
#include <tuple>

using namespace catalogtest;
using namespace settingstest;

namespace {

using NewSettingsTableRow = std::tuple<int, QString, QString>;

class NewSettingsTableTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        ensureEnvironment();
        settingsId = newSettingsId();
    }

    DbID newSettingsId()
    {
        const DbID id = tables.idTable().addID(IDTable::SettingsType, m_index, 0);
        EXPECT_TRUE(tables.settingsTable().addSettings(id, m_index));
        return id;
    }

    NewSettingsItem item(int layer, const char* name, const char* value, bool multi = false, DbID id = DbID())
    {
        NewSettingsItem row;
        row.settingsID = (id.isComplete() ? id : settingsId).row();
        row.layer = layer;
        row.name = QString::fromUtf8(name);
        row.value = QString::fromUtf8(value);
        row.isMulti = multi;
        return row;
    }

    static NewSettingsItemMap mapOf(std::initializer_list<NewSettingsItem> rows)
    {
        NewSettingsItemMap map;
        for (const NewSettingsItem& row : rows)
            map.insert(row.layer, row);
        return map;
    }

    std::set<NewSettingsTableRow> stored(DbID id, int layer = -1)
    {
        NewSettingsItemMap items;
        EXPECT_TRUE(table.getItems(items, id, layer));
        std::set<NewSettingsTableRow> rows;
        for (auto it = items.cbegin(); it != items.cend(); ++it) {
            EXPECT_EQ(it.key(), it->layer);
            EXPECT_FALSE(it->isMulti);
            rows.emplace(it->layer, it->name, it->value);
        }
        return rows;
    }


    CatalogTables& tables = CatalogTables::instance();
    NewSettingsTable& table = CatalogTables::instance().newSettingsTable();
    DbID settingsId;
};

Settings* applied(const ChangeCase& c)
{
    const std::unique_ptr<Settings> before(c.before());
    const std::unique_ptr<Settings> change(c.change());
    auto* after = new Settings(before.get());
    after->update(change.get(), c.merge);
    return after;
}

// Every change case: the settings before it stored, then the settings after
// it stored over them (layers deleted, keyword lists emptied or replaced).
// The stored rows are exactly the rows of the settings after, and read back
// they rebuild what those rows rebuild in memory.
TEST_F(NewSettingsTableTest, StoredSettingsOfEveryChangeCaseReadBackEqual)
{
    for (const ChangeCase& c : changeCases()) {
        SCOPED_TRACE(c.name);
        const DbID id = newSettingsId();
        const std::unique_ptr<Settings> before(c.before());
        const std::unique_ptr<Settings> after(applied(c));
        NewSettingsItemMap rows;
        for (const Settings* settings : {before.get(), after.get()}) {
            rows.clear();
            settings->toSettingsItems(rows, id, true, nullptr);
            ASSERT_TRUE(table.addOrUpdate(rows, m_index, false, false));
        }
        std::set<NewSettingsTableRow> expected;
        for (const NewSettingsItem& row : rows)
            expected.emplace(row.layer, row.name, row.value);
        EXPECT_EQ(stored(id), expected);

        NewSettingsItemMap read;
        ASSERT_TRUE(table.getItems(read, id, -1));
        Settings fromCatalog(false);
        fromCatalog.fromSettingsItems(read, true, true);
        Settings fromMemory(false);
        fromMemory.fromSettingsItems(rows, true, true);
        EXPECT_EQ(describe(fromCatalog), describe(fromMemory));

        // A copy reads back the same.
        const DbID copy = table.duplicateSettings(id, DbID(), false);
        ASSERT_TRUE(copy.isComplete());
        EXPECT_EQ(tables.idTable().getIDType(copy), IDTable::SettingsType);
        EXPECT_EQ(stored(copy), stored(id));
    }
}

TEST_F(NewSettingsTableTest, MultiValuedRowsAreReplacedUnlessKept)
{
    ASSERT_TRUE(table.addOrUpdate(NewSettingsItemMap(), m_index, false, false));
    EXPECT_TRUE(stored(settingsId).empty());

    auto keywords = [&](const char* a, const char* b) {
        return mapOf({item(0, "exposure", "1"), item(0, "keywordlist", a, true), item(0, "keywordlist", b, true)});
    };
    ASSERT_TRUE(table.addOrUpdate(keywords("sky", "sun"), m_index, false, false));
    ASSERT_TRUE(table.addOrUpdate(keywords("sky", "sea"), m_index, false, false));
    EXPECT_EQ(stored(settingsId), (std::set<NewSettingsTableRow>{{0, "exposure", "1"}, {0, "keywordlist", "sky"},
                                                  {0, "keywordlist", "sea"}}));
    ASSERT_TRUE(table.addOrUpdate(keywords("sky", "sun"), m_index, false, true));
    EXPECT_EQ(stored(settingsId), (std::set<NewSettingsTableRow>{{0, "exposure", "1"}, {0, "keywordlist", "sky"},
                                                  {0, "keywordlist", "sea"}, {0, "keywordlist", "sun"}}));

    // Only single-valued items: the old layers and the lists are gone (a
    // list dropped from the settings must not come back on reload).
    ASSERT_TRUE(table.addOrUpdate(mapOf({item(0, "exposure", "2"), item(3, "sat", "4")}), m_index, false, false));
    EXPECT_EQ(stored(settingsId), (std::set<NewSettingsTableRow>{{0, "exposure", "2"}, {3, "sat", "4"}}));

    // Another settings id is never touched.
    const DbID other = newSettingsId();
    ASSERT_TRUE(table.addOrUpdate(mapOf({item(0, "keywordlist", "x", true, other)}), m_index, false, false));
    EXPECT_EQ(stored(settingsId).size(), 2u);
}

TEST_F(NewSettingsTableTest, LayerFilterReadsBothTables)
{
    ASSERT_TRUE(table.addOrUpdate(mapOf({item(0, "exposure", "1"), item(2, "sat", "3"), item(2, "keywordlist", "a", true),
                                         item(2, "keywordlist", "b", true), item(-1, "-curLayer", "2")}),
                                  m_index, false, false));
    EXPECT_EQ(stored(settingsId, 2),
              (std::set<NewSettingsTableRow>{{2, "sat", "3"}, {2, "keywordlist", "a"}, {2, "keywordlist", "b"}}));
    EXPECT_EQ(stored(settingsId, -1).size(), 5u);
    EXPECT_TRUE(stored(newSettingsId()).empty());
    // The map is added to, not cleared.
    NewSettingsItemMap items = mapOf({item(7, "x", "y")});
    ASSERT_TRUE(table.getItems(items, settingsId, 0));
    EXPECT_EQ(items.size(), 2);
}

TEST_F(NewSettingsTableTest, FailedWriteKeepsThePreviousRows)
{
    ASSERT_TRUE(table.addOrUpdate(mapOf({item(0, "exposure", "1"), item(0, "keywordlist", "a", true)}), m_index, false,
                                  false));
    const std::set<NewSettingsTableRow> before = stored(settingsId);
    exec("CREATE TRIGGER settingsDb.failSingle BEFORE INSERT ON NewSettings WHEN NEW.value = 'boom' "
         "BEGIN SELECT RAISE(ABORT, 'injected'); END");
    exec("CREATE TRIGGER settingsDb.failMulti BEFORE INSERT ON NewSettingsMulti WHEN NEW.value = 'boom' "
         "BEGIN SELECT RAISE(ABORT, 'injected'); END");
    const NewSettingsItemMap failing[] = {
        mapOf({item(0, "exposure", "2"), item(1, "sat", "boom")}),
        mapOf({item(0, "exposure", "2"), item(0, "keywordlist", "b", true), item(0, "keywordlist", "boom", true)}),
    };
    for (const NewSettingsItemMap& items : failing) {
        EXPECT_FALSE(table.addOrUpdate(items, m_index, false, false));
        EXPECT_EQ(stored(settingsId), before);
    }
    // A copy onto rows of the same key fails and leaves the target as it
    // was: the single-valued rows copied first are rolled back too.
    exec("DROP TRIGGER settingsDb.failSingle");
    const DbID target = newSettingsId();
    ASSERT_TRUE(table.addOrUpdate(mapOf({item(0, "keywordlist", "a", true, target)}), m_index, false, false));
    EXPECT_EQ(table.duplicateSettings(settingsId, target, false), DbID());
    EXPECT_EQ(stored(target), (std::set<NewSettingsTableRow>{{0, "keywordlist", "a"}}));
    const DbID target2 = newSettingsId();
    ASSERT_TRUE(table.addOrUpdate(mapOf({item(0, "exposure", "9", false, target2)}), m_index, false, false));
    EXPECT_EQ(table.duplicateSettings(settingsId, target2, false), DbID());
    EXPECT_EQ(stored(target2), (std::set<NewSettingsTableRow>{{0, "exposure", "9"}}));
    // Onto a free target it copies.
    const DbID target3 = newSettingsId();
    EXPECT_EQ(table.duplicateSettings(settingsId, target3, false), target3);
    EXPECT_EQ(stored(target3), before);
}

TEST_F(NewSettingsTableTest, DeleteKeepsStepNamesOtherSettingsUse)
{
    const DbID other = newSettingsId();
    ASSERT_TRUE(table.addOrUpdate(mapOf({item(0, "exposure", "1"), item(0, "keywordlist", "a", true)}), m_index, false,
                                  false));
    exec("DELETE FROM Revision");
    exec("INSERT INTO Revision (revision, newValue, remove) VALUES (5, 'Crop', 0), (6, 'Bulk', 0), (7, 'Else', 0)");
    exec(QStringLiteral("INSERT INTO History (settingsID, revision, name, newValue, oldValue, layer, remove) VALUES "
                        "(%1, 5, 'exposure', '1', '0', 0, 0), (%1, 6, 'sat', '1', '0', 0, 0), "
                        "(%2, 6, 'sat', '2', '0', 0, 0)")
             .arg(settingsId.row())
             .arg(other.row()));
    ASSERT_TRUE(table.deleteSettings(settingsId));
    EXPECT_TRUE(stored(settingsId).empty());
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(revision) FROM (SELECT revision FROM Revision ORDER BY 1)"))
                  .toString(),
              "6,7");
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM History WHERE settingsID = %1").arg(settingsId.row())).toInt(),
              0);
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM History WHERE settingsID = %1").arg(other.row())).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM Settings WHERE id = %1").arg(settingsId.row())).toInt(), 1);
}

TEST_F(NewSettingsTableTest, RemoveMarksAllFourOrNone)
{
    EXPECT_FALSE(table.removeID(DbID(m_index, 0)));
    EXPECT_FALSE(table.unRemoveID(DbID(0, settingsId.row())));
    ASSERT_TRUE(table.addOrUpdate(mapOf({item(0, "exposure", "1"), item(0, "keywordlist", "a", true)}), m_index, false,
                                  false));
    exec(QStringLiteral("INSERT INTO History (settingsID, revision, name, newValue, oldValue, layer, remove) VALUES "
                        "(%1, 5, 'exposure', '1', '0', 0, 0)")
             .arg(settingsId.row()));
    // A step cut from the history on its own keeps its mark through a
    // removal and its undo.
    exec(QStringLiteral("INSERT INTO History (settingsID, revision, name, newValue, oldValue, layer, remove) VALUES "
                        "(%1, 6, 'exposure', '2', '1', 0, 1)")
             .arg(settingsId.row()));
    const QString marks = QStringLiteral(
                              "SELECT (SELECT group_concat(remove) FROM NewSettings WHERE settingsID = %1) || '/' || "
                              "(SELECT group_concat(remove) FROM NewSettingsMulti WHERE settingsID = %1) || '/' || "
                              "(SELECT group_concat(remove) FROM (SELECT remove FROM History WHERE settingsID = %1 ORDER BY revision)) "
                              "|| '/' || "
                              "(SELECT group_concat(remove) FROM Settings WHERE id = %1)")
                              .arg(settingsId.row());
    ASSERT_TRUE(table.removeID(settingsId));
    EXPECT_EQ(value(marks).toString(), "2/2/2,1/2");
    EXPECT_EQ(stored(settingsId).size(), 2u); // removed rows are read too
    ASSERT_TRUE(table.unRemoveID(settingsId));
    EXPECT_EQ(value(marks).toString(), "0/0/0,1/0");

    // The last statement failing undoes the first three.
    exec("CREATE TRIGGER settingsDb.failSettings BEFORE UPDATE ON Settings "
         "BEGIN SELECT RAISE(ABORT, 'injected'); END");
    EXPECT_FALSE(table.removeID(settingsId));
    EXPECT_EQ(value(marks).toString(), "0/0/0,1/0");
    exec("DROP TRIGGER settingsDb.failSettings");
    // So does the first failing.
    exec("CREATE TRIGGER settingsDb.failHistory BEFORE UPDATE ON History "
         "BEGIN SELECT RAISE(ABORT, 'injected'); END");
    EXPECT_FALSE(table.removeID(settingsId));
    EXPECT_EQ(value(marks).toString(), "0/0/0,1/0");
}

} // namespace
