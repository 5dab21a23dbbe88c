// The slideshow through the program's main window, offscreen: a catalog of
// four photos in the workspace's browser, View > "Slideshow..." opens the
// slideshow window, the arrow keys step, the frame colour is chosen, the
// show plays in the window and stops, and the settings file is read back
// with exiftool. Every state is grabbed.
#include "OwnSidecarSupport.h"
#include "SlideshowTestSupport.h"
#include "UiTestSupport.h"
#include "ViewerFixture.h"

#include "catalog/engine/DbManager.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "common/TestSupport.h"
#include "ui/base/ScreenGeometry.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/filter/ThumbFilter.h"
#include "ui/browser/grid/ThumbView.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/slideshow/CSlideshowController.h"
#include "ui/slideshow/CSlideshowRenderer.h"
#include "ui/slideshow/CSlideshowSettingsView.h"
#include "ui/slideshow/CBasicImageView.h"
#include "ui/widgets/CColorWell.h"
#include "ui/frame/UberWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

class SlideshowWindowTest : public ViewerFixture
{
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        slideshowtest::prepareProgramState();
        globals->userHome = m_dir.path();
        globals->systemHome = testsupport::sourceDir() + QStringLiteral("/resources");
        globals->adopt(globals->style, ZandrelStyle::Style::makePlatformStyle());
        m_screens.geometries = {QRect(0, 0, 1600, 1000)};
        m_screens.available = {QRect(0, 0, 1600, 1000)};
        ScreenGeometry::install(&m_screens);
        // The browser shows only mounted catalogs.
        openRootDatabase();
        DbManager::instance()->mount(m_catalog);
        Commander::instance()->clear();
    }
    void TearDown() override
    {
        m_window.reset();
        Commander::instance()->clear();
        DbManager::instance()->unmount(m_catalog);
        ScreenGeometry::install(nullptr);
        tasktest::drainNotifications();
        ViewerFixture::TearDown();
    }
    // A JPEG whose camera fields exiftool wrote, so that the caption has
    // values to show.
    QByteArray taggedJpeg()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tagged.jpg"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(slideshowtest::flatJpeg(300, 200, QColor(200, 120, 40)));
        file.close();
        const sidecartest::ToolRun run = sidecartest::runExiftool(
            {QStringLiteral("-overwrite_original"), QStringLiteral("-n"), QStringLiteral("-ISO=400"),
             QStringLiteral("-FNumber=5.6"), QStringLiteral("-ExposureTime=0.004"), QStringLiteral("-FocalLength=50"),
             path});
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    QString exiftoolValue(const QString& tag)
    {
        const sidecartest::ToolRun run = sidecartest::runExiftool(
            {QStringLiteral("-s3"), QStringLiteral("-XMP-Slideshow:") + tag, CSlideshowController::settingsPath()});
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        return run.output.trimmed();
    }

    ScreenLayout m_screens;
    uitest::FakeRunner m_runner;
    testsupport::ApplicationFont m_font{testsupport::fixtureFont()};
    std::unique_ptr<TarvelMainWindow> m_window;
};

