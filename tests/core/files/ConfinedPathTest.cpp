#include "core/files/ConfinedPath.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

TEST(ConfinedPathTest, JoinsOnlyBelowTheDestination)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString destination = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(destination + QStringLiteral("/inner")));
    const QString outside = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QFile::link(outside, destination + QStringLiteral("/escape")));
    ASSERT_TRUE(QFile::link(destination + QStringLiteral("/inner"), destination + QStringLiteral("/alias")));
    ASSERT_TRUE(QFile::link(outside, destination + QStringLiteral("/inner/deep")));

    const struct
    {
        const char* relative;
        const char* expected; // below the destination; null: refused
    } cases[] = {
        {"a/b", "a/b"},          {"a/./b//c/", "a/b/c"}, {"a/../b", "b"},      {"", ""},
        {"..", nullptr},         {"../out2", nullptr},   {"a/../../b", nullptr}, {"/abs", nullptr},
        {"escape/x", nullptr},   {"escape", nullptr},    {"alias/new/x", "alias/new/x"},
        {"inner/deep/x", nullptr}, {"alias/deep", nullptr}, {"inner/x/y", "inner/x/y"},
    };
    for (const auto& c : cases) {
        const QString joined = tarvel::joinInside(destination, QLatin1String(c.relative));
        if (!c.expected) {
            EXPECT_TRUE(joined.isEmpty()) << c.relative;
            continue;
        }
        const QString expected = QDir::cleanPath(destination + QLatin1Char('/') + QLatin1String(c.expected));
        EXPECT_EQ(joined, expected) << c.relative;
    }
    EXPECT_TRUE(tarvel::joinInside(QString(), QStringLiteral("a")).isEmpty());
    EXPECT_TRUE(tarvel::joinInside(destination, QString::fromUtf8("a\0b", 3)).isEmpty());
}

// One folder object for several names, the destination itself reached
// through a link: names below it are accepted, links out of it are not.
TEST(ConfinedPathTest, AFolderReachedThroughALinkConfinesEachJoin)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString real = dir.filePath(QStringLiteral("real"));
    ASSERT_TRUE(QDir().mkpath(real + QStringLiteral("/htmls")));
    const QString outside = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QFile::link(outside, real + QStringLiteral("/htmls/out")));
    const QString linked = dir.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(real, linked));

    const tarvel::ConfinedFolder folder(linked);
    EXPECT_EQ(folder.join(QStringLiteral("index.html")), linked + QStringLiteral("/index.html"));
    EXPECT_EQ(folder.join(QStringLiteral("htmls/a.html")), linked + QStringLiteral("/htmls/a.html"));
    EXPECT_TRUE(folder.join(QStringLiteral("htmls/out/a.html")).isEmpty());
    EXPECT_TRUE(folder.join(QStringLiteral("../real/x")).isEmpty());
    EXPECT_TRUE(tarvel::ConfinedFolder(QString()).join(QStringLiteral("a")).isEmpty());
}
