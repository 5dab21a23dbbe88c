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
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScopeGuard>
#include <QSlider>
#include <QTest>
#include <QThread>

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

    auto settle = [&] {
        QImage picture;
        for (int round = 0; round < 60; ++round) {
            tasktest::drainNotifications();
            QCoreApplication::processEvents();
            QThread::msleep(15);
        }
        picture = view->grab().toImage();
        return picture;
    };
    const QImage firstPicture = settle();
    const QString firstSettings = settingstest::describe(version->settingsAsset()->settings);
    auto* slider = panel->findChild<QSlider*>(QStringLiteral("exposureval_slider"));
    ASSERT_NE(slider, nullptr);
    const int firstValue = slider->value();

    QTest::keyClick(slider, Qt::Key_PageUp);
    QTest::keyClick(slider, Qt::Key_PageUp);
    const QImage brighter = settle();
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
    const QImage undone = settle();
    EXPECT_EQ(settingstest::describe(version->settingsAsset()->settings), firstSettings);
    EXPECT_EQ(slider->value(), firstValue);
    EXPECT_EQ(undone, firstPicture);
    hub().setHotness(VersionPtr());
    pump();
}

} // namespace
