// The tools panel in the program's main window beside a viewport of the hot
// version: a slider move re-renders the image, and the main window's undo
// key brings back the exact settings, the slider and the first picture.
#include "PanelFixture.h"

#include "SettingsTestSupport.h"
#include "TaskTestSupport.h"
#include "UiTestSupport.h"

#include "library/versions/SettingsAsset.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/tools/SettingsWindow.h"
#include "ui/viewer/scene/ImageItem.h"
#include "ui/viewer/scene/ImageViewportItem.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScopeGuard>
#include <QSlider>
#include <QTest>
#include <QThread>

#include <array>
#include <functional>

#include <gtest/gtest.h>

#include <lcms2.h>

using namespace toolstest;

namespace {

class ToolsPanelViewerTest : public PanelFixture
{
protected:
    // A viewer as the main window's centre: `viewport` shows `version` in a
    // 480 x 320 place at (10, 10) of a 500 x 340 scene. The caller takes the
    // viewport out of the scene before it goes.
    QGraphicsView* showInViewer(const Version& version, ImageViewportItem& viewport)
    {
        auto* scene = new QGraphicsScene(m_window.get());
        auto* view = new QGraphicsView(scene);
        view->setFrameShape(QFrame::NoFrame);
        view->setBackgroundBrush(QColor(60, 60, 60));
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scene->setSceneRect(0, 0, 500, 340);
        m_window->innerWindow()->setCentralWidget(view);
        auto* item = new ImageItem;
        item->setImage(version);
        viewport.setImageItem(item);
        scene->addItem(&viewport);
        viewport.setPos(10, 10);
        viewport.setSize(QSizeF(480, 320));
        return view;
    }
};

// The JPEG with the profile cameras embed (sRGB as a version 2 profile whose
// maker and model name the standard) in an APP2 segment right after SOI:
// the same compressed pixels, tagged.
QByteArray taggedWithStandardSrgb(const QByteArray& jpeg)
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsSetProfileVersion(profile, 2.1);
    const std::pair<cmsTagSignature, const char*> texts[] = {
        {cmsSigProfileDescriptionTag, "sRGB IEC61966-2.1"},
        {cmsSigDeviceMfgDescTag, "IEC http://www.iec.ch"},
        {cmsSigDeviceModelDescTag, "IEC 61966-2.1 Default RGB colour space - sRGB"}};
    for (const auto& [tag, text] : texts) {
        cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(mlu, "en", "US", text);
        cmsWriteTag(profile, tag, mlu);
        cmsMLUfree(mlu);
    }
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray icc(int(size), '\0');
    cmsSaveProfileToMem(profile, icc.data(), &size);
    cmsCloseProfile(profile);
    const QByteArray payload = QByteArray("ICC_PROFILE\0\x01\x01", 14) + icc;
    QByteArray segment("\xFF\xE2", 2);
    segment.append(char((payload.size() + 2) >> 8)).append(char((payload.size() + 2) & 0xFF)).append(payload);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// Per channel, the largest difference of two pictures' cumulative
// histograms over `area`, as a share of its pixels.
double histogramDistance(const QImage& a, const QImage& b, const QRect& area)
{
    double largest = 0.0;
    for (int k = 0; k < 3; ++k) {
        std::array<int, 256> ha{}, hb{};
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
                ++ha[size_t(k == 0 ? qRed(pa) : k == 1 ? qGreen(pa) : qBlue(pa))];
                ++hb[size_t(k == 0 ? qRed(pb) : k == 1 ? qGreen(pb) : qBlue(pb))];
            }
        int ca = 0, cb = 0;
        for (size_t v = 0; v < 256; ++v) {
            ca += ha[v];
            cb += hb[v];
            largest = std::max(largest, std::abs(ca - cb) / double(area.width() * area.height()));
        }
    }
    return largest;
}

