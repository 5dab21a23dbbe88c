// The crop that follows straightening: geometry against the rotated image
// outline, the remembered centre and scale, and changes left alone.
#include "SettingsTestSupport.h"

#include "library/versions/CropFollowsRotation.h"

#include "options/OptionList.h"

#include <gtest/gtest.h>

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

struct CropCase
{
    double width, height, dpi, stickyDpi;
    int style;
};

OptionList cropSettings(const CropCase& c, double angle, QPointF sticky = QPointF(-1, -1))
{
    OptionList settings(true);
    settings.setDouble(QStringLiteral("rotateangle"), 0, angle);
    settings.setInt(QStringLiteral("cropstyle"), 0, c.style);
    settings.setDouble(QStringLiteral("cropwidth"), 0, c.width);
    settings.setDouble(QStringLiteral("cropheight"), 0, c.height);
    settings.setDouble(QStringLiteral("cropdpi"), 0, c.dpi);
    settings.setDouble(QStringLiteral("cropstickydpi"), 0, c.stickyDpi);
    settings.setDouble(QStringLiteral("cropstickyx"), 0, sticky.x());
    settings.setDouble(QStringLiteral("cropstickyy"), 0, sticky.y());
    return settings;
}

OptionList rotation(double angle)
{
    OptionList change(true);
    change.setDouble(QStringLiteral("rotateangle"), 0, angle);
    return change;
}

// The value after the change: the change's where it holds the option.
double after(const OptionList& settings, const OptionList& change, const char* name)
{
    const QString key = QLatin1String(name);
    return change.contains(key, 0) ? change.getDouble(key) : settings.getDouble(key);
}

// The crop the change leaves, in the coordinates of the rotated image's
// bounding box.
QRectF resultingCrop(const OptionList& settings, const OptionList& change, const QSize& image)
{
    const double angle = change.getDouble(QStringLiteral("rotateangle"));
    const QRectF box = CropRotation::rotationInto(image, angle)
                           .map(QPolygonF(QRectF(QPointF(0, 0), QSizeF(image))))
                           .boundingRect();
    double w = after(settings, change, "cropwidth");
    double h = after(settings, change, "cropheight");
    if (settings.getInt(QStringLiteral("cropstyle")) == 0) {
        w *= after(settings, change, "cropdpi");
        h *= after(settings, change, "cropdpi");
    }
    return QRectF(after(settings, change, "cropleft") * box.width(),
                  after(settings, change, "croptop") * box.height(), w, h);
}

// How far the point lies outside the convex outline (negative inside).
double outside(const QPolygonF& outline, const QPointF& point)
{
    const QPointF middle = outline.boundingRect().center();
    double worst = -1e300;
    for (int i = 0; i < outline.size(); ++i) {
        const QLineF edge(outline[i], outline[(i + 1) % outline.size()]);
        QPointF normal(edge.dy(), -edge.dx());
        normal /= edge.length();
        const QPointF towardsMiddle = middle - edge.p1();
        if (normal.x() * towardsMiddle.x() + normal.y() * towardsMiddle.y() > 0)
            normal = -normal;
        const QPointF d = point - edge.p1();
        worst = std::max(worst, normal.x() * d.x() + normal.y() * d.y());
    }
    return worst;
}

double worstCorner(const QPolygonF& outline, const QRectF& crop, double scale)
{
    const QPointF c = crop.center();
    const QPointF half(crop.width() * scale / 2, crop.height() * scale / 2);
    double worst = -1e300;
    for (const QPointF& corner : {c - half, c + half, QPointF(c.x() - half.x(), c.y() + half.y()),
                                  QPointF(c.x() + half.x(), c.y() - half.y())})
        worst = std::max(worst, outside(outline, corner));
    return worst;
}

class CropFollowsRotation : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { settingstest::ensureEnvironment(); }
};

QRect unusedCrop()
{
    ADD_FAILURE() << "the crop rectangle is asked although a sticky centre is stored";
    return {};
}

