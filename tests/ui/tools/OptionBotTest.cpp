#include "ui/tools/OptionBot.h"

#include <gtest/gtest.h>

namespace {

TEST(OptionBotTest, ToneChoicesMapBothWaysAndUnknownValuesGiveZero)
{
    OptionBot& bot = OptionBot::instance();
    ASSERT_TRUE(bot.contains(QStringLiteral("newTone")));
    const OptionTransformer& tone = bot.transformer(QStringLiteral("newTone"));
    // Stored value -> shown index, as the combo lists the choices.
    const int shown[9] = {4, 1, 7, 8, 0, 2, 3, 5, 6};
    for (int value = 0; value < 9; ++value) {
        SCOPED_TRACE(value);
        EXPECT_EQ(tone.xformFromOption(value), shown[value]);
        EXPECT_EQ(tone.xformFromDisplay(shown[value]), value);
    }
    EXPECT_EQ(tone.xformFromOption(9), 0);
    EXPECT_EQ(tone.xformFromOption(-1), 0);
    EXPECT_EQ(tone.xformFromDisplay(9), 0);
    EXPECT_EQ(tone.xformFromDisplay(-1), 0);
}

TEST(OptionBotTest, NamesAreExactAndAskingAddsAnEmptyTransformer)
{
    OptionBot& bot = OptionBot::instance();
    EXPECT_FALSE(bot.contains(QStringLiteral("newtone")));
    EXPECT_FALSE(bot.contains(QStringLiteral("NEWTONE")));
    const QString name = QStringLiteral("toneWithoutTable");
    ASSERT_FALSE(bot.contains(name));
    const OptionTransformer& empty = bot.transformer(name);
    EXPECT_TRUE(bot.contains(name));
    EXPECT_EQ(empty.name(), name);
    EXPECT_EQ(empty.xformFromOption(3), 0);
    EXPECT_EQ(empty.xformFromDisplay(3), 0);
}

} // namespace
