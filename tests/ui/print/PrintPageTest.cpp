#include "PrintRenderFixture.h"

#include "SettingsTestSupport.h"
#include "TaskTestSupport.h"
#include "core/base/XQString.h"
#include "image/BImage.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/assets/AssetRequestor.h"
#include "ui/print/PrintPageAsset.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using printtest::meanColour;
using printtest::PrintRenderFixture;

PrintCell fitCell(int scaleMode, bool bestFit)
{
    PrintCell cell;
    cell.scaleMode = scaleMode;
    cell.bestFit = bestFit;
    return cell;
}

TEST(PrintPageFitTest, FitmentCentresReducedImagesAndCutCroppedOnesEvenly)
{
    const PrintPageAsset::Fitment reduce =
        PrintPageAsset::calculateFitment(fitCell(1, false), QSize(1000, 700), QRect(0, 0, 2000, 1000), 0);
    EXPECT_DOUBLE_EQ(reduce.scale, 0.5);
    EXPECT_EQ(reduce.offsetX, 0);
    EXPECT_EQ(reduce.offsetY, 100);
    EXPECT_EQ(reduce.source, QRect(0, 0, 2000, 1000));

    const PrintPageAsset::Fitment crop =
        PrintPageAsset::calculateFitment(fitCell(0, false), QSize(1000, 700), QRect(0, 0, 2000, 1000), 0);
    EXPECT_DOUBLE_EQ(crop.scale, double(0.7f));
    EXPECT_EQ(crop.offsetX, 0);
    EXPECT_EQ(crop.offsetY, 0);
    EXPECT_EQ(crop.source, QRect(286, 0, 1428, 1000));
}

TEST(PrintPageFitTest, BestFitTurnsImagesWhoseOrientationDiffersFromTheCell)
{
    struct Case
    {
        const char* what;
        bool bestFit;
        QSize cell;
        QSize image;
        int autorotate;
        int rotation;
    } cases[] = {
        {"landscape image, portrait cell", true, QSize(400, 600), QSize(600, 400), 0, 1},
        {"square image, landscape cell", true, QSize(600, 400), QSize(500, 500), 0, 1},
        {"without best fit", false, QSize(400, 600), QSize(600, 400), 0, 0},
        {"turned once already, now matching", true, QSize(400, 600), QSize(600, 400), 1, 1},
        {"turned once already, not matching", true, QSize(600, 400), QSize(600, 400), 1, 2},
    };
    for (const Case& c : cases) {
        const PrintPageAsset::Fitment fit =
            PrintPageAsset::calculateFitment(fitCell(1, c.bestFit), c.cell, QRect(QPoint(0, 0), c.image), c.autorotate);
        EXPECT_EQ(fit.rotation, c.rotation) << c.what;
        // The source part is always in the image's own pixels.
        EXPECT_EQ(fit.source.size(), c.image) << c.what;
    }
}

TEST(PrintPageFitTest, SmallPrintsRenderFromAReducedPyramidLevel)
{
    struct Case
    {
        double scale;
        double after;
        int level;
    } cases[] = {{0.5, 0.5, 0}, {0.1, 0.8, 3}, {0.01, 0.16, 4}, {0.49, 0.98, 1}};
    for (const Case& c : cases) {
        double scale = c.scale;
        EXPECT_EQ(PrintPageAsset::pyramidLevel(scale), c.level) << c.scale;
        EXPECT_NEAR(scale, c.after, 1e-12) << c.scale;
    }
}

TEST(PrintPageFitTest, TilesConvertToTheHighBytesWithTheirPad)
{
    BImage tile(1, 8, 6, 3, 2, true, 4);
    for (int k = 0; k < 3; ++k)
        for (int y = -4; y < 10; ++y)
            for (int x = -4; x < 12; ++x) {
                auto* sample = reinterpret_cast<quint16*>(tile.origin8 + qint64(y) * tile.rowBytes
                                                          + qint64(x) * tile.nextPixel * 2 + k * tile.planeBytes);
                *sample = quint16(((x + 4) * 16 + k * 0x40) << 8 | 0xff);
            }
    const QImage converted = PrintPageAsset::convertBImage(&tile);
    ASSERT_EQ(converted.size(), QSize(16, 14));
    EXPECT_EQ(converted.format(), QImage::Format_RGB32);
    EXPECT_EQ(converted.pixel(0, 0), qRgb(0, 0x40, 0x80));
    EXPECT_EQ(converted.pixel(5, 3), qRgb(80, 80 + 0x40, 80 + 0x80));
    EXPECT_EQ(qAlpha(converted.pixel(15, 13)), 255);
}

TEST(PrintPageFitTest, AutomaticCaptionSizesFitTheCell)
{
    QFont font;
    font.setPointSizeF(12);
    const QString text = QStringLiteral("first line\nthe second, longer line\n");
    const QFontMetricsF metrics(font);
    const double widest = metrics.horizontalAdvance(QStringLiteral("the second, longer line"));
    const double heights = 2 * metrics.height();
    const QFont fitted = PrintPageAsset::fittedFont(font, text, QSize(600, 100));
    EXPECT_NEAR(fitted.pointSizeF(), 12 * std::min(100 / heights, 600 / widest) * 0.9, 0.01);
    EXPECT_DOUBLE_EQ(PrintPageAsset::fittedFont(font, QString(), QSize(600, 100)).pointSizeF(), 12);
}

