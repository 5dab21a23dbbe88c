// The IPTC block written for output files, and the merge of a version's
// edited metadata into the EXIF list an output is written from.
#include "exif/ExifList.h"
#include "exif/TiffDirectoryBuilder.h"
#include "exif/Tiffer.h"
#include "options/Array2D.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"

#include "ExifTestSupport.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace tifftest;

namespace {

class MetadataOutput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ExifList::buildFactoryDefaults();
        if (!OptionList::s_table)
            OptionList::buildFactoryDefaults(true);
    }
};

struct Dataset {
    int record;
    int number;
    QByteArray data;
    bool operator==(const Dataset& o) const { return record == o.record && number == o.number && data == o.data; }
};

// The datasets of a block after its 26-byte resource header; fails the
// test when the header or a length is wrong.
QVector<Dataset> datasets(const QByteArray& block)
{
    QVector<Dataset> out;
    EXPECT_EQ(block.left(14), QByteArray("Photoshop 3.0", 14));
    EXPECT_EQ(block.mid(14, 6), QByteArray("8BIM\x04\x04", 6));
    const quint32 size = quint32(uchar(block[22])) << 24 | quint32(uchar(block[23])) << 16
        | quint32(uchar(block[24])) << 8 | uchar(block[25]);
    EXPECT_EQ(size, quint32(block.size() - 26));
    EXPECT_EQ(block.size() % 2, 0);
    int at = 26;
    while (at + 5 <= block.size() && block[at] == 0x1C) {
        const int n = uchar(block[at + 3]) << 8 | uchar(block[at + 4]);
        out.append({uchar(block[at + 1]), uchar(block[at + 2]), block.mid(at + 5, n)});
        at += 5 + n;
    }
    EXPECT_GE(at + 1, block.size()); // at most the pad byte is left
    return out;
}

QVector<QByteArray> numbered(const QVector<Dataset>& sets, int number)
{
    QVector<QByteArray> out;
    for (const Dataset& d : sets)
        if (d.record == 2 && d.number == number)
            out.append(d.data);
    return out;
}

} // namespace

TEST_F(MetadataOutput, IptcBlockOfOneCity)
{
    ExifList list;
    list.setString(ExifList::kCity, 0, QStringLiteral("Berlin"), false);
    const QByteArray block = list.encodeIPTC();
    EXPECT_EQ(block.size(), 52);
    EXPECT_EQ(datasets(block), (QVector<Dataset>{{1, 90, QByteArray("\x1B\x25\x47")},
                                                 {2, 0, QByteArray("\x00\x04", 2)},
                                                 {2, 90, QByteArray("Berlin")}}));
    EXPECT_TRUE(ExifList().encodeIPTC().isEmpty());
}

