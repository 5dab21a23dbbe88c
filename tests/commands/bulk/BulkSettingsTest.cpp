// Bulk settings changes on real catalogs: the rows each catalog pass
// writes (revision, History, NewSettings, Settings, Version columns,
// Master), read back with the plain SQLite C API; the white balance and
// reset rules; history tails; the preview and sidecar queues; stored
// revisions applied against a base; live versions reloading.
#include "BulkFixture.h"
#include "SettingsTestSupport.h"

#include "catalog/engine/DbManager.h"
#include "catalog/joined/NewSettingsTable.h"
#include "catalog/joined/CatalogTables.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "commands/bulk/SettingsChangedCmd.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/SettingsHistoryRecord.h"
#include "options/OptionList.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QProgressDialog>
#include <QReadLocker>

#include <tuple>

using namespace commandstest;

namespace {

// Notes every busy dialog of the bulk change that is shown.
class BulkDialogWatch : public QObject
{
public:
    BulkDialogWatch() { qApp->installEventFilter(this); }
    ~BulkDialogWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QProgressDialog*>(watched);
        if (event->type() == QEvent::Show && dialog) {
            ++shown;
            picture = dialog->grab();
        }
        return false;
    }
    int shown = 0;
    QPixmap picture;
};

class BulkSettings : public BulkFixture
{
protected:
    static QString rev(const DbID& version, BulkSettingsChangedCmd& command)
    {
        for (const DbID& entry : command.revisionList()) {
            if (entry.catalog() == version.catalog())
                return QString::number(entry.row());
        }
        return QString();
    }
    qint64 currentHistory(const DbID& version) const
    {
        return count(version.catalog(), QStringLiteral("SELECT s.currentHistory FROM Version v JOIN Settings s ON s.id "
                                                       "= v.settingID WHERE v.id = %1")
                                            .arg(version.row()));
    }
    qint64 historyRows(const DbID& version, const QString& where = QStringLiteral("1")) const
    {
        return count(version.catalog(), QStringLiteral("SELECT count(*) FROM History h JOIN Version v ON h.settingsID "
                                                       "= v.settingID WHERE v.id = %1 AND %2")
                                            .arg(version.row())
                                            .arg(where));
    }
};

