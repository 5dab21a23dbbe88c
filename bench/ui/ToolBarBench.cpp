// What the tool bars and the hotkey dialog cost on the GUI thread:
//
// - a key press in the hotkey dialog, with 1,000 keyword actions and 200
//   queue shortcuts installed, against the floor of the same question asked
//   plainly: one findChildren<QShortcut*> pass and one findChildren<QAction*>
//   pass of the main window comparing keys;
// - both bars following a switch of the hot version among 20 loaded
//   versions, against the Qt calls the switch ends in (icons, the layer
//   combo, tool tips, setEnabled) made directly; the wait on the version and
//   its settings, which both bars do, is measured beside.
#include "ToolBenchCatalog.h"

#include "commands/selection/Commander.h"
#include "commands/LiveCatalogBench.h"
#include "core/state/FolderQueue.h"
#include "core/state/Globals.h"
#include "library/versions/SettingsAsset.h"
#include "ui/frame/HotkeyDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/frame/TarvelToolBar.h"
#include "ui/frame/TopToolBar.h"
#include "ui/workspace/ShortcutSettingsModel.h"
#include "ui/frame/UberWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kToolBarKeywords = 1000;
constexpr int kToolBarQueues = 200;
constexpr int kToolBarVersions = 20;

struct ToolBarBenchState
{
    // Made under its own program state, which each run installs again.
    ToolBarBenchState() : state(std::make_unique<Globals>())
    {
        const ToolBenchGlobals own(state.get());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QStandardPaths::setTestModeEnabled(true);
        globals->userHome = dir.path();
        // New catalogs go to the benchmark's folder, not the user's.
        globals->dbHome = dir.path() + QStringLiteral("/catalogs");
        FolderQueue::setBookmarksFile(dir.path() + QStringLiteral("/folders.txt"));
        window = std::make_unique<TarvelMainWindow>();
        window->tarvelMenuBar()->newBrowser();
        for (int i = 0; i < kToolBarKeywords; ++i) {
            auto* keyword = new QAction(QStringLiteral("keyword %1").arg(i), window.get());
            keyword->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | (Qt::Key_A + i % 26),
                                              Qt::Key_F1 + i / 26));
            window->addAction(keyword, TarvelMainWindow::NoAction);
        }
        for (int i = 0; i < kToolBarQueues; ++i) {
            auto* queue = new FolderQueue(QStringLiteral("folder %1").arg(i), dir.path());
            FolderQueue::bookmarks().append(queue);
            ok = window->setQueueHotkey(QKeySequence(Qt::META | Qt::ALT | (Qt::Key_A + i % 26), Qt::Key_F1 + i / 26),
                                        queue, false)
                 && ok;
        }
        window->currentShortcuts()->copyFrom(window->defaultShortcuts());
    }
    ~ToolBarBenchState()
    {
        const ToolBenchGlobals own(state.get());
        window.reset();
        FolderQueue::clearBookmarks();
    }
    // The loaded versions, made on first use.
    const QList<AssetPtr<VersionAsset>>& versions()
    {
        if (m_versions.isEmpty()) {
            catalog = std::make_unique<livebench::LiveBenchCatalog>();
            const DbID folder = catalog->imageFolder(QStringLiteral("images"));
            for (int i = 0; i < kToolBarVersions; ++i) {
                const auto master = catalog->master(QStringLiteral("images"), folder, QStringLiteral("p%1.jpg").arg(i));
                const auto version = master ? catalog->version(master) : AssetPtr<VersionAsset>();
                if (version) {
                    livebench::liveBenchWait(BaseAssetPtr(version->settingsAsset().get()));
                    m_versions << version;
                }
            }
            ok = ok && catalog->ok && m_versions.size() == kToolBarVersions;
        }
        return m_versions;
    }

    std::unique_ptr<Globals> state;
    QTemporaryDir dir;
    std::unique_ptr<TarvelMainWindow> window;
    std::unique_ptr<livebench::LiveBenchCatalog> catalog;
    bool ok = true;

private:
    QList<AssetPtr<VersionAsset>> m_versions;
};

std::unique_ptr<ToolBarBenchState>& toolBarBenchHolder()
{
    static std::unique_ptr<ToolBarBenchState> held;
    return held;
}

// Made on first use, gone with the application (its widgets cannot outlive
// it).
ToolBarBenchState& toolBarBench()
{
    std::unique_ptr<ToolBarBenchState>& held = toolBarBenchHolder();
    if (!held) {
        held = std::make_unique<ToolBarBenchState>();
        qAddPostRoutine([] { toolBarBenchHolder().reset(); });
    }
    return *held;
}

