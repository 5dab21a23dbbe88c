// Undo and redo of bulk settings changes on real catalogs, read back with
// the plain SQLite C API: every table a change writes returns exactly to its
// state before the change and after it (base layer, other layers, list rows,
// version columns, positions, browse rows), in both catalogs and in any
// order of undo and redo; the rows of versions outside the change stay;
// the busy dialog, the preview and sidecar queues and live versions follow.
#include "BulkFixture.h"
#include "SettingsTestSupport.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/ImportPreviewTable.h"
#include "commands/undo/BUndoStack.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"

#include <QApplication>
#include <QDir>
#include <QProgressDialog>

#include "CatalogFixture.h"

using namespace commandstest;

namespace {

class BulkUndoDialogWatch : public QObject
{
public:
    BulkUndoDialogWatch() { qApp->installEventFilter(this); }
    ~BulkUndoDialogWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QProgressDialog*>(watched);
        if (event->type() == QEvent::Show && dialog) {
            ++shown;
            const QString folder = QStringLiteral(ZANDREL_SCREENSHOT_DIR);
            QDir().mkpath(folder);
            EXPECT_TRUE(dialog->grab().save(folder + QStringLiteral("/bulk-undo-busy.png")));
        }
        return false;
    }
    int shown = 0;
};

class BulkUndoRedo : public BulkFixture
{
protected:
    // Versions whose settings hold an adjust layer with an exposure.
    QList<DbID> layeredVersions(DbIndex catalog, int count)
    {
        Settings start(true);
        SettingsLayer* adjust = settingstest::newLayer(1, 1);
        adjust->name = BString("Adjust Layer 1");
        settingstest::optionsOf(adjust).setDouble(QStringLiteral("exposureval"), 0, 0.25);
        start.addLayer(adjust);
        return rowVersions(catalog, count, &start);
    }
    // A base-layer change plus an option the adjust layer does not have yet.
    static std::unique_ptr<Settings> layeredChange(const QList<QPair<QString, QVariant>>& base)
    {
        std::unique_ptr<Settings> change = baseChange(base);
        SettingsLayer* layer = settingstest::changeLayer(1, -1);
        settingstest::optionsOf(layer).setDouble(QStringLiteral("fillamount"), 0, 0.5);
        change->addLayer(layer);
        return change;
    }
    QStringList both() const { return snapshot(m_catalog) + QStringList{QStringLiteral("second")} + snapshot(m_second); }
};

TEST_F(BulkUndoRedo, UndoRedoUndoOverTwoCatalogsAndLayers)
{
    QList<DbID> versions = layeredVersions(m_catalog, 60) + layeredVersions(m_second, 60);
    // Versions outside the change share its keyword; one inside has it.
    const QList<DbID> outside = layeredVersions(m_catalog, 2) + layeredVersions(m_second, 2);
    QList<DbID> keyworded = outside + QList<DbID>{versions.at(3)};
    BUndoStack stack;
    ASSERT_TRUE(stack.push(new BulkSettingsChangedCmd(
        keyworded, baseChange({{QStringLiteral("keywordlist"), QStringLiteral("Trip;Paris")}}).get(),
        QStringLiteral("Keyword"), QString())));
    const QStringList before = both();

    const std::unique_ptr<Settings> change = layeredChange({{QStringLiteral("rating"), 3},
                                                            {QStringLiteral("exposureval"), 1.5},
                                                            {QStringLiteral("City"), QStringLiteral("Lyon")},
                                                            {QStringLiteral("keywordlist"), QStringLiteral("Trip;Paris")}});
    ASSERT_TRUE(stack.push(new BulkSettingsChangedCmd(versions, change.get(), QStringLiteral("Many"), QString())));
    const QStringList after = both();
    ASSERT_NE(after, before);
    EXPECT_EQ(optionOf(versions.first(), QStringLiteral("fillamount"), 1), QStringLiteral("0.5"));

    stack.undo();
    EXPECT_EQ(stack.index(), 1);
    EXPECT_EQ(both(), before) << differences(before, both());
    for (const DbID& version : {versions.first(), versions.last()}) {
        // Absent before in the adjust layer: gone again; the base layer keeps
        // a row without a value.
        EXPECT_FALSE(optionOf(version, QStringLiteral("fillamount"), 1).isValid());
        EXPECT_TRUE(optionOf(version, QStringLiteral("City"), 0).toString().isEmpty());
        EXPECT_EQ(optionOf(version, QStringLiteral("exposureval"), 1), QStringLiteral("0.25"));
    }
    // The version that had the keyword before keeps it; the others lose it.
    EXPECT_EQ(count(m_catalog, QStringLiteral("SELECT count(*) FROM NewSettingsMulti WHERE value = 'Trip;Paris'")), 3);
    EXPECT_EQ(count(m_catalog, QStringLiteral("SELECT count(*) FROM Version WHERE rating = 3")), 0);

    stack.redo();
    EXPECT_EQ(stack.index(), 2);
    EXPECT_EQ(both(), after) << differences(after, both());
    EXPECT_EQ(count(m_second, QStringLiteral("SELECT count(*) FROM Version WHERE rating = 3")), 60);
    stack.undo();
    EXPECT_EQ(both(), before) << differences(before, both());
    // Undo twice writes the same side again.
    auto* command = const_cast<BulkSettingsChangedCmd*>(
        dynamic_cast<const BulkSettingsChangedCmd*>(stack.command(1)));
    ASSERT_TRUE(command);
    EXPECT_EQ(command->id(), 1);
    EXPECT_TRUE(command->doUndoRedo(true));
    EXPECT_EQ(both(), before) << differences(before, both());
}

