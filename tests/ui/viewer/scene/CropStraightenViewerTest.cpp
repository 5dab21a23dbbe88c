// Crop and straighten in the image view as the program wires them: the
// image tool bar's modes give the shown image its overlay and the Cropping
// window, mouse events on the view reach the overlays through the
// viewport, the panel follows what the overlay sends, the spot lists follow
// both tools, and undo goes back to the first rows.
#include "../../ViewerFixture.h"
#include "tools/ToolsFixture.h"

#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "ui/frame/TarvelToolBar.h"
#include "ui/viewer/panels/CropToolWidget.h"
#include "ui/viewer/scene/CroppingItem.h"
#include "ui/viewer/scene/ImageItem.h"
#include "ui/viewer/scene/ImageViewportItem.h"
#include "ui/viewer/scene/MultiImageView.h"
#include "ui/viewer/scene/StraightenTool.h"
#include "ui/widgets/CFloatingTool.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

class CropStraightenViewerTest : public ViewerFixture
{
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        Commander::Hooks hooks;
        hooks.invalidateThumb = [](const VersionPtr&, int) {};
        Commander::installHooks(hooks);
        Commander::instance()->clear();
        m_toolBar = std::make_unique<TarvelToolBar>();
        m_view = std::make_unique<MultiImageView>(nullptr, nullptr);
        m_view->setSelectionList(&m_list);
        m_view->setZoomToolbar(m_toolBar.get());
        m_view->resize(700, 500);
        m_view->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        m_view.reset();
        m_toolBar.reset();
        Commander::instance()->setHotness(VersionPtr());
        Commander::instance()->clear();
        Commander::installHooks(Commander::Hooks());
        ViewerFixture::TearDown();
    }
    void show(const Version& v)
    {
        m_list.beginChange();
        SelectionRecord record(HID(1, v->id().row() + 1000), DbID(1, 1), v->id());
        record.flags = SelectionRecord::Visible;
        m_list.addItem(record);
        m_list.setHot(record.hid, true);
        m_list.endChange();
        Commander::instance()->setHotness(v);
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 20; ++i) {
            tasktest::drainNotifications();
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
    }
    ImageViewportItem* viewport() const { return m_view->viewports().value(0); }
    ImageItem* item() const { return viewport() ? viewport()->imageItem() : nullptr; }
    // Where an image pixel is on the view's widget.
    QPoint onView(QPointF image) const
    {
        const QPointF inViewport = viewport()->transform().map(image);
        return m_view->mapFromScene(viewport()->mapToScene(inViewport));
    }
    void mouse(QEvent::Type type, QPointF image, Qt::MouseButtons buttons)
    {
        const QPoint at = onView(image);
        QWidget* target = m_view->viewport();
        QMouseEvent event(type, at, target->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    void drag(QPointF from, QPointF to)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
        settle();
    }
    OptionList base(const Version& v) const
    {
        SettingsDataLocker locker(v->settingsAsset().get());
        OptionList copy(true);
        copy = *v->settingsAsset()->settings.layerByID(0)->options;
        return copy;
    }

    SelectionList m_list;
    std::unique_ptr<TarvelToolBar> m_toolBar;
    std::unique_ptr<MultiImageView> m_view;
};

} // namespace