void BM_HotkeyDialogKeyPress(benchmark::State& state)
{
    ToolBarBenchState& bench = toolBarBench();
    const ToolBenchGlobals own(bench.state.get());
    if (!bench.ok)
        state.SkipWithError("the queues could not be set up");
    HotkeyDialog dialog(bench.window.get(), "hotkey", true, Qt::WindowFlags());
    // Ctrl and Shift stay held: each press completes Ctrl+Shift+F12, a chord
    // nobody holds, so every check looks at everything.
    for (int key : {Qt::Key_Control, Qt::Key_Shift}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &press);
    }
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &press);
    }
    if (dialog.sequence().isEmpty())
        state.SkipWithError("the free chord was not accepted");
    state.counters["shortcuts"] = bench.window->findChildren<QShortcut*>().size();
    state.counters["actions"] = bench.window->findChildren<QAction*>().size();
}
BENCHMARK(BM_HotkeyDialogKeyPress)->Unit(benchmark::kMicrosecond);

void BM_HotkeyScanAnchor(benchmark::State& state)
{
    ToolBarBenchState& bench = toolBarBench();
    const ToolBenchGlobals own(bench.state.get());
    TarvelMainWindow& window = *bench.window;
    const QKeySequence key(Qt::CTRL | Qt::SHIFT | Qt::Key_F12);
    for (auto _ : state) {
        bool held = false;
        for (QShortcut* each : window.findChildren<QShortcut*>())
            held = held || key.matches(each->key()) == QKeySequence::ExactMatch;
        for (QAction* each : window.findChildren<QAction*>())
            held = held || each->shortcut() == key;
        benchmark::DoNotOptimize(held);
    }
}
BENCHMARK(BM_HotkeyScanAnchor)->Unit(benchmark::kMicrosecond);

void BM_BarsFollowHotVersion(benchmark::State& state)
{
    ToolBarBenchState& bench = toolBarBench();
    const ToolBenchGlobals own(bench.state.get());
    const QList<AssetPtr<VersionAsset>>& versions = bench.versions();
    if (!bench.ok || versions.isEmpty()) {
        state.SkipWithError("the versions could not be loaded");
        return;
    }
    TopToolBar* top = bench.window->topToolBar();
    TarvelToolBar* image = bench.window->topWindow()->imageToolBar();
    int i = 0;
    for (auto _ : state) {
        const AssetPtr<VersionAsset>& hot = versions.at(i++ % versions.size());
        top->hotnessChanged(hot);
        image->hotnessChanged(hot);
    }
    top->hotnessChanged(AssetPtr<VersionAsset>());
    image->hotnessChanged(AssetPtr<VersionAsset>());
}
BENCHMARK(BM_BarsFollowHotVersion)->Unit(benchmark::kMicrosecond);

// The waits both bars make, alone.
void BM_BarsHotWait(benchmark::State& state)
{
    ToolBarBenchState& bench = toolBarBench();
    const ToolBenchGlobals own(bench.state.get());
    const QList<AssetPtr<VersionAsset>>& versions = bench.versions();
    if (!bench.ok || versions.isEmpty()) {
        state.SkipWithError("the versions could not be loaded");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        const AssetPtr<VersionAsset>& hot = versions.at(i++ % versions.size());
        for (int bar = 0; bar < 2; ++bar) {
            livebench::liveBenchWait(BaseAssetPtr(hot.get()));
            livebench::liveBenchWait(BaseAssetPtr(hot->settingsAsset().get()));
        }
    }
}
BENCHMARK(BM_BarsHotWait)->Unit(benchmark::kMicrosecond);

// The Qt calls a switch ends in, made directly with the same values.
void BM_BarsQtCallsAnchor(benchmark::State& state)
{
    ToolBarBenchState& bench = toolBarBench();
    const ToolBenchGlobals own(bench.state.get());
    TarvelMainWindow& window = *bench.window;
    TopToolBar* top = window.topToolBar();
    const QIcon on(QStringLiteral(":/images/star_on.svg"));
    const QIcon off(QStringLiteral(":/images/star_off.svg"));
    const QList<QAction*> stars = window.group(4)->actions();
    QList<QAction*> regions{top->labelAction()};
    for (int id : {72, 73, 74, 75})
        regions << window.action(id);
    for (auto _ : state) {
        for (QAction* each : stars)
            each->setIcon(off);
        for (int id : {31, 33, 32})
            window.action(id)->setIcon(off);
        top->labelMenu()->setIcon(off);
        top->labelAction()->setData(6);
        top->labelAction()->setEnabled(false);
        top->labelAction()->setChecked(false);
        top->labelAction()->setToolTip(QStringLiteral("Color Label"));
        const bool blocked = top->layerCombo()->blockSignals(true);
        top->layerCombo()->clear();
        top->layerCombo()->addItem(QStringLiteral("Main Layer"));
        top->layerCombo()->blockSignals(blocked);
        window.action(75)->setEnabled(true);
        for (QAction* each : regions)
            each->setToolTip(QStringLiteral("Brush\nYou must create a Layer in order to add regions."));
        for (int i = 1; i < stars.size(); ++i)
            stars.at(i)->setIcon(i <= 2 ? on : off);
        for (int number : {17, 18, 1, 8})
            window.group(number)->setEnabled(true);
        top->layersButton()->setEnabled(true);
    }
}
BENCHMARK(BM_BarsQtCallsAnchor)->Unit(benchmark::kMicrosecond);

} // namespace
