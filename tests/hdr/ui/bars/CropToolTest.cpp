// The crop frame and its bottom toolbar over a real viewer: attachment and
// targets, grab geometry per zoom, hover order, ratio and free resizes,
// drawing, rotating, fitting at right angles, the quarter turn, panel sides,
// clearing, the context menu, presets listed and loaded from real files, the
// toolbar's placement, and a seeded random run of gestures.
#include "../UITestSupport.h"

#include "app/HDRTypes.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/scene/view/HDRImageViewerBase.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "core/state/Globals.h"
#include "core/state/UserPrompt.h"
#include "python/CropToolOptionsParam.h"
#include "ui/bars/CropBottomToolBar.h"
#include "ui/bars/CropTool.h"
#include "ui/widgets/controls/HDRToolComboBox.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFrame>
#include <QGraphicsProxyWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTranslator>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A landscape with a few shapes, so screenshots show what the frame cuts.
HDRImage cropPicture(int width, int height)
{
    HDRImage image(width, height, Format8Bit);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const bool sky = y < height * 0.55;
            const double sun = std::hypot(x - width * 0.7, y - height * 0.3);
            unsigned char r = sky ? 120 : 60, g = sky ? 170 : 120, b = sky ? 225 : 50;
            if (sun < height * 0.1)
                r = 250, g = 220, b = 90;
            if (!sky && (x / 40 + y / 40) % 2)
                g = 100;
            row[3 * x] = r;
            row[3 * x + 1] = g;
            row[3 * x + 2] = b;
        }
    }
    return image;
}

// Temporary user and program preset folders: HOME and the support folder
// point into them before any preset parameters are made.
struct PresetFolders
{
    QTemporaryDir home;
    QTemporaryDir support;
    PresetFolders()
    {
        qputenv("HOME", home.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DOCUMENTS_DIR");
        Globals::setSourceSupportFolder(support.path());
        QDir(support.path()).mkpath(QStringLiteral("Presets"));
    }
    ~PresetFolders() { Globals::setSourceSupportFolder(QStringLiteral(ZANDREL_TEST_RESOURCES)); }
    QString program(QString const& name) const
    {
        return support.path() + QStringLiteral("/Presets/Preset_Crop_") + name + QStringLiteral(".KdmScript");
    }
    // A preset of ours with a rectangle that tells which file was loaded.
    static void save(QString const& target, QRect const& rect)
    {
        CropToolOptionsParam param;
        param.cropRect = rect;
        ASSERT_TRUE(param.saveParamsToFile(target, QStringList()));
    }
};

struct CropView
{
    DefaultPhaseHDRImageScenePivot pivot {new HDRImageScene};
    HDRImageViewer viewer;

    CropView(CropTool* tool, quint32 zoom = 100, QSize picture = QSize(800, 533), QSize size = QSize(1000, 720))
    {
        pivot.setImage(
            new PhaseImage(cropPicture(picture.width(), picture.height()), PhaseHDRImageScenePivot::Initialized));
        viewer.resize(size);
        viewer.show();
        viewer.setHDRImageScenePivot(&pivot);
        QCoreApplication::processEvents();
        viewer.zoomView(zoom);
        if (tool)
            pivot.attachTool(tool);
        QCoreApplication::processEvents();
    }
    ~CropView() { pivot.getWritableHDRScene()->detachTool(); }
    QWidget* port() { return viewer.viewport(); }
    QPoint at(QPointF scenePoint) { return viewer.mapFromScene(scenePoint); }
    void mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, p, port()->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(port(), &event);
    }
    void hover(QPointF p) { mouse(QEvent::MouseMove, at(p), Qt::NoButton, Qt::NoButton); }
    void press(QPointF p, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonPress, at(p), b, b); }
    void drag(QPointF p, Qt::MouseButtons b = Qt::LeftButton) { mouse(QEvent::MouseMove, at(p), Qt::NoButton, b); }
    void release(QPointF p, Qt::MouseButton b = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonRelease, at(p), b, Qt::NoButton);
    }
    // A whole gesture in scene points: hover, press, moves, release.
    void gesture(std::vector<QPointF> const& points)
    {
        hover(points.front());
        press(points.front());
        for (size_t i = 1; i < points.size(); ++i)
            drag(points[i]);
        release(points.back());
    }
    void contextMenu(QPointF p)
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at(p), port()->mapToGlobal(at(p)));
        QCoreApplication::sendEvent(port(), &event);
    }
};

// Picks the context menu entry of a text, and counts the menus run.
struct MenuChooser
{
    QString choice;
    int runs = 0;
    QStringList entries;
    MenuChooser()
    {
        CropTool::setContextMenuRunner([this](QMenu& menu, QPoint const&) -> QAction* {
            ++runs;
            entries.clear();
            QAction* chosen = nullptr;
            for (QAction* a : menu.actions()) {
                entries << a->text();
                if (a->text() == choice)
                    chosen = a;
            }
            return chosen;
        });
    }
    ~MenuChooser() { CropTool::setContextMenuRunner(nullptr); }
};

struct RecordingPrompt : UserPrompt
{
    QStringList messages;
    RecordingPrompt() { UserPrompt::install(this); }
    ~RecordingPrompt() override { UserPrompt::install(nullptr); }
    void inform(Severity, const QString& title, const QString& text) override { messages << title + "|" + text; }
    bool confirm(const QString&, const QString&) override { return false; }
    bool chooseFolders(QString&, QString&) override { return false; }
};

