// What the curves widget draws: the histogram bars and their colours, the
// curves of the four channels in the curve layer, the level markers and
// the graph's place, the display-only form, and the histogram choice.
#include "CurvesForm.h"

#include "filters/base/HistogramAsset.h"
#include "library/versions/VersionAsset.h"
#include "tasks/threads/AutoUser.h"

#include <cstring>

using namespace toolstest;

namespace {

class CurvesDrawingTest : public ToolsFixture
{
protected:
    // The form showing a hot version, its histogram computed and drawn.
    Version showHot(CurvesForm& form, const QString& name)
    {
        const Version version = hotVersion(name);
        if (!version)
            return version;
        form.form.show();
        form.curves->hotnessChangedAWhileAgo(version);
        AutoUser user;
        EXPECT_EQ(form.curves->histogram()->waitBlock(user), 0);
        pump();
        return version;
    }
    // Replaces the histogram's counts: red, green and blue bins at `base`,
    // except bin 5 at twice that; red 100, green 50, blue 25.
    static void fakeCounts(HistogramAsset& histogram)
    {
        std::memset(histogram.data.counts, 0, sizeof histogram.data.counts);
        const quint32 base[3] = {100, 50, 25};
        for (int c = 0; c < 3; ++c)
            for (int m = 0; m < 256; ++m)
                histogram.data.counts[c][m] = m == 5 ? 2 * base[c] : base[c];
    }
    static QRgb rgbAt(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }
};

TEST_F(CurvesDrawingTest, BarsTakeTheColourOfTheChannelsOverThem)
{
    CurvesForm form(true);
    const Version version = showHot(form, QStringLiteral("bars.jpg"));
    ASSERT_TRUE(version);
    ASSERT_TRUE(form.curves->histogram()->valid());
    fakeCounts(*form.curves->histogram());

    // All three channels share one scale (200, the red peak): in column 6
    // (bin 5) red rises 255 rows, green 127 and blue 122.
    form.curves->modeChanged(0);
    const QImage& all = form.curves->background();
    struct Row
    {
        int row;
        QRgb colour;
    };
    const Row column6[] = {{257, qRgb(146, 146, 146)}, {136, qRgb(146, 146, 146)}, {135, qRgb(82, 139, 13)},
                           {131, qRgb(82, 139, 13)},   {130, qRgb(169, 53, 54)},   {3, qRgb(169, 53, 54)}};
    for (const Row& r : column6) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(rgbAt(all, 6, r.row), r.colour & 0xFFFFFF);
        EXPECT_EQ(qAlpha(all.pixel(6, r.row)), 255);
    }
    EXPECT_EQ(qAlpha(all.pixel(6, 2)), 0);

    // The red channel alone starts its scale from zero: the same peak.
    form.mode->setCurrentIndex(1);
    const QImage& red = form.curves->background();
    EXPECT_EQ(rgbAt(red, 6, 3), qRgb(169, 53, 54) & 0xFFFFFF);
    EXPECT_EQ(rgbAt(red, 7, 131), qRgb(169, 53, 54) & 0xFFFFFF);
    EXPECT_EQ(qAlpha(red.pixel(7, 130)), 0);
    EXPECT_EQ(rgbAt(red, 7, 257), qRgb(169, 53, 54) & 0xFFFFFF);
}

TEST_F(CurvesDrawingTest, TheCurrentChannelIsWholeAndTheOthersDashed)
{
    CurvesForm form(true);
    const Version version = showHot(form, QStringLiteral("curves.jpg"));
    ASSERT_TRUE(version);
    // Four curves apart from each other: master falling, red rising,
    // green at half slope, blue in the upper half.
    CurveChannel falling;
    falling.points = {{0, 65535}, {65535, 0}};
    CurveChannel half;
    half.points = {{0, 0}, {65535, 32767}};
    CurveChannel upper;
    upper.points = {{0, 32768}, {65535, 65535}};
    setCurves(version, {{0, falling}, {1, CurveChannel()}, {2, half}, {3, upper}});
    form.mode->setCurrentIndex(1);
    const QImage& layer = form.curves->curveLayer();
    const auto isRed = [&](int x, int y) {
        const QRgb p = layer.pixel(x, y);
        return qAlpha(p) > 200 && qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
    };
    const auto greenNear = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            if (qAlpha(layer.pixel(x, y + dy)) > 60 && qGreen(layer.pixel(x, y + dy)) > 40)
                return true;
        return false;
    };
    const auto blueNear = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            if (qAlpha(layer.pixel(x, y + dy)) > 60 && qBlue(layer.pixel(x, y + dy)) > 100)
                return true;
        return false;
    };
    // Red, the current channel, runs unbroken along the rising diagonal.
    for (int x = 20; x < 110; ++x)
        EXPECT_TRUE(isRed(x, 257 - x)) << x;
    // The master, white, along the falling one.
    const QRgb master = layer.pixel(60, 61);
    EXPECT_GT(qRed(master), 200);
    EXPECT_GT(qGreen(master), 200);
    EXPECT_GT(qBlue(master), 200);
    // Green takes samples 2, 6 | 10, 14 | ...: drawn from column 3 to 7,
    // none around column 9; blue from 4 to 8, none around 10.
    for (int m = 2; m < 12; ++m) {
        SCOPED_TRACE(m);
        const int g = 8 * m + 5;
        EXPECT_TRUE(greenNear(g, 256 - (g - 1) / 2));
        EXPECT_FALSE(greenNear(g + 4, 256 - (g + 3) / 2));
        const int b = 8 * m + 6;
        EXPECT_TRUE(blueNear(b, 128 - (b - 1) / 2));
        EXPECT_FALSE(blueNear(b + 4, 128 - (b + 3) / 2));
    }
}

