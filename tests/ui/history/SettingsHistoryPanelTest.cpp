// The settings history panel over a live version of a real catalog: its
// entries and selection, reverts pushed by picking a row (and none by the
// panel's own rebuilds), the notices it follows, and no hot version.
#include "BulkFixture.h"
#include "../UiTestSupport.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbConnection.h"
#include "catalog/tables/RevisionTable.h"
#include "commands/selection/Commander.h"
#include "commands/bulk/SettingsChangedCmd.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/SettingsHistoryRecord.h"
#include "library/versions/VersionAllocator.h"
#include "tasks/threads/AutoUser.h"
#include "options/OptionList.h"
#include "ui/history/CHistoryItem.h"
#include "ui/widgets/CHudWidget.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/history/CSettingsHistoryController.h"
#include "ui/history/CSettingsHistoryModel.h"
#include "ui/history/CSettingsHistoryWidget.h"
#include "ui/base/ZandrelStyle.h"

#include <QAction>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

using namespace commandstest;

namespace {

class SettingsHistoryPanelTest : public BulkFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
        QStandardPaths::setTestModeEnabled(true);
        BulkFixture::SetUp();
        globals->adopt(globals->style, ZandrelStyle::Style::makePlatformStyle());
        Commander::instance()->clear();
    }
    void TearDown() override
    {
        Commander::instance()->setHotness(VersionPtr());
        Commander::instance()->clear();
        BulkFixture::TearDown();
        QStandardPaths::setTestModeEnabled(false);
    }
    // Three closed steps: exposure 1, 2, 3.
    Version threeSteps(const QString& name)
    {
        const Version version = liveVersion(name);
        for (double exposure : {1.0, 2.0, 3.0}) {
            QList<DbID> ids{version->id()};
            EXPECT_TRUE(Commander::instance()->push(new SettingsChangedCmd(
                ids, baseChange({{QStringLiteral("exposureval"), exposure}}).release(),
                QStringLiteral("Exposure %1").arg(exposure), QStringList{QStringLiteral("exposureval")})));
            version->settingsAsset()->closeCurrentHistory();
        }
        QCoreApplication::sendPostedEvents();
        return version;
    }
    static QStringList entries(CSettingsHistoryWidget& panel)
    {
        QStringList texts;
        const CSettingsHistoryModel* model = panel.model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts.append(model->index(row, 0).data().toString());
        return texts;
    }
    static int selectedRow(CSettingsHistoryWidget& panel)
    {
        const QModelIndexList rows = panel.listView()->selectionModel()->selectedIndexes();
        return rows.size() == 1 ? rows.first().row() : -1;
    }
    static void pick(CSettingsHistoryWidget& panel, int row)
    {
        panel.listView()->selectionModel()->select(panel.model()->index(row, 0),
                                                   QItemSelectionModel::ClearAndSelect);
        QCoreApplication::sendPostedEvents();
    }
    static double exposureOf(const Version& version)
    {
        return version->settingsAsset()->settings.layerByID(0)->options->getDouble(QStringLiteral("exposureval"));
    }
    // The panel in the History HUD, as the main window shows it.
    static void shoot(CSettingsHistoryWidget* panel, const QString& name)
    {
        CHudWidget hud(QStringLiteral("History"), QStringLiteral("historyTool"), nullptr, HudFreeSize);
        hud.setWidget(panel);
        hud.resize(260, 220);
        hud.show();
        QCoreApplication::processEvents();
        uitest::saveScreenshot(hud, name);
        panel->setParent(nullptr);
    }

    QTemporaryDir m_config;
};

TEST_F(SettingsHistoryPanelTest, ListsTheStepsAndRevertsToThePickedRow)
{
    const Version version = threeSteps(QStringLiteral("three.jpg"));
    Commander::instance()->setHotness(version);
    auto panel = std::make_unique<CSettingsHistoryWidget>();
    const QStringList all{QStringLiteral("Initial Settings"), QStringLiteral("Exposure 1"),
                          QStringLiteral("Exposure 2"), QStringLiteral("Exposure 3")};
    EXPECT_EQ(entries(*panel), all);
    EXPECT_EQ(selectedRow(*panel), 3);
    const int pushed = Commander::instance()->count();
    EXPECT_EQ(pushed, 3) << "building the list pushed nothing";
    shoot(panel.get(), QStringLiteral("history-panel-four-entries"));

    // Re-picking the selected row starts nothing.
    pick(*panel, 3);
    EXPECT_EQ(Commander::instance()->count(), pushed);

    pick(*panel, 0);
    EXPECT_EQ(Commander::instance()->count(), pushed + 1);
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Revert History"));
    EXPECT_EQ(exposureOf(version), 0.0);
    EXPECT_EQ(entries(*panel), all) << "the redo tail stays listed";
    EXPECT_EQ(selectedRow(*panel), 0);
    EXPECT_EQ(panel->controller()->currentRow(), version->settingsAsset()->stepIndex + 1);
    shoot(panel.get(), QStringLiteral("history-panel-after-revert"));

    Commander::instance()->undo();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(exposureOf(version), 3.0);
    EXPECT_EQ(selectedRow(*panel), 3);
    EXPECT_EQ(Commander::instance()->count(), pushed + 1) << "the rebuild after undo pushed nothing";
}