TEST_F(MetadataOutput, IptcKeywordsSplitSortAndRepeat)
{
    struct Case {
        const char* subject;
        QVector<QByteArray> keywords;
    };
    const Case cases[] = {
        {"Travel;Europe;France,Beach,Europe|Paris", {"Beach", "Europe", "France", "Paris", "Travel"}},
        {"Beach, Sun", {" Sun", "Beach"}},
        {",,;;,|", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        ExifList list;
        list.setString(ExifList::kSubject, 0, QString::fromLatin1(c.subject), false);
        const QByteArray block = list.encodeIPTC();
        if (c.keywords.isEmpty()) {
            EXPECT_TRUE(block.isEmpty());
            continue;
        }
        EXPECT_EQ(numbered(datasets(block), 25), c.keywords);
    }
}

TEST_F(MetadataOutput, IptcLimitsCutWholeCharactersAndOrderFollowsTheTable)
{
    ExifList list;
    list.setString(ExifList::kDescription, 0, QString(2500, QLatin1Char('d')), false);
    list.setString(ExifList::kCategory, 0, QStringLiteral("ABCD"), false);
    list.setString(ExifList::kTitle, 0, QString(40, QChar(0x00E9)), false); // two UTF-8 bytes each
    list.setString(ExifList::kRights, 0, QStringLiteral("(c) me"), false);
    list.setString(ExifList::kCredit, 0, QStringLiteral("me"), false);
    list.setString(ExifList::kSupplementalCategory, 0, QStringLiteral("Sport"), false);
    list.setString(ExifList::kSubject, 0, QStringLiteral("k"), false);
    list.setString(ExifList::kDate, 0, QStringLiteral("20110501"), false);
    const QVector<Dataset> sets = datasets(list.encodeIPTC());
    EXPECT_EQ(numbered(sets, 120).value(0).size(), 2000);
    EXPECT_EQ(numbered(sets, 15).value(0), QByteArray("ABC"));
    EXPECT_EQ(QString::fromUtf8(numbered(sets, 5).value(0)), QString(32, QChar(0x00E9)));
    QVector<int> order;
    for (const Dataset& d : sets)
        order.append(d.number);
    EXPECT_EQ(order, (QVector<int>{90, 0, 25, 20, 55, 5, 15, 116, 110, 120}));
    // An odd total gets one zero byte, counted in the size.
    ExifList odd;
    odd.setString(ExifList::kCity, 0, QStringLiteral("Paris"), false);
    const QByteArray block = odd.encodeIPTC();
    EXPECT_EQ(block.size(), 26 + 15 + 10 + 1);
    EXPECT_EQ(block.back(), '\0');
    datasets(block);
}

// A block read back by the IPTC reader gives the fields it was made from.
TEST_F(MetadataOutput, IptcBlockReadsBackIntoTheSameFields)
{
    QRandomGenerator random(4711);
    const int fields[] = {ExifList::kCity, ExifList::kTitle, ExifList::kCreator, ExifList::kHeadline,
                          ExifList::kCountry, ExifList::kSource, ExifList::kDescription, ExifList::kRights};
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        ExifList list;
        for (int id : fields) {
            if (random.bounded(2) == 0)
                continue;
            QString text;
            for (int n = int(random.bounded(1, 16)); n > 0; --n) // within every limit
                text.append(QChar(random.bounded(2) ? char16_t(u'a' + random.bounded(26)) : char16_t(0x00C0 + random.bounded(60))));
            list.setString(id, 0, text, false);
        }
        const QByteArray block = list.encodeIPTC();
        ExifList again;
        if (!block.isEmpty())
            again.parseIPTC(block.constData() + 26, block.size() - 26);
        for (int id : fields) {
            bool ok = false;
            EXPECT_EQ(again.getString(id, 0, ok).toQString(), list.getString(id, 0, ok).toQString()) << id;
        }
    }
}

