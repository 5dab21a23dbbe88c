#include "core/files/FileUtils.h"
#include "core/files/Trash.h"

#include <gtest/gtest.h>

#include "common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// A home trash inside a temporary folder: XDG_DATA_HOME points there for the
// test's lifetime.
class TrashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        m_oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        m_trash = m_dir.filePath(QStringLiteral("data/Trash"));
    }
    void TearDown() override
    {
        if (m_hadDataHome)
            qputenv("XDG_DATA_HOME", m_oldDataHome);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    // A file in its own folder, so several can share a name.
    QString makeFile(const QString& folder, const QString& name, const QByteArray& content)
    {
        const QString dir = m_dir.filePath(folder);
        QDir().mkpath(dir);
        writeFile(dir + QLatin1Char('/') + name, content);
        return dir + QLatin1Char('/') + name;
    }

    QTemporaryDir m_dir;
    QString m_trash;
    bool m_hadDataHome = false;
    QByteArray m_oldDataHome;
};

} // namespace

TEST_F(TrashTest, RoundTripWithNameCollisions)
{
    const QStringList paths = {
        makeFile(QStringLiteral("one"), QStringLiteral("report.tar.gz"), "1"),
        makeFile(QStringLiteral("two"), QStringLiteral("report.tar.gz"), "2"),
        makeFile(QStringLiteral("three"), QStringLiteral("report.tar.gz"), "3"),
        makeFile(QStringLiteral("one"), QStringLiteral("README"), "r1"),
        makeFile(QStringLiteral("two"), QStringLiteral("README"), "r2"),
        makeFile(QStringLiteral("one"), QStringLiteral("my photo \u00e9.jpg"), "photo"),
        makeFile(QStringLiteral("one"), QStringLiteral("notes.txt"), "notes"),
        m_dir.filePath(QStringLiteral("album")),
    };
    ASSERT_TRUE(QDir().mkpath(paths.last() + QStringLiteral("/inner")));
    writeFile(paths.last() + QStringLiteral("/inner/a.jpg"), "album");

    // Locating the trash creates nothing.
    EXPECT_EQ(tarvel::trashLocation(paths.first()), m_trash);
    EXPECT_FALSE(QFileInfo::exists(m_trash));
    // A stale info entry also holds its name.
    ASSERT_TRUE(QDir().mkpath(m_trash + QStringLiteral("/info")));
    writeFile(m_trash + QStringLiteral("/info/notes.txt.trashinfo"), "stale");

    QStringList trashed{QStringLiteral("cleared first")};
    ASSERT_TRUE(tarvel::moveToTrash(paths, trashed));
    const QString files = m_trash + QStringLiteral("/files/");
    EXPECT_EQ(trashed, QStringList({files + QStringLiteral("report.tar.gz"), files + QStringLiteral("report.1.tar.gz"),
                                    files + QStringLiteral("report.2.tar.gz"), files + QStringLiteral("README"),
                                    files + QStringLiteral("README.1"), files + QStringLiteral("my photo \u00e9.jpg"),
                                    files + QStringLiteral("notes.1.txt"), files + QStringLiteral("album")}));
    for (int i = 0; i < paths.size(); ++i) {
        EXPECT_FALSE(tarvel::entryExists(paths[i])) << paths[i].toStdString();
        EXPECT_TRUE(tarvel::entryExists(trashed[i])) << trashed[i].toStdString();
    }
    EXPECT_EQ(readFile(files + QStringLiteral("report.1.tar.gz")), QByteArray("2"));
    EXPECT_EQ(readFile(files + QStringLiteral("album/inner/a.jpg")), QByteArray("album"));

    // Each item has its info entry: original path percent-encoded, local date.
    const QByteArray info = readFile(m_trash + QStringLiteral("/info/my photo \u00e9.jpg.trashinfo"));
    const QByteArray encodedPath = QFile::encodeName(paths[5]).toPercentEncoding("/");
    EXPECT_TRUE(encodedPath.contains("my%20photo%20%C3%A9.jpg"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[Trash Info\\]\nPath=%1\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$")
                                       .arg(QRegularExpression::escape(QString::fromLatin1(encodedPath))))
                    .match(QString::fromLatin1(info))
                    .hasMatch())
        << info.constData();
    EXPECT_EQ(readFile(m_trash + QStringLiteral("/info/notes.txt.trashinfo")), QByteArray("stale"));

    ASSERT_TRUE(tarvel::removeFromTrash(paths, trashed));
    EXPECT_EQ(readFile(paths[1]), QByteArray("2"));
    EXPECT_EQ(readFile(paths[4]), QByteArray("r2"));
    EXPECT_EQ(readFile(paths.last() + QStringLiteral("/inner/a.jpg")), QByteArray("album"));
    EXPECT_EQ(QDir(files).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(QDir(m_trash + QStringLiteral("/info")).entryList(QDir::Files),
              QStringList(QStringLiteral("notes.txt.trashinfo")));
}

TEST_F(TrashTest, FailedItemsDoNotStopTheOthers)
{
    const QString a = makeFile(QStringLiteral("f"), QStringLiteral("a.jpg"), "a");
    const QString b = makeFile(QStringLiteral("f"), QStringLiteral("b.jpg"), "b");
    const QString missing = m_dir.filePath(QStringLiteral("f/missing.jpg"));

    QStringList trashed;
    EXPECT_FALSE(tarvel::moveToTrash({a, missing, b}, trashed));
    ASSERT_EQ(trashed.size(), 3);
    EXPECT_TRUE(trashed[1].isEmpty());
    EXPECT_FALSE(trashed[0].isEmpty());
    EXPECT_FALSE(trashed[2].isEmpty());

    // Lists of different lengths: nothing is put back.
    EXPECT_FALSE(tarvel::removeFromTrash({a, missing}, trashed));
    EXPECT_FALSE(QFileInfo::exists(a));

    // Something new stands at a's place: it is never replaced; b still comes back.
    writeFile(a, "newer");
    EXPECT_FALSE(tarvel::removeFromTrash({a, missing, b}, trashed));
    EXPECT_EQ(readFile(a), QByteArray("newer"));
    EXPECT_EQ(readFile(trashed[0]), QByteArray("a"));
    EXPECT_EQ(readFile(b), QByteArray("b"));
}

TEST_F(TrashTest, CanMoveToTrashAndDeleteImmediately)
{
    const QString a = makeFile(QStringLiteral("d"), QStringLiteral("a.jpg"), "a");
    const QString b = makeFile(QStringLiteral("d"), QStringLiteral("b.jpg"), "b");
    EXPECT_TRUE(tarvel::canMoveToTrash(a));
    EXPECT_FALSE(tarvel::canMoveToTrash(QString()));
    EXPECT_FALSE(tarvel::canMoveToTrash(m_dir.filePath(QStringLiteral("d/missing"))));
    EXPECT_EQ(tarvel::trashPath(m_dir.filePath(QStringLiteral("d/missing"))), QString());

    EXPECT_TRUE(tarvel::deleteImmediately({a, b}));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_FALSE(QFileInfo::exists(m_trash));
    // Folders are not removed as files.
    EXPECT_FALSE(tarvel::deleteImmediately({m_dir.filePath(QStringLiteral("d"))}));
    EXPECT_TRUE(QFileInfo(m_dir.filePath(QStringLiteral("d"))).isDir());
}

// Items on another volume go to that volume's own trash, never to the home
// one (a rename cannot cross volumes). Needs a second writable volume.
TEST_F(TrashTest, OtherVolumesUseTheirOwnTrash)
{
    const QString volume = QStringLiteral("/dev/shm");
    struct stat home, other;
    if (::stat(QFile::encodeName(m_dir.path()).constData(), &home) != 0
        || ::stat(QFile::encodeName(volume).constData(), &other) != 0 || home.st_dev == other.st_dev
        || ::access(QFile::encodeName(volume).constData(), W_OK) != 0)
        GTEST_SKIP() << "no second writable volume at /dev/shm";
    const QString volumeTrash = volume + QStringLiteral("/.Trash-") + QString::number(::getuid());
    if (tarvel::entryExists(volumeTrash) || tarvel::entryExists(volume + QStringLiteral("/.Trash")))
        GTEST_SKIP() << "the volume already has a trash of its own";

    QTemporaryDir onVolume(volume + QStringLiteral("/trash-test-XXXXXX"));
    ASSERT_TRUE(onVolume.isValid());
    const QString item = onVolume.filePath(QStringLiteral("item.jpg"));
    writeFile(item, "item");

    // Without a trash folder of its own, the volume's items cannot be trashed.
    EXPECT_FALSE(tarvel::canMoveToTrash(item));
    QStringList trashed;
    EXPECT_FALSE(tarvel::moveToTrash({item}, trashed));
    EXPECT_EQ(trashed, QStringList(QString()));
    EXPECT_EQ(readFile(item), QByteArray("item"));

    ASSERT_TRUE(QDir().mkdir(volumeTrash));
    struct Cleanup
    {
        QString path;
        ~Cleanup() { tarvel::rmdir(path); }
    } cleanup{volumeTrash};
    EXPECT_EQ(tarvel::trashLocation(item), volumeTrash);
    ASSERT_TRUE(tarvel::moveToTrash({item}, trashed));
    EXPECT_EQ(trashed, QStringList(volumeTrash + QStringLiteral("/files/item.jpg")));
    EXPECT_TRUE(QFileInfo::exists(volumeTrash + QStringLiteral("/info/item.jpg.trashinfo")));
    EXPECT_FALSE(QFileInfo::exists(m_trash));
    ASSERT_TRUE(tarvel::removeFromTrash({item}, trashed));
    EXPECT_EQ(readFile(item), QByteArray("item"));
}
