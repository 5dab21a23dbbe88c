// IPTC-NAA blocks: which datasets become which fields, joined lists, the
// block's character set, and blocks that end, pad or lie about lengths.
#include "exif/ExifList.h"

#include "ExifTestSupport.h"

#include <gtest/gtest.h>

using namespace tifftest;

namespace {

QByteArray dataset(int record, int number, const QByteArray& data)
{
    QByteArray head(5, '\0');
    head[0] = '\x1C';
    head[1] = char(record);
    head[2] = char(number);
    head[3] = char(data.size() >> 8);
    head[4] = char(data.size() & 0xFF);
    return head + data;
}

void parse(ExifList& list, const QByteArray& block)
{
    EXPECT_FALSE(list.parseIPTC(block.constData(), block.size()));
}

QString field(const ExifList& list, const char* name)
{
    return list.getString(QLatin1String(name)).toQString();
}

class ExifIptcTest : public testing::Test
{
protected:
    void SetUp() override { ExifList::buildFactoryDefaults(); }
};

} // namespace

TEST_F(ExifIptcTest, EditorialDatasetsBecomeTheirFields)
{
    const struct {
        int number;
        const char* field;
    } mapped[] = {
        {4, "IntellectualGenre"}, {5, "title"},         {15, "Category"},   {20, "SupplementalCategory"},
        {25, "subject"},          {40, "Instructions"}, {55, "Date"},       {60, "Time"},
        {62, "DigitizedDate"},    {63, "DigitizedTime"}, {80, "creator"},   {85, "AuthorsPosition"},
        {90, "City"},             {92, "Location"},     {95, "State"},      {100, "CountryCode"},
        {101, "Country"},         {103, "TransmissionReference"}, {105, "Headline"}, {110, "Credit"},
        {115, "Source"},          {116, "rights"},      {120, "description"}, {122, "CaptionWriter"},
    };
    QByteArray block;
    for (const auto& m : mapped)
        block += dataset(2, m.number, "value " + QByteArray::number(m.number));
    block += dataset(2, 10, "5");                 // Urgency, an integer field
    block += dataset(2, 0, QByteArray("\0\x04", 2)); // Record Version: not a field
    block += dataset(2, 200, "unknown dataset");
    block += dataset(3, 5, "another record");

    ExifList list;
    parse(list, block);
    for (const auto& m : mapped)
        EXPECT_EQ(field(list, m.field), QStringLiteral("value %1").arg(m.number)) << m.field;
    EXPECT_EQ(list.getInt(QStringLiteral("Priority")), 5);
    EXPECT_EQ(list.count(), int(std::size(mapped)) + 1) << "nothing else is stored";
}

TEST_F(ExifIptcTest, RepeatedKeywordsAndCategoriesJoinOthersAreReplaced)
{
    const QByteArray block = dataset(2, 25, "sky") + dataset(2, 25, "") + dataset(2, 25, "sea")
        + dataset(2, 20, "nature") + dataset(2, 20, "travel") + dataset(2, 5, "first")
        + dataset(2, 5, "second");
    ExifList list;
    list.setString(QStringLiteral("subject"), 0, QStringLiteral("clouds"));
    parse(list, block);
    EXPECT_EQ(field(list, "subject"), QStringLiteral("clouds,sky,sea")) << "an empty keyword adds no comma";
    EXPECT_EQ(field(list, "SupplementalCategory"), QStringLiteral("nature,travel"));
    EXPECT_EQ(field(list, "title"), QStringLiteral("second"));

    parse(list, block);
    EXPECT_EQ(field(list, "subject"), QStringLiteral("clouds,sky,sea,sky,sea"));
    EXPECT_EQ(field(list, "title"), QStringLiteral("second"));
}

// Without a declaration, under the UTF-8 one and under one the reader does
// not know, bytes that are valid UTF-8 are UTF-8 and any others Latin-1.
TEST_F(ExifIptcTest, TextsDecodeByTheOneRuleOrTheDeclaredSet)
{
    const QByteArray utf8 = "caf\xC3\xA9 n\xC2\xBA 5";
    const QByteArray latin1 = "caf\xE9 n\xBA 5";
    const QString text = QStringLiteral("caf\u00E9 n\u00BA 5");
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray caption;
        QString expected;
        bool logged;
    };
    const Case cases[] = {
        {"UTF-8 without a declaration", QByteArray(), utf8, text, false},
        {"Latin-1 without a declaration", QByteArray(), latin1, text, false},
        {"UTF-8 declared", dataset(1, 90, "\x1B%G"), utf8, text, false},
        {"Latin-1 bytes under the UTF-8 declaration", dataset(1, 90, "\x1B%G"), latin1, text, false},
        {"CJK and emoji declared", dataset(1, 90, "\x1B%G"), QStringLiteral("\u6e2f\u306e\u5915\u713c\u3051 \U0001F305").toUtf8(),
         QStringLiteral("\u6e2f\u306e\u5915\u713c\u3051 \U0001F305"), false},
        {"an unknown declaration keeps the rule", dataset(1, 90, "\x1B(B"), latin1, text, true},
        {"a declaration of 32 bytes is passed over", dataset(1, 90, QByteArray("\x1B%G") + QByteArray(29, ' ')), utf8,
         text, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DebugLines log;
        ExifList list;
        parse(list, c.before + dataset(2, 120, c.caption));
        EXPECT_EQ(field(list, "description"), c.expected);
        EXPECT_EQ(log.contains(QStringLiteral("Codec escape code not recognized \"\x1B(B\" defaulting to \"UTF-8 or Latin-1\"")),
                  c.logged)
            << log.lines().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(ExifIptcTest, LengthsNeverReachBeyondTheBlock)
{
    const QByteArray title = dataset(2, 5, "Title");
    // An extended dataset: 0x8004 announces a 4-byte length (here 3).
    const QByteArray extended = QByteArray("\x1C\x02\x78\x80\x04\x00\x00\x00\x03" "abc", 12);
    struct Case {
        const char* name;
        QByteArray block;
        const char* title;
        const char* description;
        bool tooLarge;
    };
    const Case cases[] = {
        {"a zero byte ends the text", dataset(2, 120, QByteArray("before\0after", 12)), "", "before", false},
        {"an extended dataset is refused and skipped whole", extended + title, "Title", "", true},
        {"a dataset cut by the end of the block is dropped", title + dataset(2, 120, "caption").left(9), "Title", "",
         false},
        {"a head cut by the end of the block", title + QByteArray("\x1C\x02", 2), "Title", "", false},
        {"a block that does not start with a dataset", QByteArray(1, '\0') + title, "", "", false},
        {"padding after the datasets", title + QByteArray(8, '\0') + dataset(2, 120, "late"), "Title", "", false},
        {"an extended length of 9 bytes", QByteArray("\x1C\x02\x78\x80\x09", 5) + QByteArray(9, '\xFF') + title, "",
         "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DebugLines log;
        ExifList list;
        // A copy of exactly the block's bytes, so that reading past it is
        // seen by the address sanitizer.
        std::vector<char> bytes(c.block.begin(), c.block.end());
        EXPECT_FALSE(list.parseIPTC(bytes.data(), int(bytes.size())));
        EXPECT_EQ(field(list, "title"), QLatin1String(c.title));
        EXPECT_EQ(field(list, "description"), QLatin1String(c.description));
        EXPECT_EQ(log.contains(QStringLiteral("trying to load too large an IPTC field")), c.tooLarge);
    }
    ExifList list;
    EXPECT_FALSE(list.parseIPTC(nullptr, 10));
    EXPECT_FALSE(list.parseIPTC(title.constData(), 0));
    EXPECT_EQ(list.count(), 0);
}
