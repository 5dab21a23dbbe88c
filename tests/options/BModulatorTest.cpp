#include "OptionTestSupport.h"
#include "XmpTestSupport.h"

#include "options/BModulator.h"

#include <gtest/gtest.h>

namespace {

QString text(const BString& value)
{
    return value.toQString();
}

} // namespace

TEST(BModulatorTest, FromXmpStringConvertsByIdThenByType)
{
    struct Case
    {
        const char* xmp;
        int id;
        OptionTable::optionType type;
        QVariant expected; // invalid: no value
    };
    const Case cases[] = {
        {"2011-05-20T14:03:22Z", 126, OptionTable::eString, QString("2011-05-20 14:03:22")},
        {"2011-05-20T14:03:22.12+02:00", 4, OptionTable::eString,
         QString("2011-05-20 14:03:22.12+02:00")},
        {"2011-05-20T14:03:22.12+02:00", 99, OptionTable::eString, QString("120")},
        {"2011-05-20T14:03:22.5", 131, OptionTable::eString, QString("500")},
        {"2011-05-20T14:03:22", 98, OptionTable::eString, QVariant()},
        {"2011-05-20T14:03:22.000", 98, OptionTable::eString, QVariant()},
        {"yellow", 226, OptionTable::eInt, 2},
        {"PURPLE", 226, OptionTable::eInt, 5},
        {"Orange", 226, OptionTable::eInt, QVariant()},
        {"42", 171, OptionTable::eInt, 42},
        {"4.5", 171, OptionTable::eInt, 0},
        {"2.5", 46, OptionTable::eDouble, 2.5},
        {"TRUE", 72, OptionTable::eBool, true},
        {"yes", 72, OptionTable::eBool, false},
        {"  Paris \n", 138, OptionTable::eString, QString("Paris")},
    };
    for (const Case& c : cases) {
        const QVariant value = BModulator::fromXmpString(BString(c.xmp), c.id, c.type);
        EXPECT_EQ(value, c.expected) << c.xmp << " id " << c.id;
        EXPECT_EQ(value.isValid(), c.expected.isValid()) << c.xmp << " id " << c.id;
    }

    optiontest::MessageLog log;
    EXPECT_EQ(BModulator::fromXmpString(BString("x"), 162, OptionTable::eVariant), QVariant(false));
    EXPECT_TRUE(log.messages().contains("fromXmpString - invalid option type"));
}

TEST(BModulatorTest, XmpStringOfRationalsLabelsAndTexts)
{
    EXPECT_EQ(text(BModulator::xmpString(QString("28/10"), 140)), QString("28/10"));
    EXPECT_EQ(text(BModulator::xmpString(QString(" 1 / 250 "), 138)), QString("1/250"));
    EXPECT_EQ(text(BModulator::xmpString(QString("1/0"), 147)), QString("0/1"));
    EXPECT_EQ(text(BModulator::xmpString(QString("5"), 143)), QString("0/1"));
    EXPECT_EQ(text(BModulator::xmpString(3, 226)), QString("Green"));
    EXPECT_EQ(text(BModulator::xmpString(0, 226)), QString());
    EXPECT_EQ(text(BModulator::xmpString(6, 226)), QString());
    EXPECT_EQ(text(BModulator::xmpString(QString("  Canon \t EOS  "), 7)), QString("Canon EOS"));
}

TEST(BModulatorTest, DisplayStringTranslatesLabelsButXmpKeepsEnglish)
{
    EXPECT_EQ(text(BModulator::displayString(3, "label")), QString("Green"));
    EXPECT_EQ(text(BModulator::displayString(0, "label")), QString());
    EXPECT_EQ(text(BModulator::displayString(QString("Paris"), "City")), QString("Paris"));
    xmptest::GermanLabels german;
    EXPECT_EQ(text(BModulator::displayString(3, "label")), QString::fromUtf8("Grün"));
    EXPECT_EQ(text(BModulator::xmpString(3, 226)), QString("Green"));
    EXPECT_EQ(BModulator::labelIndex("green"), 3);
    EXPECT_EQ(BModulator::labelIndex(QString::fromUtf8("Grün")), -1);
}

