#include "core/files/BoundedRead.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {
QByteArray nested(int depth)
{
    QByteArray text;
    text.reserve(depth * 7);
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

QByteArray siblings(int count)
{
    QByteArray text = "<r>";
    for (int i = 0; i < count; ++i)
        text += "<b/>";
    return text + "</r>";
}
} // namespace

TEST(BoundedReadTest, HostileDocumentsAreRefusedBeforeAnyTreeIsBuilt)
{
    const QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">"
                            "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                            "<r>&c;&c;&c;&c;</r>";
    const QByteArray external = "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"file:///etc/passwd\" [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>";
    bounded::XmlLimits limits;
    limits.maxDepth = 64;
    limits.maxElements = 10000;
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool accepted;
    } cases[] = {
        {"plain", "<r a=\"1\"><b>text</b></r>", true},
        {"bare doctype, as the program's own files carry", "<!DOCTYPE keywords><r/>", true},
        {"depth at the limit", nested(64), true},
        {"depth past the limit", nested(65), false},
        {"depth 100000", nested(100000), false},
        {"elements at the limit", siblings(9999), true},
        {"a million siblings", siblings(1000000), false},
        {"entity expansion", bomb, false},
        {"external entity", external, false},
        {"undeclared entity", "<r>&nope;</r>", false},
        {"truncated", "<r><b>te", false},
        {"not XML", QByteArray("\xff\xfe\x00<", 4), false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        const testsupport::CpuClock clock;
        QString error;
        QDomDocument document;
        const bool ok = bounded::parseXml(c.bytes, limits, &document, &error);
        EXPECT_EQ(ok, c.accepted) << c.name << ": " << error.toStdString();
        EXPECT_EQ(error.isEmpty(), c.accepted) << c.name;
        EXPECT_EQ(document.documentElement().isNull(), !c.accepted) << c.name;
        EXPECT_LT(clock.elapsedMs(), 1000) << c.name;
    }
}

TEST(BoundedReadTest, OnlyRegularFilesWithinTheirSizeAreRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString small = dir.filePath(QStringLiteral("small.xml"));
    testsupport::writeFile(small, "<r/>");
    const QString large = dir.filePath(QStringLiteral("large.xml"));
    testsupport::writeFile(large, QByteArray(70 * 1024, ' ') + "<r/>");
    const QString fifo = dir.filePath(QStringLiteral("fifo.xml"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("zero.xml"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));

    const struct
    {
        QString path;
        bool accepted;
    } cases[] = {
        {small, true}, {large, false}, {fifo, false}, {zero, false},
        {dir.filePath(QStringLiteral("missing.xml")), false}, {dir.path(), false},
    };
    bounded::XmlLimits limits;
    limits.maxBytes = 64 * 1024;
    for (const auto& c : cases) {
        // The wall's clock: a FIFO opened for reading waits without using
        // any CPU time.
        QElapsedTimer clock;
        clock.start();
        QString error;
        QByteArray bytes;
        EXPECT_EQ(bounded::readRegularFile(c.path, limits.maxBytes, &bytes, &error), c.accepted)
            << c.path.toStdString() << ": " << error.toStdString();
        QDomDocument document;
        EXPECT_EQ(bounded::parseXmlFile(c.path, limits, &document, &error), c.accepted) << c.path.toStdString();
        EXPECT_LT(clock.elapsed(), 1000) << c.path.toStdString();
    }
    QString error;
    QByteArray bytes;
    ASSERT_TRUE(bounded::readRegularFile(small, 4, &bytes, &error)) << error.toStdString();
    EXPECT_EQ(bytes, QByteArray("<r/>"));
    EXPECT_FALSE(bounded::readRegularFile(small, 3, &bytes, &error));
    EXPECT_TRUE(bytes.isEmpty());
}
