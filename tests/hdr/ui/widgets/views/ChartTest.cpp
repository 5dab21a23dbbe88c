// The histogram: its command and grey functor, the asynchronous chart
// controller, and the chart view that draws the four areas.
#include "../../UITestSupport.h"

#include "app/controllers/finetune/ColorSpaceAreaChartEngine.h"
#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "app/base/HDRException.h"
#include "app/base/UndoCommand.h"
#include "engine/commands/CalcHistogramCommand.h"
#include "ui/widgets/views/AreaChartView.h"

#include <QCoreApplication>
#include <QGraphicsSceneMouseEvent>
#include <QPointer>
#include <QRandomGenerator>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <numeric>

namespace {

HDRImage chartImage(int width, int height, HDRImageFormat format, quint16 r, quint16 g, quint16 b)
{
    HDRImage image(width, height, format);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            if (format == Format16Bit) {
                quint16 const px[3] = {r, g, b};
                std::memcpy(row + 6 * x, px, 6);
            } else {
                row[3 * x] = (unsigned char)r;
                row[3 * x + 1] = (unsigned char)g;
                row[3 * x + 2] = (unsigned char)b;
            }
        }
    }
    return image;
}

qint64 chartBinTotal(QVector<int> const& bins)
{
    return std::accumulate(bins.cbegin(), bins.cend(), qint64(0));
}

TEST(HistogramTest, SamplingGridKeepsAbout512By384)
{
    ColorSpaceAreaChartEngine engine;
    const struct {
        int width, height;
        qint64 counted;
    } cases[] = {{1000, 700, 700000}, {2048, 1536, 512 * 384}, {1023, 767, 1023 * 767}, {1024, 768, 512 * 384}};
    for (auto const& c : cases) {
        const auto series = engine.calculateSeries(chartImage(c.width, c.height, Format8Bit, 10, 20, 30));
        ASSERT_EQ(series.size(), 4);
        for (auto const& bins : series) {
            ASSERT_EQ(bins.size(), 256);
            EXPECT_EQ(chartBinTotal(bins), c.counted) << c.width << "x" << c.height;
        }
    }
}

TEST(HistogramTest, GreyPixelsLandInTheirOwnBin)
{
    ColorSpaceAreaChartEngine engine;
    for (int v : {0, 1, 37, 128, 200, 254, 255}) {
        const auto series = engine.calculateSeries(chartImage(40, 30, Format8Bit, v, v, v));
        for (auto component : {ColorSpaceAreaChartEngine::Red, ColorSpaceAreaChartEngine::Green,
                               ColorSpaceAreaChartEngine::Blue})
            EXPECT_EQ(series[component][v], 1200) << v;
        int luminosityBin = -1;
        for (int j = 0; j < 256; ++j)
            if (series[ColorSpaceAreaChartEngine::Luminosity][j] == 1200)
                luminosityBin = j;
        EXPECT_NEAR(luminosityBin, v, 1) << v;
    }
}

TEST(HistogramTest, SixteenBitSamplesCountByTheirHighByte)
{
    ColorSpaceAreaChartEngine engine;
    const auto series = engine.calculateSeries(chartImage(30, 20, Format16Bit, 0x01FF, 0xFF00, 0x0100));
    EXPECT_EQ(series[ColorSpaceAreaChartEngine::Red][1], 600);
    EXPECT_EQ(series[ColorSpaceAreaChartEngine::Green][255], 600);
    EXPECT_EQ(series[ColorSpaceAreaChartEngine::Blue][1], 600);
}

