// Seeded random polygons, curves and clones: their stored forms (XMP
// settings text, own text form, catalog rows) read back to the same text,
// and each hard mask is the odd-even inside of the outline at pixel
// centres everywhere but in the outline's pen band plus a pixel; each
// feather path covers what the stroked outline united with the outline
// covers.
#include "RandomOutlines.h"
#include "RegionTestSetup.h"

#include "options/OptionList.h"
#include "regions/CBezierRegion.h"
#include "regions/CPolygonRegion.h"
#include "regions/CShapeRegionImpl.h"
#include "settings/ICloneRegion.h"
#include "settings/NewSettingsItem.h"
#include "settings/RegionFactory.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using regionstest::randomOutline;

namespace {

const SettingsRegion::RegionType kOutlineKinds[] = {SettingsRegion::ePolygon, SettingsRegion::eBezier,
                                                    SettingsRegion::ePolygonClone, SettingsRegion::eBezierClone};

// The outline as straight pieces in shape coordinates: the polygon's
// edges, or each cubic segment of a curve cut into 64 chords.
std::vector<QLineF> outlinePieces(CShapeRegion* shape)
{
    std::vector<QLineF> pieces;
    const QList<QPoint>& p = shape->points();
    const int n = p.size();
    auto* curve = dynamic_cast<CBezierRegion*>(shape);
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        if (!curve) {
            pieces.emplace_back(p[i], p[j]);
            continue;
        }
        const QPointF a0 = p[i], c1 = curve->controlPoints().at(i).second, c2 = curve->controlPoints().at(j).first,
                      a1 = p[j];
        QPointF last = a0;
        for (int k = 1; k <= 64; ++k) {
            const double t = k / 64.0, u = 1 - t;
            const QPointF q = u * u * u * a0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * a1;
            pieces.emplace_back(last, q);
            last = q;
        }
    }
    return pieces;
}

double pieceDistance(const QLineF& l, const QPointF& q)
{
    const QPointF d = l.p2() - l.p1();
    const double len2 = d.x() * d.x() + d.y() * d.y();
    double t = len2 > 0 ? ((q.x() - l.x1()) * d.x() + (q.y() - l.y1()) * d.y()) / len2 : 0;
    t = std::max(0.0, std::min(1.0, t));
    const QPointF z = l.p1() + t * d - q;
    return std::sqrt(z.x() * z.x() + z.y() * z.y());
}

// The first pixel of the shape's hard mask that disagrees with the odd-even
// test outside the band; empty when none.
QString hardMaskDifference(CShapeRegion* shape)
{
    std::unique_ptr<QImage> mask(shape->createSourceAlphaImg());
    if (!mask || mask->isNull())
        return QStringLiteral("no mask");
    const std::vector<QLineF> pieces = outlinePieces(shape);
    const double f = shape->getFeatherRadius();
    const double band = 0.25 * f + 1;
    const QRectF bounds = shape->shapePath()->boundingRect();
    const QPointF origin(bounds.left() - 1.5 * f, bounds.top() - 1.5 * f);
    // The pieces by grid cell, for distances near a pixel.
    const double cell = std::max(16.0, band);
    const int cols = int(mask->width() / cell) + 2, rows = int(mask->height() / cell) + 2;
    std::vector<std::vector<int>> grid(size_t(cols) * size_t(rows));
    auto cellOf = [&](double v, double o, int limit) {
        return std::max(0, std::min(limit - 1, int(std::floor((v - o) / cell))));
    };
    for (size_t k = 0; k < pieces.size(); ++k) {
        const QLineF& l = pieces[k];
        for (int cy = cellOf(std::min(l.y1(), l.y2()), origin.y(), rows); cy <= cellOf(std::max(l.y1(), l.y2()), origin.y(), rows); ++cy)
            for (int cx = cellOf(std::min(l.x1(), l.x2()), origin.x(), cols); cx <= cellOf(std::max(l.x1(), l.x2()), origin.x(), cols); ++cx)
                grid[size_t(cy) * size_t(cols) + size_t(cx)].push_back(int(k));
    }
    auto nearBand = [&](const QPointF& q) {
        for (int cy = cellOf(q.y() - band, origin.y(), rows); cy <= cellOf(q.y() + band, origin.y(), rows); ++cy)
            for (int cx = cellOf(q.x() - band, origin.x(), cols); cx <= cellOf(q.x() + band, origin.x(), cols); ++cx)
                for (int k : grid[size_t(cy) * size_t(cols) + size_t(cx)])
                    if (pieceDistance(pieces[size_t(k)], q) <= band)
                        return true;
        return false;
    };
    std::vector<double> xs;
    for (int j = 0; j < mask->height(); ++j) {
        const double y = origin.y() + j + 0.5;
        xs.clear();
        for (const QLineF& l : pieces)
            if ((l.y1() <= y) != (l.y2() <= y))
                xs.push_back(l.x1() + (y - l.y1()) * (l.x2() - l.x1()) / (l.y2() - l.y1()));
        std::sort(xs.begin(), xs.end());
        size_t crossed = 0;
        for (int i = 0; i < mask->width(); ++i) {
            const double x = origin.x() + i + 0.5;
            while (crossed < xs.size() && xs[crossed] < x)
                ++crossed;
            const bool inside = crossed % 2 == 1;
            const bool set = mask->pixelIndex(i, j) == 1;
            if (inside != set && !nearBand(QPointF(x, y)))
                return QStringLiteral("(%1, %2): mask %3").arg(x).arg(y).arg(set);
        }
    }
    return QString();
}