TEST_F(MetadataOutput, MergeCarriesCaptionRightsAndLanguageTags)
{
    struct Case {
        const char* stored;
        const char* expected;
    };
    const Case cases[] = {
        {"x-default|Sunset", "Sunset"}, {"en-US|Sunset", "Sunset"}, {"de|Sunset", "Sunset"},
        {"Wi-Fi", "Wi-Fi"},             {"a|b|c", "b|c"},          {"no tag here", "no tag here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        OptionList version(true);
        version.setString(FactoryOption::description, 0, QString::fromUtf8(c.stored), false);
        version.setString(FactoryOption::rights, 0, QString::fromUtf8(c.stored), false);
        version.setString(FactoryOption::title, 0, QString::fromUtf8(c.stored), false);
        ExifList list;
        list.copyMetaData(&version);
        bool ok = false;
        for (int id : {int(ExifList::kTIFFTAG_IMAGEDESCRIPTION), int(ExifList::kDescription),
                       int(ExifList::kTIFFTAG_COPYRIGHT), int(ExifList::kRights), int(ExifList::kTitle)})
            EXPECT_EQ(list.getString(id, 0, ok).toQString(), QString::fromUtf8(c.expected)) << id;
    }
}

TEST_F(MetadataOutput, MergeDates)
{
    OptionList version(true);
    version.setString(FactoryOption::Date, 0, QStringLiteral("2011-05-01T10:20:30.250+02:00"), false);
    ExifList list;
    list.copyMetaData(&version);
    bool ok = false;
    auto text = [&](int id) { return list.getString(id, 0, ok).toQString(); };
    for (int id : {int(ExifList::kTIFFTAG_ORIGINALDATETIME), int(ExifList::kTIFFTAG_DIGITZEDDATETIME),
                   int(ExifList::kTIFFTAG_DATETIME)})
        EXPECT_EQ(text(id), QStringLiteral("2011:05:01 10:20:30"));
    for (int id : {int(ExifList::kTIFFTAG_SUBSECTIMEORIGINAL), int(ExifList::kTIFFTAG_SUBSECTIMEDIGITIZED),
                   int(ExifList::kTIFFTAG_SUBSECTIME)})
        EXPECT_EQ(text(id), QStringLiteral("250"));
    EXPECT_EQ(text(ExifList::kDate), QStringLiteral("20110501"));
    EXPECT_EQ(text(ExifList::kTime), QStringLiteral("102030+0200")); // IPTC's time carries its offset

    // A digitized date of its own wins; a bad one changes nothing.
    OptionList both(true);
    both.setString(FactoryOption::Date, 0, QStringLiteral("2011-05-01T10:20:30"), false);
    both.setString(FactoryOption::DigitizedDateTime, 0, QStringLiteral("2012-06-02T11:00:00.5"), false);
    ExifList two;
    two.copyMetaData(&both);
    EXPECT_EQ(two.getString(ExifList::kTIFFTAG_DIGITZEDDATETIME, 0, ok).toQString(),
              QStringLiteral("2012:06:02 11:00:00"));
    // Written under their own tags: SubSecTimeOriginal (37521) is the
    // date's, SubSecTimeDigitized (37522) the digitized date's.
    struct SubSeconds {
        const char* name;
        QString date, digitized;
        QByteArray original, digitizedWritten; // empty: no entry
    };
    const SubSeconds subSeconds[] = {
        {"both", QStringLiteral("2011-05-01T10:20:30.123"), QStringLiteral("2011-05-01T10:20:31.045"), "123", "045"},
        {"digitized only", QStringLiteral("2011-05-01T10:20:30"), QStringLiteral("2012-06-02T11:00:00.5"), "", "500"},
        {"date only", QStringLiteral("2011-05-01T10:20:30.7"), QString(), "700", "700"},
    };
    for (const SubSeconds& c : subSeconds) {
        SCOPED_TRACE(c.name);
        OptionList dates(true);
        dates.setString(FactoryOption::Date, 0, c.date, false);
        if (!c.digitized.isNull())
            dates.setString(FactoryOption::DigitizedDateTime, 0, c.digitized, false);
        ExifList written;
        written.copyMetaData(&dates);
        const QByteArray tiff = written.exifTiff(TiffDirectoryBuilder(false), true);
        auto device = deviceOver(tiff);
        Tiffer tiffer(*device, 0);
        Tiffer::Ifd ifd0(*device, tiffer.firstIfdOffset, 0, tiffer.littleEndian, 0);
        ifd0.parse({}, true);
        ASSERT_TRUE(ifd0.tags.contains(34665));
        Tiffer::Ifd exif(*device, ifd0.tags.value(34665)->value.toUInt(), 0, tiffer.littleEndian, 0);
        exif.parse({}, true);
        auto text = [&exif](int tag) {
            QByteArray bytes;
            if (!exif.tags.contains(tag))
                return QByteArray();
            if (exif.read(tag, bytes, true) == 0)
                bytes = exif.tags.value(tag)->value.toByteArray();
            return QByteArray(bytes.constData()); // up to the terminating zero
        };
        EXPECT_EQ(text(37521), c.original);
        EXPECT_EQ(text(37522), c.digitizedWritten);
    }

    OptionList bad(true);
    bad.setString(FactoryOption::Date, 0, QStringLiteral("2011-05-01"), false);
    bad.setString(FactoryOption::DigitizedDateTime, 0, QStringLiteral("soon"), false);
    ExifList untouched;
    untouched.setString(ExifList::kTIFFTAG_SUBSECTIMEDIGITIZED, 0, QStringLiteral("123"), false);
    DebugLines log;
    untouched.copyMetaData(&bad);
    EXPECT_TRUE(log.contains(QStringLiteral("Bad date format")));
    EXPECT_FALSE(untouched.contains(ExifList::kTIFFTAG_ORIGINALDATETIME, 0));
    EXPECT_EQ(untouched.getString(ExifList::kTIFFTAG_SUBSECTIMEDIGITIZED, 0, ok).toQString(), QStringLiteral("123"));
}

TEST_F(MetadataOutput, MergeGpsKeywordsAndIptcFields)
{
    OptionList version(true);
    version.setString(FactoryOption::GPSLatitude, 0, QStringLiteral("51,30.25N"), false);
    version.setString(FactoryOption::GPSLongitude, 0, QStringLiteral("5,3,7E"), false);
    version.setString(FactoryOption::GPSAltitude, 0, QStringLiteral("-15/1"), false);
    version.setString(FactoryOption::GPSVersionID, 0, QStringLiteral("2.2.0.0"), false);
    version.setString(FactoryOption::GPSTimeStamp, 0, QStringLiteral("2011-05-01T14:35:12.5Z"), false);
    version.setString(FactoryOption::GPSStatus, 0, QStringLiteral("V"), false);
    version.setString(FactoryOption::GPSMapDatum, 0, QStringLiteral("WGS-84"), false);
    version.setString(FactoryOption::subject, 0, QStringLiteral("from subject"), false);
    version.setString(FactoryOption::keywordlist, 0, QString(), false);
    version.setString(FactoryOption::Priority, 0, QStringLiteral("5"), false);
    version.setString(FactoryOption::City, 0, QString(), false);
    ExifList list;
    list.setString(ExifList::kGPSStatus, 0, QStringLiteral("A"), false);
    list.setString(ExifList::kCity, 0, QStringLiteral("Old"), false);
    list.copyMetaData(&version);
    bool ok = false;
    auto text = [&](int id) { return list.getString(id, 0, ok).toQString(); };
    EXPECT_EQ(text(ExifList::kGPSLatitudeRAT), QStringLiteral("51/1,30/1,90000/6000"));
    EXPECT_EQ(text(ExifList::kGPSLatitudeRef), QStringLiteral("N"));
    EXPECT_EQ(text(ExifList::kGPSLongitudeRAT), QStringLiteral(" 5/1, 3/1, 7/1"));
    EXPECT_EQ(text(ExifList::kGPSLongitudeRef), QStringLiteral("E"));
    EXPECT_EQ(text(ExifList::kGPSAltitudeRAT), QStringLiteral("15/1"));
    EXPECT_EQ(list.getInt(ExifList::kGPSAltitudeRef, 0, ok), 1);
    const int2Array versionId = list.getVariant(ExifList::kGPSVersionID, 0, ok).value<int2Array>();
    EXPECT_EQ(versionId.rows, 4);
    EXPECT_EQ(versionId.get(0, 1), 2);
    EXPECT_EQ(text(ExifList::kGPSDateStamp), QStringLiteral("2011:05:01"));
    EXPECT_EQ(text(ExifList::kGPSTimeStamp), QStringLiteral("14:35:12.500"));
    EXPECT_EQ(text(ExifList::kGPSStatus), QStringLiteral("A")); // the file's value stays
    EXPECT_EQ(text(ExifList::kGPSMapDatum), QStringLiteral("WGS-84"));
    EXPECT_EQ(text(ExifList::kSubject), QStringLiteral("from subject"));
    EXPECT_EQ(list.getInt(ExifList::kPriority, 0, ok), 5);
    EXPECT_TRUE(list.contains(ExifList::kCity, 0));
    EXPECT_EQ(text(ExifList::kCity), QString()); // set even when empty

    // Merging twice gives the same fields.
    ExifList twice;
    twice.setString(ExifList::kGPSStatus, 0, QStringLiteral("A"), false);
    twice.setString(ExifList::kCity, 0, QStringLiteral("Old"), false);
    twice.copyMetaData(&version);
    twice.copyMetaData(&version);
    for (int id : {int(ExifList::kGPSLatitudeRAT), int(ExifList::kGPSAltitudeRAT), int(ExifList::kSubject),
                   int(ExifList::kGPSTimeStamp)})
        EXPECT_EQ(twice.getString(id, 0, ok).toQString(), text(id));

    OptionList keywords(true);
    keywords.setString(FactoryOption::subject, 0, QStringLiteral("from subject"), false);
    keywords.setString(FactoryOption::keywordlist, 0, QStringLiteral("a,b"), false);
    ExifList k;
    k.copyMetaData(&keywords);
    EXPECT_EQ(k.getString(ExifList::kSubject, 0, ok).toQString(), QStringLiteral("a,b"));
}
