// The tools panel with the shipped forms, on two real versions of JPEG
// masters in a catalog.
//
// Construction: the panel of the built-in layout is made and every form
// filled for the hot version (the form files loaded through the program's
// factory, the values written by the forms). Its anchor is the floor with
// Qt alone: a bare QUiLoader loading the same 17 files and showing them,
// then the same values written by Qt's setters with signals blocked.
//
// Beside it, the same floor in the program's look: the loader's forms made
// under a widget that has the program's style sheet, palette and style, as
// the panel's forms are. It is reported, not a goal: it shows what of the
// cost is the style sheet's own work on each widget.
//
// Hot switch: the hot version changes to the other one and every form
// shows it. Its anchor is the setters' part of the first anchor, writing
// the other version's values.
//
// Each repetition runs ours and the anchor interleaved; medians of wall and
// CPU time are printed with their ratios and the load average, quiet and
// loaded (stress-ng on every core).
#include "BenchLoad.h"
#include "ToolBenchCatalog.h"

#include "commands/selection/Commander.h"
#include "commands/bulk/SettingsChangedCmd.h"
#include "core/state/Globals.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "options/OptionTable.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/assets/AssetHub.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/tools/ColorWidgets.h"
#include "ui/tools/SettingsWindow.h"
#include "ui/tools/ToolLayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QMessageLogContext>
#include <QSlider>
#include <QSpinBox>
#include <QFileInfo>
#include <QUiLoader>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

void panelBenchQuiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// Log lines are not written while timed: the anchor's loader warns about
// every connection to the program's relays, which a bare loader lacks.
ToolBenchSample panelBenchTimed(const std::function<void()>& work)
{
    const QtMessageHandler previous = qInstallMessageHandler(panelBenchQuiet);
    const ToolBenchSample sample = toolBenchTimed(work);
    qInstallMessageHandler(previous);
    return sample;
}

void panelBenchDrain()
{
    toolBenchDrain();
    QCoreApplication::processEvents();
}

// The program state, the shipped forms in the support folder and two ready
// versions, the second with other values in the controls.
struct PanelBenchState
{
    PanelBenchState()
    {
        globals->adopt(globals->style, ZandrelStyle::Style::makePlatformStyle());
        reference = std::make_unique<OptionList>(false);
        globals->referenceOptions = reference.get();
        if (!QFile::link(QStringLiteral(ZANDREL_BENCH_SOURCE_DIR "/resources/tools"),
                         catalog.supportFolder() + QStringLiteral("/tools")))
            return;
        QImage scene(800, 600, QImage::Format_RGB32);
        for (int y = 0; y < scene.height(); ++y)
            for (int x = 0; x < scene.width(); ++x)
                scene.setPixel(x, y, qRgb(40 + x * 170 / 800, 40 + y * 170 / 600, 120));
        first = catalog.addJpegVersion(QStringLiteral("first.jpg"), scene);
        second = catalog.addJpegVersion(QStringLiteral("second.jpg"), scene);
        if (!first || !second)
            return;
        // The second version differs in many controls of several forms.
        auto* list = new OptionList(true);
        list->setDouble(QStringLiteral("exposureval"), 0, 1.25);
        list->setInt(QStringLiteral("cont"), 0, 30);
        list->setInt(QStringLiteral("sat"), 0, -20);
        list->setInt(QStringLiteral("red"), 0, 12);
        list->setBool(QStringLiteral("sharpenon"), 0, true);
        list->setInt(QStringLiteral("newsharpen"), 0, 150);
        list->setInt(QStringLiteral("workingspace"), 0, 1);
        list->setBool(QStringLiteral("bMirrorOn"), 0, true);
        auto* settings = new Settings(false);
        QMap<int, SettingsRegion*> none;
        auto* layer = new SettingsLayer(list, none);
        layer->layerId = 0;
        layer->layerPos = 0;
        settings->addLayer(layer, -1);
        QList<DbID> ids{second->id()};
        Commander::instance()->push(new SettingsChangedCmd(ids, settings, QStringLiteral("Bench"), QStringList()));
        panelBenchDrain();
        Commander::instance()->clear();
        ready = true;
    }

    ToolBenchCatalog catalog{"panel"};
    std::unique_ptr<OptionList> reference;
    AssetPtr<VersionAsset> first;
    AssetPtr<VersionAsset> second;
    bool ready = false;
};

