#include "PluginTestSupport.h"

#include "plugins/QuaZipUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

ino_t inodeOf(const QString& path)
{
    struct stat info = {};
    stat(QFile::encodeName(path).constData(), &info);
    return info.st_ino;
}

class QuaZipUtilTest : public ::testing::Test
{
protected:
    QString archive(const QList<ZipEntry>& entries)
    {
        const QString path = dir.path() + QString("/archive%1.zip").arg(++m_count);
        EXPECT_TRUE(writeZip(path, entries));
        return path;
    }

    QTemporaryDir dir;
    QString dest = dir.path() + "/dest";
    QString outside = dir.path() + "/outside";
    int m_count = 0;
};

TEST_F(QuaZipUtilTest, UnpacksCreatesParentsSkipsEmptyFilesAndReplacesByRenaming)
{
    writeFile(dest + "/a/old.txt", "previous");
    const ino_t before = inodeOf(dest + "/a/old.txt");
    const QString zip = archive({{"a/b/c.txt", "deep"},
                                 {"a/old.txt", "new content"},
                                 {"empty.txt", ""},
                                 {"folder/", "", ZipEntry::Folder}});
    EXPECT_TRUE(QuaZipUtil::unzip(QFileInfo(zip), dest));
    EXPECT_EQ(contentOf(dest + "/a/b/c.txt"), "deep");
    EXPECT_EQ(contentOf(dest + "/a/old.txt"), "new content");
    // A library in use is replaced by a new file, never rewritten in place.
    EXPECT_NE(inodeOf(dest + "/a/old.txt"), before);
    EXPECT_FALSE(QFile::exists(dest + "/empty.txt"));
    EXPECT_TRUE(QFileInfo(dest + "/folder").isDir());

    // An empty destination is the archive's folder.
    EXPECT_TRUE(QuaZipUtil::unzip(QFileInfo(zip), QString()));
    EXPECT_EQ(contentOf(dir.path() + "/a/b/c.txt"), "deep");
}

TEST_F(QuaZipUtilTest, MissingOrBrokenArchivesFail)
{
    LogCapture log;
    EXPECT_FALSE(QuaZipUtil::unzip(QFileInfo(dir.path() + "/missing.zip"), dest));
    EXPECT_TRUE(log.text().isEmpty());
    writeFile(dir.path() + "/not.zip", "this is no zip archive");
    EXPECT_FALSE(QuaZipUtil::unzip(QFileInfo(dir.path() + "/not.zip"), dest));
    EXPECT_TRUE(log.contains("Error opening zip archive"));
}

// Each hostile entry is refused and writes nothing anywhere, while the good
// entry of the same archive is still unpacked.
TEST_F(QuaZipUtilTest, HostileEntriesAreRefused)
{
    QDir().mkpath(outside);
    const QList<ZipEntry> hostile{{"../outside/x", "escape"},
                                  {outside + "/abs", "absolute"},
                                  {"a/../../outside/y", "climb"},
                                  {"link", outside.toUtf8(), ZipEntry::Link},
                                  {"..", "", ZipEntry::Folder}};
    for (const ZipEntry& entry : hostile) {
        SCOPED_TRACE(entry.name.toStdString());
        QDir(dest).removeRecursively();
        const QString zip = archive({entry, {"good.txt", "good"}});
        EXPECT_FALSE(QuaZipUtil::unzip(QFileInfo(zip), dest));
        EXPECT_EQ(contentOf(dest + "/good.txt"), "good");
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList());
        EXPECT_EQ(QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                  QStringList{"good.txt"});
    }
}

TEST_F(QuaZipUtilTest, NothingIsWrittenThroughALinkInTheDestination)
{
    writeFile(outside + "/target.so", "original");
    QDir().mkpath(dest);
    QFile::link(outside, dest + "/sub");
    QFile::link(outside + "/target.so", dest + "/lib.so");
    const QString zip = archive({{"sub/evil", "evil"}, {"sub/deeper/evil", "evil"}, {"lib.so", "evil"}});
    EXPECT_FALSE(QuaZipUtil::unzip(QFileInfo(zip), dest));
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"target.so"});
    EXPECT_EQ(contentOf(outside + "/target.so"), "original");
}

TEST_F(QuaZipUtilTest, CapsHoldAgainstBombsAndLyingHeaders)
{
    QuaZipUtil::Limits limits;
    limits.maxEntryBytes = 1000;
    limits.maxTotalBytes = 2500;
    limits.maxEntries = 4;
    const QByteArray zeros(1 << 20, '\0');
    const QByteArray block(900, 'x');

    struct Case
    {
        const char* what;
        QList<ZipEntry> entries;
        QStringList written;
    };
    const QList<Case> cases{
        {"bomb", {{"bomb.bin", zeros}, {"ok.txt", "ok"}}, {"ok.txt"}},
        {"header claims less than it holds", {{"lie.bin", QByteArray(1800, 'x'), ZipEntry::File, 10}}, {}},
        {"header claims more than it holds", {{"lie.bin", "short", ZipEntry::File, 500}}, {}},
        {"total", {{"1", block}, {"2", block}, {"3", block}}, {"1", "2"}},
        {"count", {{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}, {"5", "e"}}, {"1", "2", "3", "4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dest).removeRecursively();
        EXPECT_FALSE(QuaZipUtil::unzip(QFileInfo(archive(c.entries)), dest, limits));
        EXPECT_EQ(QDir(dest).entryList(QDir::Files, QDir::Name), c.written);
    }
}

TEST_F(QuaZipUtilTest, OnlyEntriesBelowTheChosenFolderAreUnpacked)
{
    QuaZipUtil::Limits limits;
    limits.onlyUnder = "A.qmplugin/";
    const QString zip = archive({{"A.qmplugin/Info.qmpxml", "m"}, {"Other/x", "x"}, {"A.qmplugin.txt", "t"}});
    EXPECT_TRUE(QuaZipUtil::unzip(QFileInfo(zip), dest, limits));
    EXPECT_EQ(QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"A.qmplugin"});
}

} // namespace