TEST_F(SlideshowWindowTest, ViewSlideshowOpensTheWindowThatStepsPlaysAndKeepsItsSettings)
{
    QList<Version> photos;
    photos << catalogued(QStringLiteral("a-tagged.jpg"), taggedJpeg());
    for (int i = 0; i < 3; ++i)
        photos << catalogued(QStringLiteral("b-flat-%1.jpg").arg(i),
                             slideshowtest::flatJpeg(300, 200, QColor::fromHsv(60 + 90 * i, 180, 200)));
    for (const Version& photo : photos)
        ASSERT_TRUE(photo);
    m_window = std::make_unique<TarvelMainWindow>();
    m_window->tarvelMenuBar()->newBrowser();
    m_window->resize(1400, 900);
    m_window->show();
    auto* workspace = static_cast<UberWindow*>(m_window->topWindow());
    ASSERT_TRUE(workspace);
    auto* browser = qobject_cast<ThumbView*>(workspace->panel(UberWindow::ThumbnailPlace));
    ASSERT_TRUE(browser);
    // The photos' folder, as a click on it in the folder tree shows it.
    browser->showContainer(imageFolder()->id());
    ASSERT_TRUE(browser->filter());
    ASSERT_TRUE(tasktest::waitUntil([&] { return browser->filter()->settled() && browser->filter()->shownCount() == 4; }))
        << browser->filter()->shownCount();

    // View > "Slideshow...": the window with the slides beside the panel.
    QAction* slideshow = m_window->action(56);
    ASSERT_TRUE(slideshow);
    EXPECT_EQ(slideshow->text(), QStringLiteral("Slideshow..."));
    slideshow->trigger();
    QDialog* window = workspace->slideshowWindow();
    CSlideshowController* show = workspace->slideshowController();
    ASSERT_TRUE(window && show);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Zandrel 2 Slideshow Settings"));
    EXPECT_EQ(window->minimumSize(), QSize(1000, 650));
    CBasicImageView* view = show->imageView();
    CSlideshowSettingsView* panel = window->findChild<CSlideshowSettingsView*>();
    ASSERT_TRUE(view && panel);
    EXPECT_EQ(view->parentWidget(), window);
    EXPECT_GE(view->width(), 600);
    EXPECT_LT(view->geometry().right(), panel->geometry().left()) << "the slides left of the panel";
    // Fewer than two selected: the whole browser, in its order.
    ASSERT_EQ(show->versions().size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(show->versions().at(i)->id(), browser->filter()->entries()->at(i).id) << i;
    EXPECT_EQ(show->versionAsset(), show->versions().first());
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    uitest::saveScreenshot(*window, QStringLiteral("slideshow-window"));

    // The arrow keys step through the slides.
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(show->index(), 1);
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(show->index(), 1);
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(show->versionAsset(), show->versions().first());
    // On the tagged photo the caption shows its camera fields as the
    // metadata catalogue words them.
    while (show->versionAsset() != photos.first())
        QTest::keyClick(view, Qt::Key_Right);
    auto* renderer = static_cast<CSlideshowRenderer*>(show->imageRenderer());
    const CSlideshowRenderer::Captions captions = renderer->layoutCaptions(view);
    QStringList lines;
    for (const CTextLayout& line : captions.lines)
        lines << line.string();
    EXPECT_EQ(lines, (QStringList{"ISO Rating:  400", "Shutter Speed:  1/250 sec", "Aperture:  f/5.6",
                                  "Focal Length:  50 mm"}));
    uitest::saveScreenshot(*window, QStringLiteral("slideshow-window-stepped"));

    // The frame colour through its well's chooser.
    m_runner.colorAnswer = QColor(180, 30, 30);
    QTest::mouseClick(panel->layoutForm().clrFrame, Qt::LeftButton);
    EXPECT_EQ(show->settings()->frameColor(), QColor(180, 30, 30));
    const QImage framed = view->grab().toImage();
    const QRect frame = show->frameRect();
    EXPECT_EQ(framed.pixelColor(frame.left() + 3, frame.center().y()), QColor(180, 30, 30));
    uitest::saveScreenshot(*window, QStringLiteral("slideshow-window-red-frame"));

    // Play in the window: the slides advance on the timer; Stop.
    panel->playbackForm().txtSlideDuration->setValue(0.1);
    panel->fullScreenBox()->setChecked(false);
    panel->playButton()->click();
    EXPECT_TRUE(show->isPlaying());
    EXPECT_FALSE(show->isFullScreen());
    EXPECT_TRUE(tasktest::waitUntil([&] { return show->index() == 2; }));
    panel->playButton()->click();
    EXPECT_FALSE(show->isPlaying());
    EXPECT_EQ(panel->playButton()->text(), QStringLiteral("Play"));
    uitest::saveScreenshot(*window, QStringLiteral("slideshow-window-played"));

    // The file holds what was set, as exiftool reads it.
    EXPECT_EQ(exiftoolValue(QStringLiteral("FrameColor")), QStringLiteral("#b41e1e"));
    EXPECT_EQ(exiftoolValue(QStringLiteral("SlideTime")), QStringLiteral("0.1"));
    EXPECT_EQ(exiftoolValue(QStringLiteral("ExifProperties")),
              QStringLiteral("TIFFTAG_ISO, TIFFTAG_EXPOSEURETIME, TIFFTAG_FNUMBER, TIFFTAG_FOCALLENGTH"));

    // Two selected: the next showing plays only those.
    SelectionList* selection = workspace->selectionList();
    QList<SelectionRecord> records;
    for (int i : {3, 1}) {
        SelectionRecord record(HID(photos.at(i)->id().catalog(), quint64(900 + i)), DbID(), photos.at(i)->id());
        record.flags = SelectionRecord::Visible;
        records << record;
    }
    selection->beginChange();
    selection->setList(records);
    selection->endChange();
    ASSERT_EQ(selection->selected().size(), 2);
    window->hide();
    // The top bar's button opens the same window.
    ASSERT_TRUE(m_window->action(55));
    m_window->action(55)->trigger();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(workspace->slideshowWindow(), window);
    EXPECT_EQ(workspace->slideshowController(), show) << "one controller per workspace";
    ASSERT_EQ(show->versions().size(), 2);
    EXPECT_EQ(show->versions().at(0), photos.at(3));
    EXPECT_EQ(show->versions().at(1), photos.at(1));
    window->hide();
}

} // namespace