// Made once, under its own program state, which each run installs again.
PanelBenchState& panelBenchState()
{
    return toolBenchStateOnce<PanelBenchState>();
}

// The anchor's setters: each control named after an option gets the value
// with its signals blocked, as plain Qt code would write it.
void panelBenchWrite(const QList<QWidget*>& controls, const OptionList& options)
{
    for (QWidget* widget : controls) {
        const QString name = widget->objectName();
        const QString option = name.left(name.lastIndexOf(QLatin1Char('_')));
        const int id = options.idFromName(option, 0);
        bool ok = false;
        const int type = options.getType(id, 0, ok);
        const QSignalBlocker blocker(widget);
        if (type == OptionTable::eInt) {
            const int v = options.getInt(id, 0, ok);
            if (auto* slider = qobject_cast<QSlider*>(widget))
                slider->setValue(v);
            else if (auto* spin = qobject_cast<QSpinBox*>(widget))
                spin->setValue(v);
            else if (auto* combo = qobject_cast<QComboBox*>(widget))
                combo->setCurrentIndex(std::clamp(v, 0, combo->count() - 1));
        } else if (type == OptionTable::eDouble) {
            const double d = options.getDouble(id, 0, ok);
            if (auto* slider = qobject_cast<QSlider*>(widget))
                slider->setValue(int(std::floor(d * 100 + 0.5)));
            else if (auto* edit = qobject_cast<QLineEdit*>(widget))
                edit->setText(QString::number(d, 'g', 6));
        } else if (type == OptionTable::eBool) {
            const bool b = options.getBool(id, 0, ok);
            if (auto* check = qobject_cast<QCheckBox*>(widget))
                check->setChecked(b);
            else if (auto* group = qobject_cast<QGroupBox*>(widget))
                group->setChecked(b);
        } else if (type == OptionTable::eString) {
            const QString t = options.getString(id, 0, ok).toQString();
            if (auto* combo = qobject_cast<QComboBox*>(widget))
                combo->setCurrentText(t);
            else if (auto* edit = qobject_cast<QLineEdit*>(widget))
                edit->setText(t);
        }
    }
}

QList<QWidget*> panelBenchControls(QWidget* root, const OptionList& options)
{
    QList<QWidget*> out;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        const int at = name.lastIndexOf(QLatin1Char('_'));
        if (at > 0 && options.idFromName(name.left(at), 0) >= 0)
            out << widget;
    }
    return out;
}

std::unique_ptr<OptionList> panelBenchValues(const AssetPtr<VersionAsset>& version)
{
    auto list = std::make_unique<OptionList>(false);
    const Settings& settings = version->settingsAsset()->settings;
    if (const SettingsLayer* layer = settings.layerByID(settings.curLayer); layer && layer->options)
        list->update(layer->options, false);
    return list;
}

// The anchor's build: the bare loader makes every form in a column of
// `anchor`, which is shown, and the setters write the values.
void panelBenchAnchorBuild(QWidget& anchor, const ToolLayout::Layout& layout, const OptionList& values,
                           QList<QWidget*>& controls)
{
    auto* column = new QVBoxLayout(&anchor);
    QUiLoader loader;
    for (const auto& entry : layout.forms) {
        QFile file(entry.second);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        loader.setWorkingDirectory(QFileInfo(entry.second).dir());
        if (QWidget* form = loader.load(&file, &anchor)) {
            column->addWidget(form);
            controls += panelBenchControls(form, values);
        }
    }
    anchor.resize(340, 900);
    anchor.show();
    QCoreApplication::processEvents();
    panelBenchWrite(controls, values);
}

