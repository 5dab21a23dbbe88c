// The click tools in the program's own window, driven as a user does: the
// image tool bar's modes, mouse events on the view, the curves' one-click
// grey point, the Layers window's "Adjust" and a circle, the red-eye panel
// and a press on a red pupil, Ctrl+Z; what the screen shows after each.
#include "../../ViewerFixture.h"
#include "ProgramWindow.h"
#include "TaskTestSupport.h"
#include "common/TestSupport.h"

#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/Array2D.h"
#include "options/OptionList.h"
#include "regions/CircularRegions.h"
#include "regions/RegionKinds.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "ui/frame/TarvelToolBar.h"
#include "ui/frame/TopToolBar.h"
#include "ui/regions/CRegionManagerView.h"
#include "ui/regions/RegionItemKinds.h"
#include "ui/tools/CurvesWidget.h"
#include "ui/viewer/scene/ImageItem.h"
#include "ui/viewer/scene/ImageViewportItem.h"
#include "ui/viewer/scene/RedeyeItem.h"
#include "ui/viewer/panels/RedeyeToolSetting.h"
#include "ui/widgets/CFloatingTool.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr QPoint kWindowPatch(120, 200);
constexpr QPoint kWindowPupil(450, 200);

// A warm grey patch on the left, skin with a red pupil on the right.
QByteArray clickWindowJpeg()
{
    QImage image(600, 400, QImage::Format_RGB32);
    image.fill(QColor(90, 110, 140));
    QPainter painter(&image);
    painter.fillRect(QRect(kWindowPatch - QPoint(50, 50), QSize(100, 100)), QColor(150, 128, 100));
    painter.fillRect(QRect(330, 80, 240, 240), QColor(218, 164, 140));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 25, 28));
    painter.drawEllipse(QPointF(kWindowPupil), 10, 10);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes;
}

class ClickToolsWindowTest : public ViewerFixture
{
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        RegionKinds::install();
        RegionItemKinds::install();
        Commander::Hooks hooks;
        hooks.invalidateThumb = [](const VersionPtr&, int) {};
        Commander::installHooks(hooks);
        Commander::instance()->clear();
        // The panels' icons come from the support files.
        globals->systemHome = BString(testsupport::sourceDir() + QStringLiteral("/resources"));
    }
    void TearDown() override
    {
        m_frame.reset();
        Commander::instance()->setHotness(VersionPtr());
        Commander::instance()->clear();
        Commander::installHooks(Commander::Hooks());
        ViewerFixture::TearDown();
    }
    QImage settle()
    {
        for (int round = 0; round < 40; ++round) {
            tasktest::drainNotifications();
            QCoreApplication::processEvents();
            QThread::msleep(15);
        }
        return m_frame->grab().toImage();
    }
    ImageViewportItem* cell() const { return m_program.view ? m_program.view->zoomViewport() : nullptr; }
    ImageItem* image() const { return cell() ? cell()->imageItem() : nullptr; }
    // Where an image pixel is on the view's widget, and on the frame.
    QPoint onView(QPointF at) const
    {
        return m_program.view->mapFromScene(cell()->mapToScene(cell()->transform().map(at)));
    }
    QPoint onFrame(QPointF at) const
    {
        return m_program.view->viewport()->mapTo(m_frame.get(), onView(at));
    }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        const QPoint p = onView(at);
        QWidget* target = m_program.view->viewport();
        QMouseEvent event(type, p, target->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    void click(QPointF at)
    {
        mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        settle();
    }
    void undoByKeys()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Z, Qt::ControlModifier);
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : m_program.view->viewport();
        QApplication::sendEvent(focus, &press);
        QApplication::sendEvent(focus, &release);
        settle();
    }
    const OptionList& options(int layer = -2) const
    {
        const Settings& s = m_version->settingsAsset()->settings;
        return *s.layerByID(layer == -2 ? s.curLayer : layer)->options;
    }
    // Red over the mean of green and blue about a frame pixel.
    static double redness(const QImage& shot, QPoint at)
    {
        double sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QColor c = shot.pixelColor(at + QPoint(dx, dy));
                sum += c.red() / std::max(1.0, (c.green() + c.blue()) / 2.0);
            }
        return sum / 9;
    }
    // The newest stored history value of an option, read with the sqlite3
    // tool from the catalog's settings file once the writer has it.
    QString storedHistory(const char* name, const QString& expected)
    {
        QString value;
        QElapsedTimer clock;
        clock.start();
        do {
            value = testsupport::sqliteTool(
                        m_dir.filePath(QStringLiteral("catalog/settings")),
                        QStringLiteral("SELECT newValue FROM History WHERE name = '%1' ORDER BY revision DESC LIMIT 1;")
                            .arg(QLatin1String(name)))
                        .output.trimmed();
            if (value == expected)
                break;
            settle();
        } while (clock.elapsed() < 15000);
        return value;
    }
    void saveShot(const QImage& picture, const QString& name)
    {
        QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
        EXPECT_TRUE(picture.save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/") + name));
    }

    std::unique_ptr<FramelessDialog> m_frame;
    viewertest::ProgramWindow m_program;
    Version m_version;
};

} // namespace