TEST_F(BulkSettings, RatingOnManyVersionsInTwoCatalogs)
{
    Settings start(true);
    start.layerByID(0)->options->setInt(QStringLiteral("rating"), 0, 1);
    QList<DbID> versions = rowVersions(m_catalog, 100, &start) + rowVersions(m_second, 100, &start);
    for (DbIndex catalog : {DbIndex(m_catalog), m_second})
        rawRun(catalog, QStringLiteral("INSERT INTO Browse (id, childID, value, master, private, implied, remove) "
                                       "SELECT 11, id, '1', 0, 0, 0, 0 FROM Version"));
    BulkCounter counter;
    BulkDialogWatch dialogs;
    const std::unique_ptr<Settings> change = baseChange({{QStringLiteral("rating"), 3}});
    BulkSettingsChangedCmd command(versions, change.get(), QStringLiteral("Rating = 3"), QString());
    ASSERT_TRUE(command.applied());
    EXPECT_GE(dialogs.shown, 1);
    const QString folder = QStringLiteral(ZANDREL_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(dialogs.picture.save(folder + QStringLiteral("/bulk-settings-busy.png")));
    EXPECT_EQ(counter.uncounted, 200);
    EXPECT_EQ(counter.recounted, 200);
    ASSERT_EQ(command.revisionList().size(), 2);
    for (DbIndex catalog : {DbIndex(m_catalog), m_second}) {
        SCOPED_TRACE(catalog);
        const QString revision = rev(DbID(catalog, 1), command);
        EXPECT_EQ(rawRows(catalog, QStringLiteral("SELECT newValue, remove FROM Revision WHERE revision = %1").arg(revision)),
                  QStringList{QStringLiteral("Rating = 3|0")});
        EXPECT_EQ(count(catalog, QStringLiteral("SELECT count(*) FROM Version WHERE rating = 3")), 100);
        EXPECT_EQ(count(catalog, QStringLiteral("SELECT count(*) FROM History WHERE revision = %1 AND name = 'rating' "
                                                "AND newValue = '3' AND oldValue = '1'")
                                     .arg(revision)),
                  100);
        EXPECT_EQ(count(catalog, QStringLiteral("SELECT count(*) FROM History WHERE revision = %1").arg(revision)), 100);
        EXPECT_EQ(count(catalog, QStringLiteral("SELECT count(*) FROM Settings s JOIN Version v ON v.settingID = s.id "
                                                "WHERE s.currentHistory = %1")
                                     .arg(revision)),
                  100);
        EXPECT_EQ(count(catalog, QStringLiteral("SELECT count(*) FROM Master WHERE dirty = 1")), 100);
        // The stored value, and the browse index under the rating node.
        EXPECT_EQ(count(catalog, QStringLiteral("SELECT count(*) FROM NewSettings n JOIN Version v ON n.settingsID = "
                                                "v.settingID WHERE n.name = 'rating' AND n.value = '3'")),
                  100);
        // The browse rows of the old rating are updated in place.
        EXPECT_EQ(count(catalog, QStringLiteral("SELECT count(*) FROM Browse WHERE id = 11 AND value = '3'")), 100);
        EXPECT_EQ(count(catalog, QStringLiteral("SELECT count(*) FROM Browse")), 100);
        // Import settings rows are never touched.
        EXPECT_EQ(count(catalog, QStringLiteral("SELECT count(*) FROM NewSettings n JOIN Version v ON n.settingsID = "
                                                "v.importSettingID WHERE n.name = 'rating' AND n.value = '3'")),
                  0);
        // No working table is left on the connection.
        EXPECT_EQ(count(catalog, QStringLiteral("SELECT count(*) FROM sqlite_temp_master")), 0);
    }
}

TEST_F(BulkSettings, TheValueAVersionHasAlreadyIsStillAStep)
{
    Settings start(true);
    start.layerByID(0)->options->setInt(QStringLiteral("rating"), 0, 3);
    QList<DbID> versions = rowVersions(m_second, 2, &start);
    const std::unique_ptr<Settings> change = baseChange({{QStringLiteral("rating"), 3}});
    BulkSettingsChangedCmd command(versions, change.get(), QStringLiteral("Rating = 3"), QString());
    ASSERT_TRUE(command.applied());
    const QString revision = rev(versions.first(), command);
    for (const DbID& version : versions) {
        EXPECT_EQ(currentHistory(version), revision.toLongLong());
        EXPECT_EQ(historyRows(version, QStringLiteral("h.revision = %1 AND h.name = 'rating' AND h.newValue = '3' "
                                                      "AND h.oldValue = '3'")
                                           .arg(revision)),
                  1);
        EXPECT_EQ(optionOf(version, QStringLiteral("rating")).toInt(), 3);
    }
}

// A keyword a version has already is no change of its list: the version
// gets no step of the revision and keeps its current step, through undo
// and redo, while a version the keyword is new to takes the step.
TEST_F(BulkSettings, AKeywordAVersionHasAlreadyLeavesItsCurrentStep)
{
    QList<DbID> versions = rowVersions(m_second, 2);
    {
        QList<DbID> first{versions.first()};
        BulkSettingsChangedCmd tagged(first, baseChange({{QStringLiteral("keywordlist"), QStringLiteral("Trip")}}).get(),
                                      QStringLiteral("Trip"), QString());
        ASSERT_TRUE(tagged.applied());
    }
    const qint64 before = currentHistory(versions.first());
    ASSERT_NE(before, -1);
    BulkSettingsChangedCmd command(versions, baseChange({{QStringLiteral("keywordlist"), QStringLiteral("Trip")}}).get(),
                                   QStringLiteral("Trip again"), QString());
    ASSERT_TRUE(command.applied());
    const qint64 revision = rev(versions.first(), command).toLongLong();
    const auto expectPositions = [&](qint64 second, const char* when) {
        EXPECT_EQ(currentHistory(versions.first()), before) << when;
        EXPECT_EQ(currentHistory(versions.last()), second) << when;
    };
    EXPECT_EQ(historyRows(versions.first(), QStringLiteral("h.revision = %1").arg(revision)), 0);
    EXPECT_GT(historyRows(versions.last(), QStringLiteral("h.revision = %1").arg(revision)), 0);
    expectPositions(revision, "applied");
    // As the stack runs it: the first redo is the push.
    ASSERT_TRUE(command.redo());
    ASSERT_TRUE(command.undo());
    expectPositions(-1, "undone");
    ASSERT_TRUE(command.redo());
    expectPositions(revision, "redone");
}

TEST_F(BulkSettings, WhiteBalanceInKelvinOtherThanNeutralIsACustomPreset)
{
    struct Case
    {
        int kelvin;
        const char* whitetype;
    };
    for (const Case& c : {Case{5000, "3"}, Case{6500, "7"}}) {
        SCOPED_TRACE(c.kelvin);
        QList<DbID> versions = rowVersions(m_second, 2);
        const std::unique_ptr<Settings> change =
            baseChange({{QStringLiteral("kelvin"), c.kelvin}, {QStringLiteral("whitetype"), 3}});
        BulkSettingsChangedCmd command(versions, change.get(), QStringLiteral("White"), QString());
        ASSERT_TRUE(command.applied());
        for (const DbID& version : versions) {
            EXPECT_EQ(optionOf(version, QStringLiteral("whitetype")).toString(), QLatin1String(c.whitetype));
            EXPECT_EQ(optionOf(version, QStringLiteral("kelvin")).toInt(), c.kelvin);
        }
    }
}

TEST_F(BulkSettings, ResetRemovesLayersAndTakesTheOriginalWhiteBalance)
{
    Settings start(true);
    OptionList* base = start.layerByID(0)->options;
    base->setInt(QStringLiteral("kelvin"), 0, 3200);
    base->setInt(QStringLiteral("okelvin"), 0, 4800);
    base->setInt(QStringLiteral("otint"), 0, 12);
    base->setInt(QStringLiteral("tint"), 0, -5);
    auto* layer = new SettingsLayer(start.layerByID(0));
    layer->layerId = 1;
    layer->layerPos = 1;
    start.addLayer(layer);
    QList<DbID> versions = rowVersions(m_second, 3, &start);
    ASSERT_GT(count(m_second, QStringLiteral("SELECT count(*) FROM NewSettings WHERE layer = 1")), 0);
    BulkSettingsChangedCmd command(versions, nullptr, QStringLiteral("Reset all adjustments"), QString());
    ASSERT_TRUE(command.applied());
    for (const DbID& version : versions) {
        EXPECT_EQ(optionOf(version, QStringLiteral("kelvin")).toInt(), 4800);
        EXPECT_EQ(optionOf(version, QStringLiteral("tint")).toInt(), 12);
        EXPECT_EQ(count(m_second, QStringLiteral("SELECT count(*) FROM NewSettings n JOIN Version v ON n.settingsID = "
                                                 "v.settingID WHERE v.id = %1 AND n.layer > 0")
                                      .arg(version.row())),
                  0);
    }
}

// A preset's layer, merged into the version's layer of its id, asks for a
// position another layer of the version holds, or one that leaves a gap.
// The step stores the positions a read gives (distinct, numbered from 1 in
// stacking order), so that no write outside the step renumbers them, and
// undo gives the order back exactly.
TEST_F(BulkSettings, APastedLayerTakesNoPositionAnotherLayerHolds)
{
    const struct
    {
        const char* what;
        QList<QPair<int, int>> start; // layer id, position
        int pastedId;
        int pastedPosition;
        QStringList after; // "layer@position", by layer
    } cases[] = {
        {"a position another layer holds", {{1, 2}, {2, 1}}, 1, 1, {"1@2", "2@1"}},
        {"put above the others, leaving its place free", {{1, 1}, {2, 2}, {3, 3}}, 1, 3, {"1@3", "2@1", "3@2"}},
        {"moved into a gap the version had", {{1, 1}, {2, 3}}, 1, 2, {"1@1", "2@2"}},
        {"a layer the version lacks, far above the top", {{1, 1}}, 2, 7, {"1@1", "2@2"}},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.what);
        Settings start(true);
        QStringList before;
        for (const auto& placed : one.start) {
            auto* layer = new SettingsLayer(start.layerByID(0));
            layer->layerId = placed.first;
            layer->layerPos = placed.second;
            start.addLayer(layer);
            before << QStringLiteral("%1@%2").arg(placed.first).arg(placed.second);
        }
        QList<DbID> versions = rowVersions(m_second, 1, &start);
        const qint64 settingsId = count(m_second, QStringLiteral("SELECT settingID FROM Version WHERE id = %1")
                                                      .arg(versions.first().row()));
        const auto positions = [&] {
            return rawRows(m_second, QStringLiteral("SELECT layer || '@' || value FROM NewSettings WHERE settingsID = "
                                                    "%1 AND name = '-layerPos' AND layer > 0 AND ifnull(remove, 0) = "
                                                    "0 ORDER BY layer")
                                         .arg(settingsId));
        };
        // The positions a read of the rows gives them.
        const auto read = [&] {
            NewSettingsItemMap items;
            {
                QReadLocker locker(&NewSettingsTable::s_rwLock);
                EXPECT_TRUE(CatalogTables::instance().newSettingsTable().getItems(items, DbID(m_second, quint64(settingsId)), -1));
            }
            Settings settings(false);
            settings.fromSettingsItems(items, true, true);
            QStringList placed;
            for (const SettingsLayer* layer : settings.layers) {
                if (layer->layerId != Settings::kBaseLayerId)
                    placed << QStringLiteral("%1@%2").arg(layer->layerId).arg(layer->layerPos);
            }
            return placed;
        };
        ASSERT_EQ(positions(), before);
        Settings preset(false);
        SettingsLayer* pasted = settingstest::changeLayer(one.pastedId, one.pastedPosition);
        settingstest::optionsOf(pasted).setDouble(QStringLiteral("exposureval"), 0, 0.5);
        preset.addLayer(pasted);
        BulkSettingsChangedCmd command(versions, &preset, QStringLiteral("Preset"), QString());
        ASSERT_TRUE(command.applied());
        EXPECT_EQ(positions(), one.after);
        EXPECT_EQ(read(), one.after);
        EXPECT_TRUE(command.redo());
        ASSERT_TRUE(command.undo());
        EXPECT_EQ(positions(), before);
        ASSERT_TRUE(command.redo());
        EXPECT_EQ(positions(), one.after);
    }
}

