// The metadata HUD's application-wide event filter against Qt's floor in
// the same run: every event of the program passes the filter once the HUD
// exists. Measured through the application's own dispatch over a window
// with a viewer-sized child:
//
// - 100,000 posted events of a kind no widget handles, delivered by the
//   event loop; goal 1.1x against the same events with the filter removed;
// - 10,000 mouse moves over the child with the HUD hidden; goal 1.1x;
// - the same moves with the HUD shown, each moving it with the pointer,
//   given beside them (the floor there is the same moves without a HUD).
//
// Ours and the anchor run interleaved, 15 repetitions each; medians of wall
// and CPU time are reported with their ratio and the load average.
#include "ToolBenchCatalog.h"

#include "ui/metadata/CExifHud.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kHudBenchPosted = 100000;
constexpr int kHudBenchMoves = 10000;
constexpr int kHudBenchRepetitions = 15;

ToolBenchState& hudBenchState()
{
    static ToolBenchState state(true);
    return state;
}

struct HudBenchWindow
{
    HudBenchWindow() : viewer(new QWidget(&window))
    {
        window.resize(1200, 800);
        viewer->setGeometry(0, 0, 900, 800);
        window.show();
        QCoreApplication::processEvents();
    }
    void post()
    {
        for (int i = 0; i < kHudBenchPosted; ++i)
            QCoreApplication::postEvent(viewer, new QEvent(QEvent::User));
        QCoreApplication::sendPostedEvents(viewer, QEvent::User);
    }
    void moves()
    {
        for (int i = 0; i < kHudBenchMoves; ++i) {
            const QPoint at(100 + i % 700, 100 + i % 600);
            QMouseEvent move(QEvent::MouseMove, at, viewer->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewer, &move);
        }
    }
    QWidget window;
    QWidget* viewer;
};

enum class HudBenchCase { Posted, HiddenMoves, ShownMoves };

void runExifHud(benchmark::State& state, HudBenchCase which)
{
    hudBenchState();
    HudBenchWindow bench;
    std::vector<ToolBenchSample> ours, anchor;
    for (auto _ : state) {
        for (int rep = 0; rep < kHudBenchRepetitions; ++rep) {
            {
                CExifHud hud(&bench.window);
                if (which == HudBenchCase::ShownMoves) {
                    hud.show();
                    QCoreApplication::processEvents();
                }
                ours.push_back(toolBenchTimed([&] {
                    if (which == HudBenchCase::Posted)
                        bench.post();
                    else
                        bench.moves();
                }));
            }
            // The HUD is gone with its filter: Qt's own dispatch.
            anchor.push_back(toolBenchTimed([&] {
                if (which == HudBenchCase::Posted)
                    bench.post();
                else
                    bench.moves();
            }));
        }
    }
    const char* names[] = {"ExifHudPostedEvents", "ExifHudHiddenMoves", "ExifHudShownMoves"};
    toolBenchReport(state, QString::fromLatin1(names[int(which)]), ours, anchor);
}

void BM_ExifHudPostedEvents(benchmark::State& state)
{
    runExifHud(state, HudBenchCase::Posted);
}
BENCHMARK(BM_ExifHudPostedEvents)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExifHudHiddenMoves(benchmark::State& state)
{
    runExifHud(state, HudBenchCase::HiddenMoves);
}
BENCHMARK(BM_ExifHudHiddenMoves)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExifHudShownMoves(benchmark::State& state)
{
    runExifHud(state, HudBenchCase::ShownMoves);
}
BENCHMARK(BM_ExifHudShownMoves)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
