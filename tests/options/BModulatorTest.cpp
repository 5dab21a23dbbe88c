#include "OptionTestSupport.h"
#include "XmpTestSupport.h"

#include "core/state/Globals.h"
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

// Every standard value of each enumerated EXIF field, values just outside
// an enumeration, the units, GPS positions and the white balance menu.
TEST(BModulatorTest, DisplayStringWordsExifEnumerationsUnitsAndGps)
{
    const struct
    {
        QVariant value;
        const char* name;
        const char* expected;
    } cases[] = {
        {0, "TIFFTAG_METERINGMODE", "Unknown"},
        {1, "TIFFTAG_METERINGMODE", "Average"},
        {2, "TIFFTAG_METERINGMODE", "Center-weighted average"},
        {3, "TIFFTAG_METERINGMODE", "Spot"},
        {4, "TIFFTAG_METERINGMODE", "Multi-spot"},
        {5, "TIFFTAG_METERINGMODE", "Pattern"},
        {6, "TIFFTAG_METERINGMODE", "Partial"},
        {255, "TIFFTAG_METERINGMODE", "Other"},
        {7, "TIFFTAG_METERINGMODE", "7"},
        {0, "TIFFTAG_EXPOSUREPROGRAM", "Not defined"},
        {1, "TIFFTAG_EXPOSUREPROGRAM", "Manual"},
        {2, "TIFFTAG_EXPOSUREPROGRAM", "Normal program"},
        {3, "TIFFTAG_EXPOSUREPROGRAM", "Aperture priority"},
        {4, "TIFFTAG_EXPOSUREPROGRAM", "Shutter priority"},
        {5, "TIFFTAG_EXPOSUREPROGRAM", "Creative program"},
        {6, "TIFFTAG_EXPOSUREPROGRAM", "Action program"},
        {7, "TIFFTAG_EXPOSUREPROGRAM", "Portrait mode"},
        {8, "TIFFTAG_EXPOSUREPROGRAM", "Landscape mode"},
        {9, "TIFFTAG_EXPOSUREPROGRAM", "9"},
        {0, "TIFFTAG_EXPMODE", "Auto exposure"},
        {1, "TIFFTAG_EXPMODE", "Manual exposure"},
        {2, "TIFFTAG_EXPMODE", "Auto bracket"},
        {0, "TIFFTAG_WBMODE", "Auto white balance"},
        {1, "TIFFTAG_WBMODE", "Manual white balance"},
        {0, "TIFFTAG_LIGHT", "Unknown"},
        {1, "TIFFTAG_LIGHT", "Daylight"},
        {2, "TIFFTAG_LIGHT", "Fluorescent"},
        {3, "TIFFTAG_LIGHT", "Tungsten (incandescent light)"},
        {4, "TIFFTAG_LIGHT", "Flash"},
        {9, "TIFFTAG_LIGHT", "Fine weather"},
        {10, "TIFFTAG_LIGHT", "Cloudy weather"},
        {11, "TIFFTAG_LIGHT", "Shade"},
        {12, "TIFFTAG_LIGHT", "Daylight fluorescent (D 5700 - 7100K)"},
        {13, "TIFFTAG_LIGHT", "Day white fluorescent (N 4600 - 5500K)"},
        {14, "TIFFTAG_LIGHT", "Cool white fluorescent (W 3800 - 4500K)"},
        {15, "TIFFTAG_LIGHT", "White fluorescent (WW 3250 - 3800K)"},
        {16, "TIFFTAG_LIGHT", "Warm white fluorescent (L 2600 - 3250K)"},
        {17, "TIFFTAG_LIGHT", "Standard light A"},
        {18, "TIFFTAG_LIGHT", "Standard light B"},
        {19, "TIFFTAG_LIGHT", "Standard light C"},
        {20, "TIFFTAG_LIGHT", "D55"},
        {21, "TIFFTAG_LIGHT", "D65"},
        {22, "TIFFTAG_LIGHT", "D75"},
        {23, "TIFFTAG_LIGHT", "D50"},
        {24, "TIFFTAG_LIGHT", "ISO studio tungsten"},
        {255, "TIFFTAG_LIGHT", "Other light source"},
        {5, "TIFFTAG_LIGHT", "5"},
        {1, "TIFFTAG_ORIENTATION", "Top-left"},
        {2, "TIFFTAG_ORIENTATION", "Top-right"},
        {3, "TIFFTAG_ORIENTATION", "Bottom-right"},
        {4, "TIFFTAG_ORIENTATION", "Bottom-left"},
        {5, "TIFFTAG_ORIENTATION", "Left-top"},
        {6, "TIFFTAG_ORIENTATION", "Right-top"},
        {7, "TIFFTAG_ORIENTATION", "Right-bottom"},
        {8, "TIFFTAG_ORIENTATION", "Left-bottom"},
        {0, "TIFFTAG_ORIENTATION", "0"},
        {1, "TIFFTAG_RESOLUTIONUNIT", "No absolute unit"},
        {2, "TIFFTAG_RESOLUTIONUNIT", "Inch"},
        {3, "TIFFTAG_RESOLUTIONUNIT", "Centimeter"},
        {3, "TIFFTAG_FOCALUNIT", "Centimeter"},
        {0, "TIFFTAG_CAPT", "Standard"},
        {1, "TIFFTAG_CAPT", "Landscape"},
        {2, "TIFFTAG_CAPT", "Portrait"},
        {3, "TIFFTAG_CAPT", "Night scene"},
        {0, "TIFFTAG_CONT", "Normal"},
        {1, "TIFFTAG_CONT", "Soft"},
        {2, "TIFFTAG_CONT", "Hard"},
        {0, "TIFFTAG_SAT", "Normal"},
        {1, "TIFFTAG_SAT", "Low saturation"},
        {2, "TIFFTAG_SAT", "High saturation"},
        {0, "TIFFTAG_SHARP", "Normal"},
        {1, "TIFFTAG_SHARP", "Soft"},
        {2, "TIFFTAG_SHARP", "Hard"},
        {1, "TIFFTAG_DIST", "Macro"},
        {3, "TIFFTAG_DIST", "Distant view"},
        {0x00, "TIFFTAG_FLASH", "Flash did not fire"},
        {0x01, "TIFFTAG_FLASH", "Flash fired"},
        {0x05, "TIFFTAG_FLASH", "Flash fired, return light not detected"},
        {0x07, "TIFFTAG_FLASH", "Flash fired, return light detected"},
        {0x09, "TIFFTAG_FLASH", "Flash fired, compulsory flash mode"},
        {0x10, "TIFFTAG_FLASH", "Flash did not fire, compulsory flash mode"},
        {0x18, "TIFFTAG_FLASH", "Flash did not fire, auto mode"},
        {0x19, "TIFFTAG_FLASH", "Flash fired, auto mode"},
        {0x1F, "TIFFTAG_FLASH", "Flash fired, auto mode, return light detected"},
        {0x20, "TIFFTAG_FLASH", "No flash function"},
        {0x41, "TIFFTAG_FLASH", "Flash fired, red-eye reduction mode"},
        {0x59, "TIFFTAG_FLASH", "Flash fired, auto mode, red-eye reduction mode"},
        {50.0, "TIFFTAG_FOCALLENGTH", "50 mm"},
        {18.5, "TIFFTAG_FOCALLENGTH", "18.5 mm"},
        {0.0, "TIFFTAG_FOCALLENGTH", "0"},
        {75, "TIFFTAG_FL35", "75 mm"},
        {QString("7/10"), "TIFFTAG_EXPOSUREBIASRAT", "+0.7 EV"},
        {QString("-2/3"), "TIFFTAG_EXPOSUREBIASRAT", "-0.7 EV"},
        {QString("1/1"), "TIFFTAG_EXPOSUREBIASRAT", "+1 EV"},
        {QString("0/1"), "TIFFTAG_EXPOSUREBIASRAT", "0 EV"},
        {QString("1/0"), "TIFFTAG_EXPOSUREBIASRAT", "1/0"},
        {QString("32/10"), "GPSAltitude", "3.2 m"},
        {QString("-125/10"), "GPSAltitude", "-12.5 m"},
        {QString("35"), "GPSAltitude", "35 m"},
        {0, "GPSAltitudeRef", "Above sea level"},
        {1, "GPSAltitudeRef", "Below sea level"},
        {QString("48,51.396N"), "GPSLatitude", "48\u00B0 51' 23.76\" N"},
        {QString("2,21.132E"), "GPSLongitude", "2\u00B0 21' 7.92\" E"},
        {QString("33,52,8S"), "GPSLatitude", "33\u00B0 52' 8.00\" S"},
        {QString("73,59.99999W"), "GPSLongitude", "74\u00B0 0' 0.00\" W"},
        {QString("48.8566"), "GPSLatitude", "48\u00B0 51' 23.76\" N"},
        {QString("-2.3522"), "GPSLongitude", "2\u00B0 21' 7.92\" W"},
        {QString("north"), "GPSLatitude", "north"},
        {0, "whitetype", "Incandescent"},
        {1, "whitetype", "Fluorescent"},
        {2, "whitetype", "Sunny"},
        {3, "whitetype", "Cloudy"},
        {4, "whitetype", "Shady"},
        {5, "whitetype", "Flash"},
        {6, "whitetype", "Click White"},
        {7, "whitetype", "Custom Kelvin"},
        {8, "whitetype", "8"},
        {3, "rating", "3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(BModulator::displayString(c.value, c.name)), QString::fromUtf8(c.expected))
            << c.name << " " << c.value.toString().toStdString();
}

// The display date format preference shapes the three date fields; an
// unreadable date keeps its text.
TEST(BModulatorTest, DisplayStringShowsDatesInTheDisplayFormat)
{
    Globals state;
    Globals* const saved = globals;
    globals = &state;
    state.dateFormat = BString("dd.MM.yyyy HH:mm");
    EXPECT_EQ(text(BModulator::displayString(QString("2011-05-20 14:03:22.120"), "Date")), QString("20.05.2011 14:03"));
    EXPECT_EQ(text(BModulator::displayString(QString("2011-05-20 14:03:22+02:00"), "DigitizedDateTime")),
              QString("20.05.2011 14:03"));
    EXPECT_EQ(text(BModulator::displayString(QString("2011-05-20 04:05:06"), "GPSTimeStamp")), QString("20.05.2011 04:05"));
    state.dateFormat = BString();
    EXPECT_EQ(text(BModulator::displayString(QString("2011-05-20 16:03:22"), "Date")), QString("2011-05-20 4:03:22 pm"));
    EXPECT_EQ(text(BModulator::displayString(QString("sometime"), "Date")), QString("sometime"));
    EXPECT_EQ(text(BModulator::displayString(QString(), "Date")), QString());
    globals = saved;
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
