// Copies and moves that never leave a half-written file under the final
// name, never replace a file, and keep a moved file's times across volumes.
#include "common/ChildProcess.h"

#include "core/files/DurableFile.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/time.h>

namespace {

void durableWrite(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray durableRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList durableListing(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Bytes that differ from offset to offset, larger than one copy block.
QByteArray durableBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 7) & 0xff);
    return bytes;
}

class DurableFileTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

TEST_F(DurableFileTest, ACopyHasTheSourcesBytesAndModeAndNeverReplacesAFile)
{
    const QByteArray bytes = durableBytes(3 * 1024 * 1024 + 17);
    durableWrite(path(QStringLiteral("a.raw")), bytes);
    ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("a.raw"))).constData(), 0640), 0);
    ASSERT_TRUE(durablefile::copy(path(QStringLiteral("a.raw")), path(QStringLiteral("b.raw"))));
    EXPECT_EQ(durableRead(path(QStringLiteral("b.raw"))), bytes);
    EXPECT_EQ(QFileInfo(path(QStringLiteral("b.raw"))).permissions(),
              QFileInfo(path(QStringLiteral("a.raw"))).permissions());
    EXPECT_TRUE(durablefile::sameContent(path(QStringLiteral("a.raw")), path(QStringLiteral("b.raw"))));

    durableWrite(path(QStringLiteral("c.raw")), "keep me");
    EXPECT_FALSE(durablefile::copy(path(QStringLiteral("a.raw")), path(QStringLiteral("c.raw"))));
    EXPECT_FALSE(durablefile::move(path(QStringLiteral("a.raw")), path(QStringLiteral("c.raw"))));
    EXPECT_EQ(durableRead(path(QStringLiteral("c.raw"))), QByteArray("keep me"));
    EXPECT_EQ(durableRead(path(QStringLiteral("a.raw"))), bytes);
    EXPECT_FALSE(durablefile::sameContent(path(QStringLiteral("a.raw")), path(QStringLiteral("c.raw"))));
    // Nothing partial is left by the refusals.
    EXPECT_EQ(durableListing(m_dir.path()),
              (QStringList{QStringLiteral("a.raw"), QStringLiteral("b.raw"), QStringLiteral("c.raw")}));
}

TEST_F(DurableFileTest, APartialLeftByAStoppedCopyIsWrittenOver)
{
    durableWrite(path(QStringLiteral("a.raw")), "whole");
    durableWrite(durablefile::partialOf(path(QStringLiteral("b.raw"))), "half of an earlier cop");
    EXPECT_TRUE(QFileInfo(durablefile::partialOf(path(QStringLiteral("b.raw")))).isHidden());
    ASSERT_TRUE(durablefile::copy(path(QStringLiteral("a.raw")), path(QStringLiteral("b.raw"))));
    EXPECT_EQ(durableRead(path(QStringLiteral("b.raw"))), QByteArray("whole"));
    EXPECT_EQ(durableListing(m_dir.path()), (QStringList{QStringLiteral("a.raw"), QStringLiteral("b.raw")}));
}

// A write that fails midway (a file size bound, as a full disk fails it):
// in a child of its own, so the bound stays out of the test process.
TEST_F(DurableFileTest, ACopyThatCannotBeWrittenWholeLeavesNothing)
{
    const QByteArray bytes = durableBytes(2 * 1024 * 1024);
    durableWrite(path(QStringLiteral("a.raw")), bytes);
    const QString source = path(QStringLiteral("a.raw"));
    const QString target = path(QStringLiteral("b.raw"));
    const childprocess::Result result = childprocess::run([&]() {
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit bound = {1024 * 1024, 1024 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &bound) != 0)
            return QByteArray("no bound");
        return QByteArray(durablefile::copy(source, target) ? "copied" : "refused");
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.output, QByteArray("refused"));
    EXPECT_EQ(durableListing(m_dir.path()), QStringList{QStringLiteral("a.raw")});
    EXPECT_EQ(durableRead(source), bytes);
}

// Across volumes: the test folder's and the shared-memory one, where the
// machine has it on another volume.
TEST_F(DurableFileTest, AMoveAcrossVolumesKeepsTheTimesAndLeavesOneFile)
{
    struct statfs here;
    struct statfs there;
    const QTemporaryDir other(QStringLiteral("/dev/shm/durable-XXXXXX"));
    if (!other.isValid() || ::statfs(QFile::encodeName(m_dir.path()).constData(), &here) != 0
        || ::statfs("/dev/shm", &there) != 0 || std::memcmp(&here.f_fsid, &there.f_fsid, sizeof(here.f_fsid)) == 0)
        GTEST_SKIP() << "no second volume at /dev/shm";
    const QByteArray bytes = durableBytes(1024 * 1024 + 5);
    const QString source = path(QStringLiteral("a.raw"));
    durableWrite(source, bytes);
    const struct timeval old[2] = {{1000000000, 0}, {1200000000, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(source).constData(), old), 0);
    const QString target = other.filePath(QStringLiteral("a.raw"));
    ASSERT_TRUE(durablefile::move(source, target));
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(durableRead(target), bytes);
    EXPECT_EQ(QFileInfo(target).lastModified().toSecsSinceEpoch(), 1200000000);
    EXPECT_EQ(durableListing(other.path()), QStringList{QStringLiteral("a.raw")});
    // And back, onto a name that is taken there: refused, nothing moves.
    durableWrite(source, "taken");
    EXPECT_FALSE(durablefile::move(target, source));
    EXPECT_EQ(durableRead(source), QByteArray("taken"));
    EXPECT_EQ(durableRead(target), bytes);
    EXPECT_EQ(durableListing(m_dir.path()), QStringList{QStringLiteral("a.raw")});
}

} // namespace
