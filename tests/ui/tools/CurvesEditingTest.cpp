// Editing tone curves with the mouse, the point editors and the buttons of
// the curves form on a real version: every edit is a settings change on
// the hub's undo stack, and the points of a channel stay in ascending x.
#include "CurvesForm.h"

#include "filters/base/HistogramAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "tasks/threads/AutoUser.h"

#include <QApplication>
#include <QClipboard>

#include <random>

using namespace toolstest;

namespace {

class CurvesEditingTest : public ToolsFixture
{
protected:
    // The form showing a hot version.
    Version showHot(CurvesForm& form, const QString& name, const QByteArray& bytes = QByteArray())
    {
        const Version version = hotVersion(name, bytes);
        if (!version)
            return version;
        form.form.show();
        form.curves->hotnessChangedAWhileAgo(version);
        return version;
    }
    static QVector<std::pair<int, int>> pointsOf(const CurvesWidget::Curves& c, int ch)
    {
        QVector<std::pair<int, int>> points;
        for (int k = 0; k < c.n[ch]; ++k)
            points.append({c.x[ch][k], c.y[ch][k]});
        return points;
    }
    // The pixel of a graph position of a 300x300 widget (the inverse of
    // the widget's mapping, exact for multiples of 1/280 of the range).
    static QPoint at(int u, int v) { return QPoint(10 + u * 280 / 65536, 290 - v * 280 / 65536); }
};

using Points = QVector<std::pair<int, int>>;

TEST_F(CurvesEditingTest, PressesInsertOrPickPoints)
{
    struct Case
    {
        const char* name;
        CurveChannel master;
        QPoint press;
        Points after;
        int selected;
        int entries;
    };
    CurveChannel levels;
    levels.ilo = 16384;
    levels.ihi = 49152;
    CurveChannel full;
    full.points.clear();
    for (int k = 0; k < 20; ++k)
        full.points.append({k * 3000, k * 3000});
    CurveChannel middle;
    middle.points = {{0, 0}, {32768, 32768}, {65535, 65535}};
    const Points diagonal{{0, 0}, {65535, 65535}};
    const Case cases[] = {
        {"centre adds a point", CurveChannel(), QPoint(150, 150), {{0, 0}, {32768, 32768}, {65535, 65535}}, 2, 1},
        {"near an end picks it", CurveChannel(), QPoint(12, 288), diagonal, 1, 0},
        {"through the input levels", levels, QPoint(115, 150), {{0, 0}, {16384, 32768}, {65535, 65535}}, 2, 1},
        {"below the black level nothing lies left", levels, QPoint(50, 150), diagonal, 0, 0},
        {"twenty points are the most", full, QPoint(150, 40), full.points, 0, 0},
        // A second point at the same x would leave the curve no slope there.
        {"at a neighbour's x nothing is added", middle, QPoint(150, 255), middle.points, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurvesForm form(true);
        const Version version = showHot(form, QStringLiteral("press%1.jpg").arg(&c - cases));
        ASSERT_TRUE(version);
        setCurves(version, {{0, c.master}});
        curvesPress(form.curves, c.press);
        curvesRelease(form.curves, c.press);
        EXPECT_EQ(pointsOf(curvesOf(version), 0), c.after);
        EXPECT_EQ(form.curves->selectedPoint(), c.selected);
        EXPECT_EQ(hub().count(), c.entries);
        if (c.entries) {
            EXPECT_EQ(hub().undoText(), QStringLiteral("Curve Point"));
            EXPECT_TRUE(currentOptions(version).getBool(QStringLiteral("curveson")));
        }
    }
}

TEST_F(CurvesEditingTest, DraggedPointsPassTheirNeighboursAndNeverMeetThem)
{
    CurvesForm form(true);
    const Version version = showHot(form, QStringLiteral("drag.jpg"));
    ASSERT_TRUE(version);
    CurveChannel five;
    five.points = {{0, 0}, {16384, 16384}, {32768, 32768}, {49152, 49152}, {65535, 65535}};
    setCurves(version, {{0, five}});

    curvesPress(form.curves, at(16384, 16384));
    ASSERT_EQ(form.curves->dragIndex(), 2);
    // Onto the neighbour's x: ignored, nothing pushed.
    curvesMove(form.curves, at(32768, 20000));
    EXPECT_EQ(hub().count(), 0);
    // Past two neighbours in one move: the drag follows the point.
    curvesMove(form.curves, QPoint(270, 100));
    EXPECT_EQ(form.curves->dragIndex(), 4);
    EXPECT_EQ(form.curves->selectedPoint(), 2);
    const int far = 260 * 65536 / 280;
    const int high = 190 * 65536 / 280;
    EXPECT_EQ(pointsOf(curvesOf(version), 0),
              (Points{{0, 0}, {32768, 32768}, {49152, 49152}, {far, high}, {65535, 65535}}));
    // And back below one: the gesture stays one undo entry.
    curvesMove(form.curves, at(24576, 8192));
    EXPECT_EQ(form.curves->dragIndex(), 2);
    EXPECT_EQ(pointsOf(curvesOf(version), 0),
              (Points{{0, 0}, {24576, 8192}, {32768, 32768}, {49152, 49152}, {65535, 65535}}));
    curvesRelease(form.curves, at(24576, 8192));
    EXPECT_EQ(form.curves->dragIndex(), 0);
    EXPECT_EQ(hub().count(), 1);
    hub().undo();
    EXPECT_EQ(pointsOf(curvesOf(version), 0), five.points);
}

TEST_F(CurvesEditingTest, MarkerDragsSetOneLevelEach)
{
    struct Case
    {
        const char* name;
        QPoint press;
        QPoint move;
        int drag;
        std::function<double(const CurvesWidget::Curves&)> level;
        double expected;
    };
    const Case cases[] = {
        {"gamma to the middle", QPoint(150, 296), QPoint(150, 296), -5, [](auto& c) { return c.gamma[0]; }, 1.0},
        {"gamma to a quarter", QPoint(150, 296), QPoint(80, 296), -5, [](auto& c) { return c.gamma[0]; }, 2.0},
        {"gamma to the far left stays finite", QPoint(150, 296), QPoint(10, 296), -5,
         [](auto& c) { return c.gamma[0]; }, 16.0},
        {"input black", QPoint(11, 296), QPoint(80, 296), -1, [](auto& c) { return c.ilo[0]; }, 16384},
        {"input white past the end", QPoint(289, 296), QPoint(400, 296), -2, [](auto& c) { return c.ihi[0]; }, 65535},
        {"output white", QPoint(5, 11), QPoint(5, 150), -4, [](auto& c) { return c.ohi[0]; }, 32768},
        {"output black", QPoint(5, 289), QPoint(5, 220), -3, [](auto& c) { return c.olo[0]; }, 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub().clear();
        CurvesForm form(true);
        const Version version = showHot(form, QStringLiteral("marker%1.jpg").arg(&c - cases));
        ASSERT_TRUE(version);
        curvesPress(form.curves, c.press);
        EXPECT_EQ(form.curves->dragIndex(), c.drag);
        curvesMove(form.curves, c.move);
        curvesRelease(form.curves, c.move);
        const CurvesWidget::Curves curves = curvesOf(version);
        EXPECT_NEAR(c.level(curves), c.expected, 1e-5);
        EXPECT_EQ(pointsOf(curves, 0), (Points{{0, 0}, {65535, 65535}}));
        EXPECT_EQ(hub().count(), 1);
    }
}

TEST_F(CurvesEditingTest, PointEditorsTypeAndDelete)
{
    CurvesForm form(true);
    const Version version = showHot(form, QStringLiteral("editors.jpg"));
    ASSERT_TRUE(version);
    curvesPress(form.curves, QPoint(150, 150));
    curvesRelease(form.curves, QPoint(150, 150));
    EXPECT_EQ(form.in->value(), 128);
    EXPECT_EQ(form.out->value(), 128);
    EXPECT_TRUE(form.remove->isEnabled());

    struct Case
    {
        QSpinBox* box;
        int typed;
        Points after;
    };
    const Case cases[] = {
        {form.out, 255, {{0, 0}, {32768, 65280}, {65535, 65535}}},
        {form.out, 256, {{0, 0}, {32768, 0}, {65535, 65535}}},
        {form.in, 200, {{0, 0}, {51200, 0}, {65535, 65535}}},
        // Kept strictly between the neighbours, so no two points share an x.
        {form.in, 0, {{0, 0}, {1, 0}, {65535, 65535}}},
        {form.in, 256, {{0, 0}, {1, 0}, {65535, 65535}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        c.box->setValue(c.typed);
        EXPECT_EQ(pointsOf(curvesOf(version), 0), c.after);
    }
    form.remove->click();
    EXPECT_EQ(pointsOf(curvesOf(version), 0), (Points{{0, 0}, {65535, 65535}}));
    // The point that followed is the selected one now; two points are the
    // fewest, so deleting is off and a delete changes no point.
    EXPECT_EQ(form.curves->selectedPoint(), 2);
    EXPECT_EQ(form.in->value(), 255);
    EXPECT_FALSE(form.remove->isEnabled());
    version->settingsAsset()->closeCurrentHistory();
    const int before = hub().count();
    form.curves->buttonDeletePoint();
    EXPECT_EQ(pointsOf(curvesOf(version), 0), (Points{{0, 0}, {65535, 65535}}));
    EXPECT_EQ(hub().count(), before + 1);
    EXPECT_EQ(hub().undoText(), QStringLiteral("Delete Curve Point"));
}

TEST_F(CurvesEditingTest, ResetsClearOneOrAllChannels)
{
    CurvesForm form(true);
    const Version version = showHot(form, QStringLiteral("reset.jpg"));
    ASSERT_TRUE(version);
    CurveChannel bent;
    bent.points = {{0, 4000}, {30000, 40000}, {65535, 60000}};
    bent.ilo = 1000;
    bent.ohi = 50000;
    bent.gamma = 1.5;
    setCurves(version, {{0, bent}, {1, bent}, {2, bent}});
    form.mode->setCurrentIndex(1);
    EXPECT_EQ(form.curves->channel(), 1);
    // The point at (30000, 40000) through the channel's levels.
    curvesPress(form.curves, at(1000 + 30000 * 64535 / 65536, 40000 * 50000 / 65536));
    EXPECT_EQ(form.curves->selectedPoint(), 2);
    form.curves->buttonReset();
    CurvesWidget::Curves c = curvesOf(version);
    EXPECT_EQ(pointsOf(c, 1), (Points{{0, 0}, {65535, 65535}}));
    EXPECT_EQ(c.ilo[1], 0);
    EXPECT_EQ(c.ohi[1], 65535);
    EXPECT_FLOAT_EQ(c.gamma[1], 1.0f);
    EXPECT_EQ(pointsOf(c, 0), bent.points);
    EXPECT_EQ(pointsOf(c, 2), bent.points);
    EXPECT_EQ(form.curves->selectedPoint(), 0);
    EXPECT_EQ(hub().undoText(), QStringLiteral("Reset Curve"));
    // One channel's reset does not mark the settings edited; resetting all
    // does.
    EXPECT_FALSE(currentOptions(version).getBool(QStringLiteral("optionchanged")));

    form.curves->buttonResetAll();
    c = curvesOf(version);
    for (int ch = 0; ch < 4; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(pointsOf(c, ch), (Points{{0, 0}, {65535, 65535}}));
        EXPECT_EQ(c.ilo[ch], 0);
        EXPECT_FLOAT_EQ(c.gamma[ch], 1.0f);
    }
    EXPECT_TRUE(currentOptions(version).getBool(QStringLiteral("optionchanged")));
    hub().undo();
    hub().undo();
    EXPECT_EQ(pointsOf(curvesOf(version), 1), bent.points);
}

TEST_F(CurvesEditingTest, AutoContrastStretchesTheMasterInputFromTheHistogram)
{
    CurvesForm form(true);
    // Large enough that the smallest pyramid level counts the clipped
    // shares of the automatic levels.
    const Version version = showHot(form, QStringLiteral("auto.jpg"), sceneJpeg(1024, 768));
    ASSERT_TRUE(version);
    form.curves->autoContrast();
    ASSERT_EQ(hub().count(), 1);
    EXPECT_EQ(hub().undoText(), QStringLiteral("Auto Contrast"));
    const CurvesWidget::Curves c = curvesOf(version);
    // The scene's tones leave both ends of the range empty: the levels move
    // in from both ends and keep their order.
    EXPECT_GT(c.ilo[0], 0);
    EXPECT_LT(c.ihi[0], 65535);
    EXPECT_LT(c.ilo[0], c.ihi[0]);
    for (int ch = 1; ch < 4; ++ch) {
        EXPECT_EQ(c.ilo[ch], 0);
        EXPECT_EQ(c.ihi[ch], 65535);
    }
    EXPECT_EQ(pointsOf(c, 0), (Points{{0, 0}, {65535, 65535}}));
    EXPECT_TRUE(currentOptions(version).getBool(QStringLiteral("curveson")));
}

TEST_F(CurvesEditingTest, AHotChangeReturnsToTheMasterChannel)
{
    CurvesForm form(true);
    const Version first = showHot(form, QStringLiteral("first.jpg"));
    ASSERT_TRUE(first);
    curvesPress(form.curves, QPoint(12, 288));
    form.mode->setCurrentIndex(3);
    EXPECT_EQ(form.curves->channel(), 3);
    const Version second = hotVersion(QStringLiteral("second.jpg"));
    ASSERT_TRUE(second);
    form.curves->hotnessChangedAWhileAgo(second);
    EXPECT_EQ(form.curves->version().get(), second.get());
    EXPECT_EQ(form.curves->channel(), 0);
    EXPECT_EQ(form.mode->currentIndex(), 0);
    EXPECT_EQ(form.curves->selectedPoint(), 1);
    // The hub's immediate notice drops the version: nothing to edit.
    hub().setHotness(first);
    EXPECT_FALSE(form.curves->version());
    curvesPress(form.curves, QPoint(150, 150));
    EXPECT_EQ(hub().count(), 0);
}

TEST_F(CurvesEditingTest, TheMasterCurveIsCopiedAsLinearValues)
{
    CurvesForm form(true);
    const Version version = showHot(form, QStringLiteral("copy.jpg"));
    ASSERT_TRUE(version);
    form.curves->copyCurvesToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("x = { 0, 65535 }; \ny = { 0, 65535 }; \n"));
}

// Presses, drags, typed values, deletes and resets on every channel, each
// pushed: a channel always holds 2 to 20 points in strictly ascending x,
// and undoing everything gives the first curves back, redoing the last.
TEST_F(CurvesEditingTest, RandomEditsKeepEveryChannelACurve)
{
    CurvesForm form(true);
    const Version version = showHot(form, QStringLiteral("random.jpg"));
    ASSERT_TRUE(version);
    std::mt19937 random(20261219);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const CurvesWidget::Curves first = curvesOf(version);
    const auto same = [](const CurvesWidget::Curves& a, const CurvesWidget::Curves& b) {
        for (int ch = 0; ch < 4; ++ch) {
            if (a.n[ch] != b.n[ch] || a.ilo[ch] != b.ilo[ch] || a.ihi[ch] != b.ihi[ch] || a.olo[ch] != b.olo[ch]
                || a.ohi[ch] != b.ohi[ch] || a.gamma[ch] != b.gamma[ch])
                return false;
            for (int k = 0; k < a.n[ch]; ++k)
                if (a.x[ch][k] != b.x[ch][k] || a.y[ch][k] != b.y[ch][k])
                    return false;
        }
        return true;
    };
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        switch (pick(0, 9)) {
        case 0:
            form.mode->setCurrentIndex(pick(0, 3));
            break;
        case 1:
        case 2:
        case 3: {
            QPoint point(pick(0, 299), pick(0, 299));
            curvesPress(form.curves, point);
            for (int moves = pick(0, 4); moves > 0; --moves) {
                point = QPoint(pick(-20, 320), pick(-20, 320));
                curvesMove(form.curves, point);
            }
            curvesRelease(form.curves, point);
            // A new gesture starts a new history step.
            version->settingsAsset()->closeCurrentHistory();
            break;
        }
        case 4:
        case 5:
            (pick(0, 1) ? form.in : form.out)->setValue(pick(0, 300));
            break;
        case 6:
            form.curves->buttonDeletePoint();
            break;
        case 7:
            if (pick(0, 3) == 0)
                form.curves->buttonReset();
            break;
        case 8:
            if (pick(0, 9) == 0)
                form.curves->buttonResetAll();
            break;
        default:
            curvesPress(form.curves, QPoint(pick(11, 289), pick(11, 289)));
            curvesRelease(form.curves, QPoint(0, 0));
            break;
        }
        const CurvesWidget::Curves c = curvesOf(version);
        for (int ch = 0; ch < 4; ++ch) {
            ASSERT_GE(c.n[ch], 2);
            ASSERT_LE(c.n[ch], 20);
            for (int k = 1; k < c.n[ch]; ++k)
                ASSERT_LT(c.x[ch][k - 1], c.x[ch][k]) << "channel " << ch << " point " << k;
        }
    }
    const CurvesWidget::Curves last = curvesOf(version);
    ASSERT_GT(hub().count(), 10);
    while (hub().canUndo())
        hub().undo();
    EXPECT_TRUE(same(curvesOf(version), first));
    while (hub().canRedo())
        hub().redo();
    EXPECT_TRUE(same(curvesOf(version), last));
}

} // namespace
