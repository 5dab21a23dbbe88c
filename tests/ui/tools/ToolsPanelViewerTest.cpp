// The tools panel in the program's main window beside a viewport of the hot
// version: a slider move re-renders the image, and the main window's undo
// key brings back the exact settings, the slider and the first picture.
#include "PanelFixture.h"

#include "SettingsTestSupport.h"
#include "TaskTestSupport.h"
#include "UiTestSupport.h"

#include "library/SettingsAsset.h"
#include "ui/mainwindow/TarvelMenuBar.h"
#include "ui/tools/SettingsWindow.h"
#include "ui/viewer/ImageItem.h"
#include "ui/viewer/ImageViewportItem.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScopeGuard>
#include <QSlider>
#include <QTest>
#include <QThread>

#include <functional>

#include <gtest/gtest.h>

using namespace toolstest;

namespace {

class ToolsPanelViewerTest : public PanelFixture
{
};

TEST_F(ToolsPanelViewerTest, ASliderMoveReRendersAndTheUndoKeyRestoresEverything)
{
    globals->settings.setValue(QStringLiteral("/Preferences/Display/doImageViewZoomAnimation"), false);
    const Version version = hotVersion(QStringLiteral("scene.jpg"), sceneJpeg(480, 320));
    ASSERT_TRUE(version);

    auto* scene = new QGraphicsScene(m_window.get());
    auto* view = new QGraphicsView(scene);
    view->setFrameShape(QFrame::NoFrame);
    view->setBackgroundBrush(QColor(60, 60, 60));
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scene->setSceneRect(0, 0, 500, 340);
    m_window->innerWindow()->setCentralWidget(view);
    ImageViewportItem viewport;
    auto* item = new ImageItem;
    item->setImage(version);
    viewport.setImageItem(item);
    scene->addItem(&viewport);
    const auto release = qScopeGuard([&] { scene->removeItem(&viewport); });
    viewport.setPos(10, 10);
    viewport.setSize(QSizeF(480, 320));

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

} // namespace
