// The fixed list of sort keys.
#include "ui/filter/SortFields.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

TEST(SortFieldsTest, FixedThirteenKeys)
{
    SortFields* fields = SortFields::instance();
    EXPECT_EQ(fields, SortFields::instance());
    const QList<SortField> list = fields->fields();
    ASSERT_EQ(list.size(), 13);
    const char* const values[] = {"V.name", "V.sortdate", "V.rating", "V.label", "V.tag", "C.userOrder",
                                  "Focal Length", "Shutter Speed", "F-Number", "ISO", "Flash", "Metering Mode",
                                  "Whitebalance Mode"};
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].kind, i < 5 ? 1 : i == 5 ? 0 : 2);
        EXPECT_EQ(list[i].value.toString().toStdString(), values[i]);
    }
    EXPECT_EQ(list[SortFields::kCustomIndex].name, QStringLiteral("Custom"));
    EXPECT_EQ(list[12].name, QStringLiteral("White Balance Mode"));

    QSignalSpy changed(fields, &SortFields::listChanged);
    fields->metadataUpdated();
    EXPECT_EQ(changed.count(), 1);
    const QList<SortField> again = fields->fields();
    ASSERT_EQ(again.size(), list.size());
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(again[i].name, list[i].name);
        EXPECT_EQ(again[i].kind, list[i].kind);
        EXPECT_EQ(again[i].value, list[i].value);
    }
}

} // namespace