class ShapeKindsRandom : public ::testing::Test
{
protected:
    void SetUp() override { regionstest::ensureRegionKinds(); }
};

// Whether `c` lies inside the outline made of `pieces` (odd-even) or within
// `radius` of it: the feather area by its definition.
bool exactlyCovered(const std::vector<QLineF>& pieces, const QPointF& c, double radius)
{
    bool inside = false;
    double nearest = std::numeric_limits<double>::max();
    for (const QLineF& l : pieces) {
        if ((l.y1() <= c.y()) != (l.y2() <= c.y()) &&
            l.x1() + (c.y() - l.y1()) * (l.x2() - l.x1()) / (l.y2() - l.y1()) > c.x())
            inside = !inside;
        nearest = std::min(nearest, pieceDistance(l, c));
    }
    return inside || nearest <= radius;
}

// The feather path is built from chords; it must cover the same pixels as
// the outline's round-joined stroke united with the outline, but where a
// boundary passes within a third of a pixel of the pixel's centre.
void expectFeatherCoversStrokeAndOutline(CShapeRegion* shape, int i)
{
    auto* outlined = dynamic_cast<CShapeRegionImpl*>(shape);
    ASSERT_NE(outlined, nullptr);
    outlined->buildShape();
    const std::unique_ptr<QPainterPath> feather(outlined->createFeatherPath());
    ASSERT_NE(feather, nullptr) << "shape " << i;
    QPainterPathStroker stroker;
    stroker.setWidth(2.0 * shape->getFeatherRadius());
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    const QPainterPath& outline = *shape->shapePath();
    const QPainterPath united = stroker.createStroke(outline).united(outline);
    const QRect area = united.boundingRect().toAlignedRect().adjusted(-2, -2, 2, 2);
    auto raster = [&area](const QPainterPath& path) {
        QImage image(area.size(), QImage::Format_Grayscale8);
        image.fill(0);
        QPainter painter(&image);
        painter.translate(-area.topLeft());
        painter.fillPath(path, Qt::white);
        return image;
    };
    const QImage expected = raster(united), built = raster(*feather);
    std::vector<QLineF> pieces;
    int differing = 0;
    int covered = 0;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            covered += expected.constScanLine(y)[x] != 0;
            if (expected.constScanLine(y)[x] == built.constScanLine(y)[x])
                continue;
            ++differing;
            const QPointF c(area.left() + x + 0.5, area.top() + y + 0.5);
            bool boundaryNear = false;
            for (int k = 0; k < 16 && !boundaryNear; ++k) {
                const double a = k * M_PI / 8;
                const QPointF q = c + QPointF(std::cos(a), std::sin(a)) / 3.0;
                boundaryNear = united.contains(q) != united.contains(c);
            }
            // The stroker's own offset of a tight curve may stray from the
            // true one by more than that; a pixel may differ where the
            // built path is the one right about it.
            if (!boundaryNear && pieces.empty())
                pieces = outlinePieces(shape);
            const bool builtCovers = built.constScanLine(y)[x] != 0;
            EXPECT_TRUE(boundaryNear || exactlyCovered(pieces, c, shape->getFeatherRadius()) == builtCovers)
                << "shape " << i << " at " << c.x() << ", " << c.y();
        }
    EXPECT_GT(covered, 0) << "shape " << i;
    // Pixels whose centres lie on the boundary, as lattice-aligned
    // edges make them, may fall either way; few along its length.
    EXPECT_LT(differing, united.length() / 8) << "shape " << i;
}