double aspect(QRectF const& r)
{
    return r.width() / r.height();
}

QPointF grabCentre(CropTool const& tool, int direction)
{
    return QRectF(tool.grabRect(direction)).center();
}

} // namespace

TEST(CropToolTest, AttachingTakesTheFirstTargetOnly)
{
    CropTool tool;
    EXPECT_TRUE(tool.isCropVisible());
    EXPECT_EQ(tool.cropRect(), QRectF(0, 0, 1, 1));
    EXPECT_EQ(tool.toolCursor().pixmap().size(), QSize(32, 32));
    EXPECT_EQ(tool.toolCursor().hotSpot(), QPoint(16, 16));
    QSignalSpy targets(&tool, &CropTool::targetRectChanged);
    QSignalSpy crops(&tool, &CropTool::cropRectChanged);
    CropView view(&tool);
    EXPECT_EQ(tool.targetRect(), QRectF(0, 0, 800, 533));
    EXPECT_EQ(tool.cropRect(), QRectF(0, 0, 800, 533));
    // The scene tells the target on attaching and on its own rectangle
    // changes; only the first one becomes the crop rectangle.
    ASSERT_GE(targets.count(), 1);
    for (const QList<QVariant>& t : targets)
        EXPECT_EQ(t[0].toRectF(), QRectF(0, 0, 800, 533));
    ASSERT_EQ(crops.count(), 1);
    EXPECT_EQ(crops[0][0].toRectF(), QRectF(0, 0, 800, 533));
    EXPECT_EQ(tool.boundingRect(), QRectF(-4, -4, 808, 541));
    // A later target of another size: only the target changes.
    view.pivot.setImage(new PhaseImage(cropPicture(640, 479), PhaseHDRImageScenePivot::Initialized));
    QCoreApplication::processEvents();
    EXPECT_EQ(tool.targetRect(), QRectF(0, 0, 640, 479));
    EXPECT_EQ(tool.cropRect(), QRectF(0, 0, 800, 533));
    EXPECT_EQ(crops.count(), 1);
    EXPECT_GE(targets.count(), 2);
}

TEST(CropToolTest, GrabSizesFollowTheZoom)
{
    const struct
    {
        int zoom;
        int grab;
        int area;
        int prop;
    } zooms[] = {{100, 8, 40, 45}, {200, 4, 20, 22}, {50, 16, 80, 90}, {300, 3, 13, 15}};
    for (const auto& z : zooms) {
        CropTool tool;
        CropView view(&tool, quint32(z.zoom));
        EXPECT_EQ(tool.zoomFactor(), z.zoom);
        tool.setCropRect(QRectF(100, 100, 300, 200));
        const QRect topLeft = tool.grabRect(0);
        EXPECT_EQ(topLeft, QRect(96, 96, z.grab, z.grab)) << z.zoom;
        EXPECT_EQ(tool.rotateRect(0).size(), QSize(z.area, z.area)) << z.zoom;
        EXPECT_EQ(tool.rotateRect(0).center(), topLeft.center()) << z.zoom;
        EXPECT_EQ(tool.markRect(0), topLeft) << z.zoom;
        EXPECT_EQ(tool.interactiveRect(), QRectF(80, 80, 340, 240)) << z.zoom;
        // Edge bands stay 3 thick; the bottom one straddles the edge.
        EXPECT_EQ(tool.grabRect(1), QRect(96 + z.grab, 97, 308 - 2 * z.grab, 3)) << z.zoom;
        EXPECT_EQ(tool.grabRect(6).top(), 299) << z.zoom;
        EXPECT_EQ(tool.grabRect(6).bottom(), 301) << z.zoom;
        EXPECT_EQ(tool.centerRect().center(), QPoint(250, 200)) << z.zoom;
        EXPECT_EQ(tool.draggerRect().center(), QPoint(250, 200 - z.prop)) << z.zoom;
        EXPECT_TRUE(tool.rotateRect(1).isNull());
    }
    CropTool tool;
    tool.onZoomFactorChanged(0);
    EXPECT_EQ(tool.zoomFactor(), 1);
    tool.onZoomFactorChanged(-30);
    EXPECT_EQ(tool.zoomFactor(), 1);
}

