// The curves and histogram forms docked on the main window's right, over a
// real version's histogram, saved for a person to look at: the master
// curve, the red channel with a selected point and moved levels, the
// histogram before the curves, and the display-only histogram with its
// luminance line.
#include "CurvesForm.h"
#include "UiTestSupport.h"

#include "filters/base/HistogramAsset.h"
#include "tasks/threads/AutoUser.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/tools/HistogramWidget.h"
#include "ui/tools/SettingsWindow.h"

#include <QApplication>
#include <QFrame>
#include <QVBoxLayout>

using namespace toolstest;

namespace {

class ToolsScreenshotsTest : public ToolsFixture
{
protected:
    static void settle(CurvesWidget* widget)
    {
        // A change may restart the histogram once more after it completes.
        for (int round = 0; round < 20 && widget->histogram(); ++round) {
            AutoUser user;
            EXPECT_EQ(widget->histogram()->waitBlock(user), 0);
            pump();
            if (widget->histogram()->valid())
                break;
        }
        QApplication::processEvents();
    }
};

TEST_F(ToolsScreenshotsTest, CurvesAndHistogramFormsInTheToolsDock)
{
    globals->userHome = m_dir.filePath(QStringLiteral("config"));
    globals->adopt(globals->style, ZandrelStyle::Style::makePlatformStyle());
    auto window = std::make_unique<TarvelMainWindow>();
    auto* dock = new SettingsWindow(window.get());
    auto* panel = new QWidget(dock);
    globals->style->applyTo(panel);
    auto* column = new QVBoxLayout(panel);

    auto curves = std::make_unique<CurvesForm>(true);
    column->addWidget(&curves->form);
    // The histogram form: a display-only curves widget with the line on it.
    auto* histogram = new HistogramWidget(panel, "Histogram");
    auto* display = new CurvesWidget(histogram, "histogramDisplay");
    display->setEdit(false);
    display->setGeometry(0, 0, 256, 110);
    auto* line = new QFrame(display);
    line->setObjectName(QStringLiteral("line"));
    line->setGeometry(0, 0, 1, 110);
    line->setStyleSheet(QStringLiteral("background: white"));
    line->hide();
    histogram->setFixedSize(256, 110);
    column->addWidget(histogram);
    column->addStretch();
    dock->setWidget(panel);
    window->addDockWidget(Qt::RightDockWidgetArea, dock);
    window->resize(1280, 800);
    window->show();

    const Version version = hotVersion(QStringLiteral("scene.jpg"), sceneJpeg(1024, 768));
    ASSERT_TRUE(version);
    curves->curves->hotnessChangedAWhileAgo(version);
    display->hotnessChangedAWhileAgo(version);
    settle(curves->curves);
    settle(display);

    // A gentle S on the master.
    curvesPress(curves->curves, QPoint(80, 235));
    curvesRelease(curves->curves, QPoint(80, 235));
    curvesPress(curves->curves, QPoint(220, 60));
    curvesMove(curves->curves, QPoint(222, 50));
    curvesRelease(curves->curves, QPoint(222, 50));
    settle(curves->curves);
    uitest::saveScreenshot(*dock, QStringLiteral("curves-master"));

    // Red: a lifted point, selected, and the black and white levels moved in.
    curves->mode->setCurrentIndex(1);
    curvesPress(curves->curves, QPoint(150, 150));
    curvesMove(curves->curves, QPoint(150, 110));
    curvesRelease(curves->curves, QPoint(150, 110));
    curvesPress(curves->curves, QPoint(11, 296));
    curvesMove(curves->curves, QPoint(45, 296));
    curvesRelease(curves->curves, QPoint(45, 296));
    curvesPress(curves->curves, QPoint(5, 11));
    curvesMove(curves->curves, QPoint(5, 40));
    curvesRelease(curves->curves, QPoint(5, 40));
    settle(curves->curves);
    EXPECT_EQ(curves->curves->selectedPoint(), 2);
    uitest::saveScreenshot(*dock, QStringLiteral("curves-red-selected"));

    // The histogram as it enters the curves.
    curves->mode->setCurrentIndex(0);
    curves->type->setCurrentIndex(1);
    settle(curves->curves);
    EXPECT_EQ(curves->curves->type(), CurvesWidget::before);
    uitest::saveScreenshot(*dock, QStringLiteral("curves-before"));

    // The display-only histogram with the line at a mid-grey pixel.
    histogram->rgbHover(30000, 30000, 30000, 30000);
    QApplication::processEvents();
    EXPECT_FALSE(line->isHidden());
    uitest::saveScreenshot(*histogram, QStringLiteral("histogram-line"));
    uitest::saveScreenshot(*window, QStringLiteral("tools-dock-window"));

    curves->form.setParent(nullptr);
}

} // namespace
