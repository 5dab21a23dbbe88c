// History rows: every change case of the settings tests stored through the
// table and read back redoes and undoes exactly as the rows in memory do.
#include "CatalogFixture.h"
#include "SettingsChangeCases.h"
#include "SettingsTestSupport.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbConnection.h"
#include "catalog/engine/ChangeMarks.h"
#include "catalog/tables/HistoryTable.h"
#include "catalog/tables/IDTable.h"

#include <QRandomGenerator>

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

using namespace catalogtest;
using namespace settingstest;

namespace {

using HistoryTableRow = std::tuple<int, QString, QString, QString>;

std::vector<HistoryTableRow> sortedRows(const QList<NewSettingsItem>& items)
{
    std::vector<HistoryTableRow> rows;
    for (const NewSettingsItem& item : items)
        rows.emplace_back(item.layer, item.name, item.value, item.oldValue);
    std::sort(rows.begin(), rows.end());
    return rows;
}

class HistoryTableTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        ensureEnvironment();
        settingsId = CatalogTables::instance().idTable().addID(IDTable::SettingsType, m_index, 0);
    }

    HistoryTable& history = CatalogTables::instance().historyTable();
    DbID settingsId;
};

TEST_F(HistoryTableTest, EveryChangeCaseRedoesAndUndoesFromStoredRows)
{
    const std::vector<ChangeCase>& cases = changeCases();
    std::vector<NewSettingsItemMap> written;
    long long revision = 100;
    for (const ChangeCase& c : cases) {
        const std::unique_ptr<Settings> before(c.before());
        const std::unique_ptr<Settings> change(c.change());
        NewSettingsItemMap rows;
        change->toSettingsItems(rows, settingsId, true, before.get());
        for (auto it = rows.begin(); it != rows.end(); ++it)
            it->revision = revision;
        ASSERT_TRUE(history.addHistory(rows, settingsId, false)) << c.name;
        written.push_back(rows);
        ++revision;
    }

    QMultiMap<long long, NewSettingsItem> stored;
    ASSERT_TRUE(history.getHistory(stored, settingsId));
    for (size_t i = 0; i < cases.size(); ++i) {
        const ChangeCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const QList<NewSettingsItem> step = stored.values(100 + static_cast<long long>(i));
        // Nothing added, filtered or changed.
        EXPECT_EQ(sortedRows(step), sortedRows(written[i].values()));
        NewSettingsItemMap rows;
        for (const NewSettingsItem& item : step)
            rows.insert(item.layer, item);

        const std::unique_ptr<Settings> before(c.before());
        const std::unique_ptr<Settings> change(c.change());
        Settings after(before.get());
        after.update(change.get(), c.merge);
        Settings redo(false);
        redo.fromSettingsItems(rows, false, true);
        Settings redone(before.get());
        redone.update(&redo, c.merge);
        EXPECT_EQ(describe(redone), describe(after)) << "redo";
        Settings undo(false);
        undo.fromSettingsItems(rows, false, false);
        Settings reverted(&after);
        reverted.update(&undo, false);
        EXPECT_EQ(describe(reverted), describe(*before)) << "undo";
    }
}

TEST_F(HistoryTableTest, RowsGoUnderTheGivenIdAndFailuresStoreNothing)
{
    EXPECT_TRUE(history.addHistory(NewSettingsItemMap(), settingsId, false));
    NewSettingsItem item;
    item.settingsID = 999; // not used: rows go under settingsId
    item.revision = 5;
    item.name = "Exposure";
    item.value = "1.5";
    item.oldValue = "0";
    NewSettingsItemMap rows;
    rows.insert(0, item);
    rows.insert(0, item);
    ASSERT_TRUE(history.addHistory(rows, settingsId, false));
    ASSERT_TRUE(history.addHistory(rows, settingsId, true));
    QMultiMap<long long, NewSettingsItem> read;
    read.insert(1, NewSettingsItem());
    ASSERT_TRUE(history.getHistory(read, settingsId));
    EXPECT_EQ(read.size(), 5); // duplicates kept, earlier entry kept
    EXPECT_EQ(read.values(5).first().settingsID, settingsId.row());

    rawExec(folder() + "/settings", "UPDATE History SET remove = NULL WHERE rowid = 1; "
                                    "UPDATE History SET remove = 1 WHERE rowid = 2");
    QMultiMap<long long, NewSettingsItem> live;
    ASSERT_TRUE(history.getHistory(live, settingsId));
    EXPECT_EQ(live.size(), 2);

    rawExec(folder() + "/settings", "CREATE TRIGGER fail AFTER INSERT ON History WHEN (SELECT count(*) FROM "
                                    "History) > 5 BEGIN SELECT RAISE(ABORT, 'injected'); END");
    NewSettingsItemMap three;
    for (int layer = 0; layer < 3; ++layer)
        three.insert(layer, item);
    EXPECT_FALSE(history.addHistory(three, settingsId, false));
    EXPECT_EQ(rawValue(folder() + "/settings", "SELECT count(*) FROM History").toLongLong(), 4);
    QMultiMap<long long, NewSettingsItem> none;
    ASSERT_TRUE(history.getHistory(none, DbID(m_index, 424242)));
    EXPECT_TRUE(none.isEmpty());
}

