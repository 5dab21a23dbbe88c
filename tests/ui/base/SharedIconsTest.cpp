// Icons of image files made once per file: the same file gives the same
// icon (one engine, one set of rendered pixmaps), and a file that is missing
// is looked for again rather than remembered as missing.
#include "ui/base/SharedIcons.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(SharedIconsTest, OneIconPerFileAndAMissingFileIsTriedAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString svg = dir.filePath(QStringLiteral("mark.svg"));
    {
        QFile file(svg);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                   "<rect width=\"16\" height=\"16\" fill=\"#ff0000\"/></svg>");
    }
    const QIcon first = sharedIcon(svg);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(sharedIcon(svg).cacheKey(), first.cacheKey());
    const QImage drawn = first.pixmap(16, 16).toImage();
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn.pixelColor(8, 8), QColor(Qt::red));

    const QString later = dir.filePath(QStringLiteral("later.png"));
    EXPECT_TRUE(sharedIcon(later).pixmap(8, 8).isNull());
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(later));
    const QIcon found = sharedIcon(later);
    ASSERT_FALSE(found.isNull());
    EXPECT_EQ(found.pixmap(8, 8).toImage().pixelColor(4, 4), QColor(Qt::blue));
}

} // namespace
