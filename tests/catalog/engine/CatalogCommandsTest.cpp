// The catalog manager's two menu commands, new and open catalog, driven
// through a prompt that answers the folder chooser and records every
// message; the root database is read back with SQL.
#include "../ManagerFixture.h"

#include <QPair>

#include <sys/resource.h>

using namespace catalogtest;

namespace {

class FolderPrompt : public RecordingPrompt
{
public:
    QString chooseFolder(const QString& title, const QString& start) override
    {
        chooser.append({title, start});
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }

    QStringList answers;
    QList<QPair<QString, QString>> chooser;
};

class CatalogCommandsTest : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        m_manager2 = start();
        DbManager::installCommandMessage(
            [this](const QString& text, double seconds, bool overlay) {
                shown.append(QStringLiteral("%1 (%2, %3)").arg(text).arg(seconds).arg(overlay));
            });
    }
    void TearDown() override
    {
        DbManager::installCommandMessage(nullptr);
        ProgramTest::TearDown();
    }

    QStringList rootRows(const QString& sql)
    {
        BSqlQuery query(DbManager::instance()->rootConnection(), false);
        return queryRows(query, sql);
    }
    static QStringList entries(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }
    QString mountedNames()
    {
        QStringList names;
        for (DbIndex index : DbManager::instance()->mountedIndices())
            names.append(DbManager::instance()->spec(index).name.toQString());
        names.sort();
        return names.join(QLatin1Char(','));
    }

    DbManager* m_manager2 = nullptr;
    QStringList shown;
};

TEST_F(CatalogCommandsTest, ANewCatalogIsMadeInAFolderHoldingOnlyHiddenFilesAndTheNextChooserStartsAbove)
{
    const QString parent = m_dir.path() + QStringLiteral("/albums");
    const QString folder = parent + QStringLiteral("/Holiday");
    writeBytes(folder + QStringLiteral("/.hidden"), "x");
    FolderPrompt prompt;
    prompt.answers = QStringList{folder};
    m_manager2->newCatalog(false);

    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(shown, QStringList{QStringLiteral("Created new catalog: Holiday (3, 0)")});
    EXPECT_TRUE(mountedNames().split(QLatin1Char(',')).contains(QStringLiteral("Holiday")));
    EXPECT_EQ(rootRows(QStringLiteral("select name, url, mounted from DB where name = 'Holiday'")),
              QStringList{QStringLiteral("Holiday|%1|true").arg(folder)});
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/zandrel.lock")));
    ASSERT_EQ(prompt.chooser.size(), 1);
    EXPECT_EQ(prompt.chooser[0].first, QStringLiteral("Create and Choose new Catalog Folder"));
    // With no earlier choice the chooser starts in the default catalog folder.
    EXPECT_EQ(prompt.chooser[0].second, catalogFolder());

    // A second catalog of the same name is another catalog: new identifier.
    const QString twin = m_dir.path() + QStringLiteral("/other/Holiday");
    QDir().mkpath(twin);
    prompt.answers = QStringList{twin};
    m_manager2->newCatalog(false);
    ASSERT_EQ(prompt.chooser.size(), 2);
    EXPECT_EQ(prompt.chooser[1].second, parent);
    const QStringList guids = rootRows(QStringLiteral("select guid from DB where name = 'Holiday'"));
    ASSERT_EQ(guids.size(), 2);
    EXPECT_NE(guids[0], guids[1]);
}

TEST_F(CatalogCommandsTest, AFolderWithVisibleEntriesIsRefusedUntouchedAndCancellingDoesNothing)
{
    const QString folder = m_dir.path() + QStringLiteral("/full");
    writeBytes(folder + QStringLiteral("/photo.jpg"), "jpeg");
    const QString before = mountedNames();
    const QStringList rows = rootRows(QStringLiteral("select id, url from DB order by id"));
    FolderPrompt prompt;
    prompt.answers = QStringList{folder};
    m_manager2->newCatalog(false);
    EXPECT_EQ(prompt.messages,
              QStringList{QStringLiteral("Cannot create a new catalog. | The folder specified for the new catalog is "
                                         "not empty.\n New Catalog cancelled.\n\n")
                          + folder});
    EXPECT_EQ(entries(folder), QStringList{QStringLiteral("photo.jpg")});
    EXPECT_EQ(mountedNames(), before);
    EXPECT_EQ(rootRows(QStringLiteral("select id, url from DB order by id")), rows);

    // Cancelled choosers of both commands change nothing and ask once.
    prompt.messages.clear();
    m_manager2->newCatalog(false);
    m_manager2->openCatalog(false);
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_EQ(prompt.chooser.size(), 3);
    EXPECT_EQ(rootRows(QStringLiteral("select id, url from DB order by id")), rows);
    EXPECT_TRUE(shown.isEmpty());
}

// Every write beyond the first byte fails while the limit holds, so the
// creation stops wherever its first real write is.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_saved{};
    sighandler_t m_oldHandler;
};