// Kept histories trust the mark: every kind of change to step rows or step
// names moves it, whoever writes it, a DELETE without WHERE included (SQLite
// may drop such rows wholesale, past the row hooks); other tables and reads
// leave it, or nothing could be kept.
TEST_F(HistoryTableTest, TheChangeMarkMovesWithEveryHistoryWriteOnly)
{
    const QString id = QString::number(settingsId.row());
    struct MarkCase {
        const char* name;
        QString sql;
        bool moves;
    };
    const std::vector<MarkCase> cases{
        {"step row added", "INSERT INTO settingsDb.History (settingsID, revision, name, newValue, oldValue, layer, "
                           "remove) VALUES (" + id + ", 7, 'Exposure', '1', '0', 0, 0)", true},
        {"step name added", "INSERT INTO settingsDb.Revision (revision, newValue, remove) VALUES (7, 'One', 0)", true},
        {"step name changed", "UPDATE settingsDb.Revision SET newValue = 'Two' WHERE revision = 7", true},
        {"step row marked removed", "UPDATE settingsDb.History SET remove = 1 WHERE settingsID = " + id, true},
        {"step row value changed", "UPDATE settingsDb.History SET newValue = '2' WHERE settingsID = " + id, true},
        {"every step row deleted", "DELETE FROM settingsDb.History", true},
        {"step name deleted", "DELETE FROM settingsDb.Revision WHERE revision = 7", true},
        {"current row written", "INSERT INTO settingsDb.NewSettings (settingsid, layer, name, value, remove) "
                                "VALUES (" + id + ", 0, 'Exposure', '1', 0)", false},
        {"history read", "SELECT count(*) FROM settingsDb.History h LEFT JOIN settingsDb.Revision r ON "
                         "r.revision = h.revision", false},
        {"nothing matched", "UPDATE settingsDb.History SET remove = 0 WHERE settingsID = -1", false},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const quint64 before = HistoryChangeMark::current();
        {
            BSqlQuery query(m_index, true);
            ASSERT_TRUE(query.exec(c.sql));
        }
        EXPECT_EQ(HistoryChangeMark::current() != before, c.moves);
    }

    // A rolled-back step may have been read inside its own transaction.
    NewSettingsItem item;
    item.revision = 8;
    item.name = "Exposure";
    item.value = "1";
    NewSettingsItemMap rows;
    rows.insert(0, item);
    BSqlQuery query(m_index, true);
    ASSERT_TRUE(query.connection().transaction(true));
    ASSERT_TRUE(history.addHistory(rows, settingsId, true));
    const quint64 written = HistoryChangeMark::current();
    ASSERT_TRUE(query.connection().rollback());
    EXPECT_NE(HistoryChangeMark::current(), written);
    QMultiMap<long long, NewSettingsItem> none;
    ASSERT_TRUE(history.getHistory(none, settingsId));
    EXPECT_TRUE(none.isEmpty());
}