TEST(CropToolTest, HoverSweepFollowsTheOverlapOrder)
{
    for (int zoom : {50, 100, 200}) {
        CropTool tool;
        CropView view(&tool, quint32(zoom), QSize(800, 533), QSize(1200, 1000));
        tool.setCropRect(QRectF(200, 150, 300, 200));
        tool.setToolBarVisibility(false); // the bar would lie over the bottom grabs
        const QRectF box = tool.interactiveRect().adjusted(-3, -3, 3, 3);
        int checked = 0;
        // Every view pixel over the interactive rectangle and a little around.
        const QRect viewBox = view.viewer.mapFromScene(box).boundingRect();
        for (int vy = viewBox.top(); vy <= viewBox.bottom(); vy += 1) {
            for (int vx = viewBox.left(); vx <= viewBox.right(); vx += (zoom == 200 ? 2 : 1)) {
                view.mouse(QEvent::MouseMove, QPoint(vx, vy), Qt::NoButton, Qt::NoButton);
                const QPointF s = view.viewer.mapToScene(QPoint(vx, vy));
                const QPoint p(int(std::floor(s.x() + 0.5)), int(std::floor(s.y() + 0.5)));
                // What lies under p: grabs in direction order, then handle, then inside.
                int mode = CropTool::Idle, direction = -1;
                if (tool.interactiveRect().contains(p)) {
                    for (int d = 0; d < 8 && direction < 0; ++d) {
                        const QRect area = tool.rotateRect(d);
                        if (!area.isNull() && area.contains(p))
                            mode = tool.grabRect(d).contains(p) ? CropTool::Resizing : CropTool::Rotating,
                            direction = d;
                        else if (area.isNull() && tool.grabRect(d).contains(p))
                            mode = CropTool::Resizing, direction = d;
                    }
                    if (direction < 0 && tool.draggerRect().contains(p))
                        mode = CropTool::Turning;
                    else if (direction < 0 && tool.cropRect().contains(p))
                        mode = CropTool::Moving;
                }
                ASSERT_EQ(tool.mode(), mode) << zoom << " at " << p.x() << "," << p.y();
                ASSERT_EQ(tool.currentGrabDirection(), direction) << zoom << " at " << p.x() << "," << p.y();
                ++checked;
            }
        }
        EXPECT_GT(checked, 1000);
        // Where bands and rotation areas overlap, the lower direction wins.
        auto modeAt = [&](QPoint p) {
            view.hover(QPointF(600, 450));
            view.hover(p);
            return std::make_pair(tool.mode(), tool.currentGrabDirection());
        };
        const QRect topBand = tool.grabRect(1), leftBand = tool.grabRect(3), rightBand = tool.grabRect(4);
        const QRect bottomBand = tool.grabRect(6);
        const struct
        {
            QRect a, b;
            int winner;
        } overlaps[] = {
            {tool.rotateRect(0), topBand, 0},
            {tool.rotateRect(0), leftBand, 0},
            {topBand, tool.rotateRect(2), 1},
            {tool.rotateRect(2), rightBand, 2},
            {leftBand, tool.rotateRect(5), 3},
            {rightBand, tool.rotateRect(7), 4},
            {tool.rotateRect(5), bottomBand, 5},
            {bottomBand, tool.rotateRect(7), 6},
        };
        for (const auto& o : overlaps) {
            const QRect both = o.a.intersected(o.b);
            ASSERT_FALSE(both.isEmpty()) << zoom << " winner " << o.winner;
            EXPECT_EQ(modeAt(both.center()).second, o.winner) << zoom;
        }
        // The cursor follows the mode: a corner's rotation area shows its
        // own cursor, the inside the move cursor.
        modeAt(tool.rotateRect(0).intersected(tool.interactiveRect().toAlignedRect()).topLeft() + QPoint(1, 1));
        EXPECT_EQ(tool.mode(), CropTool::Rotating);
        EXPECT_EQ(tool.cursor().pixmap().size(), QSize(16, 16));
        modeAt(QPoint(350, 260));
        EXPECT_EQ(tool.mode(), CropTool::Moving);
        EXPECT_EQ(tool.cursor().pixmap().size(), QSize(30, 30));
    }
}