TEST_F(ClickToolsWindowTest, ClickWhiteGreyPointCircleAndRedeyeOnTheShownPhoto)
{
    m_version = catalogued(QStringLiteral("portrait.jpg"), clickWindowJpeg());
    ASSERT_TRUE(m_version);
    m_frame = std::make_unique<FramelessDialog>();
    m_program = viewertest::openProgramWindow(*m_frame, m_dir.path());
    TarvelMainWindow* window = m_program.window;
    ASSERT_TRUE(m_program.workspace && m_program.view);
    auto* bar = qobject_cast<TarvelToolBar*>(m_program.workspace->imageToolBar());
    ASSERT_TRUE(bar);
    {
        SelectionList& list = *m_program.workspace->selectionList();
        list.beginChange();
        SelectionRecord record(HID(1, m_version->id().row() + 1000), DbID(1, 1), m_version->id());
        record.flags = SelectionRecord::Visible;
        list.addItem(record);
        list.setHot(record.hid, true);
        list.endChange();
        Commander::instance()->setHotness(m_version);
    }
    ASSERT_TRUE(image());
    m_frame->activateWindow();
    QImage shot = settle();
    const auto warmth = [&](const QImage& s) {
        const QColor c = s.pixelColor(onFrame(kWindowPatch));
        return c.red() - c.blue();
    };
    const int before = warmth(shot);
    ASSERT_GT(before, 20) << "the patch is shown warm";

    // "Click White" on the patch: one step, stored, and the patch turns
    // grey on the screen.
    window->action(64)->trigger();
    EXPECT_EQ(bar->cursorMode(), TarvelToolBar::ClickWhiteMode);
    click(kWindowPatch);
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Set Click White Balance"));
    EXPECT_EQ(options().getInt(QStringLiteral("whitetype")), 6);
    const int kelvin = options().getInt(QStringLiteral("kelvin"));
    EXPECT_EQ(storedHistory("kelvin", QString::number(kelvin)), QString::number(kelvin));
    shot = settle();
    saveShot(shot, "click-white-balanced.png");
    EXPECT_LT(std::abs(warmth(shot)), before / 2) << "before " << before;
    undoByKeys();
    EXPECT_NE(options().getInt(QStringLiteral("whitetype")), 6);
    EXPECT_GT(warmth(settle()), before - 6);

    // The curves' grey-point button: its mode lasts one click, then the
    // tool bar's mode is back.
    CurvesWidget curves;
    curves.hotnessChangedAWhileAgo(m_version);
    curves.buttonClickGrey();
    EXPECT_EQ(bar->cursorMode(), TarvelToolBar::GreyPointMode);
    click(kWindowPatch);
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Set Curves Gray Point"));
    EXPECT_EQ(options().getVariant(QStringLiteral("curves_m_cn")).value<int2Array>().get(0, 1), 3);
    EXPECT_EQ(bar->cursorMode(), TarvelToolBar::ClickWhiteMode);

    // "Adjust" in the Layers window, then a circle where the user clicks.
    window->action(62)->trigger(); // pan
    TopToolBar* top = window->topToolBar();
    ASSERT_TRUE(top && top->regionManagerView());
    top->regionManagerView()->form().btnAddLayer->click();
    settle();
    ASSERT_EQ(bar->cursorMode(), TarvelToolBar::CircleRegionMode);
    const int layer = m_version->settingsAsset()->settings.curLayer;
    ASSERT_GT(layer, 0);
    click(QPointF(300, 120));
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Add Circular Region"));
    const SettingsLayer* adjust = m_version->settingsAsset()->settings.layerByID(layer);
    ASSERT_EQ(adjust->regions.size(), 1);
    const auto* circle = dynamic_cast<const CircularSettingsRegion*>(adjust->regions.first());
    ASSERT_TRUE(circle);
    EXPECT_LE((circle->centre() - QPoint(300, 120)).manhattanLength(), 2);
    saveShot(settle(), "click-circle-region.png");

    // "Redeye": its window shows; size 30 typed, a press on the pupil takes
    // the red away, Ctrl+Z brings it back.
    const double red = redness(settle(), onFrame(kWindowPupil));
    ASSERT_GT(red, 2.5);
    window->action(68)->trigger();
    EXPECT_EQ(bar->cursorMode(), TarvelToolBar::RedeyeMode);
    EXPECT_TRUE(bar->redeyePanel()->isVisible());
    auto* panel = window->window()->findChild<RedeyeToolSetting*>();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(image()->redeyeItem);
    panel->m_edit->findChild<QLineEdit*>()->setText(QStringLiteral("30"));
    panel->m_edit->interpretText();
    emit panel->m_edit->editingFinished();
    settle();
    EXPECT_EQ(m_version->settingsAsset()->settings.layerByID(0)->options->getInt(QStringLiteral("redeyeSize")), 30);
    EXPECT_FLOAT_EQ(image()->redeyeItem->radius(), 15.0f);
    saveShot(panel->grab().toImage(), "click-redeye-panel.png");
    click(kWindowPupil);
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Remove redeye"));
    // One spot of radius 15 on the pupil, as far as a screen pixel tells.
    const QStringList spot = m_version->settingsAsset()->settings.layerByID(0)->options->getString(QStringLiteral("redeyeTrack"))
                                 .toQString()
                                 .split(QLatin1Char(','));
    ASSERT_EQ(spot.size(), 3);
    EXPECT_EQ(spot[0], QStringLiteral("0.025"));
    EXPECT_NEAR(spot[1].toDouble() * 600, kWindowPupil.x(), 1.0);
    EXPECT_NEAR(spot[2].chopped(1).toDouble() * 400, kWindowPupil.y(), 1.0);
    shot = settle();
    saveShot(shot, "click-redeye-corrected.png");
    EXPECT_LT(redness(shot, onFrame(kWindowPupil)), 1.6) << "red before " << red;
    undoByKeys();
    EXPECT_GT(redness(settle(), onFrame(kWindowPupil)), red - 0.5);
    window->action(62)->trigger();
    settle();
}
