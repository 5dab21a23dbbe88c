// The red-eye spot lists' text and their re-mapping into a rescaled,
// cropped or straightened image: entry grammar, numbers in and out, order,
// spots cut away by a crop, and lists from sidecars that are not numbers.
#include "filters/retouch/RedeyeTrack.h"
#include "common/TestSupport.h"

#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>

namespace {

enum class RemapKind { Base, Crop };

QString remapped(RemapKind kind, const QString& list, QSize from, QSize to, QRect crop = QRect())
{
    QString out = QStringLiteral("stale");
    if (kind == RemapKind::Base) {
        RedeyeTrackTrans(list, from).transToNewTrack(to, out);
    } else {
        RedeyeTrackTransForCrop(list, from, crop).transToNewTrack(to, out);
    }
    return out;
}

} // namespace

TEST(RedeyeTrack, EntriesAreRemappedByTheirGrammar)
{
    const QSize image(1000, 800);
    const QRect crop(100, 100, 500, 400);
    const struct
    {
        RemapKind kind;
        const char* list;
        QSize to;
        const char* expected;
    } cases[] = {
        {RemapKind::Base, "", {2000, 1600}, ""},
        {RemapKind::Crop, "", {500, 400}, ""},
        // Radius 10 px, centre (500, 200).
        {RemapKind::Base, "0.01,0.5,0.25;", {2000, 1600}, "0.005,0.25,0.125;"},
        {RemapKind::Crop, "0.01,0.5,0.25;", {500, 400}, "0.02,0.8,0.25;"},
        // The last entry needs no ";", the result always has one.
        {RemapKind::Base, "0.01,0.5,0.25;0.02,0.1,0.1", {1000, 800}, "0.01,0.5,0.25;0.02,0.1,0.1;"},
        {RemapKind::Base, ";;", {1000, 800}, ""},
        {RemapKind::Base, "0.1,0.2;", {1000, 800}, ""},
        {RemapKind::Base, "0.1,0.2,0.3,0.4;0.01,0.5,0.5;", {1000, 800}, "0.01,0.5,0.5;"},
        {RemapKind::Base, "0.1,,0.3;", {1000, 800}, "0.1,0,0;"},
        // A letter reads as 0; an unreadable x leaves y at 0 as well.
        {RemapKind::Base, "a,0.5,0.5;", {1000, 800}, "0,0.5,0.5;"},
        {RemapKind::Base, "0.01,a,0.7;", {1000, 800}, "0.01,0,0;"},
        // A spot the crop cuts away keeps its entry, outside 0..1.
        {RemapKind::Crop, "0.01,0.05,0.25;0.01,0.9,0.9;", {500, 400}, "0.02,-0.1,0.25;0.02,1.6,1.55;"},
        // Order is kept.
        {RemapKind::Crop, "0.01,0.3,0.3;0.02,0.2,0.2;0.03,0.1,0.1;", {500, 400},
         "0.02,0.4,0.35;0.04,0.2,0.15;0.06,0,-0.05;"},
        // Six significant digits, exponents where printf would use them.
        {RemapKind::Base, "0.0123456789,0.33333333,0.00001;", {1000, 800}, "0.0123457,0.333333,1e-05;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(remapped(c.kind, QString::fromLatin1(c.list), image, c.to, crop), QString::fromLatin1(c.expected))
            << c.list;
}

TEST(RedeyeTrack, StraighteningMovesCentresThroughTheTransform)
{
    // A quarter turn about the origin moved back onto the canvas: (x, y)
    // goes to (H - y, x) on a canvas of H x W.
    const QSize image(1000, 800), canvas(800, 1000);
    const QTransform turn = QTransform().rotate(90) * QTransform::fromTranslate(800, 0);
    QString out;
    RedeyeTrackTransForStra(QStringLiteral("0.01,0.5,0.25;0.02,0.1,0.9;"), image, turn).transToNewTrack(canvas, out);
    // (500, 200) -> (600, 500); (100, 720) -> (80, 100); radii 10 and 20 px
    // over the canvas width.
    EXPECT_EQ(out, QStringLiteral("0.0125,0.75,0.5;0.025,0.1,0.1;"));

    // Re-read in pixels, the spots are where the transform puts them.
    QList<RedeyeRect> spots;
    RedeyeTrackTrans(out, canvas).transToRedeyeRect(spots);
    ASSERT_EQ(spots.size(), 2);
    const QPointF expected = turn.map(QPointF(500, 200));
    EXPECT_NEAR(spots[0].x, expected.x(), 1e-3);
    EXPECT_NEAR(spots[0].y, expected.y(), 1e-3);
    EXPECT_FLOAT_EQ(spots[0].radius, 10.0f);
}

TEST(RedeyeTrack, ValuesFromOutsideNeverComeBackNonFinite)
{
    const QSize image(4000, 3000);
    const struct
    {
        const char* list;
        const char* expected;
    } cases[] = {
        {"nan,0.5,0.5;", "0,0.5,0.5;"},
        {"0.01,inf,0.5;", "0.01,0,0;"},
        {"0.01,0.5,-inf;", "0.01,0.5,0;"},
        // Too large for a single-precision radius.
        {"1e300,0.5,0.5;", "0,0.5,0.5;"},
        {"0.01,1e300,0.5;", "0.01,1e+300,0.5;"},
    };
    for (const auto& c : cases) {
        QString out;
        RedeyeTrackTrans(QString::fromLatin1(c.list), image).transToNewTrack(image, out);
        EXPECT_EQ(out, QString::fromLatin1(c.expected)) << c.list;
    }
    // An image without area has no list.
    for (const QSize& empty : {QSize(0, 3000), QSize(4000, 0)}) {
        QString out = QStringLiteral("stale");
        RedeyeTrackTrans(QStringLiteral("0.01,0.5,0.5;"), empty).transToNewTrack(image, out);
        EXPECT_TRUE(out.isEmpty());
        RedeyeTrackTrans(QStringLiteral("0.01,0.5,0.5;"), image).transToNewTrack(empty, out);
        EXPECT_TRUE(out.isEmpty());
    }
}

TEST(RedeyeTrack, TheSpotSquareIsTruncatedTowardZero)
{
    const RedeyeRect spot = RedeyeRect::at(10.7, -3.5, 2.6f);
    EXPECT_EQ(spot.rect, QRect(8, -6, 5, 5));
}

TEST(RedeyeTrack, AHundredThousandSpotsRemapInBoundedTime)
{
    QString list;
    for (int i = 0; i < 100000; ++i)
        list += QStringLiteral("0.001,%1,%2;").arg((i % 997) / 997.0).arg((i % 991) / 991.0);
    const testsupport::CpuClock timer;
    QString out;
    RedeyeTrackTransForCrop(list, QSize(6000, 4000), QRect(1000, 500, 3000, 2000)).transToNewTrack(QSize(3000, 2000), out);
    EXPECT_LT(timer.elapsedMs(), 5000);
    EXPECT_EQ(out.count(QLatin1Char(';')), 100000);
    EXPECT_TRUE(out.startsWith(QStringLiteral("0.002,-0.333333,-0.25;")));
}