TEST_F(CropStraightenViewerTest, CropThenStraightenOnTheShownImageAndUndoToTheStart)
{
    const Version v = catalogued(QStringLiteral("view.jpg"), toolstest::sceneJpeg(600, 400));
    ASSERT_TRUE(v);
    {
        Settings spots(true);
        spots.layerByID(0)->options->setString(QStringLiteral("redeyeTrack"), 0,
                                               QStringLiteral("0.02,0.3,0.5;0.02,0.7,0.5;"));
        v->settingsAsset()->changeSettings(&spots);
    }
    show(v);
    ASSERT_NE(item(), nullptr);
    const OptionList first = base(v);

    // C: the Cropping window and the overlay over the uncropped image.
    m_toolBar->setCursorMode(TarvelToolBar::CropMode);
    settle();
    EXPECT_TRUE(m_toolBar->cropPanel()->isVisible());
    ASSERT_NE(item()->cropItem, nullptr);
    EXPECT_TRUE(item()->cropToolActive());
    EXPECT_EQ(item()->straightenTool, nullptr);

    drag({100, 80}, {400, 300});
    OptionList after = base(v);
    EXPECT_TRUE(after.getBool(QStringLiteral("cropon")));
    EXPECT_NEAR(after.getDouble(QStringLiteral("cropleft")), 100.0 / 600, 0.01);
    EXPECT_NEAR(after.getDouble(QStringLiteral("croptop")), 80.0 / 400, 0.01);
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Adjust crop"));
    auto* panel = qobject_cast<CropToolWidget*>(m_toolBar->cropPanel()->widget());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->cropenable_check->isChecked());
    EXPECT_EQ(item()->cropItem->cropRect(), QRectF(v->cropRect()));
    // The cropped list names the spots inside the crop.
    EXPECT_NE(after.getString(QStringLiteral("redeyeTrackCrop")).toQString(),
              after.getString(QStringLiteral("redeyeTrack")).toQString());
    QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
    m_view->grab().save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/viewer-crop-mode.png"));

    // S: the crop overlay goes, the straighten tool comes.
    m_toolBar->setCursorMode(TarvelToolBar::StraightenMode);
    settle();
    EXPECT_FALSE(m_toolBar->cropPanel()->isVisible());
    EXPECT_EQ(item()->cropItem, nullptr);
    ASSERT_NE(item()->straightenTool, nullptr);
    const QRectF shown = item()->straightenTool->boundingRect();
    drag(shown.topLeft() + QPointF(20, 20), shown.topLeft() + QPointF(220, 30));
    after = base(v);
    const double angle = after.getDouble(QStringLiteral("rotateangle"));
    EXPECT_LT(angle, -1.0);
    EXPECT_GT(angle, -5.0);
    EXPECT_TRUE(Commander::instance()->undoText().startsWith(QStringLiteral("Straighten angle -")));
    EXPECT_NE(after.getString(QStringLiteral("redeyeTrackStra")).toQString(),
              after.getString(QStringLiteral("redeyeTrack")).toQString());
    m_view->grab().save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/viewer-straightened.png"));

    while (Commander::instance()->canUndo())
        Commander::instance()->undo();
    settle();
    const OptionList last = base(v);
    for (const char* name : {"rotateangle", "cropleft", "croptop", "cropwidth", "cropheight"})
        EXPECT_EQ(last.getDouble(QLatin1String(name)), first.getDouble(QLatin1String(name))) << name;
    EXPECT_EQ(last.getBool(QStringLiteral("cropon")), first.getBool(QStringLiteral("cropon")));
    EXPECT_EQ(last.getString(QStringLiteral("redeyeTrackCrop")).toQString(),
              first.getString(QStringLiteral("redeyeTrackCrop")).toQString());
    m_toolBar->setCursorMode(TarvelToolBar::PanMode);
    settle();
    EXPECT_EQ(item()->straightenTool, nullptr);
}

// What the window shows (its backing store) after the crop overlay goes
// equals a fresh render of the window: at 100 % on a large view the cropped
// image is smaller than the uncropped one was and the zoom does not change,
// so the first paint after the mode change alone must cover what the
// overlay left.
TEST_F(CropStraightenViewerTest, LeavingCropModeLeavesNoOverlayPixelsOnTheWindow)
{
    // As in the main window: the view below a bar.
    QWidget window;
    auto* bar = new QWidget(&window);
    bar->setGeometry(0, 0, 1600, 60);
    m_view->setParent(&window);
    m_view->setGeometry(0, 60, 1600, 940);
    window.resize(1600, 1000);
    window.show();
    settle();
    const Version v = catalogued(QStringLiteral("big.jpg"), toolstest::sceneJpeg(1200, 800));
    ASSERT_TRUE(v);
    show(v);
    ASSERT_NE(item(), nullptr);
    viewport()->setZoomOneToOne();
    settle();
    struct Case
    {
        const char* leaveBy;
        TarvelToolBar::cursorModes mode;
        QPointF from, to;
    };
    const Case cases[] = {
        {"straighten", TarvelToolBar::StraightenMode, {150, 100}, {700, 500}},
        {"pan", TarvelToolBar::PanMode, {300, 200}, {900, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leaveBy);
        m_toolBar->setCursorMode(TarvelToolBar::CropMode);
        settle();
        ASSERT_NE(item()->cropItem, nullptr);
        drag(c.from, c.to);
        ASSERT_TRUE(base(v).getBool(QStringLiteral("cropon")));
        m_toolBar->setCursorMode(c.mode);
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
        EXPECT_EQ(item()->cropItem, nullptr);
        const QImage shown =
            window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage fresh = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), fresh.size());
        int differing = 0;
        QRect where;
        for (int y = 0; y < fresh.height(); ++y)
            for (int x = 0; x < fresh.width(); ++x)
                if (shown.pixel(x, y) != fresh.pixel(x, y)) {
                    ++differing;
                    where |= QRect(x, y, 1, 1);
                }
        if (differing) {
            QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
            shown.save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/viewer-left-crop-window.png"));
            fresh.save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/viewer-left-crop-fresh.png"));
        }
        EXPECT_EQ(differing, 0) << "within " << where.x() << "," << where.y() << " " << where.width() << "x"
                                << where.height();
        settle();
    }
    m_view->setParent(nullptr);
}
