#include "ui/output/batch/Printers.h"

#include <gtest/gtest.h>

TEST(PrintersTest, NamesMatchExactlyAndEmptyNeverMatches)
{
    const QStringList available{QStringLiteral("Office_Laser"), QStringLiteral("Photo R3000")};
    EXPECT_TRUE(tarvel::printerNamed(QStringLiteral("Photo R3000"), available));
    EXPECT_FALSE(tarvel::printerNamed(QStringLiteral("office_laser"), available));
    EXPECT_FALSE(tarvel::printerNamed(QStringLiteral("Photo"), available));
    EXPECT_FALSE(tarvel::printerNamed(QString(), {QString()}));
    EXPECT_FALSE(tarvel::printerExists(QString()));
}