// A selection may hold a version twice (two entries of it): the change is
// the version's once, and its redo gives the version its own step back
// after the undo took it away.
TEST_F(BulkSettings, AVersionListedTwiceTakesItsStepBackOnRedo)
{
    const Version live = liveVersion(QStringLiteral("twice.jpg"));
    ASSERT_TRUE(live);
    const auto [one, two] = twoStoredSteps(live);
    QList<DbID> versions{live->id(), live->id()};
    BulkSettingsChangedCmd command(versions, baseChange({{QStringLiteral("rating"), 4}}).get(), QStringLiteral("R"),
                                   QString());
    ASSERT_TRUE(command.applied());
    EXPECT_TRUE(command.redo());
    const QString own = rev(live->id(), command);
    const auto ownMarks = [&] {
        return rawRows(m_catalog, QStringLiteral("SELECT DISTINCT ifnull(h.remove, 0) FROM History h JOIN Version v ON "
                                                 "v.settingID = h.settingsID WHERE v.id = %1 AND h.revision = %2")
                                      .arg(live->id().row())
                                      .arg(own));
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(command.undo());
        EXPECT_EQ(currentHistory(live->id()), one);
        EXPECT_EQ(ownMarks(), QStringList{QStringLiteral("1")});
        EXPECT_EQ(count(m_catalog, QStringLiteral("SELECT max(remove) FROM History WHERE revision = %1").arg(two)), 0);
        ASSERT_TRUE(command.redo());
        EXPECT_EQ(QString::number(currentHistory(live->id())), own);
        EXPECT_EQ(ownMarks(), QStringList{QStringLiteral("0")});
        EXPECT_EQ(count(m_catalog, QStringLiteral("SELECT max(remove) FROM History WHERE revision = %1").arg(two)), 1);
    }
}

