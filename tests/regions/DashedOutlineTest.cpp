// The dotted feather outline filled dash by dash against the painter's own
// dashed stroke of the same outline: seeded shapes at several zooms, and
// the cases left to the painter.
#include "RandomOutlines.h"
#include "RegionTestSetup.h"

#include "regions/CShapeRegionImpl.h"
#include "regions/DashedOutline.h"

#include <gtest/gtest.h>

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QRect>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

using regionstest::randomOutline;

namespace {

struct DashedDifference {
    int painted = 0;
    int differing = 0;
    int unshared = 0; // differing pixels that fewer than two dashes reach
    int largest = 0;
};

// `path` drawn with `pen` under `view` over `background`, by the painter's
// own dashing or dash by dash (`own`).
QImage dashedDrawing(const QPainterPath& path, const QPen& pen, const QTransform& view, QSize size,
                     const QColor& background, bool own)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setTransform(view);
    if (own) {
        regions::drawDashedOutline(painter, path, pen);
    } else {
        painter.setPen(pen);
        painter.drawPath(path);
    }
    return image;
}

// How many of the dashes of `pen` along `path` reach each pixel, each
// dash drawn alone.
std::vector<int> dashReach(const QPainterPath& path, const QPen& pen, const QTransform& view, QSize size)
{
    std::vector<int> reach(size_t(size.width()) * size.height(), 0);
    const QPainterPath dashes = QPainterPathStroker(pen).createStroke(path);
    for (const QPolygonF& dash : dashes.toSubpathPolygons()) {
        const QRect box = view.map(dash).boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
        QImage alone(box.size(), QImage::Format_Alpha8);
        alone.fill(0);
        QPainter painter(&alone);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.translate(-box.topLeft());
        painter.setTransform(view, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPolygon(dash, Qt::WindingFill);
        painter.end();
        for (int y = 0; y < box.height(); ++y)
            for (int x = 0; x < box.width(); ++x) {
                const QPoint p = box.topLeft() + QPoint(x, y);
                if (alone.constScanLine(y)[x] && QRect(QPoint(), size).contains(p))
                    ++reach[size_t(p.y()) * size.width() + p.x()];
            }
    }
    return reach;
}

// `path` drawn under `view` into a brown picture with the dotted feather
// pen, both ways.
DashedDifference dashedCompare(const QPainterPath& path, const QTransform& view, QSize size)
{
    const QPen pen(QBrush(QColor(255, 255, 255, 200)), 2 / std::sqrt(std::abs(view.determinant())), Qt::DotLine,
                   Qt::SquareCap, Qt::BevelJoin);
    const QColor background(90, 60, 40);
    const QImage expected = dashedDrawing(path, pen, view, size, background, false);
    const QImage drawn = dashedDrawing(path, pen, view, size, background, true);
    const std::vector<int> reach = dashReach(path, pen, view, size);
    DashedDifference d;
    for (int y = 0; y < size.height(); ++y) {
        const QRgb* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        const QRgb* o = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            d.painted += e[x] != background.rgba();
            if (e[x] == o[x])
                continue;
            ++d.differing;
            d.unshared += reach[size_t(y) * size.width() + x] < 2;
            d.largest = std::max({d.largest, std::abs(qRed(e[x]) - qRed(o[x])), std::abs(qGreen(e[x]) - qGreen(o[x])),
                                  std::abs(qBlue(e[x]) - qBlue(o[x])), std::abs(qAlpha(e[x]) - qAlpha(o[x]))});
        }
    }
    return d;
}

} // namespace

// Dashes are two pixels apart along the outline, so only where it turns
// sharply (the feather path's inner corners) two dashes may meet in one
// pixel; there the painter's single fill covers it once and the
// dash-by-dash fill twice, at most a few dozen levels apart. Every other
// pixel is the painter's own.
TEST(DashedOutline, FeatherPathsMatchThePaintersDottedStroke)
{
    regionstest::ensureRegionKinds();
    const SettingsRegion::RegionType kinds[] = {SettingsRegion::ePolygon, SettingsRegion::eBezier};
    const double zooms[] = {1.0 / 3, 1.0, 2.5};
    std::mt19937 random(4410);
    long painted = 0, differing = 0;
    for (int i = 0; i < 36; ++i) {
        std::unique_ptr<CShapeRegion> shape(randomOutline(random, kinds[i % 2], i, QSize(400, 300)));
        auto* outlined = dynamic_cast<CShapeRegionImpl*>(shape.get());
        ASSERT_NE(outlined, nullptr);
        outlined->buildShape();
        const std::unique_ptr<QPainterPath> feather(outlined->createFeatherPath());
        ASSERT_NE(feather, nullptr) << "shape " << i;
        const double zoom = zooms[i % 3];
        const QRectF r = feather->controlPointRect().adjusted(-8, -8, 8, 8);
        QTransform view = QTransform::fromScale(zoom, zoom);
        view.translate(-r.left(), -r.top());
        const QSize size = (r.size() * zoom).toSize() + QSize(2, 2);
        const DashedDifference d = dashedCompare(*feather, view, size);
        EXPECT_GT(d.painted, 0) << "shape " << i;
        EXPECT_EQ(d.unshared, 0) << "shape " << i;
        EXPECT_LE(d.largest, 48) << "shape " << i;
        painted += d.painted;
        differing += d.differing;
    }
    EXPECT_GT(painted, 0);
    // Shared pixels are rare: about 0.4 % of those painted.
    EXPECT_LT(differing, painted / 100);
}

// Dash patterns too fine for the painter to dash (it draws a faint solid
// line) and cosmetic pens (dashed in device pixels) are drawn by the
// painter itself: the same pixels exactly.
TEST(DashedOutline, CasesLeftToThePainterAreItsOwnPixels)
{
    QPainterPath ring;
    ring.addEllipse(QPointF(100, 80), 90, 60);
    const QSize size(160, 120);
    struct Case {
        const char* name;
        QTransform view;
        Qt::PenStyle style;
        double width;
        bool cosmetic;
    };
    const Case cases[] = {
        {"dashes too fine", QTransform::fromScale(0.5, 0.5), Qt::DotLine, 0.0005, false},
        {"cosmetic", QTransform::fromScale(0.5, 0.5), Qt::DashLine, 2, true},
    };
    for (const Case& c : cases) {
        QPen pen(QBrush(QColor(255, 255, 255, 200)), c.width, c.style, Qt::SquareCap, Qt::BevelJoin);
        pen.setCosmetic(c.cosmetic);
        EXPECT_EQ(dashedDrawing(ring, pen, c.view, size, Qt::black, true),
                  dashedDrawing(ring, pen, c.view, size, Qt::black, false))
            << c.name;
    }
}
