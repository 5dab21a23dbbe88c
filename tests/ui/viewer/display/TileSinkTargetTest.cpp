#include "core/base/SimdLevel.h"
#include "pipe/view/ViewTileSink.h"
#include "ui/viewer/display/TileSinkTarget.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <random>

namespace {

// A widget that paints what it is given, so that the painter comes from a
// widget render with its system clip and offset.
class PaintingWidget : public QWidget
{
public:
    std::function<void(QPainter&)> paint;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paint(painter);
    }
};

QImage noise(QSize size, QImage::Format format, std::mt19937& random)
{
    QImage image(size, format);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = format == QImage::Format_RGB32 ? (random() | 0xff000000u) : qPremultiply(QRgb(random()));
    }
    return image;
}

// How a painter is set up before the pieces are drawn; all but the plain
// cases make QPainter do more than copy rows.
struct PainterSetup
{
    QPointF translation;
    double scale = 1;
    double opacity = 1;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;

    bool copies() const
    {
        return scale == 1 && opacity == 1 && translation == translation.toPoint()
               && (mode == QPainter::CompositionMode_SourceOver || mode == QPainter::CompositionMode_Source);
    }
    void apply(QPainter& painter) const
    {
        painter.translate(translation);
        painter.scale(scale, scale);
        painter.setOpacity(opacity);
        painter.setCompositionMode(mode);
    }
};

} // namespace

// Seeded cases of targets, painter states, clips and tiles: the lines a
// sink takes land where drawImage paints the finished tiles, and a sink is
// made exactly where that holds.
TEST(TileSinkTarget, LinesWrittenThroughTheSinkAreWhatDrawImageDraws)
{
    std::mt19937 random(20261229);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    int sunk = 0, drawn = 0;
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE(round);
        const QSize size(uniform(20, 500), uniform(20, 400));
        const QImage::Format format = uniform(0, 1) ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
        PainterSetup setup;
        setup.translation = QPointF(uniform(-80, 80), uniform(-80, 80));
        switch (uniform(0, 7)) {
        case 0: setup.translation += QPointF(0.5, 0); break;
        case 1: setup.scale = 2; break;
        case 2: setup.opacity = 0.5; break;
        case 3: setup.mode = QPainter::CompositionMode_Plus; break;
        case 4: setup.mode = QPainter::CompositionMode_Source; break;
        default: break;
        }
        // Tiles at their places in the list's output, which lies at `origin`.
        std::vector<std::pair<QImage, QPoint>> tiles;
        for (int i = uniform(1, 6); i > 0; --i)
            tiles.emplace_back(noise(QSize(uniform(1, 256), uniform(1, 256)), QImage::Format_RGB32, random),
                               QPoint(uniform(-100, size.width()), uniform(-100, size.height())));
        const QPoint origin(uniform(-60, 60), uniform(-60, 60));
        const QRect clip(uniform(-50, size.width() / 2), uniform(-50, size.height() / 2), uniform(0, size.width() + 50),
                         uniform(0, size.height() + 50));
        const QImage before = noise(size, format, random);
        QImage got = before, want = before;
        bool made = false;
        auto drawTiles = [&](QPainter& painter) {
            painter.setClipRect(clip);
            for (const auto& tile : tiles)
                painter.drawImage(origin + tile.second, tile.first);
        };
        auto qts = [&](QPainter& painter) {
            setup.apply(painter);
            drawTiles(painter);
        };
        auto ours = [&](QPainter& painter) {
            setup.apply(painter);
            const std::unique_ptr<ViewTileSink> sink = tileSinkFor(painter, clip, origin);
            made = bool(sink);
            if (!sink) {
                drawTiles(painter);
                return;
            }
            for (const auto& tile : tiles)
                for (int line = 0; line < tile.first.height(); ++line)
                    sink->writeLine(tile.second, line, reinterpret_cast<const QRgb*>(tile.first.constScanLine(line)),
                                    tile.first.width());
        };
        if (uniform(0, 2) == 0) {
            // A widget rendered in parts into the image at an offset: the
            // system clip and the redirection both count.
            PaintingWidget widget;
            widget.setAttribute(Qt::WA_NoSystemBackground);
            widget.resize(size);
            QRegion region;
            for (int i = uniform(1, 3); i > 0; --i)
                region += QRect(uniform(0, size.width() - 1), uniform(0, size.height() - 1), uniform(1, size.width()),
                                uniform(1, size.height()));
            const QPoint offset(uniform(-20, 20), uniform(-20, 20));
            widget.paint = ours;
            widget.render(&got, offset, region, QWidget::RenderFlags());
            widget.paint = qts;
            widget.render(&want, offset, region, QWidget::RenderFlags());
        } else {
            QPainter painter(&got);
            ours(painter);
            painter.end();
            QPainter reference(&want);
            qts(reference);
        }
        EXPECT_EQ(made, setup.copies());
        (made ? sunk : drawn) += 1;
        ASSERT_EQ(got, want);
    }
    EXPECT_GT(sunk, 40);
    EXPECT_GT(drawn, 20);
}