TEST(CropToolTest, RatioAndFreeResizes)
{
    CropTool tool;
    CropView view(&tool);
    tool.setCropRect(QRectF(100, 100, 300, 200));
    // The bottom-right corner with the ratio kept, past the anchor and back.
    QSignalSpy crops(&tool, &CropTool::cropRectChanged);
    const QPointF start = grabCentre(tool, 7);
    view.hover(start);
    ASSERT_EQ(tool.mode(), CropTool::Resizing);
    view.press(start);
    EXPECT_FALSE(tool.bottomToolBar()->proxy()->isVisible());
    for (QPointF p : {QPointF(450, 260), QPointF(520, 420), QPointF(300, 180), QPointF(60, 40), QPointF(20, 70)}) {
        view.drag(p);
        EXPECT_DOUBLE_EQ(aspect(tool.cropRect()), 1.5) << p.x() << "," << p.y();
    }
    EXPECT_LT(tool.cropRect().width(), 0); // flipped past the top-left corner
    view.release(QPointF(20, 70));
    EXPECT_GT(tool.cropRect().width(), 0);
    EXPECT_GT(tool.cropRect().height(), 0);
    EXPECT_DOUBLE_EQ(aspect(tool.cropRect()), 1.5);
    EXPECT_TRUE(tool.bottomToolBar()->proxy()->isVisible());
    // The grabber's release and the scene's copy: twice the same signal.
    ASSERT_EQ(crops.count(), 2);
    EXPECT_EQ(crops[0][0].toRectF(), crops[1][0].toRectF());
    EXPECT_EQ(crops[1][0].toRectF(), tool.cropRect());

    // The bottom edge with the ratio kept gives whole x and y.
    tool.setCropRect(QRectF(100.25, 100.5, 300, 200));
    const QPointF bottom = grabCentre(tool, 6);
    view.gesture({bottom, bottom + QPointF(0, 17), bottom + QPointF(0, 37)});
    EXPECT_EQ(tool.cropRect().x(), std::trunc(tool.cropRect().x()));
    EXPECT_EQ(tool.cropRect().y(), std::trunc(tool.cropRect().y()));
    EXPECT_NEAR(aspect(tool.cropRect()), 1.5, 1e-12);

    // A free left edge moved by 0.4 per event (zoom 250: a view pixel is
    // 0.4 scene pixels) lands on the nearest whole number and stays there.
    tool.setMaintainRatio(false);
    view.viewer.zoomView(250);
    QCoreApplication::processEvents();
    tool.setCropRect(QRectF(100.3, 100, 300, 200));
    const QPoint left = view.at(grabCentre(tool, 3));
    view.mouse(QEvent::MouseMove, left, Qt::NoButton, Qt::NoButton);
    ASSERT_EQ(tool.currentGrabDirection(), 3);
    view.mouse(QEvent::MouseButtonPress, left, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 5; ++i) {
        view.mouse(QEvent::MouseMove, left + QPoint(i, 0), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(tool.cropRect().left(), 100) << i;
    }
    view.mouse(QEvent::MouseButtonRelease, left + QPoint(5, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(tool.cropRect().right(), 400.3);
}

TEST(CropToolTest, ZeroSidesNeverDivide)
{
    CropTool tool;
    CropView view(&tool);
    tool.setCropRect(QRectF(100, 100, 300, 200.7));
    tool.setCropWidth(0);
    EXPECT_EQ(tool.cropRect(), QRectF(100, 100, 0, 1));
    // The next ratio step has no ratio to keep: the side is set freely.
    tool.setCropWidth(120);
    EXPECT_EQ(tool.cropRect(), QRectF(100, 100, 120, 1));
    tool.setCropHeight(0);
    EXPECT_EQ(tool.cropRect(), QRectF(100, 100, 1, 0));
    tool.setCropHeight(80);
    EXPECT_EQ(tool.cropRect(), QRectF(100, 100, 1, 80));
    tool.setMaintainRatio(false);
    tool.setCropRect(QRectF(100, 100, 300, 200.7));
    tool.setCropWidth(0);
    EXPECT_EQ(tool.cropRect(), QRectF(100, 100, 0, 200));
    // A ratio drag that starts from a side of 0 is a free one.
    tool.setMaintainRatio(true);
    const QPointF corner = grabCentre(tool, 7);
    view.gesture({corner, corner + QPointF(30, 20), corner + QPointF(61, 40)});
    const QRectF r = tool.cropRect();
    EXPECT_TRUE(std::isfinite(r.width()) && std::isfinite(r.height()));
    EXPECT_EQ(r, QRectF(100, 100, 61, 240));
}

TEST(CropToolTest, DrawingANewRectangle)
{
    PresetFolders folders;
    PresetFolders::save(folders.program("Free form"), QRect());
    CropToolOptionsParam param;
    CropTool tool;
    tool.setPythonParam(&param);
    CropView view(&tool);
    tool.setToolBarItems();
    tool.bottomToolBar()->comboBox()->setCurrentIndex(-1);
    tool.setCropRect(QRectF(100, 100, 300, 200));
    tool.rotate(10);
    QSignalSpy checked(&tool, &CropTool::maintainRatioChecked);
    QSignalSpy rotations(&tool, &CropTool::rotationReleased);
    view.hover(QPointF(600, 430));
    EXPECT_EQ(tool.mode(), CropTool::Idle);
    view.press(QPointF(600, 430));
    EXPECT_EQ(tool.mode(), CropTool::Drawing);
    view.drag(QPointF(610, 440));
    EXPECT_EQ(tool.rotation(), 0);
    EXPECT_FALSE(tool.maintainsRatio());
    view.drag(QPointF(700, 500));
    view.release(QPointF(700, 500));
    // Grown from where the first move found the pointer, by every move.
    EXPECT_EQ(tool.cropRect(), QRectF(610, 440, 101, 71));
    EXPECT_EQ(tool.bottomToolBar()->comboBox()->currentText(), "Free form");
    ASSERT_EQ(checked.count(), 2); // the grabber's release and the scene's
    EXPECT_FALSE(checked[0][0].toBool());
    ASSERT_EQ(rotations.count(), 2);
    EXPECT_EQ(rotations[0][0].toDouble(), 0);
    EXPECT_EQ(param.cropRect, QRect(610, 440, 101, 71));
}

TEST(CropToolTest, RotatingAboutTheCentre)
{
    CropToolOptionsParam param;
    CropTool tool;
    tool.setPythonParam(&param);
    CropView view(&tool);
    tool.setCropRect(QRectF(250, 160, 300, 200));
    const QPointF centre = tool.mapToScene(tool.cropRect().center());
    // A point in the top-left rotation area outside its grab, then a
    // clockwise arc of 10 degrees about the rectangle's centre on screen.
    const QPointF onArea = tool.mapToScene(QPointF(tool.rotateRect(0).topLeft()) + QPointF(2, 2));
    const QLineF radius(centre, onArea);
    std::vector<QPointF> arc;
    for (int i = 0; i <= 10; ++i) {
        QLineF r = radius;
        r.setAngle(radius.angle() - i); // counter-clockwise angles: minus is clockwise
        arc.push_back(r.p2());
    }
    QSignalSpy rotations(&tool, &CropTool::rotationReleased);
    view.hover(arc.front());
    ASSERT_EQ(tool.mode(), CropTool::Rotating);
    view.press(arc.front());
    for (size_t i = 1; i < arc.size(); ++i) {
        view.drag(arc[i]);
        EXPECT_NEAR(std::round(tool.rotation() * 100), tool.rotation() * 100, 1e-6); // hundredths
        EXPECT_LT(QLineF(tool.mapToScene(tool.cropRect().center()), centre).length(), 0.5) << i;
    }
    view.release(arc.back());
    EXPECT_NEAR(tool.rotation(), 10, 0.5);
    ASSERT_EQ(rotations.count(), 2);
    EXPECT_EQ(rotations[0][0].toDouble(), tool.rotation());
    EXPECT_EQ(param.rotationAngle, tool.rotation());
    EXPECT_EQ(tool.cropRect().size(), QSizeF(300, 200));

    // The rotation handle turns it the same way.
    const QPointF handle = tool.mapToScene(QRectF(tool.draggerRect()).center());
    view.hover(handle);
    EXPECT_EQ(tool.mode(), CropTool::Turning);
}

TEST(CropToolTest, RightAnglesFitIntoThePreview)
{
    for (double angle : {30.0, 90.0, -90.0, 180.0}) {
        CropTool tool;
        CropView view(&tool);
        tool.setCropRect(QRectF(300, 200, 200, 120));
        tool.rotate(angle);
        const QPointF inside = tool.mapToScene(tool.cropRect().center());
        view.hover(inside);
        ASSERT_EQ(tool.mode(), CropTool::Moving) << angle;
        // Drag the rectangle well past the preview's right edge.
        view.gesture({inside, inside + QPointF(200, 0), inside + QPointF(420, 0)});
        const QRectF shown = tool.mapRectToScene(tool.cropRect());
        if (angle == 30.0) {
            EXPECT_GT(shown.right(), 800) << "kept outside at 30 degrees";
        } else {
            EXPECT_LE(shown.right(), 800 + 1e-6) << angle;
            EXPECT_GE(shown.left(), -1e-6) << angle;
            EXPECT_NEAR(shown.width() * shown.height(), 200 * 120, 1e-6) << angle;
        }
    }
}

TEST(CropToolTest, QuarterTurnClearAndTheMenu)
{
    CropTool tool;
    CropView view(&tool);
    MenuChooser menu;
    tool.setCropRect(QRectF(600, 300, 300, 200)); // beyond the preview on the right
    QSignalSpy crops(&tool, &CropTool::cropRectChanged);
    QSignalSpy cropped(&tool, &CropTool::cropped);
    QSignalSpy cleared(&tool, &CropTool::cleared);
    QSignalSpy enabled(&tool, &CropTool::maintainRatioEnabled);
    menu.choice = "Rotate Crop Rectangle";
    view.contextMenu(QPointF(700, 400));
    EXPECT_EQ(menu.entries, QStringList({"Apply", "Clear", "Rotate Crop Rectangle", "Rule of Thirds"}));
    EXPECT_EQ(tool.cropRect(), QRectF(650, 250, 200, 300));
    EXPECT_EQ(crops.count(), 0);

    // The grid from the menu leaves the toolbar's button as it was.
    QAction* gridButton = tool.bottomToolBar()->gridAction();
    menu.choice = "Rule of Thirds";
    view.contextMenu(QPointF(700, 400));
    EXPECT_FALSE(tool.isGridEnabled());
    EXPECT_TRUE(gridButton->isChecked());
    gridButton->trigger();
    EXPECT_TRUE(tool.isGridEnabled());
    EXPECT_FALSE(gridButton->isChecked());

    menu.choice = "Apply";
    view.contextMenu(QPointF(100, 100));
    ASSERT_EQ(cropped.count(), 1);
    EXPECT_EQ(cropped[0][0].toRectF(), QRectF(650, 250, 200, 300));

    // Right-button gestures change nothing.
    const QRectF before = tool.cropRect();
    view.hover(QPointF(700, 400));
    view.press(QPointF(700, 400), Qt::RightButton);
    view.drag(QPointF(600, 200), Qt::RightButton);
    view.release(QPointF(600, 200), Qt::RightButton);
    EXPECT_EQ(tool.cropRect(), before);
    EXPECT_EQ(crops.count(), 0);

    menu.choice = "Clear";
    view.contextMenu(QPointF(100, 100));
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_FALSE(tool.isCropVisible());
    EXPECT_FALSE(tool.bottomToolBar()->proxy()->isVisible());
    tool.onCroppedClicked();
    // Where the cleared rectangle was, nothing is to be taken hold of.
    view.hover(QPointF(750, 500));
    view.hover(QPointF(700, 400));
    EXPECT_EQ(tool.mode(), CropTool::Idle);
    view.hover(QPointF(300, 300));
    view.mouse(QEvent::MouseButtonDblClick, view.at(QPointF(300, 300)), Qt::LeftButton, Qt::LeftButton);
    view.release(QPointF(300, 300));
    EXPECT_EQ(cropped.count(), 1);
    menu.choice.clear();
    view.contextMenu(QPointF(100, 100)); // the menu in every state
    EXPECT_EQ(menu.runs, 5);
    // Drawing a new rectangle shows the tool again.
    view.gesture({QPointF(100, 100), QPointF(110, 110), QPointF(300, 250)});
    EXPECT_TRUE(tool.isCropVisible());
    ASSERT_GE(enabled.count(), 1);
    EXPECT_TRUE(enabled[0][0].toBool());
    view.hover(QPointF(200, 180));
    view.mouse(QEvent::MouseButtonDblClick, view.at(QPointF(200, 180)), Qt::LeftButton, Qt::LeftButton);
    view.release(QPointF(200, 180));
    EXPECT_EQ(cropped.count(), 2);

    tool.setToolDisenable();
    EXPECT_FALSE(tool.isCropVisible());
    EXPECT_EQ(tool.cropRect(), QRectF(0, 0, 1, 1));
}

TEST(CropToolTest, PresetValuesAreBoundedOrRefused)
{
    CropToolOptionsParam param;
    CropTool tool;
    tool.setPythonParam(&param);
    CropView view(&tool);
    tool.setCropRect(QRectF(10, 20, 300, 200));
    for (QRectF bad :
        {QRectF(kNaN, 0, 10, 10), QRectF(0, kInf, 10, 10), QRectF(0, 0, -kInf, 10), QRectF(0, 0, 10, kNaN)})
        tool.setCropRect(bad);
    EXPECT_EQ(tool.cropRect(), QRectF(10, 20, 300, 200));
    tool.rotate(kNaN);
    tool.rotate(kInf);
    EXPECT_EQ(tool.rotation(), 0);
    tool.rotate(1e20);
    EXPECT_TRUE(std::isfinite(tool.rotation()));
    EXPECT_LT(std::abs(tool.rotation()), 360);
    tool.rotate(725);
    EXPECT_DOUBLE_EQ(tool.rotation(), 5);
    EXPECT_DOUBLE_EQ(param.rotationAngle, 5);
    tool.rotate(0);
    tool.setCropRect(QRectF(-1e300, 1e300, 1e300, 1e300));
    EXPECT_EQ(tool.cropRect(), QRectF(-16777216.0, 16777216.0, 16777216.0, 16777216.0));
    EXPECT_EQ(param.cropRect, QRect(-16777216, 16777216, 16777216, 16777216));
    tool.setMaintainRatio(false);
    tool.setCropRect(QRectF(10, 20, 300, 200));
    tool.setCropWidth(std::numeric_limits<quint32>::max());
    EXPECT_LE(tool.cropRect().width(), 16777216.0);
    tool.setCropHeight(std::numeric_limits<quint32>::max());
    EXPECT_LE(tool.cropRect().height(), 16777216.0);
}

TEST(CropBottomToolBarTest, PresetsListedAndLoadedFromTheirOwnFiles)
{
    PresetFolders folders;
    PresetFolders::save("Alpha", QRect(1, 1, 10, 10));
    PresetFolders::save("Square", QRect(2, 2, 20, 20));
    PresetFolders::save("my_wide", QRect(3, 3, 30, 30));
    PresetFolders::save(folders.program("Free form"), QRect(4, 4, 40, 40));
    PresetFolders::save(folders.program("Original proportions"), QRect(5, 5, 50, 50));
    PresetFolders::save(folders.program("Square"), QRect(6, 6, 60, 60));

    CropTool tool;
    CropBottomToolBar* bar = tool.bottomToolBar();
    HDRToolComboBox* combo = bar->comboBox();
    tool.setToolBarItems(); // no parameters yet: nothing
    EXPECT_EQ(combo->count(), 0);
    CropToolOptionsParam param;
    tool.setPythonParam(&param);
    tool.setPythonParam(nullptr); // kept
    EXPECT_EQ(bar->pythonParam(), &param);
    tool.setToolBarItems();
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    EXPECT_EQ(texts, QStringList({"Alpha", "my_wide", "Square", "Free form", "Original proportions", "Square"}));

    QSignalSpy loaded(&tool, &CropTool::pythonParamChanged);
    const QRect expected[]
        = {{1, 1, 10, 10}, {3, 3, 30, 30}, {2, 2, 20, 20}, {4, 4, 40, 40}, {5, 5, 50, 50}, {6, 6, 60, 60}};
    for (int i = 0; i < combo->count(); ++i) {
        combo->setCurrentIndex(i);
        emit combo->activated(i);
        ASSERT_EQ(loaded.count(), i + 1) << i;
        EXPECT_EQ(param.cropRect, expected[i]) << texts[i].toStdString();
    }
    EXPECT_EQ(bar->presetName(1), "my_wide");

    // selectDefaultItem and itemSelectedChange never load.
    bar->selectDefaultItem();
    EXPECT_EQ(combo->currentIndex(), 3);
    bar->itemSelectedChange("square"); // case matters: nothing
    EXPECT_EQ(combo->currentIndex(), 3);
    bar->itemSelectedChange("Square");
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_EQ(loaded.count(), 6);

    // A new user preset: listed, current, and loads its own file.
    PresetFolders::save("Square", QRect(7, 7, 70, 70));
    tool.addSingleItem("Square");
    EXPECT_EQ(combo->count(), 7);
    EXPECT_EQ(combo->currentIndex(), 6);
    emit combo->activated(6);
    EXPECT_EQ(param.cropRect, QRect(7, 7, 70, 70));
    for (QString bad : {"../escape", "", ".hidden", "a/b"})
        tool.addSingleItem(bad);
    EXPECT_EQ(combo->count(), 7);

    // A preset that fails: the box, the values kept, the entry kept.
    {
        QFile broken(QDir(param.userFolder()).filePath("Preset_Crop_Broken.KdmScript"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("def Preset_Crop():\n    return {'CropRect': os.system('true')}\n");
    }
    tool.setToolBarItems();
    const int brokenIndex = combo->findText("Broken");
    ASSERT_GE(brokenIndex, 0);
    RecordingPrompt prompt;
    const QRect before = param.cropRect;
    combo->setCurrentIndex(brokenIndex);
    emit combo->activated(brokenIndex);
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0], "Zandrel HDR|\nThere was an error trying to load your preset\n");
    EXPECT_EQ(param.cropRect, before);
    EXPECT_EQ(combo->currentIndex(), brokenIndex);
    EXPECT_EQ(loaded.count(), 7);

    // Without "Free form" the default selection does nothing.
    QFile::remove(folders.program("Free form"));
    tool.setToolBarItems();
    combo->setCurrentIndex(0);
    bar->selectDefaultItem();
    EXPECT_EQ(combo->currentIndex(), 0);
}

TEST(CropBottomToolBarTest, ProgramPresetsAreTranslated)
{
    PresetFolders folders;
    for (QString name : {"Free form", "Original proportions", "Square"})
        PresetFolders::save(folders.program(name), QRect(1, 2, 3, 4));
    PresetFolders::save("Free form", QRect(5, 6, 7, 8)); // the user's own: not translated
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(":/resources/translations/locale/hdr_de.qm")));
    QCoreApplication::installTranslator(&german);
    CropToolOptionsParam param;
    CropTool tool;
    tool.setPythonParam(&param);
    tool.setToolBarItems();
    HDRToolComboBox* combo = tool.bottomToolBar()->comboBox();
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    QCoreApplication::removeTranslator(&german);
    EXPECT_EQ(texts, QStringList({"Free form", "Freie Form", "Originalproportionen", "Quadrat"}));
    // The translated entry loads the program's file under its own name.
    EXPECT_EQ(tool.bottomToolBar()->presetName(1), "Free form");
    emit combo->activated(1);
    EXPECT_EQ(param.cropRect, QRect(1, 2, 3, 4));
    // The default item is found by its untranslated text only.
    combo->setCurrentIndex(2);
    tool.bottomToolBar()->selectDefaultItem();
    EXPECT_EQ(combo->currentIndex(), 0);
}

TEST(CropBottomToolBarTest, ButtonsAndLook)
{
    CropTool tool;
    CropBottomToolBar* bar = tool.bottomToolBar();
    QToolBar* toolBar = bar->toolBar();
    ASSERT_NE(toolBar, nullptr);
    EXPECT_TRUE(bar->proxy()->flags() & QGraphicsItem::ItemIgnoresTransformations);
    EXPECT_EQ(bar->proxy()->parentItem(), &tool);
    const QList<QAction*> actions = toolBar->actions();
    ASSERT_EQ(actions.size(), 7);
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_TRUE(actions[5]->isSeparator());
    EXPECT_EQ(actions[0]->toolTip(), "Apply");
    EXPECT_EQ(actions[1]->statusTip(), "Clear the crop rectangle");
    EXPECT_EQ(actions[4]->toolTip(), "Rotate Crop Rectangle");
    for (int i : {0, 1, 2, 4}) {
        EXPECT_TRUE(actions[i]->text().isEmpty());
        EXPECT_FALSE(actions[i]->icon().isNull()) << i;
    }
    EXPECT_TRUE(actions[2]->isCheckable() && actions[2]->isChecked());
    EXPECT_EQ(bar->proxy()->size().toSize(), QSize(348, 34));
    EXPECT_FALSE(toolBar->styleSheet().isEmpty());

    QSignalSpy cropped(&tool, &CropTool::cropped);
    QSignalSpy cleared(&tool, &CropTool::cleared);
    tool.setCropRect(QRectF(10, 10, 300, 200));
    actions[0]->trigger();
    EXPECT_EQ(cropped.count(), 1);
    actions[4]->trigger();
    EXPECT_EQ(tool.cropRect(), QRectF(60, -40, 200, 300));
    actions[1]->trigger();
    EXPECT_EQ(cleared.count(), 1);
}

TEST(CropBottomToolBarTest, Placement)
{
    CropTool tool;
    CropBottomToolBar* bar = tool.bottomToolBar();
    // Before any visible area: under the rectangle, no clamping.
    bar->setZoomFactor(100);
    bar->moveCenterBottom(QRectF(100, 900, 300, 200), 10);
    EXPECT_EQ(bar->proxy()->scenePos(), QPointF(250 - 174, 1110));
    // The margin in scene units per zoom: 20 at 50, 3 at 300.
    for (const auto& z : {std::make_pair(50, 20), std::make_pair(300, 3), std::make_pair(100, 10)}) {
        bar->setZoomFactor(z.first);
        bar->moveCenterBottom(QRectF(100, 100, 300, 200), 10);
        const double w = 348.0 / (z.first / 100.0);
        EXPECT_NEAR(bar->proxy()->scenePos().x(), 250 - w / 2, 1e-9) << z.first;
        EXPECT_NEAR(bar->proxy()->scenePos().y(), 300 + z.second, 1e-9) << z.first;
    }
    // Near the bottom of the visible area: above the rectangle, the list
    // opening upward; at the right edge: kept inside.
    bar->setZoomFactor(100);
    bar->setVisibleSceneRect(QRectF(0, 0, 800, 533));
    bar->moveCenterBottom(QRectF(600, 400, 300, 120), 10);
    EXPECT_EQ(bar->proxy()->scenePos(), QPointF(800 - 348, 400 - 34 - 10));
    EXPECT_TRUE(bar->comboBox()->popupAbove);
    bar->moveCenterBottom(QRectF(100, 50, 300, 100), 10);
    EXPECT_EQ(bar->proxy()->scenePos(), QPointF(250 - 174, 160));
    EXPECT_FALSE(bar->comboBox()->popupAbove);
    // The toolbar keeps its scene place and size whatever the angle.
    tool.rotate(30);
    bar->moveCenterBottom(QRectF(100, 50, 300, 100), 10);
    EXPECT_NEAR(bar->proxy()->scenePos().x(), 76, 1e-9);
    EXPECT_NEAR(bar->proxy()->scenePos().y(), 160, 1e-9);
}

TEST(CropToolTest, RandomGesturesKeepTheRectangleSound)
{
    std::mt19937 random(20261219);
    CropTool tool;
    CropView view(&tool, 100, QSize(801, 533), QSize(1000, 720));
    QSignalSpy crops(&tool, &CropTool::cropRectChanged);
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
    const double presetValues[] = {0, 1, 250, -30, 1e9, -1e9, 1e300, kNaN, kInf, -kInf};
    for (int round = 0; round < 400; ++round) {
        switch (random() % 8) {
        case 0:
            view.viewer.zoomView(quint32(std::uniform_int_distribution<int>(25, 300)(random)));
            break;
        case 1:
            tool.rotate(presetValues[random() % 10] + uniform(-45, 45));
            break;
        case 2:
            tool.setCropRect(
                QRectF(uniform(-100, 800), uniform(-100, 500), presetValues[random() % 10], uniform(0, 400)));
            break;
        case 3:
            tool.setCropWidth(quint32(random() % 3 ? random() % 900 : random()));
            break;
        case 4:
            tool.setMaintainRatio(random() % 2);
            break;
        default: {
            // A gesture from a random point, often near the rectangle's edges.
            const QRectF shown = tool.mapRectToScene(tool.cropRect());
            QPointF p(uniform(shown.left() - 30, shown.right() + 30), uniform(shown.top() - 30, shown.bottom() + 30));
            if (!std::isfinite(p.x()) || std::abs(p.x()) > 5000 || std::abs(p.y()) > 5000)
                p = QPointF(uniform(0, 800), uniform(0, 533));
            std::vector<QPointF> points {p};
            for (int k = 0; k < 1 + int(random() % 5); ++k)
                points.push_back(points.back() + QPointF(uniform(-80, 80), uniform(-80, 80)));
            view.gesture(points);
            const QRectF after = tool.cropRect();
            ASSERT_TRUE(std::isfinite(after.x()) && std::isfinite(after.y())) << round;
            ASSERT_TRUE(std::isfinite(after.width()) && std::isfinite(after.height())) << round;
            EXPECT_GE(after.width(), 0) << round;
            EXPECT_GE(after.height(), 0) << round;
            EXPECT_TRUE(std::isfinite(tool.rotation()));
            // Another release repeats the signal and changes nothing.
            const int emitted = crops.count();
            view.release(points.back());
            EXPECT_EQ(tool.cropRect(), after) << round;
            EXPECT_GT(crops.count(), emitted) << round;
        }
        }
    }
}

TEST(CropToolTest, Screenshots)
{
    PresetFolders folders;
    PresetFolders::save(folders.program("Free form"), QRect());
    PresetFolders::save(folders.program("Original proportions"), QRect());
    PresetFolders::save(folders.program("Square"), QRect());
    CropToolOptionsParam param;
    CropTool tool;
    tool.setPythonParam(&param);
    CropView view(&tool, 100, QSize(800, 533), QSize(900, 620));
    tool.setToolBarItems();
    tool.bottomToolBar()->selectDefaultItem();
    tool.setCropRect(QRectF(150, 90, 450, 300));
    tool.updateBottomToolBar();
    QCoreApplication::processEvents();
    EXPECT_TRUE(uitest::saveShot(&view.viewer, "hdr-crop-frame.png"));
    tool.rotate(30);
    QCoreApplication::processEvents();
    EXPECT_TRUE(uitest::saveShot(&view.viewer, "hdr-crop-frame-30.png"));
    tool.rotate(0);
    // Near the bottom: the toolbar above the frame, its list opening upward.
    tool.setCropRect(QRectF(200, 380, 400, 150));
    view.viewer.onVisibleSceneRectChanged();
    QCoreApplication::processEvents();
    HDRToolComboBox* combo = tool.bottomToolBar()->comboBox();
    ASSERT_TRUE(combo->popupAbove);
    const QPointF barTop = tool.bottomToolBar()->proxy()->scenePos();
    EXPECT_LT(barTop.y() + 34, 380);
    combo->showPopup();
    QCoreApplication::processEvents();
    QWidget* list = combo->view()->window();
    ASSERT_TRUE(list->isVisible());
    // The list's bottom edge is the box's top edge or above it.
    const QPoint comboTop = combo->mapToGlobal(QPoint(0, 0));
    EXPECT_LE(list->mapToGlobal(QPoint(0, list->height())).y(), comboTop.y() + 1);
    EXPECT_TRUE(uitest::saveShot(&view.viewer, "hdr-crop-toolbar-above.png"));
    combo->hidePopup();
}