TEST_F(CropFollowsRotation, ChangesWithoutRotationOrWithoutAreaAreLeftAlone)
{
    const QSize image(600, 400);
    struct Case
    {
        const char* what;
        CropCase crop;
        QSize image;
        bool rotates;
    } cases[] = {
        {"no rotation in the change", {300, 200, 1, -1, 0}, image, false},
        {"crop without width", {0, 200, 1, -1, 0}, image, true},
        {"crop without height", {300, 0, -1, -1, 1}, image, true},
        {"image without area", {300, 200, 1, -1, 0}, QSize(0, 400), true},
    };
    for (const Case& c : cases) {
        const OptionList settings = cropSettings(c.crop, 0.0, QPointF(300, 200));
        OptionList change = c.rotates ? rotation(12.0) : OptionList(true);
        change.setDouble(QStringLiteral("cropleft"), 0, 0.25);
        const OptionList before(change);
        CropRotation::apply(settings, &change, c.image, unusedCrop);
        EXPECT_EQ(change.count(), before.count()) << c.what;
        EXPECT_EQ(change.getDouble(QStringLiteral("cropleft")), 0.25) << c.what;
        EXPECT_FALSE(change.contains(QStringLiteral("cropon"), 0)) << c.what;
    }
}

TEST_F(CropFollowsRotation, FirstRotationStoresTheCropCentreInTheUnrotatedImage)
{
    const QSize image(600, 400);
    // Crop rectangle 100..299 x 50..249 at 0 degrees: centre (199, 149).
    const OptionList level = cropSettings({200, 200, 1, -1, 0}, 0.0);
    OptionList change = rotation(5.0);
    CropRotation::apply(level, &change, image, [] { return QRect(100, 50, 200, 200); });
    EXPECT_DOUBLE_EQ(change.getDouble(QStringLiteral("cropstickyx")), 199.0);
    EXPECT_DOUBLE_EQ(change.getDouble(QStringLiteral("cropstickyy")), 149.0);
    EXPECT_TRUE(change.getBool(QStringLiteral("cropon")));

    // From an already rotated crop, the centre is mapped back through the
    // old rotation.
    const double oldAngle = 20.0;
    const QTransform old = CropRotation::rotationInto(image, oldAngle);
    const QPointF inImage(250, 120);
    const QPoint mapped = old.map(inImage).toPoint();
    const OptionList rotated = cropSettings({100, 100, 1, -1, 0}, oldAngle);
    OptionList next = rotation(25.0);
    CropRotation::apply(rotated, &next, image, [&] { return QRect(mapped - QPoint(50, 50), QSize(101, 101)); });
    const QPointF back = old.inverted().map(QPointF(mapped));
    EXPECT_NEAR(next.getDouble(QStringLiteral("cropstickyx")), back.x(), 1e-9);
    EXPECT_NEAR(next.getDouble(QStringLiteral("cropstickyy")), back.y(), 1e-9);
    EXPECT_NEAR(resultingCrop(rotated, next, image).center().x(),
                CropRotation::rotationInto(image, 25.0).map(back).x(), 1e-6);
}

TEST_F(CropFollowsRotation, StickyCentreOutsideTheImageUsesTheImageCentre)
{
    const QSize image(600, 400);
    const OptionList settings = cropSettings({300, 200, -1, -1, 0}, 0.0, QPointF(900, 100));
    OptionList change = rotation(8.0);
    CropRotation::apply(settings, &change, image, unusedCrop);
    EXPECT_FALSE(change.contains(QStringLiteral("cropstickyx"), 0));
    const QPointF centre = CropRotation::rotationInto(image, 8.0).map(QPointF(300, 200));
    const QRectF crop = resultingCrop(settings, change, image);
    EXPECT_NEAR(crop.center().x(), centre.x(), 1e-6);
    EXPECT_NEAR(crop.center().y(), centre.y(), 1e-6);
}

TEST_F(CropFollowsRotation, PortraitWithoutScaleSwapsTheCropSides)
{
    const OptionList settings = cropSettings({3, 2, -1, -1, 0}, 0.0, QPointF(200, 300));
    OptionList change = rotation(3.0);
    CropRotation::apply(settings, &change, QSize(400, 600), unusedCrop);
    EXPECT_EQ(change.getDouble(QStringLiteral("cropwidth")), 2.0);
    EXPECT_EQ(change.getDouble(QStringLiteral("cropheight")), 3.0);
    const QRectF crop = resultingCrop(settings, change, QSize(400, 600));
    EXPECT_NEAR(crop.width() / crop.height(), 2.0 / 3.0, 1e-9);

    // With a scale set the sides stay.
    const OptionList scaled = cropSettings({3, 2, 50, -1, 0}, 0.0, QPointF(200, 300));
    OptionList kept = rotation(3.0);
    CropRotation::apply(scaled, &kept, QSize(400, 600), unusedCrop);
    EXPECT_FALSE(kept.contains(QStringLiteral("cropwidth"), 0));
}

// Rotating to `angle` and making the change part of the settings.
void rotateTo(OptionList& settings, double angle, const QSize& image)
{
    OptionList change = rotation(angle);
    CropRotation::apply(settings, &change, image, unusedCrop);
    settings.update(&change, false);
}