TEST(HistogramTest, GreyFunctorWeighsLinearLightByTheD50Row)
{
    const struct {
        unsigned char r, g, b, grey;
    } cases[] = {{0, 255, 0, 221}, {255, 255, 255, 255}, {0, 0, 0, 0}, {255, 0, 0, 130}, {0, 0, 255, 69}};
    HDREngine::RGBtoGrey8 grey8;
    for (auto const& c : cases) {
        unsigned char in[5] = {c.r, c.g, c.b, 0, 0};
        unsigned char out[8] = {};
        grey8(in, out);
        EXPECT_EQ(out[0], c.grey) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
    HDREngine::RGBtoGrey16 grey16;
    unsigned short in16[5] = {0, 65535, 0, 0, 0};
    unsigned short out16[8] = {};
    grey16(in16, out16);
    EXPECT_EQ(out16[0] >> 8, 221);
}

// A pivot holding `image`, as the fine-tune step's would.
struct ChartSource
{
    explicit ChartSource(HDRImage const& image)
    {
        pivot.setImageUndoCommand(new UndoCommand(UndoCommand::InitType), image);
    }
    FineTuneHDRImageScenePivot pivot;
};

void waitForChartTasks()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// One chart update of `source` onto `view` through `wrapper`, waited for.
void updateChartOf(ChartSource& source, AreaChartEngineCallableWrapper& wrapper, AreaChartView& view)
{
    wrapper.setScenePivot(&source.pivot);
    wrapper.setNotifiee(&view);
    wrapper.asyncUpdateChartView();
    waitForChartTasks();
}

TEST(AreaChartControllerTest, PlotsThePivotsImageOnTheView)
{
    ChartSource source(chartImage(300, 200, Format8Bit, 200, 100, 50));
    ColorSpaceAreaChartEngine engine;
    AreaChartEngineCallableWrapper wrapper(&engine);
    AreaChartView view;
    view.resize(256, 120);
    view.show();
    updateChartOf(source, wrapper, view);
    AreaChartScene* scene = view.chartScene();
    for (int id = 0; id < 4; ++id)
        ASSERT_TRUE(scene->hasSeries(id)) << id;
    EXPECT_EQ(scene->series(0)->seriesData()[200], 60000);
    EXPECT_EQ(scene->series(2)->seriesData()[50], 60000);
    EXPECT_EQ(scene->series(3)->fillStyle().color(), QColor(77, 77, 77, 176));
    EXPECT_TRUE(uitest::saveShot(&view, "hdr_ui_chart_flat.png"));
}

TEST(AreaChartControllerTest, MissingSourceOrReceiverIsRefused)
{
    ColorSpaceAreaChartEngine engine;
    AreaChartEngineCallableWrapper wrapper(&engine);
    EXPECT_THROW(wrapper.setNotifiee(nullptr), InvalidArgumentException);
    EXPECT_THROW(wrapper.asyncUpdateChartView(), LogicException);
    AreaChartView view;
    wrapper.setNotifiee(&view);
    EXPECT_THROW(wrapper.asyncUpdateChartView(), LogicException);
}

// The view, and the controller with it, may go while tasks still run.
TEST(AreaChartControllerTest, ViewDestroyedMidTaskDropsTheResult)
{
    ChartSource source(chartImage(4000, 3000, Format8Bit, 1, 2, 3));
    ColorSpaceAreaChartEngine engine;
    for (int round = 0; round < 4; ++round) {
        auto wrapper = std::make_unique<AreaChartEngineCallableWrapper>(&engine);
        auto view = std::make_unique<AreaChartView>();
        wrapper->setScenePivot(&source.pivot);
        wrapper->setNotifiee(view.get());
        wrapper->asyncUpdateChartView();
        wrapper->asyncUpdateChartView();
        if (round % 2)
            wrapper.reset();
        view.reset();
        waitForChartTasks();
    }
    // Nothing of those rounds is left over: a view that stays gets its chart.
    AreaChartEngineCallableWrapper wrapper(&engine);
    AreaChartView view;
    updateChartOf(source, wrapper, view);
    EXPECT_TRUE(view.chartScene()->hasSeries(3));
    const auto red = view.chartScene()->series(0)->seriesData();
    EXPECT_GT(red[1], 0);
    EXPECT_EQ(std::accumulate(red.begin(), red.end(), 0LL), red[1]) << "every sample of red 1 in bin 1";
}

class ThrowingChartEngine : public ColorSpaceAreaChartEngine
{
public:
    Series calculateSeries(HDRImage const&) override { throw std::bad_alloc(); }
};

TEST(AreaChartControllerTest, AnyStandardExceptionInTheTaskIsDropped)
{
    ChartSource source(chartImage(64, 48, Format8Bit, 9, 9, 9));
    ThrowingChartEngine engine;
    AreaChartEngineCallableWrapper wrapper(&engine);
    AreaChartView view;
    updateChartOf(source, wrapper, view);
    EXPECT_FALSE(view.chartScene()->hasSeries(0));
}

class ChartViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.resize(256, 100);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    void plot(ColorSpaceAreaChartEngine::Series const& series)
    {
        AreaChartPlotEvent event(series);
        QCoreApplication::sendEvent(&view, &event);
    }

    AreaChartView view;
};