TEST_F(ToolsPanelViewerTest, ASliderMoveReRendersAndTheUndoKeyRestoresEverything)
{
    globals->settings.setValue(QStringLiteral("/Preferences/Display/doImageViewZoomAnimation"), false);
    const Version version = hotVersion(QStringLiteral("scene.jpg"), sceneJpeg(480, 320));
    ASSERT_TRUE(version);

    ImageViewportItem viewport;
    QGraphicsView* view = showInViewer(version, viewport);
    QGraphicsScene* scene = view->scene();
    const auto release = qScopeGuard([&] { scene->removeItem(&viewport); });

    SettingsWindow::defaultSetup();
    ASSERT_EQ(SettingsWindow::s_settingsWindows.size(), 1);
    SettingsWindow* panel = SettingsWindow::s_settingsWindows.first();
    m_window->resize(1100, 760);
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    ASSERT_TRUE(viewport.fitToScreen());

    // Tiles arrive from the workers: a picture counts once it stayed the
    // same for a while; `until` waits for a picture it accepts first.
    auto settle = [&](const std::function<bool(const QImage&)>& until = {}) {
        QImage picture = view->grab().toImage();
        int same = 0;
        QElapsedTimer waiting;
        waiting.start();
        while (waiting.elapsed() < 20000 && (same < 15 || (until && !until(picture)))) {
            tasktest::drainNotifications();
            QCoreApplication::processEvents();
            QThread::msleep(20);
            const QImage now = view->grab().toImage();
            same = now == picture ? same + 1 : 0;
            picture = now;
        }
        return picture;
    };
    // First the image itself, not the bare background.
    const QPoint centre = view->mapFromScene(QPointF(250, 170));
    const QImage firstPicture = settle([&](const QImage& now) { return QColor(now.pixel(centre)) != QColor(60, 60, 60); });
    const QString firstSettings = settingstest::describe(version->settingsAsset()->settings);
    auto* slider = panel->findChild<QSlider*>(QStringLiteral("exposureval_slider"));
    ASSERT_NE(slider, nullptr);
    const int firstValue = slider->value();

    QTest::keyClick(slider, Qt::Key_PageUp);
    QTest::keyClick(slider, Qt::Key_PageUp);
    const QImage brighter = settle([&](const QImage& now) { return now != firstPicture; });
    EXPECT_GT(slider->value(), firstValue);
    EXPECT_NE(settingstest::describe(version->settingsAsset()->settings), firstSettings);
    EXPECT_NE(brighter, firstPicture);
    // Brighter: the ground near the image's lower left corner gains.
    const QPoint ground = view->mapFromScene(QPointF(30, 310));
    EXPECT_GT(qGray(brighter.pixel(ground)), qGray(firstPicture.pixel(ground)));
    uitest::saveScreenshot(*m_window, QStringLiteral("tools-panel-exposure-up"));

    QAction* undo = nullptr;
    for (QAction* action : m_window->findChildren<QAction*>()) {
        if (action->shortcut() == QKeySequence(QKeySequence::Undo))
            undo = action;
    }
    ASSERT_NE(undo, nullptr) << "no action holds the undo key";
    QTest::keyClick(m_window.get(), Qt::Key_Z, Qt::ControlModifier);
    const QImage undone = settle([&](const QImage& now) { return now == firstPicture; });
    EXPECT_EQ(settingstest::describe(version->settingsAsset()->settings), firstSettings);
    EXPECT_EQ(slider->value(), firstValue);
    EXPECT_EQ(undone, firstPicture);
    hub().setHotness(VersionPtr());
    pump();
}

// A camera JPEG tagged with the standard sRGB profile, opened in the main
// window's viewer, looks as its untagged twin does: the same centre pixel
// and the same histogram of the shown image (a profile resolved by its name
// used to leave the viewer black).
TEST_F(ToolsPanelViewerTest, ATaggedCameraJpegShowsAsItsUntaggedTwin)
{
    globals->settings.setValue(QStringLiteral("/Preferences/Display/doImageViewZoomAnimation"), false);
    globals->defaultJPEGProfile = BString(QStringLiteral("srgb.icm"));
    const QByteArray untagged = sceneJpeg(480, 320);
    m_window->resize(1100, 760);
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    QImage pictures[2];
    QRect area;
    QPoint centre;
    for (int tagged = 0; tagged < 2; ++tagged) {
        SCOPED_TRACE(tagged ? "tagged" : "untagged");
        const Version version = hotVersion(tagged ? QStringLiteral("tagged.jpg") : QStringLiteral("plain.jpg"),
                                           tagged ? taggedWithStandardSrgb(untagged) : untagged);
        ASSERT_TRUE(version);
        ImageViewportItem viewport;
        QGraphicsView* view = showInViewer(version, viewport);
        QGraphicsScene* scene = view->scene();
        const auto release = qScopeGuard([&] { scene->removeItem(&viewport); });
        ASSERT_TRUE(viewport.fitToScreen());
        centre = view->mapFromScene(QPointF(250, 170));
        area = QRect(view->mapFromScene(QPointF(20, 20)), view->mapFromScene(QPointF(480, 320)));
        // Settled: the image itself, unchanged for a while.
        QImage picture = view->grab().toImage();
        int same = 0;
        QElapsedTimer waiting;
        waiting.start();
        while (waiting.elapsed() < 20000 && (same < 15 || QColor(picture.pixel(centre)) == QColor(60, 60, 60))) {
            tasktest::drainNotifications();
            QCoreApplication::processEvents();
            QThread::msleep(20);
            const QImage now = view->grab().toImage();
            same = now == picture ? same + 1 : 0;
            picture = now;
        }
        pictures[tagged] = picture;
        if (tagged)
            uitest::saveScreenshot(*m_window, QStringLiteral("viewer-tagged-camera-jpeg"));
        hub().setHotness(VersionPtr());
        pump();
    }
    const QColor plain(pictures[0].pixel(centre)), tagged(pictures[1].pixel(centre));
    EXPECT_NE(plain, QColor(60, 60, 60)) << "the untagged image is shown";
    EXPECT_LE(std::abs(plain.red() - tagged.red()), 1);
    EXPECT_LE(std::abs(plain.green() - tagged.green()), 1);
    EXPECT_LE(std::abs(plain.blue() - tagged.blue()), 1);
    EXPECT_LE(histogramDistance(pictures[0], pictures[1], area), 0.01);
}

} // namespace