// An outline that never crosses itself: anchors in order of angle around a
// centre at random distances, deep notches included, so the grown outline
// runs into itself across them.
CShapeRegion* starOutline(std::mt19937& random, bool curve)
{
    CShapeRegion* shape = curve ? static_cast<CShapeRegion*>(new CBezierRegion) : new CPolygonRegion;
    std::uniform_int_distribution<int> anchors(3, 30), feather(2, 200);
    std::uniform_real_distribution<double> radius(15, 140), turn(0.2, 1.0);
    const int n = anchors(random);
    std::vector<double> angles;
    for (int k = 0; k < n; ++k)
        angles.push_back((k + turn(random)) * 2 * M_PI / n);
    for (double a : angles) {
        const double r = radius(random);
        shape->addPoint(QPoint(int(r * std::cos(a)), int(r * std::sin(a))), -1);
    }
    shape->setPos(QPoint(200, 150));
    shape->setFeatherRadius(feather(random));
    shape->setInputMode(CShapeRegion::eEditing);
    return shape;
}

} // namespace

TEST_F(ShapeKindsRandom, StoredFormsReadBackToTheSameText)
{
    std::mt19937 random(4711);
    for (int round = 0; round < 12; ++round) {
        Settings settings(true);
        QMap<int, SettingsRegion*> adjust, clones;
        const int count = 1 + int(random() % 10);
        for (int i = 0; i < count; ++i) {
            const SettingsRegion::RegionType type = kOutlineKinds[random() % 4];
            CShapeRegion* shape = randomOutline(random, type, 10 + i, QSize(800, 600));
            (dynamic_cast<ICloneRegion*>(shape) ? clones : adjust).insert(shape->regionid, shape);
            // The own text form through the kind's maker.
            std::unique_ptr<SettingsRegion> back(RegionFactory::installed()->create(type));
            ASSERT_TRUE(back->fromString(shape->toString())) << round << " " << i;
            ASSERT_EQ(back->toString(), shape->toString()) << round << " " << i;
        }
        // Readers number the regions of a layer by their order.
        for (QMap<int, SettingsRegion*>* regions : {&adjust, &clones}) {
            int pos = 0;
            for (SettingsRegion* region : *regions)
                region->regionpos = pos++;
        }
        for (int id : {1, int(Settings::kHealCloneLayerId)}) {
            auto* layer = new SettingsLayer(new OptionList(true), id == 1 ? adjust : clones);
            layer->layerId = id;
            layer->layerPos = settings.layers.size();
            settings.addLayer(layer);
        }
        auto sameRegions = [&](Settings& read, const char* form) {
            for (SettingsLayer* layer : settings.layers) {
                SettingsLayer* other = read.layerByID(layer->layerId);
                ASSERT_NE(other, nullptr) << form;
                ASSERT_EQ(other->regions.keys(), layer->regions.keys()) << form;
                for (SettingsRegion* region : layer->regions)
                    EXPECT_EQ(other->regions.value(region->regionid)->toString(), region->toString()) << form;
            }
        };
        XQString text;
        ASSERT_TRUE(settings.writeToString(text));
        Settings fromXmp(false);
        ASSERT_TRUE(fromXmp.readFromString(text));
        sameRegions(fromXmp, "settings text");
        NewSettingsItemMap rows;
        settings.toSettingsItems(rows, DbID(1, 7), true, nullptr);
        Settings fromRows(false);
        fromRows.fromSettingsItems(rows, true, true);
        sameRegions(fromRows, "catalog rows");
    }
}

TEST_F(ShapeKindsRandom, HardMasksAreTheOddEvenInsideOfTheOutline)
{
    std::mt19937 random(1219);
    for (int i = 0; i < 48; ++i) {
        std::unique_ptr<CShapeRegion> shape(randomOutline(random, kOutlineKinds[i % 4], i, QSize(400, 300)));
        EXPECT_EQ(hardMaskDifference(shape.get()), QString()) << "shape " << i << ": " << shape->toString().toStdString();
    }
}

TEST_F(ShapeKindsRandom, FeatherPathsCoverTheStrokeUnitedWithTheOutline)
{
    std::mt19937 random(2604);
    for (int i = 0; i < 48; ++i) {
        std::unique_ptr<CShapeRegion> shape(randomOutline(random, kOutlineKinds[i % 4], i, QSize(400, 300)));
        expectFeatherCoversStrokeAndOutline(shape.get(), i);
    }
    // Outlines that bound one area take their own way to the feather path.
    for (int i = 0; i < 32; ++i) {
        std::unique_ptr<CShapeRegion> shape(starOutline(random, i % 2 == 1));
        expectFeatherCoversStrokeAndOutline(shape.get(), 100 + i);
    }
}