TEST_F(SettingsHistoryPanelTest, OnlyTheNoticeAfterAChangeRebuilds)
{
    const Version version = threeSteps(QStringLiteral("notice.jpg"));
    Commander::instance()->setHotness(version);
    CSettingsHistoryWidget panel;
    // A mark only the list built so far carries: a rebuilt list may well be
    // given the old one's address, so the address tells nothing.
    CHistoryItem* built = panel.controller()->getRootItem();
    ASSERT_NE(built, nullptr);
    built->addChild(new CHistoryItem(QStringLiteral("mark"), built));
    const auto marked = [&panel] {
        const QList<CHistoryItem*>& children = panel.controller()->getRootItem()->children();
        return !children.isEmpty() && children.last()->text() == QStringLiteral("mark");
    };
    // Delivered as the settings asset delivers them, without the other
    // notices a live version may get meanwhile.
    Settings change(true);
    panel.controller()->settingsChanged(version->settingsAsset(), version, &change, true);
    EXPECT_TRUE(marked());
    panel.controller()->settingsChanged(version->settingsAsset(), version, &change, false);
    EXPECT_FALSE(marked());
    EXPECT_EQ(panel.controller()->getRootItem()->children().size(), 4);
    EXPECT_EQ(selectedRow(panel), 3);
}

// A version's history as the catalog holds it, read with the C API: the
// panel's entries, its current row and every live step row.
struct CatalogHistory {
    QStringList entries;
    int currentRow = 0;
    QStringList rows;
};

// Writes another path of the program makes, through the program's own
// connections, without the live settings knowing of them.
bool programRun(DbIndex catalog, const QString& sql)
{
    BSqlQuery query(catalog, true);
    return query.exec(sql);
}