TEST_F(CropFollowsRotation, RemembersTheScaleARotationLimitedAndRestoresIt)
{
    const QSize image(800, 600);
    const QPointF centre(400, 300);
    struct Case
    {
        int style;
        const char* size; // the option that carries the crop's size
    } cases[] = {{0, "cropdpi"}, {1, "cropwidth"}};
    for (const Case& c : cases) {
        // A full-frame crop: 800 x 600 at scale 1.
        const CropCase fullFrame = c.style == 0 ? CropCase{800, 600, 1, -1, 0} : CropCase{800, 600, 1, -1, 1};
        OptionList settings = cropSettings(fullFrame, 0.0, centre);
        const double full = settings.getDouble(QLatin1String(c.size));
        rotateTo(settings, 10.0, image);
        const double atTen = settings.getDouble(QLatin1String(c.size));
        EXPECT_LT(atTen, full * 0.95) << c.style;
        rotateTo(settings, 2.0, image);
        const double atTwo = settings.getDouble(QLatin1String(c.size));
        EXPECT_GT(atTwo, atTen) << c.style;
        EXPECT_LT(atTwo, full) << c.style;
        rotateTo(settings, 0.0, image);
        EXPECT_NEAR(settings.getDouble(QLatin1String(c.size)), full, 1e-9 * full) << c.style;
        const QRectF crop = resultingCrop(settings, rotation(0.0), image);
        EXPECT_NEAR(crop.left(), 0.0, 1e-6) << c.style;
        EXPECT_NEAR(crop.bottom(), 600.0, 1e-6) << c.style;
    }

    // A small crop that fits at the new angle keeps its scale.
    const OptionList small = cropSettings({200, 100, 1, -1, 0}, 0.0, centre);
    OptionList change = rotation(15.0);
    CropRotation::apply(small, &change, image, unusedCrop);
    EXPECT_EQ(change.getDouble(QStringLiteral("cropdpi")), 1.0);
    EXPECT_FALSE(change.contains(QStringLiteral("cropstickydpi"), 0));
}

// Random angles, ratios, centres and image shapes, both ways of storing the
// size: the crop keeps its ratio and centre, fits inside the rotated image
// and touches it (1.001 times larger it would not fit).
TEST_F(CropFollowsRotation, SweepCropFitsTightlyInsideTheRotatedImage)
{
    std::mt19937 random(20261217);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 2000; ++i) {
        const QSize image(100 + int(unit(random) * 3900), 100 + int(unit(random) * 3900));
        const double magnitude = 0.5 + unit(random) * 44.5;
        const double angle = unit(random) < 0.5 ? -magnitude : magnitude;
        const int style = unit(random) < 0.5 ? 0 : 1;
        const double w = 1.0 + unit(random) * 20.0;
        const double h = 1.0 + unit(random) * 20.0;
        // A centre well inside, so the crop has room to exist.
        const QPointF sticky(image.width() * (0.2 + 0.6 * unit(random)),
                             image.height() * (0.2 + 0.6 * unit(random)));
        const CropCase crop{w, h, style == 0 ? -1.0 : 1e9, -1.0, style};
        const OptionList settings = cropSettings(crop, unit(random) * 10.0, sticky);
        OptionList change = rotation(angle);
        CropRotation::apply(settings, &change, image, unusedCrop);

        const QTransform into = CropRotation::rotationInto(image, angle);
        const QPolygonF outline = into.map(QPolygonF(QRectF(QPointF(0, 0), QSizeF(image))));
        const QRectF result = resultingCrop(settings, change, image);
        const double size = std::max(image.width(), image.height());
        SCOPED_TRACE(testing::Message() << "case " << i << " image " << image.width() << "x"
                                        << image.height() << " angle " << angle << " style " << style);
        const bool portrait = style == 0 && image.width() < image.height();
        EXPECT_NEAR(result.width() / result.height(), portrait ? h / w : w / h, 1e-9 * (w / h + h / w));
        EXPECT_NEAR(result.center().x(), into.map(sticky).x(), 1e-9 * size);
        EXPECT_NEAR(result.center().y(), into.map(sticky).y(), 1e-9 * size);
        EXPECT_LE(worstCorner(outline, result, 1.0), 1e-9 * size);
        EXPECT_GT(worstCorner(outline, result, 1.001), 0.0);
        EXPECT_TRUE(change.getBool(QStringLiteral("cropon")));
    }
}

} // namespace