TEST_F(BulkSettings, PreviewAndSidecarQueues)
{
    struct Case
    {
        const char* name;
        bool userCatalog;
        bool sidecarPreference;
        const char* option;
        int previews;
        int sidecars;
    };
    const Case cases[] = {
        {"rating in a user catalog", true, true, "rating", 0, 2},
        {"exposure in a user catalog", true, true, "exposureval", 2, 2},
        {"preference off, user catalog", true, false, "rating", 0, 0},
        {"preference off, cache catalog", false, false, "rating", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rawRunRoot(QStringLiteral("DELETE FROM ImportPreview; DELETE FROM BXmpExport;"));
        globals->doAllowCatalogXMPCreation = c.sidecarPreference;
        QList<DbID> versions = rowVersions(c.userCatalog ? m_second : m_cache, 2);
        const QString option = QLatin1String(c.option);
        const std::unique_ptr<Settings> change =
            baseChange({{option, option == QLatin1String("rating") ? QVariant(4) : QVariant(0.5)}});
        BulkSettingsChangedCmd command(versions, change.get(), option, QString());
        ASSERT_TRUE(command.applied());
        EXPECT_EQ(command.noPreview(), c.previews == 0);
        EXPECT_EQ(rootCount(QStringLiteral("SELECT count(*) FROM ImportPreview")), c.previews);
        EXPECT_EQ(rootCount(QStringLiteral("SELECT count(*) FROM BXmpExport")), c.sidecars);
    }
}

// The queues of both catalogs of one change are written together after
// the passes: each catalog's masters and versions, under its own catalog,
// the cache catalog's marked temporary.
TEST_F(BulkSettings, OneChangeOverTwoCatalogsQueuesEachCatalogsRows)
{
    rawRunRoot(QStringLiteral("DELETE FROM ImportPreview; DELETE FROM BXmpExport;"));
    globals->doAllowCatalogXMPCreation = true;
    const QList<DbID> user = rowVersions(m_second, 3);
    const QList<DbID> cache = rowVersions(m_cache, 2);
    QList<DbID> versions = user + cache;
    BulkSettingsChangedCmd command(versions, baseChange({{QStringLiteral("exposureval"), 0.5}}).get(),
                                   QStringLiteral("Exposure"), QString());
    ASSERT_TRUE(command.applied());
    for (const auto& [catalog, list, tmp] : {std::make_tuple(m_second, user, 0), std::make_tuple(m_cache, cache, 1)}) {
        SCOPED_TRACE(catalog);
        QStringList rows;
        for (const DbID& version : list)
            rows.append(QString::number(version.row()));
        const QString masters = rawRows(catalog, QStringLiteral("SELECT group_concat(masterID) FROM Version WHERE id "
                                                                "IN (%1)")
                                                     .arg(rows.join(QLatin1Char(','))))
                                    .value(0);
        const QString db = DbManager::instance()->guidOf(catalog).toString();
        EXPECT_EQ(rootCount(QStringLiteral("SELECT count(*) FROM BXmpExport WHERE db = '%1' AND tmp = %2 AND inflight "
                                           "= 0 AND id IN (%3)")
                                .arg(db)
                                .arg(tmp)
                                .arg(masters)),
                  list.size());
        EXPECT_EQ(rootCount(QStringLiteral("SELECT count(*) FROM ImportPreview WHERE db = '%1' AND tmp = 1 AND id IN "
                                           "(%2)")
                                .arg(db, rows.join(QLatin1Char(',')))),
                  list.size());
    }
    EXPECT_EQ(rootCount(QStringLiteral("SELECT count(*) FROM BXmpExport")), 5);
    EXPECT_EQ(rootCount(QStringLiteral("SELECT count(*) FROM ImportPreview")), 5);
}

TEST_F(BulkSettings, HistoryTailsAreCutBeforeTheChange)
{
    // The first version sits on the first of two stored steps; a version's
    // tail is cut only when it is a version the program can load.
    const Version live = liveVersion(QStringLiteral("tails.jpg"));
    ASSERT_TRUE(live);
    QList<DbID> versions{live->id(), rowVersions(m_catalog, 1).first()};
    const auto [one, two] = twoStoredSteps(live);
    BulkSettingsChangedCmd command(versions, baseChange({{QStringLiteral("rating"), 5}}).get(), QStringLiteral("R"),
                                   QString());
    ASSERT_TRUE(command.applied());
    EXPECT_EQ(command.prunedRevisions().value(versions.first()), QList<qint64>{two});
    EXPECT_FALSE(command.prunedRevisions().contains(versions.last()));
    EXPECT_EQ(count(m_catalog, QStringLiteral("SELECT max(remove) FROM History WHERE revision = %1").arg(two)), 1);
    EXPECT_EQ(count(m_catalog, QStringLiteral("SELECT remove FROM Revision WHERE revision = %1").arg(two)), 1);
    EXPECT_EQ(count(m_catalog, QStringLiteral("SELECT max(remove) FROM History WHERE revision = %1").arg(one)), 0);
    // The previous position of each changed version is kept for undo.
    const auto previous = command.previousHistory().value(m_catalog);
    ASSERT_EQ(previous.size(), 2);
    EXPECT_TRUE(previous.contains(qMakePair(quint64(versions.first().row()), one)));
    EXPECT_TRUE(previous.contains(qMakePair(quint64(versions.last().row()), qint64(-1))));
    // Undo gives the cut tail back and takes the command's own step away.
    EXPECT_TRUE(command.redo());
    ASSERT_TRUE(command.undo());
    const QString own = rev(versions.first(), command);
    EXPECT_EQ(count(m_catalog, QStringLiteral("SELECT max(remove) FROM History WHERE revision = %1").arg(two)), 0);
    // The own step goes from the version whose tail came back; the other
    // version keeps it as its redo tail, and with it the step's name.
    const auto ownRemoved = [&](const DbID& version) {
        return count(m_catalog, QStringLiteral("SELECT max(h.remove) FROM History h JOIN Version v ON v.settingID = "
                                               "h.settingsID WHERE v.id = %1 AND h.revision = %2")
                                    .arg(version.row())
                                    .arg(own));
    };
    EXPECT_EQ(ownRemoved(versions.first()), 1);
    EXPECT_EQ(ownRemoved(versions.last()), 0);
    EXPECT_EQ(count(m_catalog, QStringLiteral("SELECT remove FROM Revision WHERE revision = %1").arg(own)), 0);
    EXPECT_EQ(currentHistory(versions.first()), one);
    EXPECT_EQ(currentHistory(versions.last()), -1);
}

TEST_F(BulkSettings, StoredRevisionAppliesWhatDiffersFromTheBase)
{
    QList<DbID> versions = rowVersions(m_second, 2);
    Settings base(true);
    base.layerByID(0)->options->setDouble(QStringLiteral("exposureval"), 0, 1.5);
    Settings target(base);
    target.layerByID(0)->options->setInt(QStringLiteral("rating"), 0, 2);
    BulkSettingsChangedCmd command;
    command.init(versions, &target, QStringLiteral("Back to a step"));
    EXPECT_TRUE(command.doSetttingsWork(versions, &target, QStringLiteral("Back to a step"), QString(), 77, &base));
    EXPECT_FALSE(command.historyStepMode());
    EXPECT_EQ(command.revisionList(), QList<DbID>{DbID(m_second, 77)});
    for (const DbID& version : versions) {
        EXPECT_EQ(optionOf(version, QStringLiteral("rating")).toInt(), 2);
        // Not in the difference: the version keeps its own value.
        EXPECT_FALSE(optionOf(version, QStringLiteral("exposureval")).isValid());
        EXPECT_EQ(historyRows(version), 0);
        EXPECT_EQ(currentHistory(version), 77);
    }
}

TEST_F(BulkSettings, LiveVersionsReloadFromTheCatalog)
{
    const Version version = liveVersion(QStringLiteral("live.jpg"));
    ASSERT_TRUE(version);
    QList<DbID> ids{version->id()};
    BulkSettingsChangedCmd command(ids, baseChange({{QStringLiteral("exposureval"), 0.75}}).get(),
                                   QStringLiteral("Exposure"), QString());
    ASSERT_TRUE(command.applied());
    EXPECT_TRUE(command.reloaded());
    const AssetPtr<SettingsAsset> settings = version->settingsAsset();
    EXPECT_EQ(wait(settings), 0);
    EXPECT_EQ(settings->settings.layerByID(0)->options->getDouble(QStringLiteral("exposureval")), 0.75);
    ASSERT_FALSE(settings->steps.isEmpty());
    EXPECT_EQ(settings->currentHistoryRecord()->revision, qint64(command.revisionList().first().row()));
}

} // namespace