TEST_F(CatalogCommandsTest, AFailedCreationLeavesOnlyWhatWasThereSoARetrySucceeds)
{
    const QString folder = m_dir.path() + QStringLiteral("/retry");
    writeBytes(folder + QStringLiteral("/.keep"), "mine");
    FolderPrompt prompt;
    for (rlim_t limit : {rlim_t(1), rlim_t(4096), rlim_t(16384)}) {
        SCOPED_TRACE(limit);
        prompt.messages.clear();
        prompt.answers = QStringList{folder};
        {
            FileSizeLimit small(limit);
            m_manager2->newCatalog(false);
        }
        ASSERT_FALSE(prompt.messages.isEmpty());
        EXPECT_EQ(prompt.messages.last(), QStringLiteral("Cannot create a new catalog. | Unable to create new catalog "
                                                          "file.\n New Catalog cancelled.\n\n")
                                              + folder);
        EXPECT_EQ(entries(folder), QStringList{QStringLiteral(".keep")});
        EXPECT_TRUE(rootRows(QStringLiteral("select id from DB where name = 'retry'")).isEmpty());
    }
    EXPECT_TRUE(shown.isEmpty());
    prompt.messages.clear();
    prompt.answers = QStringList{folder};
    m_manager2->newCatalog(false);
    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(shown, QStringList{QStringLiteral("Created new catalog: retry (3, 0)")});
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/.keep")), QByteArray("mine"));
}

TEST_F(CatalogCommandsTest, OpeningAsksAgainAfterAFolderWithoutACatalogThenOpensTheChosenOne)
{
    // A catalog made elsewhere and unmounted, as if on another run.
    const QString made = m_dir.path() + QStringLiteral("/made/Trips");
    {
        FolderPrompt prompt;
        prompt.answers = QStringList{made};
        QDir().mkpath(made);
        m_manager2->newCatalog(false);
    }
    const DbIndex index = DbManager::indexOf(QUuid(rootRows(QStringLiteral("select guid from DB where name = 'Trips'"))
                                                       .value(0)));
    ASSERT_NE(index, 0u);
    m_manager2->unmount(index);
    shown.clear();

    const QString empty = m_dir.path() + QStringLiteral("/nothing");
    QDir().mkpath(empty);
    FolderPrompt prompt;
    prompt.answers = QStringList{empty, made};
    m_manager2->openCatalog(false);
    ASSERT_EQ(prompt.chooser.size(), 2);
    EXPECT_EQ(prompt.chooser[0].first, QStringLiteral("Open existing Catalog Folder"));
    // The second ask starts where the first did.
    EXPECT_EQ(prompt.chooser[1].second, prompt.chooser[0].second);
    EXPECT_EQ(prompt.count(QStringLiteral("Cannot open catalog.")), 1);
    EXPECT_TRUE(prompt.messages.contains(QStringLiteral("Cannot open catalog. | Unable to open a catalog at:\n")
                                         + empty));
    EXPECT_EQ(entries(empty), QStringList());
    EXPECT_EQ(shown, QStringList{QStringLiteral("Opened Catalog: %1 (3, 0)").arg(made)});
    EXPECT_TRUE(mountedNames().split(QLatin1Char(',')).contains(QStringLiteral("Trips")));
    EXPECT_EQ(rootRows(QStringLiteral("select mounted from DB where name = 'Trips'")),
              QStringList{QStringLiteral("true")});
    EXPECT_EQ(globals->settings.value(QStringLiteral("/LastPrompt/dbLocation")).toString(),
              m_dir.path() + QStringLiteral("/made"));
}

TEST_F(CatalogCommandsTest, OpeningACopyOfAMountedCatalogEndsOnTheOpenOne)
{
    const DbSpec first = DbManager::instance()->firstSpec();
    const QString copy = m_dir.path() + QStringLiteral("/copy");
    QDir().mkpath(copy);
    for (const char* name : {"base", "thumbs", "settings", "meta"})
        QFile::copy(first.url.toQString() + QLatin1Char('/') + QLatin1String(name),
                    copy + QLatin1Char('/') + QLatin1String(name));
    const QStringList rows = rootRows(QStringLiteral("select id, url from DB order by id"));
    FolderPrompt prompt;
    prompt.answers = QStringList{copy};
    m_manager2->openCatalog(false);
    EXPECT_EQ(prompt.count(QStringLiteral("Catalog in Use")), 1);
    EXPECT_EQ(prompt.count(QStringLiteral("Cannot open catalog.")), 0);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Opened Catalog: %1 (3, 0)").arg(copy)});
    EXPECT_EQ(rootRows(QStringLiteral("select id, url from DB order by id")), rows);
    EXPECT_EQ(prompt.chooser.size(), 1);
}

TEST_F(CatalogCommandsTest, AMovedCatalogIsRegisteredAtItsNewFolder)
{
    const QString old = m_dir.path() + QStringLiteral("/before/Moved");
    QDir().mkpath(old);
    {
        FolderPrompt prompt;
        prompt.answers = QStringList{old};
        m_manager2->newCatalog(false);
    }
    const QString guid = rootRows(QStringLiteral("select guid from DB where name = 'Moved'")).value(0);
    ASSERT_FALSE(guid.isEmpty());
    // The next run finds the folder moved.
    DbManager::instance()->unlockAllCatalogs();
    stop();
    const QString moved = m_dir.path() + QStringLiteral("/after/Moved");
    QDir().mkpath(m_dir.path() + QStringLiteral("/after"));
    ASSERT_TRUE(QDir().rename(old, moved));
    m_manager2 = start();
    FolderPrompt prompt;
    prompt.answers = QStringList{moved};
    m_manager2->openCatalog(false);
    EXPECT_EQ(prompt.count(QStringLiteral("Cannot open catalog.")), 0)
        << prompt.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rootRows(QStringLiteral("select url, mounted from DB where guid = '%1'").arg(guid)),
              QStringList{moved + QStringLiteral("|true")});
}

} // namespace