// Seeded grids of tiles drawn scaled through drawScaledTiles, on both of its
// paths, against drawImage of the whole image under the same scale without
// smoothing: the same pixels, tile seams and edges included, within the
// clip and the widget's region only.
TEST(TileSinkTarget, ScaledTilesAreWhatAScaledDrawImageDraws)
{
    std::mt19937 random(20270101);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const double scales[] = {0.37, 0.5, 0.8, 1.0, 1.25, 1.5, 1.9, 2.0, 3.3};
    for (const simd::Level level : {simd::Level::Avx2, simd::Level::Sse2}) {
        const simd::ScopedCap cap(level);
        for (int round = 0; round < 60; ++round) {
            SCOPED_TRACE(round);
            const int edge = uniform(0, 1) ? 32 : 13;
            const int columns = uniform(1, 4), rows = uniform(1, 3);
            const QSize size(uniform((columns - 1) * edge + 1, columns * edge),
                             uniform((rows - 1) * edge + 1, rows * edge));
            const QImage whole = noise(size, QImage::Format_RGB32, random);
            std::vector<QImage> tiles;
            for (int row = 0; row < rows; ++row)
                for (int column = 0; column < columns; ++column)
                    tiles.push_back(whole.copy(column * edge, row * edge, edge, edge));
            std::vector<const QImage*> grid;
            for (const QImage& tile : tiles)
                grid.push_back(&tile);
            const double scale = round % 3 ? scales[round % 9] : uniform(30, 400) / 100.0;
            const QSize device(uniform(20, 300), uniform(20, 200));
            const QPoint origin(uniform(-60, 60), uniform(-60, 60));
            const QRect clip(uniform(-20, device.width() / 2), uniform(-20, device.height() / 2),
                             uniform(1, device.width() + 20), uniform(1, device.height() + 20));
            const QImage::Format format = uniform(0, 1) ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
            const QImage before = noise(device, format, random);
            QImage got = before, want = before;
            bool drawn = false;
            auto ours = [&](QPainter& painter) {
                drawn = drawScaledTiles(painter, clip, origin, scale, size, edge, columns, grid);
            };
            auto qts = [&](QPainter& painter) {
                painter.setClipRect(clip);
                painter.translate(origin);
                painter.scale(scale, scale);
                painter.drawImage(0, 0, whole);
            };
            if (uniform(0, 2) == 0) {
                PaintingWidget widget;
                widget.setAttribute(Qt::WA_NoSystemBackground);
                widget.resize(device);
                const QRegion region(uniform(0, device.width() / 2), uniform(0, device.height() / 2),
                                     uniform(1, device.width()), uniform(1, device.height()));
                const QPoint offset(uniform(-10, 10), uniform(-10, 10));
                widget.paint = ours;
                widget.render(&got, offset, region, QWidget::RenderFlags());
                widget.paint = qts;
                widget.render(&want, offset, region, QWidget::RenderFlags());
            } else {
                QPainter painter(&got);
                ours(painter);
                painter.end();
                QPainter reference(&want);
                qts(reference);
            }
            ASSERT_TRUE(drawn);
            ASSERT_EQ(got, want) << "scale " << scale << ", edge " << edge << ", origin " << origin.x() << ", "
                                 << origin.y();
        }
    }
}

// Where the painter scales or blends or the tiles are not RGB32, nothing is
// drawn and the caller draws with QPainter.
TEST(TileSinkTarget, ScaledTilesAreLeftToQPainterWhereTheyCannotBeWritten)
{
    std::mt19937 random(7);
    const QImage tile = noise(QSize(16, 16), QImage::Format_RGB32, random);
    const QImage alpha = noise(QSize(16, 16), QImage::Format_ARGB32_Premultiplied, random);
    const std::vector<const QImage*> rgb{&tile}, other{&alpha};
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::black);
    const QImage untouched = image;
    {
        QPainter painter(&image);
        painter.scale(2, 2);
        EXPECT_FALSE(drawScaledTiles(painter, QRect(0, 0, 20, 20), QPoint(), 1.5, QSize(16, 16), 16, 1, rgb));
        painter.resetTransform();
        painter.setOpacity(0.5);
        EXPECT_FALSE(drawScaledTiles(painter, QRect(0, 0, 40, 40), QPoint(), 1.5, QSize(16, 16), 16, 1, rgb));
    }
    EXPECT_EQ(image, untouched);
    {
        QPainter painter(&image);
        EXPECT_FALSE(drawScaledTiles(painter, QRect(0, 0, 40, 40), QPoint(), 1.5, QSize(16, 16), 16, 1, other));
        EXPECT_TRUE(drawScaledTiles(painter, QRect(0, 0, 40, 40), QPoint(), 1.5, QSize(16, 16), 16, 1, rgb));
    }
    EXPECT_NE(image, untouched);
    EXPECT_EQ(image.pixel(39, 39), untouched.pixel(39, 39));
}