TEST_F(BulkUndoRedo, ARatingUndoneOnlyWhereTheRevisionHasIt)
{
    QList<DbID> versions = rowVersions(m_catalog, 4);
    BUndoStack stack;
    QList<DbID> first = versions.mid(0, 2);
    ASSERT_TRUE(stack.push(new BulkSettingsChangedCmd(first, baseChange({{QStringLiteral("rating"), 2}}).get(),
                                                      QStringLiteral("Two"), QString())));
    QList<DbID> last = versions.mid(1);
    ASSERT_TRUE(stack.push(new BulkSettingsChangedCmd(last, baseChange({{QStringLiteral("rating"), 5}}).get(),
                                                      QStringLiteral("Five"), QString())));
    stack.undo();
    EXPECT_EQ(rawRows(m_catalog, QStringLiteral("SELECT rating FROM Version ORDER BY id")),
              (QStringList{QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("0")}));
    stack.undo();
    EXPECT_EQ(count(m_catalog, QStringLiteral("SELECT count(*) FROM Version WHERE rating != 0")), 0);
}

// A version's first date, undone, gives its sort date back as it was: the
// time an import dated it by, the empty text of a version made without one,
// or none. The history keeps only that the option was absent, which would
// leave every one of them without a date and sort it before all others.
TEST_F(BulkUndoRedo, UndoingAFirstDateGivesTheSortDateBack)
{
    QList<DbID> versions = rowVersions(m_catalog, 3);
    const QStringList before{QStringLiteral("'2020-01-02 03:04:05.000'"), QStringLiteral("''"),
                             QStringLiteral("NULL")};
    {
        BSqlQuery query(m_catalog, true);
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(query.exec(QStringLiteral("UPDATE Version SET sortdate = %1 WHERE id = %2")
                                       .arg(before.at(i))
                                       .arg(versions.at(i).row())));
    }
    const QString sortDates = QStringLiteral("SELECT quote(sortdate) FROM Version ORDER BY id");
    ASSERT_EQ(rawRows(m_catalog, sortDates), before);
    BUndoStack stack;
    ASSERT_TRUE(stack.push(new BulkSettingsChangedCmd(
        versions, baseChange({{QStringLiteral("Date"), QStringLiteral("2024-05-17T14:30:00")}}).get(),
        QStringLiteral("Date"), QString())));
    const QString date = QStringLiteral("'2024-05-17T14:30:00'");
    const QStringList dated{date, date, date};
    EXPECT_EQ(rawRows(m_catalog, sortDates), dated);
    for (int round = 0; round < 2; ++round) {
        stack.undo();
        EXPECT_EQ(rawRows(m_catalog, sortDates), before) << round;
        stack.redo();
        EXPECT_EQ(rawRows(m_catalog, sortDates), dated) << round;
    }
}

TEST_F(BulkUndoRedo, BusyDialogBeyondFiftyCatalogs)
{
    for (int catalogs : {50, 51}) {
        SCOPED_TRACE(catalogs);
        QList<DbID> versions;
        for (int i = 0; i < catalogs; ++i)
            versions += rowVersions(
                catalogtest::makeCatalog(m_dir.path() + QStringLiteral("/many%1_%2").arg(catalogs).arg(i)), 1);
        BulkSettingsChangedCmd command(versions, baseChange({{QStringLiteral("rating"), 1}}).get(),
                                       QStringLiteral("Rate"), QString());
        ASSERT_EQ(command.revisionList().size(), catalogs);
        ASSERT_TRUE(command.redo()); // the push's
        BulkUndoDialogWatch watch;
        ASSERT_TRUE(command.undo());
        EXPECT_EQ(watch.shown, catalogs > 50 ? 1 : 0);
        EXPECT_EQ(count(versions.last().catalog(), QStringLiteral("SELECT rating FROM Version")), 0);
    }
}

