// Bulk settings changes on real catalogs: the rows each catalog pass
// writes (revision, History, NewSettings, Settings, Version columns,
// Master), read back with the plain SQLite C API; the white balance and
// reset rules; history tails; the preview and sidecar queues; stored
// revisions applied against a base; live versions reloading.
#include "BulkFixture.h"

#include "catalog/MetaCountingAsset.h"
#include "commands/BulkSettingsChangedCmd.h"
#include "commands/Commander.h"
#include "commands/SettingsChangedCmd.h"
#include "library/SettingsAsset.h"
#include "library/SettingsHistoryRecord.h"
#include "options/OptionList.h"
#include "tasks/AutoUser.h"

#include <QApplication>
#include <QProgressDialog>

using namespace commandstest;

namespace {

// Counts what the bulk commands take out of and put back into the metadata
// browser's counters.
class BulkTestCounter : public MetaCountingAsset
{
public:
    int uncounted = 0;
    int recounted = 0;

protected:
    void uncountVersions(const QList<DbID>& versions) override { uncounted += versions.size(); }
    void recountVersions(const QList<DbID>& versions, bool) override { recounted += versions.size(); }
};

// Notes every busy dialog of the bulk change that is shown.
class BulkDialogWatch : public QObject
{
public:
    BulkDialogWatch() { qApp->installEventFilter(this); }
    ~BulkDialogWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QProgressDialog*>(watched))
            ++shown;
        return false;
    }
    int shown = 0;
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
    BulkTestCounter counter;
    BulkDialogWatch dialogs;
    const std::unique_ptr<Settings> change = baseChange({{QStringLiteral("rating"), 3}});
    BulkSettingsChangedCmd command(versions, change.get(), QStringLiteral("Rating = 3"), QString());
    ASSERT_TRUE(command.applied());
    EXPECT_GE(dialogs.shown, 1);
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

} // namespace