// The load keeps each step's rows packed and makes items only when the step
// is used: seeded random histories (texts null, empty, ASCII and not, rows
// written in random order, some removed, steps with and without names) give
// the same steps, names and items as the plain read, with the catalog's
// index and without it (then a step's rows come apart).
TEST_F(HistoryTableTest, PackedStepsGiveWhatThePlainReadGives)
{
    const QString id = QString::number(settingsId.row());
    const QStringList texts{QString(), QStringLiteral(""), QStringLiteral("exposureval"), QStringLiteral("1.25"),
                            QStringLiteral("Bel\u00e4\u00df"), QStringLiteral("\u66dd\u5149 x"),
                            QStringLiteral("-region-3-ellipse")};
    auto sql = [](const QString& text) {
        return text.isNull() ? QStringLiteral("NULL") : QLatin1Char('\'') + text + QLatin1Char('\'');
    };
    auto same = [](const NewSettingsItem& a, const NewSettingsItem& b) {
        return a.settingsID == b.settingsID && a.revision == b.revision && a.layer == b.layer && a.name == b.name
               && a.name.isNull() == b.name.isNull() && a.value == b.value && a.value.isNull() == b.value.isNull()
               && a.oldValue == b.oldValue && a.oldValue.isNull() == b.oldValue.isNull();
    };
    QRandomGenerator random(5107);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        rawExec(folder() + "/settings", "DELETE FROM History; DELETE FROM Revision");
        if (round == 6)
            rawExec(folder() + "/settings", "DROP INDEX History_settings_revision_name_Idx");
        const int rows = random.bounded(1, 60);
        QStringList inserts;
        for (int i = 0; i < rows; ++i) {
            const int revision = 10 + random.bounded(8);
            inserts.append(QStringLiteral("INSERT INTO History (settingsID, revision, name, newValue, oldValue, layer, "
                                          "remove) VALUES (%1, %2, %3, %4, %5, %6, %7)")
                               .arg(random.bounded(5) == 0 ? QStringLiteral("424242") : id)
                               .arg(revision)
                               .arg(sql(texts.at(random.bounded(texts.size()))),
                                    sql(texts.at(random.bounded(texts.size()))),
                                    sql(texts.at(random.bounded(texts.size()))))
                               .arg(random.bounded(-1, 4))
                               .arg(random.bounded(6) == 0 ? 1 : 0));
        }
        for (int revision = 10; revision < 18; ++revision) {
            if (random.bounded(3) != 0)
                inserts.append(QStringLiteral("INSERT INTO Revision (revision, newValue, remove) VALUES (%1, %2, 0)")
                                   .arg(revision)
                                   .arg(sql(texts.at(random.bounded(texts.size())))));
        }
        rawExec(folder() + "/settings", "BEGIN; " + inserts.join(QStringLiteral("; ")) + "; COMMIT");

        std::vector<NewSettingsItem> plain;
        QMap<long long, QString> names;
        ASSERT_TRUE(history.getHistoryRows(plain, names, settingsId));
        std::map<long long, std::vector<NewSettingsItem>> byRevision;
        for (const NewSettingsItem& item : plain)
            byRevision[item.revision].push_back(item);
        std::vector<HistoryStepRows> steps;
        ASSERT_TRUE(history.getHistorySteps(steps, settingsId));
        ASSERT_EQ(steps.size(), byRevision.size());
        auto expected = byRevision.cbegin();
        for (const HistoryStepRows& step : steps) {
            ASSERT_EQ(step.revision, expected->first);
            EXPECT_EQ(step.name, names.value(step.revision));
            EXPECT_EQ(step.name.isNull(), !names.contains(step.revision));
            EXPECT_EQ(step.rows.count(), int(expected->second.size()));
            // As the plain load built a step's items: last row first.
            NewSettingsItemMap items;
            for (auto it = expected->second.crbegin(); it != expected->second.crend(); ++it)
                items.insert(it->layer, *it);
            const NewSettingsItemMap unpacked = step.rows.unpack(step.revision);
            ASSERT_EQ(unpacked.size(), items.size());
            for (auto a = unpacked.cbegin(), b = items.cbegin(); a != unpacked.cend(); ++a, ++b) {
                EXPECT_EQ(a.key(), b.key());
                EXPECT_TRUE(same(a.value(), b.value())) << a.value().name.toStdString() << " / "
                                                        << b.value().name.toStdString();
            }
            ++expected;
        }
    }
}

} // namespace
