#include "core/files/BoundedXmp.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray xmpWith(const QByteArray& description)
{
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
        + description + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

QByteArray subjects(int count, const char* container = "Bag")
{
    QByteArray items;
    for (int i = 0; i < count; ++i)
        items += "<rdf:li>k" + QByteArray::number(i) + "</rdf:li>";
    return xmpWith(QByteArray("<dc:subject><rdf:") + container + ">" + items + "</rdf:" + container + "></dc:subject>");
}

QByteArray nestedDcStructs(int depth)
{
    QByteArray open;
    QByteArray close;
    for (int i = 0; i < depth; ++i) {
        open += "<dc:s rdf:parseType='Resource'>";
        close += "</dc:s>";
    }
    return xmpWith(open + close);
}

} // namespace

TEST(BoundedXmpTest, PacketsPastACeilingAreRefusedAndRealOnesPass)
{
    boundedxmp::Limits small;
    small.maxBytes = 200000;
    small.maxArrayItems = 100;
    small.maxDepth = 20;
    small.maxElements = 1000;
    small.maxValueBytes = 1000;
    struct Case {
        const char* name;
        QByteArray packet;
        bool passes;
        const char* reason;
    };
    const Case cases[] = {
        {"a real sidecar", subjects(100) + "<?xpacket end='w'?>", true, ""},
        {"one item too many", subjects(101), false, "array of more than 100"},
        {"the items of a sequence count too", subjects(101, "Seq"), false, "array of more than 100"},
        {"the ceiling is per array", xmpWith((QByteArray("<dc:a><rdf:Bag>") + QByteArray("<rdf:li>x</rdf:li>").repeated(90)
                                              + "</rdf:Bag></dc:a>").repeated(2)), true, ""},
        {"too many elements", xmpWith(QByteArray("<dc:t>x</dc:t>").repeated(1001)), false, "more than 1000 elements"},
        {"nesting at the limit", nestedDcStructs(17), true, ""},
        {"nesting past it", nestedDcStructs(18), false, "deeper than 20"},
        {"a long text value", xmpWith("<dc:title>" + QByteArray(501, 'a') + "</dc:title>"), false, "value longer"},
        {"a long attribute value", xmpWith("<dc:t dc:v='" + QByteArray(501, 'a') + "'/>"), false, "value longer"},
        {"an entity bomb", "<?xml version='1.0'?><!DOCTYPE x [<!ENTITY a 'aaaa'><!ENTITY b '&a;&a;&a;&a;'>]>"
                           "<x:xmpmeta xmlns:x='adobe:ns:meta/'>&b;</x:xmpmeta>", false, "document type"},
        {"too many bytes", QByteArray(200001, ' '), false, "more than 200000"},
        // The toolkit refuses it with its own message.
        {"not well-formed", "<x:xmpmeta><unclosed>", true, ""},
    };
    for (const Case& c : cases) {
        QString reason;
        EXPECT_EQ(boundedxmp::check(c.packet, small, &reason), c.passes) << c.name << ": " << reason.toStdString();
        EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << c.name << ": " << reason.toStdString();
    }
}

TEST(BoundedXmpTest, ASidecarIsReadWithinTheByteCeilingAndRefusalsAreCollectedOncePerSource)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString big = dir.filePath(QStringLiteral("big.xmp"));
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Sparse: past the ceiling without writing it.
        ASSERT_TRUE(file.resize(boundedxmp::defaultLimits().maxBytes + 1));
    }
    QByteArray bytes;
    QString reason;
    bool refused = false;
    EXPECT_FALSE(boundedxmp::readSidecar(big, boundedxmp::defaultLimits(), &bytes, &reason, &refused));
    EXPECT_TRUE(refused) << reason.toStdString();
    EXPECT_TRUE(bytes.isEmpty());
    // A file that is not there is no refusal.
    EXPECT_FALSE(boundedxmp::readSidecar(dir.filePath(QStringLiteral("none.xmp")), boundedxmp::defaultLimits(), &bytes,
                                         &reason, &refused));
    EXPECT_FALSE(refused);

    boundedxmp::RefusalScope outer;
    {
        boundedxmp::RefusalScope inner;
        boundedxmp::noteRefused("BoundedXmpTest", big, QStringLiteral("first"));
        boundedxmp::noteRefused("BoundedXmpTest", big, QStringLiteral("again"));
        // The same sidecar read at its other place.
        boundedxmp::noteRefused("BoundedXmpTest", QStringLiteral("/library/big.xmp"), QStringLiteral("copy"));
        boundedxmp::noteRefused("BoundedXmpTest", QStringLiteral("other"), QStringLiteral("second"));
        ASSERT_EQ(inner.refusals().size(), 2);
        EXPECT_EQ(inner.refusals().first().reason, QStringLiteral("first"));
    }
    EXPECT_TRUE(outer.refusals().isEmpty());
    boundedxmp::noteRefused("BoundedXmpTest", big, QStringLiteral("after"));
    EXPECT_EQ(outer.refusals().size(), 1);
}
