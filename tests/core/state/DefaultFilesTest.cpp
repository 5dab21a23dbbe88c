#include "../StartupTestSupport.h"

#include "common/TestSupport.h"
#include "core/state/DefaultFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

QString hashOf(const QString& path)
{
    BString file(path);
    BString hash;
    HashMDF(&file, hash);
    return hash.toQString();
}

class DefaultFilesTest : public GlobalsFixture
{
protected:
    void SetUp() override
    {
        GlobalsFixture::SetUp();
        ship(QStringLiteral("keywords.xml"), "<keywords/>");
        ship(QStringLiteral("notes.txt"), "notes");
        ship(QStringLiteral("myrename.txt"), "formats");
        ship(QStringLiteral("Print/Print.queue"), "queue");
        ship(QStringLiteral(".hidden"), "hidden");
        m_g = &make();
        m_g->systemHome = path(QStringLiteral("support"));
        m_g->userHome = path(QStringLiteral("user"));
    }

    void ship(const QString& relative, const QByteArray& content)
    {
        const QString file = path(QStringLiteral("support/defaults/") + relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        testsupport::writeFile(file, content);
    }
    QString installed(const QString& relative) const { return path(QStringLiteral("user/") + relative); }
    QByteArray installedContent(const QString& relative) const { return testsupport::readFile(installed(relative)); }
    QString record(const QString& relative) const
    {
        return m_g->settings.value(QStringLiteral("/DefaultFiles/") + relative).toString();
    }

    Globals* m_g = nullptr;
};

} // namespace

TEST(ContentHashTest, MatchesTheStoredFormat)
{
    QTemporaryDir dir;
    const QString abc = dir.filePath(QStringLiteral("abc"));
    const QString empty = dir.filePath(QStringLiteral("empty"));
    testsupport::writeFile(abc, "abc");
    testsupport::writeFile(empty, "");
    EXPECT_EQ(hashOf(abc), QStringLiteral("4g12g4o1s6i2f5g6m4m1v3t18713v3i"));
    EXPECT_EQ(hashOf(empty), QStringLiteral("6kt4c6p4f05i4794094o7c7o223u"));
    // A file that cannot be read hashes like an empty one.
    EXPECT_EQ(hashOf(dir.filePath(QStringLiteral("missing"))), QStringLiteral("6kt4c6p4f05i4794094o7c7o223u"));
}

TEST_F(DefaultFilesTest, FirstStartCreatesTheUserFolderAndInstallsEverything)
{
    m_g->createDefaultFiles();
    for (const QString& file : {QStringLiteral("keywords.xml"), QStringLiteral("notes.txt"), QStringLiteral("myrename.txt"),
                                QStringLiteral("Print/Print.queue")}) {
        EXPECT_EQ(installedContent(file), testsupport::readFile(path(QStringLiteral("support/defaults/") + file))) << file.toStdString();
        EXPECT_EQ(record(file), hashOf(installed(file))) << file.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(installed(QStringLiteral(".hidden"))));
}

TEST_F(DefaultFilesTest, UpdatesReplaceOnlyCopiesTheUserLeftAlone)
{
    m_g->createDefaultFiles();
    const QString oldNotes = record(QStringLiteral("notes.txt"));
    testsupport::writeFile(installed(QStringLiteral("keywords.xml")), "<keywords>mine</keywords>");
    ship(QStringLiteral("keywords.xml"), "<keywords>v2</keywords>");
    ship(QStringLiteral("notes.txt"), "notes v2");

    m_g->createDefaultFiles();
    EXPECT_EQ(installedContent(QStringLiteral("notes.txt")), QByteArray("notes v2"));
    EXPECT_NE(record(QStringLiteral("notes.txt")), oldNotes);
    EXPECT_EQ(record(QStringLiteral("notes.txt")), hashOf(installed(QStringLiteral("notes.txt"))));
    // The edited copy stays, and so does the record of what was installed.
    EXPECT_EQ(installedContent(QStringLiteral("keywords.xml")), QByteArray("<keywords>mine</keywords>"));
    EXPECT_NE(record(QStringLiteral("keywords.xml")), hashOf(path(QStringLiteral("support/defaults/keywords.xml"))));
}

TEST_F(DefaultFilesTest, DeletedCopiesComeBackOnlyForTheRestoredNames)
{
    m_g->createDefaultFiles();
    for (const QString& file : {QStringLiteral("keywords.xml"), QStringLiteral("notes.txt"), QStringLiteral("myrename.txt")})
        ASSERT_TRUE(QFile::remove(installed(file)));

    m_g->createDefaultFiles();
    EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral("keywords.xml"))));
    // A longer name ending in a restored one counts as restored.
    EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral("myrename.txt"))));
    EXPECT_FALSE(QFileInfo::exists(installed(QStringLiteral("notes.txt"))));
}

TEST_F(DefaultFilesTest, MissingSubfolderIsInstalledWhateverTheRecords)
{
    m_g->createDefaultFiles();
    ASSERT_TRUE(QDir(installed(QStringLiteral("Print"))).removeRecursively());
    m_g->settings.setValue(QStringLiteral("/DefaultFiles/Print/Print.queue"), QStringLiteral("stale"));

    m_g->createDefaultFiles();
    EXPECT_EQ(installedContent(QStringLiteral("Print/Print.queue")), QByteArray("queue"));
    EXPECT_EQ(record(QStringLiteral("Print/Print.queue")), hashOf(installed(QStringLiteral("Print/Print.queue"))));
}

TEST_F(DefaultFilesTest, UnrecordedExistingCopyIsKeptAndRecorded)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("user"))));
    testsupport::writeFile(installed(QStringLiteral("notes.txt")), "the user's notes");
    m_g->createDefaultFiles();
    EXPECT_EQ(installedContent(QStringLiteral("notes.txt")), QByteArray("the user's notes"));
    EXPECT_EQ(record(QStringLiteral("notes.txt")), hashOf(path(QStringLiteral("support/defaults/notes.txt"))));

    // A later update still leaves the edited copy alone.
    ship(QStringLiteral("notes.txt"), "notes v2");
    m_g->createDefaultFiles();
    EXPECT_EQ(installedContent(QStringLiteral("notes.txt")), QByteArray("the user's notes"));
}

TEST_F(DefaultFilesTest, UserFolderThatCannotBeCreatedInstallsNothing)
{
    testsupport::writeFile(path(QStringLiteral("blocker")));
    m_g->userHome = path(QStringLiteral("blocker/user"));
    m_g->createDefaultFiles();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("blocker/user"))));
    EXPECT_FALSE(m_g->settings.contains(QStringLiteral("/DefaultFiles/notes.txt")));
}
