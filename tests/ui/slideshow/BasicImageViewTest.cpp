#include "TileStackSupport.h"

#include "SettingsTestSupport.h"
#include "exif/ExifList.h"
#include "library/versions/VersionAsset.h"
#include "tasks/memory/MemoryManager.h"
#include "ui/slideshow/CSlideshowController.h"
#include "ui/slideshow/CBasicImageView.h"
#include "pipe/view/ViewImage.h"
#include "pipe/view/ViewTile.h"
#include "pipe/view/ViewTileList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

using namespace pipetest;

namespace {

// Paints the view tiles of a frame at their positions.
class TileRenderer : public IImageRenderer
{
public:
    void paint(QPainter& painter, const QRect& rect) override
    {
        ++paints;
        if (!frame)
            return;
        for (ViewTile* tile : frame->coreTiles())
            if (rect.intersects(QRect(tile->position(), tile->image().size())))
                painter.drawImage(tile->position(), tile->image());
    }
    IImageController* controller() override { return owner; }
    const ViewFrame* frame = nullptr;
    IImageController* owner = nullptr;
    int paints = 0;
};

class FakeController : public IImageController
{
public:
    FakeController() { renderer.owner = this; }
    AssetPtr<VersionAsset> versionAsset() override { return AssetPtr<VersionAsset>(); }
    CBasicImageView* imageView() override { return nullptr; }
    ViewImage* viewImage() override { return nullptr; }
    ViewImageAsset* viewImageAsset() override { return nullptr; }
    double zoom() override { return 1.0; }
    QSize imageSize() override { return size; }
    void viewResized() override { ++resizes; }
    IImageRenderer* imageRenderer() override { return withRenderer ? &renderer : nullptr; }

    QSize size{-1, -1};
    int resizes = 0;
    bool withRenderer = true;
    TileRenderer renderer;
};

// The real controller with its play state, full screen and steps recorded
// instead of acted on.
class FakeSlideshow : public CSlideshowController
{
public:
    IImageRenderer* imageRenderer() override { return nullptr; }
    bool isPlaying() override { return playing; }
    void startShow() override { playing = true; }
    void stopShow() override { playing = false; }
    bool isFullScreen() override { return fullScreen; }
    void setFullScreen(bool on) override { fullScreen = on; }
    void nextImage() override { ++step; }
    void prevImage() override { --step; }

    bool playing = false, fullScreen = false;
    int step = 0;
};

bool sendKey(QWidget& view, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    event.ignore();
    QApplication::sendEvent(&view, &event);
    return event.isAccepted();
}

bool sendMouse(QWidget& view, QEvent::Type type)
{
    QMouseEvent event(type, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    event.ignore();
    QApplication::sendEvent(&view, &event);
    return event.isAccepted();
}

} // namespace

TEST(BasicImageView, SizeHintsAndPainting)
{
    CBasicImageView none(nullptr, nullptr);
    EXPECT_EQ(none.sizeHint(), QSize(400, 300));
    EXPECT_EQ(none.sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
    EXPECT_EQ(none.sizePolicy().verticalStretch(), 255);
    EXPECT_EQ(none.focusPolicy(), Qt::StrongFocus);
    none.resize(50, 40);
    EXPECT_FALSE(none.grab().isNull()); // paints nothing, without a controller

    struct Case
    {
        QSize image, hint;
    };
    for (const Case& c : {Case{QSize(-1, 300), QSize(800, 600)}, Case{QSize(300, -1), QSize(800, 600)},
                          Case{QSize(321, 123), QSize(321, 123)}}) {
        FakeController controller;
        controller.size = c.image;
        CBasicImageView view(nullptr, &controller);
        EXPECT_EQ(view.sizeHint(), c.hint) << c.image.width() << "x" << c.image.height();
    }

    // The renderer paints generated view tiles of a frame.
    LevelsVersion version(QSize(480, 320), true);
    version.sources[0]->smooth = true;
    ViewImage image;
    image.setVersion(&version);
    const AssetPtr<ViewFrame>& frame = image.blockOnFrame(QRect(0, 0, 480, 320), 1.0, false);
    ASSERT_EQ(frame->tileList()->spec().mip, 0);
    FakeController controller;
    controller.renderer.frame = frame.get();
    CBasicImageView view(nullptr, &controller);
    int shown = 0, hiddenCount = 0;
    QObject::connect(&view, &CBasicImageView::visible, [&] { ++shown; });
    QObject::connect(&view, &CBasicImageView::hidden, [&] { ++hiddenCount; });
    view.resize(480, 320);
    view.show();
    EXPECT_GE(controller.resizes, 1);
    view.hide();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(hiddenCount, 1);
    const QImage picture = view.grab().toImage();
    const QColor at = picture.pixelColor(300, 260);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ((QList<int>{at.red(), at.green(), at.blue()}[k]), GradientSource::smoothAt(300, 260, k) >> 8) << k;
    QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
    EXPECT_TRUE(picture.save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/basic-image-view.png")));
}

TEST(BasicImageView, ClicksAndKeysReachOnlyASlideshow)
{
    FakeController plain;
    CBasicImageView other(nullptr, &plain);
    EXPECT_FALSE(sendMouse(other, QEvent::MouseButtonPress));
    EXPECT_TRUE(sendMouse(other, QEvent::MouseButtonDblClick)); // accepted, nothing happens
    EXPECT_FALSE(sendKey(other, Qt::Key_Right));

    // The controller's slides allocate their frames as the program's do, and
    // its renderer reads the metadata field tables.
    MemoryManager::instance();
    settingstest::ensureEnvironment();
    ExifList::buildFactoryDefaults();
    FakeSlideshow show;
    CBasicImageView view(nullptr, &show);
    EXPECT_TRUE(sendMouse(view, QEvent::MouseButtonPress));
    EXPECT_TRUE(show.playing);
    EXPECT_TRUE(sendMouse(view, QEvent::MouseButtonPress));
    EXPECT_FALSE(show.playing);
    EXPECT_TRUE(sendMouse(view, QEvent::MouseButtonDblClick));
    EXPECT_TRUE(show.fullScreen);
    struct Case
    {
        int key;
        bool accepted;
        int step;
    };
    for (const Case& c : {Case{Qt::Key_Right, true, 1}, Case{Qt::Key_Right, true, 2}, Case{Qt::Key_Left, true, 1},
                          Case{Qt::Key_Up, false, 1}}) {
        EXPECT_EQ(sendKey(view, c.key), c.accepted) << c.key;
        EXPECT_EQ(show.step, c.step) << c.key;
    }
    show.playing = true;
    EXPECT_TRUE(sendKey(view, Qt::Key_Escape));
    EXPECT_FALSE(show.fullScreen);
    EXPECT_FALSE(show.playing);
}
