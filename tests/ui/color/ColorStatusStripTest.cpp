// The colour strip in the main window's status bar: each toggle and its
// window action follow each other both ways, a button starts from its
// action even when the preference says otherwise, the small interface
// shrinks the font, the soft-proof button carries the profile menu, and a
// hover on the shown image reaches the window's own readout; the window,
// built before the program's pipes, leaves making them to the program; the
// readout's values keep their colours with and without the style sheet.
#include "TaskTestSupport.h"
#include "UiTestSupport.h"
#include "tools/ToolsFixture.h"

#include "filters/color/WorkingToMonitor.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/Pipe.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/color/CRGBStatusWidget.h"
#include "ui/color/ColorStatusWidget.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/viewer/scene/ImageItem.h"
#include "ui/viewer/display/SoftProofingMenu.h"
#include "ui/widgets/CColorWell.h"

#include <QAction>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsView>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace toolstest;

namespace {

class ColorStatusStripTest : public ToolsFixture
{
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        globals->userHome = m_dir.filePath(QStringLiteral("config"));
        m_display = WorkingToMonitor::displayState();
    }
    void TearDown() override
    {
        m_window.reset();
        // A toggle of the clipping warning publishes the display state for
        // every later render of the process, thumbnails included: it goes
        // back to what it was.
        WorkingToMonitor::setDisplayState(m_display);
        ToolsFixture::TearDown();
    }
    TarvelMainWindow& window()
    {
        if (!m_window)
            m_window = std::make_unique<TarvelMainWindow>();
        return *m_window;
    }
    std::unique_ptr<TarvelMainWindow> m_window;
    WorkingToMonitor::DisplayState m_display;
};

TEST_F(ColorStatusStripTest, EachToggleAndItsActionFollowEachOther)
{
    ColorStatusWidget* strip = window().colorStatus();
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->parentWidget(), window().statusBar());
    struct Pair
    {
        QToolButton* button;
        const char* action;
    };
    const Pair pairs[] = {{strip->btnWarning, "Toggle Clipping Warning"},
                          {strip->btnLock, "Lock Position and Zoom"},
                          {strip->btnMultiView, "Toggle Multi-Image View"},
                          {strip->btnSoftProof, "Toggle Soft Proofing"}};
    for (const Pair& pair : pairs) {
        QAction* action = nullptr;
        for (int id = 0; id < TarvelMainWindow::kActionCount && !action; ++id)
            if (window().action(id) && window().action(id)->text() == QLatin1String(pair.action))
                action = window().action(id);
        ASSERT_TRUE(action) << pair.action;
        ASSERT_TRUE(action->isCheckable()) << pair.action;
        EXPECT_EQ(pair.button->isChecked(), action->isChecked()) << pair.action;
        // The menu entry or its shortcut, then the button.
        action->trigger();
        EXPECT_EQ(pair.button->isChecked(), action->isChecked()) << pair.action;
        const bool before = action->isChecked();
        pair.button->click();
        EXPECT_EQ(action->isChecked(), !before) << pair.action;
        EXPECT_EQ(pair.button->isChecked(), !before) << pair.action;
        pair.button->click();
        EXPECT_EQ(action->isChecked(), before) << pair.action;
    }
}

TEST_F(ColorStatusStripTest, AButtonStartsFromItsActionAndWithoutOneFromThePreference)
{
    QAction* lock = window().action(58);
    ASSERT_TRUE(lock);
    lock->setChecked(false);
    globals->lockZoom = true;
    globals->multiView = true;
    ColorStatusWidget inWindow;
    EXPECT_FALSE(inWindow.btnLock->isChecked());
    EXPECT_EQ(inWindow.btnMultiView->isChecked(), window().action(57)->isChecked());

    m_window.reset();
    ASSERT_EQ(globals->mainWindow, nullptr);
    ColorStatusWidget alone;
    EXPECT_TRUE(alone.btnLock->isChecked());
    EXPECT_TRUE(alone.btnMultiView->isChecked());
    EXPECT_FALSE(alone.btnWarning->isChecked());
    // Without actions the buttons still toggle, alone.
    alone.btnLock->click();
    EXPECT_FALSE(alone.btnLock->isChecked());
}

TEST_F(ColorStatusStripTest, TheSmallInterfaceShrinksTheFontAndSoftProofingHasItsMenu)
{
    {
        ColorStatusWidget normal;
        EXPECT_EQ(normal.font().pointSize(), 11);
        EXPECT_EQ(normal.rgb()->font().pointSize(), 11);
        EXPECT_EQ(normal.rgb()->colorWell->size(), QSize(16, 16));
        auto* menu = qobject_cast<SoftProofingMenu*>(normal.btnSoftProof->menu());
        ASSERT_TRUE(menu);
        EXPECT_TRUE(menu->isOnToolbar());
        EXPECT_EQ(normal.btnSoftProof->popupMode(), QToolButton::MenuButtonPopup);
    }
    globals->settings.setValue(QStringLiteral("/Preferences/Display/smallUI"), true);
    ColorStatusWidget small;
    EXPECT_EQ(small.font().pointSize(), 9);
    EXPECT_EQ(small.rgb()->colorWell->size(), QSize(16, 14));
    EXPECT_EQ(small.rgb()->label_RVal->size(), QSize(29, 20));
}