TEST_F(ChartViewTest, SpikesAboveSixTimesTheMeanDoNotSetTheScale)
{
    // Total 25 600, threshold 600: the 700 bin rises above the canvas, the
    // 500 bin reaches its top.
    QVector<int> bins(256, 0);
    bins[10] = 700;
    bins[20] = 500;
    int rest = 25600 - 1200;
    for (int j = 30; rest > 0; j = j % 255 + 1) {
        if (j == 10 || j == 20)
            continue;
        const int add = std::min(rest, 100);
        bins[j] += add;
        rest -= add;
    }
    plot({{ColorSpaceAreaChartEngine::Red, bins}});
    const QVector<QPointF> points = view.chartScene()->series(0)->polygon();
    ASSERT_EQ(points.size(), 258);
    EXPECT_DOUBLE_EQ(points[20].y(), 0.0);
    EXPECT_LT(points[10].y(), 0.0);
    EXPECT_DOUBLE_EQ(points[0].y(), 100.0);
    EXPECT_DOUBLE_EQ(points[5].y(), 80.0);
    EXPECT_EQ(points[256], QPointF(256, 100));
    EXPECT_EQ(points[257], QPointF(0, 100));
}

TEST_F(ChartViewTest, OneFullBinFillsTheWholeCanvas)
{
    QVector<int> bins(256, 0);
    bins[128] = 5000;
    plot({{ColorSpaceAreaChartEngine::Green, bins}});
    for (int j = 0; j < 256; ++j)
        ASSERT_EQ(view.chartScene()->series(1)->polygon()[j].y(), 0.0) << j;
}

TEST_F(ChartViewTest, ReplotKeepsTheSeriesAndResizeWaitsForTheNextPlot)
{
    QVector<int> ramp(256);
    for (int j = 0; j < 256; ++j)
        ramp[j] = 100 + (j % 64) * 10;
    ColorSpaceAreaChartEngine::Series series;
    for (int c = 0; c < 4; ++c) {
        QVector<int> shifted = ramp;
        std::rotate(shifted.begin(), shifted.begin() + 40 * c, shifted.end());
        series.insert(ColorSpaceAreaChartEngine::ColorComponent(c), shifted);
    }
    plot(series);
    AreaSeries* red = view.chartScene()->series(0);
    EXPECT_TRUE(uitest::saveShot(&view, "hdr_ui_chart.png"));
    plot(series);
    EXPECT_EQ(view.chartScene()->series(0), red);
    EXPECT_EQ(view.chartScene()->items().size(), 1 + 1 + 4) << "canvas, band and four series";
    EXPECT_THROW(view.chartScene()->addSeriesByData(0, ramp), InvalidArgumentException);
    EXPECT_THROW(view.chartScene()->addSeries(9, nullptr), InvalidArgumentException);
    EXPECT_THROW(view.chartScene()->removeSeries(7), InvalidArgumentException);

    view.resize(512, 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(red->boundingRect().width(), 256);
    view.clear();
    EXPECT_FALSE(view.chartScene()->hasSeries(0));
    plot(series);
    EXPECT_EQ(view.chartScene()->series(0)->boundingRect().width(), 512);
}

TEST_F(ChartViewTest, DragBandRunsBetweenPressAndPointerWithinTheCanvas)
{
    AreaChartScene* scene = view.chartScene();
    const auto send = [scene](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(at);
        event.setButton(Qt::LeftButton);
        event.setButtons(buttons);
        QCoreApplication::sendEvent(scene, &event);
    };
    send(QEvent::GraphicsSceneMousePress, {200, 50}, Qt::LeftButton);
    send(QEvent::GraphicsSceneMouseMove, {60, 10}, Qt::LeftButton);
    EXPECT_EQ(scene->canvas()->selectionBand(), QRectF(60, 0, 140, 100));
    send(QEvent::GraphicsSceneMouseMove, {-50, 10}, Qt::LeftButton);
    EXPECT_EQ(scene->canvas()->selectionBand(), QRectF(0, 0, 200, 100));
    send(QEvent::GraphicsSceneMouseRelease, {-50, 10}, Qt::NoButton);
    EXPECT_TRUE(scene->canvas()->selectionBand().isNull());
}

TEST(SeriesAppearanceMapTest, UnknownComponentIsRefused)
{
    auto& map = Private::SeriesAppearanceMap::instance();
    EXPECT_EQ(map[ColorSpaceAreaChartEngine::Blue].pen.color(), QColor(41, 127, 255, 176));
    EXPECT_EQ(map[ColorSpaceAreaChartEngine::Blue].pen.width(), 0);
    EXPECT_THROW(map[ColorSpaceAreaChartEngine::ColorComponent(4)], InvalidArgumentException);
}

} // namespace
