#include "core/files/ImageUtils.h"
#include "core/state/ModifierKeys.h"

#include "../FakeCameraExtensions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeySequence>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

void imageUtilsWriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

} // namespace

TEST(ImageUtilsTest, SupportedImageExtension)
{
    FakeCameraExtensions cameras;
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.CR2")));
    struct Case { const char* name; bool create; bool expected; };
    const Case cases[] = {
        {"IMG_1.CR2", true, true},
        {"img_1.cr2", true, true},
        {"shot.dng", true, true},
        {"folder.CR2", false, false}, // a folder
        {"IMG_1.CR2.xmp", true, false},
        {"IMG_1.TQX", true, false},
        {"notes.txt", true, false},
        {"CR2", true, false},          // no "."
        {"missing.NEF", false, true},  // existence is the caller's question
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (c.create)
            imageUtilsWriteFile(path, "x");
        EXPECT_EQ(supportedImageExtension(QFileInfo(path)), c.expected) << c.name;
    }
}

TEST(ImageUtilsTest, SupportedImageExtensionWithoutReaders)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IMG_1.CR2"));
    imageUtilsWriteFile(path, "x");
    EXPECT_FALSE(supportedImageExtension(QFileInfo(path)));
}

TEST(ImageUtilsTest, ReadsLegacyWorkQueues)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray content;
        QString expectedName;
        QKeySequence expectedKey;
        QStringList expectedFiles;
    };
    const QString keep = QStringLiteral("unchanged");
    const QKeySequence keepKey(Qt::Key_F1);
    const Case cases[] = {
        {"full", "Queue one\r\nCtrl+Shift+K\n/a/b.CR2\n\n/c d/e.NEF\n", QStringLiteral("Queue one"),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K),
         {QStringLiteral("old"), QStringLiteral("/a/b.CR2"), QString(), QStringLiteral("/c d/e.NEF")}},
        {"no final line feed", "Q\nAlt+1\n/x.dng", QStringLiteral("Q"), QKeySequence(Qt::ALT | Qt::Key_1),
         {QStringLiteral("old"), QStringLiteral("/x.dng")}},
        {"name only", "Only a name", QStringLiteral("Only a name"), keepKey, {QStringLiteral("old")}},
        {"empty", "", keep, keepKey, {QStringLiteral("old")}},
        {"utf-8", "Caf\xc3\xa9\n\n", QStringLiteral("Caf\u00e9"), QKeySequence(), {QStringLiteral("old")}},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".work"));
        imageUtilsWriteFile(path, c.content);
        QStringList files{QStringLiteral("old")};
        QString name = keep;
        QKeySequence key = keepKey;
        EXPECT_TRUE(readTj4WorkQueue(path, files, name, key)) << c.name;
        EXPECT_EQ(name, c.expectedName) << c.name;
        EXPECT_EQ(key, c.expectedKey) << c.name;
        EXPECT_EQ(files, c.expectedFiles) << c.name;
    }

    QStringList files;
    QString name = keep;
    QKeySequence key;
    EXPECT_FALSE(readTj4WorkQueue(dir.filePath(QStringLiteral("missing.work")), files, name, key));
    EXPECT_EQ(name, keep);
}

TEST(ImageUtilsTest, SwapsByteOrderOfWholeArrays)
{
    quint32 values32[2];
    const unsigned char in32[] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(values32, in32, sizeof in32);
    swapEndianArray32(values32, 2);
    const unsigned char out32[] = {4, 3, 2, 1, 8, 7, 6, 5};
    EXPECT_EQ(std::memcmp(values32, out32, sizeof out32), 0);
    swapEndianArray32(values32, 0);
    EXPECT_EQ(std::memcmp(values32, out32, sizeof out32), 0);

    quint16 values16[3] = {0x0102, 0xa0b0, 0x00ff};
    swapEndianArray16(values16, 2); // the third stays
    EXPECT_EQ(values16[0], 0x0201);
    EXPECT_EQ(values16[1], 0xb0a0);
    EXPECT_EQ(values16[2], 0x00ff);

    quint64 values64[1] = {0x0102030405060708ull};
    swapEndianArray64(values64, 1);
    EXPECT_EQ(values64[0], 0x0807060504030201ull);

    swapEndianArray16(nullptr, 5);
    swapEndianArray32(nullptr, 5);
    swapEndianArray64(nullptr, 5);
}

TEST(ImageUtilsTest, PainterZoomIsTheVerticalScale)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    struct Case { const char* name; QTransform transform; qreal expected; };
    const Case cases[] = {
        {"identity", QTransform(), 1.0},
        {"scaled 2 by 3", QTransform::fromScale(2, 3), 3.0},
        {"rotated and scaled", QTransform().rotate(90).scale(2, 2), 2.0},
        {"translation has no effect", QTransform::fromTranslate(50, -7).scale(1, 0.25), 0.25},
    };
    for (const Case& c : cases) {
        QPainter painter(&image);
        painter.setWorldTransform(c.transform);
        EXPECT_NEAR(painterZoom(painter), c.expected, 1e-12) << c.name;
    }
}

TEST(ImageUtilsTest, QuickSelectFindsTheLowerMedian)
{
    struct Case { std::vector<quint16> values; quint16 expected; };
    const Case cases[] = {
        {{4, 1, 3, 2}, 2},
        {{5, 1, 3}, 3},
        {{9}, 9},
        {{7, 7}, 7},
        {{2, 1}, 1},
    };
    for (Case c : cases)
        EXPECT_EQ(quick_select(c.values.data(), int(c.values.size())), c.expected);

    // Against a full sort, with many repeated samples as in flat image areas.
    std::mt19937 random(42);
    for (int count = 1; count < 300; ++count) {
        std::vector<quint16> values(static_cast<size_t>(count));
        const int range = count % 3 == 0 ? 4 : 65536;
        for (quint16& value : values)
            value = quint16(random() % range);
        std::vector<quint16> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(quick_select(values.data(), count), sorted[size_t(count - 1) / 2]) << count;
        std::sort(values.begin(), values.end());
        EXPECT_EQ(values, sorted) << "reordered, not changed";
    }
}

TEST(ImageUtilsTest, ModifierKeysWithoutAGuiApplicationAreNotHeld)
{
    // The core tests run under a plain QCoreApplication: asking must not crash.
    EXPECT_FALSE(shiftKeyPressed());
    EXPECT_FALSE(altKeyPressed());
    EXPECT_FALSE(controlKeyPressed());
}