TEST(BModulatorTest, DisplayStringWordsPicksLanguageTextsAndExposure)
{
    const struct
    {
        QVariant value;
        const char* name;
        const char* expected;
    } cases[] = {
        {0, "tag", "Untagged"},
        {1, "tag", "Tagged as Pick"},
        {2, "tag", "Tagged as Reject"},
        {7, "tag", "7"},
        {QString("x-default|Evening"), "title", "Evening"},
        {QString("de-DE| Abend |x"), "description", "Abend |x"},
        {QString("en-US|Free use"), "UsageTerms", "Free use"},
        {QString("(c) 2011|Me"), "rights", "(c) 2011|Me"},
        {QString("x-default|Evening"), "City", "x-default|Evening"},
        {5.6, "TIFFTAG_FNUMBER", "f/5.6"},
        {2.8, "TIFFTAG_MAXAPERTURE", "f/2.8"},
        {0.004, "TIFFTAG_EXPOSEURETIME", "1/250 sec"},
        {0.3, "TIFFTAG_EXPOSEURETIME", "1/3 sec"},
        {2.5, "TIFFTAG_EXPOSEURETIME", "2.5 sec"},
        {0.0, "TIFFTAG_EXPOSEURETIME", "0"},
        {QString("  Canon EOS "), "TIFFTAG_MODEL", "Canon EOS"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(BModulator::displayString(c.value, c.name)), QString::fromUtf8(c.expected)) << c.name;
}

TEST(BModulatorTest, QuotingForFileAndFolderNames)
{
    const QString raw = QStringLiteral("  a*b?c<d>e|f\"g:h/i\\j \t k  ");
    EXPECT_EQ(text(BModulator::quoteForFileName(BString(raw))), QStringLiteral("a_b_c_d_e_f_g_h_i_j k"));
    EXPECT_EQ(text(BModulator::quoteForDirectoryName(BString(raw))), QStringLiteral("a_b_c_d_e_f_g_h/i\\j k"));
    EXPECT_EQ(text(BModulator::quoteForFileName(BString(QString::fromUtf8("Zürich 12:00")))),
              QString::fromUtf8("Zürich 12_00"));
}

TEST(BModulatorTest, DateTextConversions)
{
    EXPECT_EQ(text(BModulator::exifToISODate(BString("2011:05:20 14:03:22"), BString("12"))),
              QString("2011-05-20T14:03:22.120"));
    EXPECT_EQ(text(BModulator::exifToSQLDate(BString("2011:05:20 14:03:22"), BString(""))),
              QString("2011-05-20 14:03:22.000"));
    // A clock time inside a daylight-saving gap is still a time.
    EXPECT_EQ(text(BModulator::exifToSQLDate(BString("2011:03:27 02:30:00"), BString("5"))),
              QString("2011-03-27 02:30:00.500"));
    for (const char* bad : {"", "2011-05-20 14:03:22", "2011:02:30 10:00:00", "2011:05:20"}) {
        EXPECT_EQ(text(BModulator::exifToSQLDate(BString(bad), BString("1"))), QString()) << bad;
        EXPECT_EQ(text(BModulator::exifToISODate(BString(bad), BString("1"))), QString()) << bad;
    }

    EXPECT_EQ(text(BModulator::fromISODateToSQLDate(BString("2011-05-20T14:03:22Z"))),
              QString("2011-05-20 14:03:22"));
    EXPECT_EQ(text(BModulator::fromISODateToSQLDate(BString("2011-05-20T14:03:22ZZ"))),
              QString("2011-05-20 14:03:22Z"));
    EXPECT_EQ(text(BModulator::fromISODateToSQLDate(BString("2011-05-20T14:03:22z"))),
              QString("2011-05-20 14:03:22z"));

    const std::pair<const char*, bool> offsets[] = {
        {"2011-05-20 14:03:22+02:00", true},  {"2011-05-20T14:03:22.120-0500", true},
        {"2011-05-20 14:03-07:00", true},     {"2011-05-20 14:03:22", false},
        {"2011-05-20T14:03:22Z", false},      {"2011-05-20", false},
    };
    for (const auto& [date, hasOffset] : offsets)
        EXPECT_EQ(BModulator::dateHasOffset(BString(date)), hasOffset) << date;

    const std::pair<const char*, const char*> millis[] = {
        {"", "000"}, {"5", "500"}, {"12", "120"}, {"1234", "123"}, {" 7 ", "700"}};
    for (const auto& [digits, expected] : millis)
        EXPECT_EQ(text(BModulator::subsecToMillisec(BString(digits))), QString(expected)) << digits;
}

TEST(BModulatorTest, StoredDatesParseAndFormat)
{
    const QDateTime plain = BModulator::toQDateTime(BString("2011-05-20 14:03:22.12"));
    ASSERT_TRUE(plain.isValid());
    EXPECT_EQ(plain.timeSpec(), Qt::UTC);
    EXPECT_EQ(plain.time(), QTime(14, 3, 22, 120));
    EXPECT_EQ(text(BModulator::toSQLDate(plain)), QString("2011-05-20 14:03:22.120"));

    // The clock time stays as written; the offset is kept beside it.
    const QDateTime zoned = BModulator::toQDateTime(BString("2011-05-20T14:03:22+02:00"));
    ASSERT_TRUE(zoned.isValid());
    EXPECT_EQ(zoned.time(), QTime(14, 3, 22));
    EXPECT_EQ(zoned.offsetFromUtc(), 7200);
    EXPECT_EQ(BModulator::toQDateTime(BString("2011-05-20T14:03:22-0530")).offsetFromUtc(), -19800);
    EXPECT_EQ(BModulator::toQDateTime(BString("2011-05-20T14:03:22Z")),
              QDateTime(QDate(2011, 5, 20), QTime(14, 3, 22), Qt::UTC));
    // Catalog dates carry no zone suffix.
    EXPECT_EQ(text(BModulator::toSQLDate(zoned)), QString("2011-05-20 14:03:22.000"));
    EXPECT_EQ(text(BModulator::toSQLDate(QDateTime())), QString());

    optiontest::MessageLog log;
    for (const char* bad : {"yesterday", "2011-02-30 10:00:00", "2011-05-20", "2011-05-20 25:00:00"})
        EXPECT_FALSE(BModulator::toQDateTime(BString(bad)).isValid()) << bad;
    EXPECT_TRUE(log.messages().contains("Bad date format \"yesterday\""));
}

TEST(BModulatorTest, IptcCharacterSetEscapes)
{
    const BModulator modulator;
    EXPECT_EQ(text(modulator.IPTCCodeToCodecName("\x1b%G", 3)), QString("UTF-8"));
    EXPECT_EQ(text(modulator.IPTCCodeToCodecName("\x1b%G", 2)), QString());
    EXPECT_EQ(text(modulator.IPTCCodeToCodecName("\x1b(B", 3)), QString());
    EXPECT_EQ(text(modulator.IPTCCodeToCodecName(nullptr, 0)), QString());
}
