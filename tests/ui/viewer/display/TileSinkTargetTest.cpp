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