void runToolsPanel(benchmark::State& state, bool loaded)
{
    PanelBenchState& bench = panelBenchState();
    const ToolBenchGlobals own(&bench.catalog.state);
    if (!bench.ready) {
        state.SkipWithError("the versions or the support folder could not be made");
        return;
    }
    std::unique_ptr<zandrelbench::CoreLoad> load;
    if (!toolBenchLoad(state, loaded, load))
        return;
    // The Color tab's panels, as the program makes them.
    registerColorWidgets();
    const QString tools = globals->systemHome.toQString() + QStringLiteral("/tools");
    const ToolLayout::Layout layout = ToolLayout::builtIn(tools, false);
    const std::unique_ptr<OptionList> firstValues = panelBenchValues(bench.first);
    const std::unique_ptr<OptionList> secondValues = panelBenchValues(bench.second);
    std::vector<double> buildWall, buildCpu, switchWall, switchCpu;
    std::vector<double> anchorBuildWall, anchorBuildCpu, anchorSwitchWall, anchorSwitchCpu, styledBuildWall;
    bool shown = true;
    for (auto _ : state) {
        Commander::instance()->setHotness(bench.first);
        panelBenchDrain();
        std::unique_ptr<SettingsWindow> panel;
        const ToolBenchSample build = panelBenchTimed([&] {
            panel = std::make_unique<SettingsWindow>(nullptr, "Default Tool Setup", layout.tabs, layout.forms);
            panel->resize(340, 900);
            panel->show();
            QCoreApplication::processEvents();
        });
        auto* slider = panel->findChild<QSlider*>(QStringLiteral("exposureval_slider"));
        const ToolBenchSample hot = panelBenchTimed([&] {
            Commander::instance()->setHotness(bench.second);
            // Until the forms show the second version (its exposure of 1.25
            // on the basic tools' slider and the exposure form's).
            for (int round = 0; round < 1000 && slider && slider->value() != 125; ++round)
                panelBenchDrain();
        });
        shown = shown && slider && slider->value() == 125;

        QWidget anchor;
        QList<QWidget*> controls;
        const ToolBenchSample anchorBuild =
            panelBenchTimed([&] { panelBenchAnchorBuild(anchor, layout, *firstValues, controls); });
        QWidget styledAnchor;
        QList<QWidget*> styledControls;
        const ToolBenchSample styledBuild = panelBenchTimed([&] {
            globals->style->applyTo(&styledAnchor);
            panelBenchAnchorBuild(styledAnchor, layout, *firstValues, styledControls);
        });
        const ToolBenchSample anchorHot = panelBenchTimed([&] {
            panelBenchWrite(controls, *secondValues);
            QCoreApplication::processEvents();
        });
        buildWall.push_back(build.wall);
        buildCpu.push_back(build.cpu);
        switchWall.push_back(hot.wall);
        switchCpu.push_back(hot.cpu);
        anchorBuildWall.push_back(anchorBuild.wall);
        anchorBuildCpu.push_back(anchorBuild.cpu);
        styledBuildWall.push_back(styledBuild.wall);
        anchorSwitchWall.push_back(anchorHot.wall);
        anchorSwitchCpu.push_back(anchorHot.cpu);
        Commander::instance()->setHotness(AssetPtr<VersionAsset>());
        panel.reset();
        panelBenchDrain();
    }
    if (!shown)
        state.SkipWithError("the forms did not show the second version");
    const double build = toolBenchMedian(buildWall);
    const double anchorBuild = toolBenchMedian(anchorBuildWall);
    const double hot = toolBenchMedian(switchWall);
    const double anchorHot = toolBenchMedian(anchorSwitchWall);
    state.counters["build_ms"] = build;
    state.counters["build_cpu_ms"] = toolBenchMedian(buildCpu);
    state.counters["anchor_build_ms"] = anchorBuild;
    state.counters["anchor_build_cpu_ms"] = toolBenchMedian(anchorBuildCpu);
    state.counters["build_ratio"] = anchorBuild > 0 ? build / anchorBuild : 0;
    const double styledBuild = toolBenchMedian(styledBuildWall);
    state.counters["styled_anchor_build_ms"] = styledBuild;
    state.counters["styled_anchor_ratio"] = anchorBuild > 0 ? styledBuild / anchorBuild : 0;
    state.counters["build_ratio_styled"] = styledBuild > 0 ? build / styledBuild : 0;
    state.counters["switch_ms"] = hot;
    state.counters["switch_cpu_ms"] = toolBenchMedian(switchCpu);
    state.counters["anchor_switch_ms"] = anchorHot;
    state.counters["anchor_switch_cpu_ms"] = toolBenchMedian(anchorSwitchCpu);
    state.counters["switch_ratio"] = anchorHot > 0 ? hot / anchorHot : 0;
    std::printf("ToolsPanel%s: load average %s\n", loaded ? " (loaded)" : "", zandrelbench::loadAverages().constData());
}

void BM_ToolsPanel(benchmark::State& state)
{
    runToolsPanel(state, false);
}
BENCHMARK(BM_ToolsPanel)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_ToolsPanelLoaded(benchmark::State& state)
{
    runToolsPanel(state, true);
}
BENCHMARK(BM_ToolsPanelLoaded)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace
