#include "OptionTestSupport.h"

#include "options/OptionList.h"

#include <gtest/gtest.h>

using namespace optiontest;

namespace {

const QString kHeader = "------- Option List -------------------------------------";
const QString kFooter = "---------------------------------------------------------\n\n";

} // namespace

TEST(OptionListDump, EmptyListWritesHeaderAndFooterOnly)
{
    buildTables();
    OptionList list(true);
    MessageLog log;
    list.printOptions();
    EXPECT_EQ(log.messages(), QStringList({kHeader, kFooter}));
}

TEST(OptionListDump, ListsPresentOptionsInSlotOrder)
{
    buildTables();
    OptionList list(true);
    list.setString(kTitle, 0, "", false);
    list.setVariant(kCurvePoints, 0, QVariant::fromValue(intArray(4, 1, {2, 2, 2, 2})), false);
    list.setDouble(kExposure, 0, 0.5, false);
    list.setBool(kSharpenOn, 0, true, false);
    const QStringList lines = {
        "ID:  46 \tName:  \"exposureval\" \tGroup:  \"Exposure\" \tValue:  \"0.5\"",
        "ID:  72 \tName:  \"sharpenon\" \tGroup:  \"Sharpening\" \tValue:  \"true\"",
        "ID:  128 \tName:  \"title\" \tGroup:  \"IPTC\" \tValue:  \"\"",
        "ID:  162 \tName:  \"curves_m_cn\" \tGroup:  \"Curves\" \tValue:  \"4,1,2,2,2,2\"",
    };
    {
        MessageLog log;
        list.printOptions();
        EXPECT_EQ(log.messages(), QStringList() << kHeader << lines << kFooter);
    }

    // The stream form writes the same items into one message.
    MessageLog log;
    qDebug() << list;
    ASSERT_EQ(log.messages().size(), 1);
    const QString message = log.messages().first();
    EXPECT_TRUE(message.startsWith(kHeader + " ID:  46 ")) << message.toStdString();
    EXPECT_TRUE(message.contains("\"4,1,2,2,2,2\" \n ")) << message.toStdString();
    EXPECT_TRUE(message.endsWith(kFooter)) << message.toStdString();
    EXPECT_EQ(message.count("\tName: "), 4);
}
