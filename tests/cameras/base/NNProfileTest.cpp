#include "cameras/base/NNProfile.h"

#include <gtest/gtest.h>

#include <vector>

TEST(NNProfile, FilingReplacesASlotAndRefusesLevelsWithout)
{
    NNProfile_tag record;
    record.name = QStringLiteral("AUTO");
    const std::vector<unsigned char> first(960, 1), second(960, 2);

    ASSERT_TRUE(record.file(0, first.data(), 960));
    const unsigned char* firstCopy = record.profiles[0];
    EXPECT_NE(firstCopy, first.data()) << "a copy, not the caller's bytes";
    ASSERT_TRUE(record.file(0, second.data(), 960));
    EXPECT_EQ(record.lengths[0], 960);
    EXPECT_EQ(std::vector<unsigned char>(record.profiles[0], record.profiles[0] + 960), second);

    struct Case
    {
        int mip;
        int length;
    };
    for (const Case c : {Case{-1, 960}, Case{5, 960}, Case{1, 0}}) {
        EXPECT_FALSE(record.file(c.mip, first.data(), c.length)) << c.mip;
    }
    for (int mip = 1; mip < NNProfile_tag::kSlots; ++mip) {
        EXPECT_EQ(record.profiles[mip], nullptr) << mip;
        EXPECT_EQ(record.lengths[mip], 0) << mip;
    }
    ASSERT_TRUE(record.file(4, first.data(), 960));
    EXPECT_EQ(record.profiles[4][959], 1);
}