TEST_F(BulkUndoRedo, QueuesPreviewsUnlessNoPreviewAndSidecarsOfTheCacheCatalog)
{
    globals->doAllowCatalogXMPCreation = false;
    QList<DbID> versions = rowVersions(m_catalog, 3) + rowVersions(m_cache, 2);
    BulkSettingsChangedCmd metadata(versions, baseChange({{QStringLiteral("rating"), 4}}).get(),
                                    QStringLiteral("Rate"), QString());
    ASSERT_TRUE(metadata.noPreview());
    ASSERT_TRUE(metadata.redo()); // the push's
    rawRunRoot(QStringLiteral("DELETE FROM ImportPreview; DELETE FROM BXmpExport"));
    ASSERT_TRUE(metadata.undo());
    EXPECT_EQ(rootCount(QStringLiteral("SELECT count(*) FROM ImportPreview")), 0);
    // Only the cache catalog's masters, as its own sidecars always are.
    EXPECT_EQ(rootCount(QStringLiteral("SELECT count(*) FROM BXmpExport")), 2);

    BulkSettingsChangedCmd develop(versions, baseChange({{QStringLiteral("exposureval"), 0.5}}).get(),
                                   QStringLiteral("Exposure"), QString());
    ASSERT_FALSE(develop.noPreview());
    ASSERT_TRUE(develop.redo()); // the push's
    rawRunRoot(QStringLiteral("DELETE FROM ImportPreview"));
    ASSERT_TRUE(develop.undo());
    EXPECT_EQ(rootCount(QStringLiteral("SELECT count(*) FROM ImportPreview")), 5);
    ASSERT_TRUE(develop.redo());
    EXPECT_EQ(rootCount(QStringLiteral("SELECT count(*) FROM ImportPreview")), 5);
}

TEST_F(BulkUndoRedo, AVersionWaitingForItsPreviewIsReloadedAndTheUndoSucceeds)
{
    const Version live = liveVersion(QStringLiteral("waiting.jpg"));
    ASSERT_TRUE(live);
    QList<DbID> versions{live->id()};
    versions += rowVersions(m_catalog, 2);
    BUndoStack stack;
    ASSERT_TRUE(stack.push(new BulkSettingsChangedCmd(versions,
                                                      baseChange({{QStringLiteral("exposureval"), 1.25}}).get(),
                                                      QStringLiteral("Exposure"), QString())));
    ASSERT_EQ(wait(live->settingsAsset()), 0);
    ASSERT_TRUE(CatalogTables::instance().importPreviewTable().containVersion(live->id()));
    const qint64 queued = rootCount(QStringLiteral("SELECT count(*) FROM ImportPreview"));
    stack.undo();
    EXPECT_EQ(stack.index(), 0);
    EXPECT_EQ(rootCount(QStringLiteral("SELECT count(*) FROM ImportPreview")), queued);
    // The live settings follow the catalog, so its next write keeps the undo.
    const AssetPtr<SettingsAsset> settings = live->settingsAsset();
    ASSERT_EQ(wait(settings), 0);
    {
        SettingsDataLocker data(settings.get());
        ASSERT_TRUE(settings->settings.layerByID(0));
        bool ok = false;
        EXPECT_NE(settings->settings.layerByID(0)->options->getDouble(QStringLiteral("exposureval"), 0, ok), 1.25);
    }
    EXPECT_NE(optionOf(live->id(), QStringLiteral("exposureval")), QStringLiteral("1.25"));
}

TEST_F(BulkUndoRedo, ARevisionWithoutRowsInACatalogStillMovesItsPositions)
{
    QList<DbID> versions = rowVersions(m_second, 2);
    BulkSettingsChangedCmd command(versions, baseChange({{QStringLiteral("rating"), 1}}).get(),
                                   QStringLiteral("Rate"), QString());
    const QString revision = QString::number(command.revisionList().first().row());
    rawRun(m_second, QStringLiteral("DELETE FROM History WHERE revision = %1").arg(revision));
    ASSERT_TRUE(command.redo()); // the push's
    ASSERT_TRUE(command.undo());
    EXPECT_EQ(count(m_second, QStringLiteral("SELECT count(*) FROM Settings WHERE currentHistory = -1 AND id IN "
                                             "(SELECT settingID FROM Version)")),
              2);
    ASSERT_TRUE(command.redo());
    EXPECT_EQ(count(m_second, QStringLiteral("SELECT count(*) FROM Settings WHERE currentHistory = %1").arg(revision)),
              2);
}

} // namespace