class PrintPageTest : public PrintRenderFixture
{
};

TEST_F(PrintPageTest, PresetsApplyInOrderUntilAnEmptyEntry)
{
    const QString presets = globals->userHome.toQString() + QStringLiteral("/Presets");
    ASSERT_TRUE(QDir().mkpath(presets));
    auto writePreset = [&](const QString& name, double exposure) {
        Settings preset(true);
        settingstest::optionsOf(preset.layerByID(0)).setDouble(QStringLiteral("exposureval"), 0, exposure);
        XQString text;
        ASSERT_TRUE(preset.writeToString(text));
        QFile file(presets + QLatin1Char('/') + name + QStringLiteral(".xmp"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    };
    writePreset(QStringLiteral("bright"), 1.5);
    writePreset(QStringLiteral("dark"), -2);
    auto exposure = [](Settings& s) {
        bool ok = false;
        const double value = settingstest::optionsOf(s.layerByID(0)).getDouble(QStringLiteral("exposureval"), 0, ok);
        return ok ? value : 0.0;
    };
    Settings first(true);
    EXPECT_TRUE(PrintPageAsset::addPresets(QStringLiteral("Presets/bright,,Presets/dark"), &first));
    EXPECT_DOUBLE_EQ(exposure(first), 1.5);
    Settings both(true);
    EXPECT_TRUE(PrintPageAsset::addPresets(QStringLiteral("Presets/bright,Presets/dark"), &both));
    EXPECT_DOUBLE_EQ(exposure(both), -2);
    // A name leaving the user folder is passed over.
    Settings outside(true);
    EXPECT_TRUE(PrintPageAsset::addPresets(QStringLiteral("../../etc/passwd,Presets/dark"), &outside));
    EXPECT_DOUBLE_EQ(exposure(outside), -2);
    Settings none(true);
    EXPECT_FALSE(PrintPageAsset::addPresets(QString(), &none));
}

TEST_F(PrintPageTest, APreviewPageDrawsEachItemInItsCellAndLeavesTheRestEmpty)
{
    const Version wide = catalogued(QStringLiteral("wide.jpg"),
                                    printtest::twoColourJpeg(600, 300, QColor(220, 40, 40), QColor(40, 40, 220)));
    ASSERT_TRUE(wide);
    PrintQueue* queue = nupQueue(QStringLiteral("Preview"), 4, 2);
    ASSERT_EQ(queue->layout()->numImages(), 8);
    for (int i = 0; i < 3; ++i) {
        PrintItem* item = queueVersion(queue, wide, QStringLiteral("wide"));
        queue->previewItems().append(item);
    }
    // US letter at 100 pixels an inch: 850 × 1100.
    QImage page(850, 1100, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    const AssetPtr<PrintPageAsset> asset(new PrintPageAsset(queue, &painter, &page));
    AssetRequestor requestor;
    requestor.setBasePriority(110000);
    requestor.addAsset(BaseAssetPtr(asset.get()), 0);
    requestor.startAsset(BaseAssetPtr(asset.get()));
    ASSERT_TRUE(runUntil([&] { return asset->valid(); }));
    requestor.removeAsset(BaseAssetPtr(asset.get()));
    painter.end();
    EXPECT_TRUE(asset->failedImages().isEmpty());
    QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
    page.save(QStringLiteral(ZANDREL_SCREENSHOT_DIR) + QStringLiteral("/print-preview-page.png"));

    // Image n lies in the cell numbered n (millimetres at 100 pixels an
    // inch); a 2:1 image reduced into it is centred vertically.
    const double d = 100 / 25.4;
    for (int n = 0; n < 8; ++n) {
        QRect cell;
        for (const PrintCell& each : queue->layout()->cells())
            if (each.image == n)
                cell = QRect(int(each.rect.x() * d), int(each.rect.y() * d), int(each.rect.width() * d),
                             int(each.rect.height() * d));
        ASSERT_FALSE(cell.isNull()) << n;
        const int imageHeight = cell.width() / 2;
        const int top = cell.y() + (cell.height() - imageHeight) / 2;
        const QRect leftHalf(cell.x() + 10, top + 10, cell.width() / 2 - 20, imageHeight - 20);
        const QRect rightHalf(cell.x() + cell.width() / 2 + 10, top + 10, cell.width() / 2 - 20, imageHeight - 20);
        const QColor left = meanColour(page, leftHalf);
        const QColor right = meanColour(page, rightHalf);
        if (n < 3) {
            EXPECT_GT(left.red(), left.blue() + 100) << n;
            EXPECT_GT(right.blue(), right.red() + 100) << n;
            // Above and below the centred image the cell stays white.
            EXPECT_EQ(meanColour(page, QRect(cell.x() + 5, cell.y() + 1, cell.width() - 10, top - cell.y() - 3)),
                      QColor(Qt::white))
                << n;
        } else {
            EXPECT_EQ(left, QColor(Qt::white)) << n;
            EXPECT_EQ(right, QColor(Qt::white)) << n;
        }
    }
}

} // namespace