TEST_F(CurvesDrawingTest, CrossedLevelsKeepTheCurveInsideTheLayer)
{
    CurvesForm form(true);
    const Version version = showHot(form, QStringLiteral("crossed.jpg"));
    ASSERT_TRUE(version);
    CurveChannel crossed;
    crossed.ilo = 60000;
    crossed.ihi = 1000;
    setCurves(version, {{0, crossed}});
    // Redrawn when the version reports its change.
    pump();
    const QImage& layer = form.curves->curveLayer();
    // The black level sits right of the white one: the curve runs from
    // the right (234) back to the left of the layer, all of it inside.
    int painted = 0;
    int leftmost = 258;
    int rightmost = -1;
    for (int y = 0; y < 258; ++y)
        for (int x = 0; x < 258; ++x)
            if (qAlpha(layer.pixel(x, y)) > 128 && qRed(layer.pixel(x, y)) > 200 && qBlue(layer.pixel(x, y)) > 200) {
                ++painted;
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
    EXPECT_GT(painted, 200);
    EXPECT_LE(leftmost, 8);
    EXPECT_GE(rightmost, 233);
    EXPECT_LE(rightmost, 240);
}

TEST_F(CurvesDrawingTest, TheGraphSitsInsideTheMarginsWithItsMarkers)
{
    struct Case
    {
        const char* name;
        double gamma;
        QPoint gammaMarker;
    };
    const Case cases[] = {
        {"gamma 1 in the middle", 1.0, QPoint(150, 296)},
        {"a negative gamma at the left", -1.0, QPoint(10, 296)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurvesForm form(true);
        const Version version = showHot(form, QStringLiteral("markers%1.jpg").arg(&c - cases));
        ASSERT_TRUE(version);
        CurveChannel channel;
        channel.gamma = c.gamma;
        setCurves(version, {{0, channel}});
        const QImage shot = form.curves->grab().toImage();
        EXPECT_EQ(rgbAt(shot, c.gammaMarker.x(), c.gammaMarker.y()), QColor(Qt::gray).rgb() & 0xFFFFFF);
        // The white input marker at the right end, the output markers at
        // the left, filled white and black.
        EXPECT_EQ(rgbAt(shot, 289, 297), 0xFFFFFFu);
        EXPECT_EQ(rgbAt(shot, 4, 11), 0xFFFFFFu);
        EXPECT_EQ(rgbAt(shot, 4, 289), 0u);
        // The graph fills 10..289 each way.
        EXPECT_EQ(rgbAt(shot, 20, 30), QColor(36, 36, 36).rgb() & 0xFFFFFF);
        EXPECT_EQ(rgbAt(shot, 289, 30), QColor(36, 36, 36).rgb() & 0xFFFFFF);
        EXPECT_NE(rgbAt(shot, 8, 30), QColor(36, 36, 36).rgb() & 0xFFFFFF);
        EXPECT_NE(rgbAt(shot, 291, 30), QColor(36, 36, 36).rgb() & 0xFFFFFF);
    }
}

TEST_F(CurvesDrawingTest, DisplayOnlyFillsTheWidgetWithTheHistogram)
{
    CurvesForm form(false);
    const Version version = showHot(form, QStringLiteral("display.jpg"));
    ASSERT_TRUE(version);
    const QImage shot = form.curves->grab().toImage();
    EXPECT_EQ(rgbAt(shot, 1, 1), QColor(36, 36, 36).rgb() & 0xFFFFFF);
    EXPECT_EQ(rgbAt(shot, 298, 1), QColor(36, 36, 36).rgb() & 0xFFFFFF);
    // Bars but no curve: the layer of curves stays empty.
    int bars = 0;
    for (int x = 0; x < 300; ++x)
        for (int y = 150; y < 300; ++y)
            bars += rgbAt(shot, x, y) != (QColor(36, 36, 36).rgb() & 0xFFFFFF) ? 1 : 0;
    EXPECT_GT(bars, 500);
    const QImage& curves = form.curves->curveLayer();
    for (int i = 0; i < 258; ++i)
        ASSERT_EQ(qAlpha(curves.pixel(i, 257 - i)), 0) << i;
    EXPECT_EQ(form.curves->sizeHint(), QSize(92, 92));
}

TEST_F(CurvesDrawingTest, TheHistogramChoiceIsRestoredAndStored)
{
    struct Case
    {
        const char* name;
        QVariant stored;
        int index;
        CurvesWidget::CurvesType type;
        int stepBack;
    };
    const Case cases[] = {
        {"nothing stored", QVariant(), 0, CurvesWidget::after, 0},
        {"after", QStringLiteral("After"), 0, CurvesWidget::after, 0},
        {"before", QStringLiteral("Before"), 1, CurvesWidget::before, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = QStringLiteral("/LastRun/Tools/Color/Curves/HistogramType");
        if (c.stored.isValid())
            globals->settings.setValue(key, c.stored);
        else
            globals->settings.remove(key);
        CurvesForm form(true);
        const Version version = hotVersion(QStringLiteral("type%1.jpg").arg(&c - cases));
        ASSERT_TRUE(version);
        form.curves->hotnessChangedAWhileAgo(version);
        form.form.show();
        EXPECT_EQ(form.type->currentIndex(), c.index);
        EXPECT_EQ(form.curves->type(), c.type);
        EXPECT_EQ(form.curves->histogram()->step(), form.curves->curvesStep() - c.stepBack);
        // Picking the other item stores it and moves the histogram.
        form.type->setCurrentIndex(1 - c.index);
        EXPECT_EQ(globals->settings.value(key).toString(), c.index ? QStringLiteral("After") : QStringLiteral("Before"));
        EXPECT_EQ(form.curves->histogram()->step(), form.curves->curvesStep() - (1 - c.stepBack));
    }
}

} // namespace
