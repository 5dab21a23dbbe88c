#include "core/files/FileNameComponent.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Every text that is taken becomes one name inside its folder that a file
// can have, and gives the text back.
TEST(FileNameComponentTest, TextsBecomeOneNameOrAreRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct
    {
        QString text;
        QString component; // empty: refused
    } cases[] = {
        {QStringLiteral("Web 2"), QStringLiteral("Web 2")},
        {QStringLiteral("../x"), QStringLiteral("%2E.%2Fx")},
        {QStringLiteral("."), QStringLiteral("%2E")},
        {QStringLiteral(".."), QStringLiteral("%2E.")},
        {QStringLiteral("a.b."), QStringLiteral("a.b.")},
        {QStringLiteral("k=v\\%"), QStringLiteral("k%3Dv%5C%25")},
        {QStringLiteral("a\nb\x7f"), QStringLiteral("a%0Ab%7F")},
        {QStringLiteral("50%2F"), QStringLiteral("50%252F")},
        {QString::fromUtf8("ä"), QString::fromUtf8("ä")},
        {QString(QChar(0xdc00)) + QStringLiteral("x"), QString()},
        {QString(), QString()},
        {QString::fromUtf8("ä").repeated(125), QString::fromUtf8("ä").repeated(125)},
        {QString::fromUtf8("ä").repeated(126), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QString component = filename::component(c.text, QStringLiteral(".xmp"));
        EXPECT_EQ(component, c.component);
        if (component.isEmpty())
            continue;
        EXPECT_EQ(filename::textOf(component), c.text);
        QFile file(dir.filePath(component + QStringLiteral(".xmp")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).contains(component + QStringLiteral(".xmp")), true);
        ASSERT_TRUE(file.remove());
    }
}

// Names that are files as they stand (presets): one component with its
// suffix, or refused; the store's characters are no matter there.
TEST(FileNameComponentTest, PlainComponentsAreNamesAsTheyStand)
{
    const struct
    {
        QString name;
        bool plain;
    } cases[] = {
        {QStringLiteral("50% = warm"), true},  {QStringLiteral(".hidden"), true},
        {QStringLiteral("a.b"), true},         {QString(251, QLatin1Char('x')), true},
        {QString(252, QLatin1Char('x')), false}, {QStringLiteral("."), false},
        {QStringLiteral(".."), false},         {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},       {QStringLiteral("a\tb"), false},
        {QString(QChar(0x85)), false},         {QString(QChar(0xd800)), false},
        {QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(filename::isPlainComponent(c.name, QStringLiteral(".xmp")), c.plain);
    }
}
