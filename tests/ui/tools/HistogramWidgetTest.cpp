// The histogram form's luminance marker: placed by the pixel readout,
// hidden whenever the hot version changes, connected to the main window's
// readout once there is one.
#include "ToolsFixture.h"

#include "ui/color/CRGBStatusWidget.h"
#include "ui/color/ColorStatusWidget.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/tools/HistogramWidget.h"

#include <QFrame>

using namespace toolstest;

namespace {

// The histogram form: the widget, a strip `width` wide and the marker on
// it, hidden as the form file leaves it.
struct HistogramForm
{
    explicit HistogramForm(int width)
    {
        widget = new HistogramWidget(&holder, "histogram");
        strip = new QWidget(widget);
        strip->setFixedSize(width, 40);
        line = new QFrame(strip);
        line->setObjectName(QStringLiteral("line"));
        line->setFrameShape(QFrame::VLine);
        line->setGeometry(0, 0, 2, 40);
        line->hide();
    }
    QWidget holder;
    HistogramWidget* widget;
    QWidget* strip;
    QFrame* line;
};

class HistogramWidgetTest : public ToolsFixture
{
};

TEST_F(HistogramWidgetTest, TheLineFollowsTheLuminanceUnderThePointer)
{
    struct Case
    {
        int width;
        int luminance;
        int x;
    };
    const Case cases[] = {
        {300, 255, 0}, {300, 65535, 255 * 300 / 256}, {256, 0x1234, 0x12}, {256, 40000, 40000 >> 8}, {512, 32768, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.luminance);
        HistogramForm form(c.width);
        form.widget->rgbHover(1, 2, 3, c.luminance);
        EXPECT_FALSE(form.line->isHidden());
        EXPECT_EQ(form.line->x(), c.x);
        EXPECT_EQ(form.line->y(), 0);
    }
}

TEST_F(HistogramWidgetTest, AHotChangeHidesTheLineAtOnce)
{
    HistogramForm form(256);
    const Version first = hotVersion(QStringLiteral("first.jpg"));
    ASSERT_TRUE(first);
    form.widget->rgbHover(0, 0, 0, 30000);
    ASSERT_FALSE(form.line->isHidden());
    // The settled notice of a version changes nothing...
    form.widget->hotnessChangedAWhileAgo(first);
    EXPECT_FALSE(form.line->isHidden());
    // ...the immediate one of the next hides the line before it settles.
    const Version second = hotVersion(QStringLiteral("second.jpg"));
    ASSERT_TRUE(second);
    EXPECT_TRUE(form.line->isHidden());
}

TEST_F(HistogramWidgetTest, WithoutALineNothingMoves)
{
    QWidget holder;
    auto* widget = new HistogramWidget(&holder);
    auto* other = new QFrame(widget);
    other->setObjectName(QStringLiteral("marker"));
    other->move(7, 7);
    other->hide();
    widget->rgbHover(0, 0, 0, 65535);
    widget->hotnessChanged(AssetPtr<VersionAsset>());
    EXPECT_TRUE(other->isHidden());
    EXPECT_EQ(other->pos(), QPoint(7, 7));
}

TEST_F(HistogramWidgetTest, TheReadoutIsConnectedOnceTheWindowHasOne)
{
    HistogramForm form(256);
    form.holder.show();
    EXPECT_FALSE(form.widget->hoverConnected());

    globals->userHome = m_dir.filePath(QStringLiteral("config"));
    auto window = std::make_unique<TarvelMainWindow>();
    ASSERT_EQ(globals->mainWindow, window.get());
    form.widget->hide();
    form.widget->show();
    ASSERT_TRUE(form.widget->hoverConnected());
    window->colorStatus()->rgb()->rgbHover(100, 200, 300, 0x8000);
    EXPECT_FALSE(form.line->isHidden());
    EXPECT_EQ(form.line->x(), 128);
}

} // namespace