// Random writes of every kind (edits, undo, redo, reverts, steps added,
// renamed and deleted by other paths, another version's edits, a rolled-back
// write) between hot changes that reload the version: after each, the panel
// and the steps behind it equal the catalog's history, whether the load kept
// its steps or read them again; and loads with nothing written keep them.
TEST_F(SettingsHistoryPanelTest, KeptStepsMatchTheCatalogAcrossWritesAndHotChanges)
{
    const Version version = threeSteps(QStringLiteral("kept.jpg"));
    const Version other = liveVersion(QStringLiteral("other.jpg"));
    const DbIndex catalog = version->id().catalog();
    const QString id = QString::number(version->settingsRowId().row());
    Commander* hub = Commander::instance();
    hub->setHotness(version);
    CSettingsHistoryWidget panel;
    VersionAllocator* allocator = VersionAllocator::instance();

    auto fromCatalog = [&] {
        CatalogHistory history;
        history.entries.append(QStringLiteral("Initial Settings"));
        const QString current = raw(catalog, "SELECT currentHistory FROM Settings WHERE id = " + id).toString();
        const QStringList steps = rawRows(catalog, "SELECT h.revision, coalesce(r.newValue, '') FROM History h "
                                                   "LEFT JOIN Revision r ON r.revision = h.revision WHERE "
                                                   "h.settingsID = " + id + " AND h.remove = 0 GROUP BY h.revision "
                                                   "ORDER BY h.revision");
        for (const QString& step : steps) {
            if (step.section(QLatin1Char('|'), 0, 0) == current)
                history.currentRow = history.entries.size();
            history.entries.append(step.section(QLatin1Char('|'), 1));
        }
        history.rows = rawRows(catalog, "SELECT revision, layer, name, coalesce(newValue, ''), coalesce(oldValue, '') "
                                        "FROM History WHERE settingsID = " + id + " AND remove = 0");
        history.rows.sort();
        return history;
    };
    auto liveRevisions = [&] {
        return rawRows(catalog, "SELECT DISTINCT revision FROM History WHERE settingsID = " + id + " AND remove = 0");
    };
    auto edit = [&](const Version& target, double exposure) {
        QList<DbID> ids{target->id()};
        ASSERT_TRUE(hub->push(new SettingsChangedCmd(ids, baseChange({{QStringLiteral("exposureval"), exposure}}).release(),
                                                     QStringLiteral("Exposure %1").arg(exposure), {})));
        target->settingsAsset()->closeCurrentHistory();
    };

    QRandomGenerator random(9817);
    int kept = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const int action = random.bounded(11);
        const QStringList revisions = liveRevisions();
        const QString some = revisions.isEmpty() ? QString() : revisions.at(random.bounded(revisions.size()));
        const double exposure = 0.1 * (1 + random.bounded(30));
        if (action == 0) {
            edit(version, exposure);
        } else if (action == 1) {
            hub->undo();
        } else if (action == 2) {
            hub->redo();
        } else if (action == 3) {
            pick(panel, random.bounded(panel.model()->rowCount()));
        } else if (action == 4) {
            // Written first, as the bulk commands write a live version's own
            // steps before they add theirs.
            ASSERT_TRUE(allocator->writeSettings(false, {version->id()}));
            const qint64 revision = CatalogTables::instance().revisionTable().newRevision(
                catalog, QStringLiteral("Outside %1").arg(round));
            ASSERT_TRUE(programRun(catalog, QStringLiteral("INSERT INTO History (settingsID, revision, name, newValue, "
                                                           "oldValue, layer, remove) VALUES (%1, %2, 'exposureval', "
                                                           "'%3', '0', 0, 0)")
                                                .arg(id)
                                                .arg(revision)
                                                .arg(exposure)));
        } else if (action == 5 && !some.isEmpty()) {
            ASSERT_TRUE(programRun(catalog, QStringLiteral("UPDATE Revision SET newValue = 'Renamed %1' WHERE revision = %2")
                                                .arg(round)
                                                .arg(some)));
        } else if (action == 6 && revisions.size() > 1) {
            ASSERT_TRUE(allocator->writeSettings(false, {version->id()}));
            ASSERT_TRUE(programRun(catalog, "DELETE FROM History WHERE settingsID = " + id + " AND revision = " + some));
        } else if (action == 7) {
            edit(other, exposure);
            ASSERT_TRUE(allocator->writeSettings(false, {other->id()}));
        } else if (action == 8 && !some.isEmpty()) {
            BSqlQuery query(catalog, true);
            ASSERT_TRUE(query.connection().transaction(true));
            ASSERT_TRUE(query.exec("UPDATE Revision SET newValue = 'Undone' WHERE revision = " + some));
            ASSERT_TRUE(query.connection().rollback());
        }
        QCoreApplication::sendPostedEvents();

        // Away and back, the version reloaded whole or only its settings.
        hub->setHotness(VersionPtr());
        const AssetPtr<SettingsAsset> settings = version->settingsAsset();
        ASSERT_TRUE(allocator->writeSettings(random.bounded(2) == 0, {version->id()}));
        {
            SettingsDataLocker data(settings.get());
            settings->loaded = false;
            settings->loadStage = SettingsAsset::kLoadRows;
        }
        QList<SettingsHistoryRecord*> before = settings->steps;
        hub->setHotness(version);
        QCoreApplication::sendPostedEvents();

        const CatalogHistory expected = fromCatalog();
        if (expected.rows.isEmpty()) {
            // A load that finds no step rows keeps the steps it has.
            EXPECT_EQ(settings->steps, before);
            EXPECT_EQ(panel.model()->rowCount(), before.size() + 1);
            continue;
        }
        EXPECT_EQ(entries(panel), expected.entries);
        EXPECT_EQ(panel.controller()->currentRow(), expected.currentRow);
        EXPECT_EQ(selectedRow(panel), expected.currentRow);
        QStringList rows;
        for (const SettingsHistoryRecord* step : qAsConst(settings->steps)) {
            for (const NewSettingsItem& item : step->items())
                rows.append(QStringLiteral("%1|%2|%3|%4|%5")
                                .arg(step->revision)
                                .arg(item.layer)
                                .arg(item.name, item.value, item.oldValue));
        }
        rows.sort();
        EXPECT_EQ(rows, expected.rows);
        if (!before.isEmpty() && settings->steps == before)
            ++kept;
    }
    EXPECT_GT(kept, 0) << "no load kept its steps";
}

