// The loupe and the colour dropper watch every event of the application
// while they show. With both made and hidden, 10^6 non-mouse events sent to
// a plain object, against Qt delivering the same events before either is
// made, interleaved in the same run (medians of the repetitions, wall and
// CPU time).
#include "BenchLoad.h"

#include "ui/color/CAntKillerView.h"
#include "ui/color/CColorDropper.h"
#include "ui/widgets/CHudWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int kColorFilterEvents = 1000000;
constexpr int kColorFilterRepetitions = 7;

double colorFilterCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double colorFilterMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct ColorFilterSample
{
    double wall = 0;
    double cpu = 0;
};

ColorFilterSample colorFilterDeliver(QObject& target)
{
    QEvent event(QEvent::User);
    QElapsedTimer wall;
    const double cpu = colorFilterCpuMs();
    wall.start();
    for (int i = 0; i < kColorFilterEvents; ++i)
        QCoreApplication::sendEvent(&target, &event);
    return {wall.nsecsElapsed() / 1e6, colorFilterCpuMs() - cpu};
}

void BM_HiddenColourToolFilters(benchmark::State& state)
{
    QObject target;
    std::vector<double> withWall, withCpu, noneWall, noneCpu;
    for (auto _ : state) {
        for (int r = 0; r < kColorFilterRepetitions; ++r) {
            const ColorFilterSample none = colorFilterDeliver(target);
            // Made, shown and hidden again, as after a first use.
            CHudWidget panel(QStringLiteral("Magnifier"), QStringLiteral("antKillerTool"), nullptr,
                             HudNoTitleBar | HudFreeSize | HudRound);
            auto* loupe = new CAntKillerView(&panel);
            panel.setWidget(loupe);
            CColorDropper dropper;
            for (QWidget* tool : {static_cast<QWidget*>(&panel), static_cast<QWidget*>(&dropper)}) {
                tool->show();
                tool->hide();
            }
            const ColorFilterSample with = colorFilterDeliver(target);
            withWall.push_back(with.wall);
            withCpu.push_back(with.cpu);
            noneWall.push_back(none.wall);
            noneCpu.push_back(none.cpu);
        }
    }
    const double with = colorFilterMedian(withWall);
    const double none = colorFilterMedian(noneWall);
    state.counters["filtered_ms"] = with;
    state.counters["filtered_cpu_ms"] = colorFilterMedian(withCpu);
    state.counters["anchor_ms"] = none;
    state.counters["anchor_cpu_ms"] = colorFilterMedian(noneCpu);
    state.counters["ratio"] = none > 0 ? with / none : 0;
    std::printf("HiddenColourToolFilters: load average %s\n", zandrelbench::loadAverages().constData());
}
BENCHMARK(BM_HiddenColourToolFilters)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
