// The loupe over a rendered photo, one pointer move: the hub's hover, the
// panel placed beside the pointer by the move event, the point centred and
// the 300 x 300 view repainted at zoom index 2 (its tiles computed once
// beforehand). The anchor, interleaved in the same run: Qt moving a window
// of the same size and painting a 150 x 150 image scaled twice into it.
// Figures are for batches of 20 moves.
#include "ToolBenchCatalog.h"

#include "commands/selection/Commander.h"
#include "ui/color/CAntKillerView.h"
#include "ui/widgets/CHudWidget.h"

#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kLoupeBatches = 30;
constexpr int kLoupeMovesPerBatch = 20;

struct LoupeBenchState
{
    LoupeBenchState()
    {
        QImage scene(1200, 900, QImage::Format_RGB32);
        for (int y = 0; y < scene.height(); ++y)
            for (int x = 0; x < scene.width(); ++x)
                scene.setPixel(x, y, qRgb(30 + x * 200 / 1200, 30 + y * 200 / 900, (x ^ y) & 0xff));
        version = catalog.addJpegVersion(QStringLiteral("loupe.jpg"), scene);
    }
    ToolBenchCatalog catalog{"loupe"};
    AssetPtr<VersionAsset> version;
};

LoupeBenchState& loupeBenchState()
{
    return toolBenchStateOnce<LoupeBenchState>();
}

// The anchor's window: a picture drawn twice its size.
class LoupeAnchorWindow : public QWidget
{
public:
    LoupeAnchorWindow() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), m_picture(150, 150, QImage::Format_RGB32)
    {
        m_picture.fill(QColor(90, 120, 150));
        resize(300, 300);
    }

    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter painter(this);
        painter.drawImage(QRect(0, 0, 300, 300), m_picture);
    }

private:
    QImage m_picture;
};

void BM_LoupeMove(benchmark::State& state)
{
    LoupeBenchState& bench = loupeBenchState();
    const ToolBenchGlobals own(&bench.catalog.state);
    if (!bench.version) {
        state.SkipWithError("the version could not be made");
        return;
    }
    globals->settings.setValue(QStringLiteral("Magnifier/size"), QSize(300, 300));
    globals->settings.setValue(QStringLiteral("Magnifier/zoomIdx"), 2);
    Commander* hub = Commander::instance();
    CHudWidget panel(QStringLiteral("Magnifier"), QStringLiteral("antKillerTool"), nullptr,
                     HudNoTitleBar | HudFreeSize | HudRound);
    auto* loupe = new CAntKillerView(&panel);
    panel.setWidget(loupe);
    QWidget surface;
    surface.resize(700, 500);
    surface.show();
    QCursor::setPos(350, 250);
    hub->sendMouseHover(bench.version->id(), QPointF(500, 400));
    panel.show();
    // The tiles around the moves are computed once, as the viewer's would
    // be.
    for (int i = 0; i < 300; ++i) {
        toolBenchDrain();
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    LoupeAnchorWindow anchorWindow;
    anchorWindow.show();
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    std::vector<ToolBenchSample> ours, anchor;
    for (auto _ : state) {
        for (int batch = 0; batch < kLoupeBatches; ++batch) {
            ours.push_back(toolBenchTimed([&] {
                for (int move = 0; move < kLoupeMovesPerBatch; ++move) {
                    const QPoint at(300 + move, 240 + move % 5);
                    QMouseEvent event(QEvent::MouseMove, at, surface.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                                      Qt::NoModifier);
                    QCoreApplication::sendEvent(&surface, &event);
                    hub->sendMouseHover(bench.version->id(), QPointF(500 + move, 400 + move % 5));
                    loupe->viewport()->repaint();
                }
            }));
            anchor.push_back(toolBenchTimed([&] {
                for (int move = 0; move < kLoupeMovesPerBatch; ++move) {
                    anchorWindow.move(400 + move, 300 + move % 5);
                    anchorWindow.repaint();
                }
            }));
        }
    }
    if (anchorWindow.paints < kLoupeBatches * kLoupeMovesPerBatch) {
        state.SkipWithError("the anchor's window did not paint on every move");
        return;
    }
    toolBenchReport(state, QStringLiteral("LoupeMove"), ours, anchor);
}
BENCHMARK(BM_LoupeMove)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