// Random edits, picks in the panel, undo, redo and index jumps: the panel
// always lists every step and selects the asset's current one, and each
// stack index keeps the settings it had when first reached.
TEST_F(SettingsHistoryPanelTest, RandomWalkKeepsTheSelectionOnTheCurrentStep)
{
    const Version version = liveVersion(QStringLiteral("walk.jpg"));
    Commander::instance()->setHotness(version);
    CSettingsHistoryWidget panel;
    Commander* hub = Commander::instance();
    QRandomGenerator random(1219);
    QMap<int, double> seen{{0, 0.0}};
    auto forgetTail = [&] {
        for (auto it = seen.begin(); it != seen.end();)
            it = it.key() > hub->index() ? seen.erase(it) : it + 1;
    };
    for (int round = 0; round < 30; ++round) {
        const int action = random.bounded(5);
        if (action == 0) {
            forgetTail();
            const double exposure = 0.1 * (1 + random.bounded(30));
            QList<DbID> ids{version->id()};
            ASSERT_TRUE(hub->push(new SettingsChangedCmd(ids, baseChange({{QStringLiteral("exposureval"), exposure}}).release(),
                                                         QStringLiteral("Exposure %1").arg(exposure), {})));
            version->settingsAsset()->closeCurrentHistory();
        } else if (action == 1) {
            const int row = random.bounded(panel.model()->rowCount());
            if (row != selectedRow(panel))
                forgetTail();
            pick(panel, row);
        } else if (action == 2) {
            hub->undo();
        } else if (action == 3) {
            hub->redo();
        } else {
            hub->setIndex(random.bounded(hub->count() + 1));
        }
        QCoreApplication::sendPostedEvents();
        SCOPED_TRACE(round);
        const AssetPtr<SettingsAsset> settings = version->settingsAsset();
        AutoUser user;
        ASSERT_EQ(settings->waitBlock(user), 0);
        EXPECT_EQ(panel.model()->rowCount(), settings->steps.size() + 1);
        EXPECT_EQ(selectedRow(panel), settings->stepIndex + 1);
        const double exposure = exposureOf(version);
        if (seen.contains(hub->index())) {
            EXPECT_EQ(exposure, seen.value(hub->index())) << "index " << hub->index();
        } else
            seen.insert(hub->index(), exposure);
    }
}

// The main window's history panel makes its list when it first opens: the
// hot versions and steps that came before show in it as in a list made at
// start, undone steps and the selection included.
TEST_F(SettingsHistoryPanelTest, TheWindowsListMadeOnItsFirstOpeningShowsWhatOneMadeAtStartShows)
{
    TarvelMainWindow window;
    CSettingsHistoryWidget atStart;
    Commander::instance()->setHotness(threeSteps(QStringLiteral("first.jpg")));
    Commander::instance()->setHotness(threeSteps(QStringLiteral("second.jpg")));
    Commander::instance()->undo();
    QCoreApplication::sendPostedEvents();
    ASSERT_FALSE(window.historyPanel()->widgetMade()) << "nothing opened the panel yet";

    window.action(TarvelMainWindow::HistoryAction)->trigger();
    EXPECT_TRUE(window.historyPanel()->isVisible());
    auto* late = qobject_cast<CSettingsHistoryWidget*>(window.historyPanel()->widget());
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(entries(*late), entries(atStart));
    EXPECT_EQ(entries(*late).size(), 4);
    EXPECT_EQ(selectedRow(*late), selectedRow(atStart));
    EXPECT_EQ(selectedRow(*late), 2);
    window.historyPanel()->hide();
}

TEST_F(SettingsHistoryPanelTest, NoHotVersionShowsTheInitialEntryOnly)
{
    auto panel = std::make_unique<CSettingsHistoryWidget>();
    EXPECT_EQ(entries(*panel), QStringList{QStringLiteral("Initial Settings")});
    EXPECT_EQ(selectedRow(*panel), 0);
    EXPECT_EQ(panel->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("History"));
    EXPECT_FALSE(panel->model()->index(0, 0).data(Qt::ToolTipRole).isValid());
    panel->controller()->revertToHistory(0);
    EXPECT_EQ(Commander::instance()->count(), 0);
    shoot(panel.get(), QStringLiteral("history-panel-no-version"));
}

} // namespace
