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

    const struct
    {
        const char* relative;
        const char* expected; // below the destination; null: refused
    } cases[] = {
        {"a/b", "a/b"},          {"a/./b//c/", "a/b/c"}, {"a/../b", "b"},      {"", ""},
        {"..", nullptr},         {"../out2", nullptr},   {"a/../../b", nullptr}, {"/abs", nullptr},
        {"escape/x", nullptr},   {"escape", nullptr},    {"alias/new/x", "alias/new/x"},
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