TEST_F(ColorStatusStripTest, AHoverOnTheShownImageReachesTheWindowsReadout)
{
    CRGBStatusWidget* readout = window().colorStatus()->rgb();
    const Version v = hotVersion(QStringLiteral("strip.jpg"));
    ASSERT_TRUE(v);
    int settled = 0;
    QObject::connect(&hub(), &Commander::hotnessChangedAWhileAgo, readout, [&settled] { ++settled; });
    ASSERT_TRUE(tasktest::waitUntil([&settled] { return settled > 0; }, 5000));

    QGraphicsScene scene;
    auto* item = new ImageItem();
    scene.addItem(item);
    item->setImage(v);
    int samples = 0;
    QObject::connect(readout, &CRGBStatusWidget::rgbHover, [&samples](int, int, int, int) { ++samples; });
    QGraphicsSceneHoverEvent hover(QEvent::GraphicsSceneHoverMove);
    hover.setPos({30.4, 100.2});
    hover.setScenePos({30.4, 100.2});
    scene.sendEvent(item, &hover);
    // The sample comes once the image's pixels are rendered.
    EXPECT_TRUE(pumpUntil([&samples] { return samples > 0; }));
    EXPECT_EQ(readout->imageStatus->text(), QStringLiteral("X 0030  Y 0100"));
    // The scene's red patch lies there.
    EXPECT_GT(readout->label_RVal->text().toInt(), readout->label_GVal->text().toInt() + 60);
    EXPECT_GT(readout->colorWell->color().red(), readout->colorWell->color().green() + 60);

    window().statusBar()->resize(700, 23);
    window().colorStatus()->resize(window().colorStatus()->sizeHint());
    uitest::saveScreenshot(*window().colorStatus(), QStringLiteral("color-status-strip"));
    scene.removeItem(item);
    delete item;
}

// The program builds its main window before it registers its pipe stages;
// a main pipe made by the window would be made of stand-in stages, and no
// opened photo would ever be imported.
TEST_F(ColorStatusStripTest, TheWindowLeavesMakingTheMainPipeToTheProgram)
{
    Pipe::discardInstances();
    window();
    int made = 0;
    PipeInputs::setPluginStagesHook([&made](ImagePipeline&) { ++made; });
    Pipe::instance();
    PipeInputs::setPluginStagesHook({});
    EXPECT_EQ(made, 1) << "the main pipe was made while the window was built";

    // The readout still finds its step in the pipe the program made.
    ImagePipeline* pipe = Pipe::instance()->pipeline();
    EXPECT_EQ(window().colorStatus()->rgb()->sampledStep(), pipe->step(QStringLiteral("WorkingToMonitor")) - 1);
    Pipe::discardInstances();
}

// The R, G and B values keep their colours in the window's status bar,
// under the program's style sheet (whose rule for labels in a status bar
// would override a palette) and without one, and none of them carries a
// style sheet of its own: each made its label a style object of its own,
// polished and consulted at every size hint and paint.
TEST_F(ColorStatusStripTest, TheValuesKeepTheirColoursWithoutSheetsOfTheirOwn)
{
    for (bool styled : {true, false}) {
        SCOPED_TRACE(styled ? "the program's style sheet" : "no style sheet");
        ZandrelStyle::Style* const saved = globals->style;
        std::unique_ptr<ZandrelStyle::Style> style(styled ? ZandrelStyle::Style::makePlatformStyle() : nullptr);
        globals->style = style.get();
        {
            TarvelMainWindow shown;
            shown.setGeometry(0, 0, 900, 500);
            shown.show();
            auto* readout = shown.findChild<CRGBStatusWidget*>();
            ASSERT_NE(readout, nullptr);
            const std::pair<QLabel*, QColor> values[3] = {{readout->label_RVal, QColor(0xBC, 0x8B, 0x8D)},
                                                          {readout->label_GVal, QColor(0x8D, 0xB9, 0x8D)},
                                                          {readout->label_BVal, QColor(0x9A, 0x9D, 0xB8)}};
            for (const auto& [label, tint] : values) {
                SCOPED_TRACE(label->objectName().toStdString());
                label->setText(QStringLiteral("188"));
                EXPECT_TRUE(label->styleSheet().isEmpty());
                // The text's inked pixels nearest the colour: a grey (a
                // white or black text smoothed over the background) is far
                // from each of these.
                const QImage picture = label->grab().toImage();
                int nearest = 256;
                for (int y = 0; y < picture.height(); ++y) {
                    for (int x = 0; x < picture.width(); ++x) {
                        const QColor pixel = picture.pixelColor(x, y);
                        nearest = std::min(nearest, std::max({std::abs(pixel.red() - tint.red()),
                                                              std::abs(pixel.green() - tint.green()),
                                                              std::abs(pixel.blue() - tint.blue())}));
                    }
                }
                EXPECT_LE(nearest, 8);
            }
        }
        globals->style = saved;
    }
}

} // namespace
