// The EXIF fields as an XMP packet: the properties and value forms written,
// what reads back, and a real camera file's fields through the catalog's
// packet and back.
#include "exif/ExifList.h"
#include "options/XmpNamespaces.h"

#include "ExifTestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tifftest;

namespace {

class ExifXmpTest : public testing::Test
{
protected:
    void SetUp() override { ExifList::buildFactoryDefaults(); }
};

// The simple property of an encoded packet, or a null string.
QString property(const XQString& packet, const char* ns, const char* name)
{
    const QByteArray utf8 = packet.toUtf8();
    TXMPMeta<XQString> meta(utf8.constData(), XMP_StringLen(utf8.size()));
    XQString value;
    XMP_OptionBits options = 0;
    return meta.GetProperty(ns, name, &value, &options) ? QString(value) : QString();
}

XQString encoded(ExifList& list)
{
    XQString packet;
    EXPECT_TRUE(list.encodeXMP(packet));
    return packet;
}

} // namespace

TEST_F(ExifXmpTest, ValuesAreWrittenInTheirXmpForms)
{
    struct Case {
        const char* field;
        QVariant value;
        const char* ns;
        const char* property;
        const char* written;
    };
    const Case cases[] = {
        {"TIFFTAG_FNUMBERRAT", QStringLiteral("28/10"), kXmpNsTiff, "FNumber", "28/10"},
        {"TIFFTAG_EXPOSEURETIMERAT", QStringLiteral("10/0"), kXmpNsExif, "ExposureTime", "0/1"},
        {"TIFFTAG_SHUTTERRAT", QStringLiteral("80/10"), kXmpNsExif, "ShutterSpeedValue", "80/10"},
        {"TIFFTAG_APERTURERAT", QStringLiteral("297/100"), kXmpNsExif, "ApertureValue", "297/100"},
        {"TIFFTAG_EXPOSUREBIASRAT", QStringLiteral("-2/3"), kXmpNsExif, "ExposureBiasValue", "-2/3"},
        {"TIFFTAG_MAKE", QStringLiteral("  Canon  EOS "), kXmpNsTiff, "Make", "Canon EOS"},
        {"TIFFTAG_ISO", 200, kXmpNsExif, "ISOSpeedRating", "200"},
        {"TIFFTAG_CAPT", 1, kXmpNsExif, "SceneCaptureType", "1"},
        {"TIFFTAG_IMAGEWIDTH", 6000, kXmpNsTiff, "ImageWidth", "6000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        ExifList list;
        if (c.value.userType() == QMetaType::Int)
            list.setInt(QLatin1String(c.field), 0, c.value.toInt());
        else
            list.setString(QLatin1String(c.field), 0, c.value.toString());
        EXPECT_EQ(property(encoded(list), c.ns, c.property), QLatin1String(c.written));
    }

    // Fields outside the packet: dates, orientation, GPS, IPTC.
    ExifList list;
    list.setString(QStringLiteral("TIFFTAG_DATETIME"), 0, QStringLiteral("2011:05:01 10:00:00"));
    list.setInt(QStringLiteral("TIFFTAG_ORIENTATION"), 0, 6);
    list.setString(QStringLiteral("title"), 0, QStringLiteral("Title"));
    const XQString packet = encoded(list);
    EXPECT_TRUE(property(packet, kXmpNsTiff, "Orientation").isNull());
    EXPECT_FALSE(packet.contains(QLatin1String("2011"))) << packet.toStdString();
    EXPECT_FALSE(packet.contains(QLatin1String("Title")));
}

TEST_F(ExifXmpTest, CfaPatternOnlyWithItsValues)
{
    ExifList list;
    list.setInt(QStringLiteral("CFAPatternRows"), 0, 2);
    list.setInt(QStringLiteral("CFAPatternColumns"), 0, 2);
    XQString packet = encoded(list);
    EXPECT_TRUE(property(packet, kXmpNsExif, "CFAPatternRows").isNull());
    EXPECT_TRUE(property(packet, kXmpNsExif, "CFAPatternColumns").isNull());

    list.setString(QStringLiteral("CFAPatternValues"), 0, QStringLiteral("0 1 1 2 "));
    packet = encoded(list);
    EXPECT_EQ(property(packet, kXmpNsExif, "CFAPatternValues"), QStringLiteral("0 1 1 2"));
    EXPECT_EQ(property(packet, kXmpNsExif, "CFAPatternRows"), QStringLiteral("2"));

    ExifList back;
    ASSERT_TRUE(back.decodeXMP(packet));
    EXPECT_EQ(back.getInt(QStringLiteral("CFAPatternColumns")), 2);
    EXPECT_EQ(back.getString(QStringLiteral("CFAPatternValues")).toQString(), QStringLiteral("0 1 1 2"));
}

TEST_F(ExifXmpTest, ARationalPropertyFillsTheValueAndItsText)
{
    ExifList list;
    list.setDouble(QStringLiteral("TIFFTAG_FNUMBER"), 0, 2.8);
    list.setString(QStringLiteral("TIFFTAG_FNUMBERRAT"), 0, QStringLiteral("28/10"));
    list.setString(QStringLiteral("TIFFTAG_EXPOSEURETIMERAT"), 0, QStringLiteral("10/0"));
    ExifList back;
    ASSERT_TRUE(back.decodeXMP(encoded(list)));
    EXPECT_DOUBLE_EQ(back.getDouble(QStringLiteral("TIFFTAG_FNUMBER")), 2.8);
    EXPECT_EQ(back.getString(QStringLiteral("TIFFTAG_FNUMBERRAT")).toQString(), QStringLiteral("28/10"));
    EXPECT_TRUE(back.contains(QStringLiteral("TIFFTAG_EXPOSEURETIME"), 0));
    EXPECT_EQ(back.getDouble(QStringLiteral("TIFFTAG_EXPOSEURETIME")), 0.0);
    EXPECT_EQ(back.getString(QStringLiteral("TIFFTAG_EXPOSEURETIMERAT")).toQString(), QStringLiteral("0/1"));
}

TEST_F(ExifXmpTest, EmptyForeignAndBrokenPackets)
{
    // An empty list gives a packet without properties; decoding it changes nothing.
    ExifList empty;
    const XQString packet = encoded(empty);
    EXPECT_FALSE(packet.contains(QLatin1String("tiff:"))) << packet.toStdString();
    EXPECT_FALSE(packet.contains(QLatin1String("exif:")));
    ExifList filled;
    filled.setString(QStringLiteral("TIFFTAG_MAKE"), 0, QStringLiteral("Maker"));
    EXPECT_TRUE(filled.decodeXMP(packet));
    EXPECT_EQ(filled.count(), 1);

    // Another program's packet: the properties as this program names them,
    // and the standard ISO array, whose name differs from ours.
    const XQString foreign = QStringLiteral(
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:exif='http://ns.adobe.com/exif/1.0/' "
        "xmlns:tiff='http://ns.adobe.com/tiff/1.0/' tiff:Orientation='6' tiff:Model='Cam' "
        "exif:FocalPlaneXResolution='4000/1'>"
        "<exif:ISOSpeedRatings><rdf:Seq><rdf:li>400</rdf:li></rdf:Seq></exif:ISOSpeedRatings>"
        "</rdf:Description></rdf:RDF></x:xmpmeta>");
    ExifList list;
    ASSERT_TRUE(list.decodeXMP(foreign));
    EXPECT_EQ(list.getInt(QStringLiteral("TIFFTAG_ORIENTATION")), 6);
    EXPECT_EQ(list.getString(QStringLiteral("TIFFTAG_MODEL")).toQString(), QStringLiteral("Cam"));
    EXPECT_DOUBLE_EQ(list.getDouble(QStringLiteral("TIFFTAG_FOCALX")), 4000.0);
    EXPECT_EQ(list.getString(QStringLiteral("TIFFTAG_FOCALXRAT")).toQString(), QStringLiteral("4000/1"));
    EXPECT_EQ(list.getInt(QStringLiteral("TIFFTAG_ISO")), 400);

    // Not XMP at all.
    DebugLines log;
    EXPECT_FALSE(list.decodeXMP(QStringLiteral("this is no packet")));
    EXPECT_TRUE(log.contains(QStringLiteral("ExifList::decodeXMP:  XMP Error: ")));
    EXPECT_EQ(list.getInt(QStringLiteral("TIFFTAG_ORIENTATION")), 6);
}

TEST_F(ExifXmpTest, CameraFilesKeepTheirPacketFieldsThroughTheCatalogPacket)
{
    const QString folder = goexifFolder() + QStringLiteral("/samples");
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty()) << "scripts/setup-deps installs golang-github-rwcarlsen-goexif-dev";
    // The fields of the packet; a double field comes back from its exact text.
    const char* const texts[] = {
        "TIFFTAG_MODEL",          "TIFFTAG_MAKE",           "TIFFTAG_SOFTWARE",        "TIFFTAG_MAXAPERTURERAT",
        "TIFFTAG_APERTURERAT",    "TIFFTAG_SHUTTERRAT",     "TIFFTAG_BRIGHTNESSRAT",   "TIFFTAG_EXPOSEURETIMERAT",
        "TIFFTAG_FNUMBERRAT",     "TIFFTAG_EXPOSUREBIASRAT", "TIFFTAG_FOCALLENGTHRAT", "TIFFTAG_XRESOLUTIONRAT",
        "TIFFTAG_YRESOLUTIONRAT", "CFAPatternValues",
    };
    const char* const numbers[] = {
        "TIFFTAG_IMAGEWIDTH", "TIFFTAG_IMAGELENGTH", "TIFFTAG_EXPOSUREPROGRAM", "TIFFTAG_METERINGMODE",
        "TIFFTAG_LIGHT",      "TIFFTAG_EXPMODE",     "TIFFTAG_WBMODE",          "TIFFTAG_FL35",
        "TIFFTAG_CAPT",       "TIFFTAG_CONT",        "TIFFTAG_SAT",             "TIFFTAG_SHARP",
        "TIFFTAG_DIST",       "TIFFTAG_ISO",         "TIFFTAG_FLASH",           "TIFFTAG_RESOLUTIONUNIT",
        "CFAPatternRows",     "CFAPatternColumns",
    };
    int withPattern = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const ExifBlock block = findExifBlock(bytes);
        ASSERT_GE(block.start, 0);
        const auto read = readThroughFile(bytes.mid(int(block.start), int(block.end - block.start)));
        ExifList back;
        ASSERT_TRUE(back.decodeXMP(encoded(*read)));
        withPattern += back.contains(QStringLiteral("CFAPatternValues"), 0);

        for (const char* f : texts) {
            const QString field = QLatin1String(f);
            const QString value =
                read->contains(field, 0) ? read->getString(field).toQString().simplified() : QString();
            EXPECT_EQ(back.contains(field, 0), !value.isEmpty()) << f;
            if (!value.isEmpty()) {
                EXPECT_EQ(back.getString(field).toQString(), value) << f;
            }
        }
        for (const char* f : numbers) {
            const QString field = QLatin1String(f);
            EXPECT_EQ(back.contains(field, 0), read->contains(field, 0)) << f;
            EXPECT_EQ(back.getInt(field), read->getInt(field)) << f;
        }
        if (read->contains(QStringLiteral("TIFFTAG_FNUMBERRAT"), 0)) {
            EXPECT_NEAR(back.getDouble(QStringLiteral("TIFFTAG_FNUMBER")),
                        read->getDouble(QStringLiteral("TIFFTAG_FNUMBER")), 1e-6);
        }
    }
    EXPECT_GT(withPattern, 0) << "some samples carry a CFA pattern";
}
