// The main window's two loops that run on the GUI thread while the user
// works:
//
// - setupActions, run at every change of the hot version (here a change to
//   none: the wait for a version's asset is not in the figure), against the
//   floor of the same work: one setEnabled call with the same state on each
//   action it touches (the ten version groups, the four import and rotation
//   actions and the export submenus), in the same run;
// - keyInUse, asked at every key the user assigns, with 1,000 keyword
//   actions registered beside the window's own, against a plain
//   findChildren<QAction*> scan of the window comparing shortcuts.
#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/workspace/ShortcutSettingsModel.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QStandardPaths>
#include <QVector>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kKeywordActions = 1000;

// A main window in a private preferences folder, with the keyword actions
// a large keyword list registers.
struct BenchMainWindow
{
    BenchMainWindow()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QStandardPaths::setTestModeEnabled(true);
        state = std::make_unique<Globals>();
        globals = state.get();
        globals->userHome = dir.path();
        window = std::make_unique<TarvelMainWindow>();
        for (int i = 0; i < kKeywordActions; ++i) {
            auto* keyword = new QAction(QStringLiteral("keyword %1").arg(i), window.get());
            // Keys no action of the window has: Ctrl+Alt+Shift with F-keys
            // and letters.
            keyword->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | (Qt::Key_A + i % 26),
                                              Qt::Key_F1 + i / 26));
            window->addAction(keyword, TarvelMainWindow::NoAction);
        }
        // As the workspace fills it at start-up.
        window->currentShortcuts()->copyFrom(window->defaultShortcuts());
        window->currentShortcuts()->readKeys();
        Commander::instance()->setHotness(VersionPtr());
    }
    ~BenchMainWindow()
    {
        window.reset();
        globals = nullptr;
    }
    // What setupActions sets, in its order.
    QList<QAction*> touchedActions() const
    {
        QList<QAction*> touched;
        for (QMenu* menu : {window->tarvelMenuBar()->exportMenu(), window->tarvelMenuBar()->batchPresetMenu()})
            touched << menu->actions();
        for (int id : {79, 80, 110, 111})
            touched << window->action(id);
        for (int number : {17, 18, 20, 1, 4, 6, 7, 3, 2, 21})
            touched << window->group(number)->actions();
        return touched;
    }

    QTemporaryDir dir;
    std::unique_ptr<Globals> state;
    std::unique_ptr<TarvelMainWindow> window;
};

BenchMainWindow& benchWindow()
{
    static BenchMainWindow made;
    return made;
}

void BM_SetupActions(benchmark::State& state)
{
    TarvelMainWindow& window = *benchWindow().window;
    for (auto _ : state)
        window.setupActions();
    state.counters["actions"] = benchWindow().touchedActions().size();
}
BENCHMARK(BM_SetupActions)->Unit(benchmark::kMicrosecond);

void BM_SetEnabledLoop(benchmark::State& state)
{
    const QList<QAction*> touched = benchWindow().touchedActions();
    // The states setupActions gives without a hot version, worked out once.
    QVector<bool> enabled;
    for (QAction* action : touched)
        enabled.append(action->property("Action").toInt() == 8 && action->actionGroup() == benchWindow().window->group(3));
    for (auto _ : state) {
        for (int i = 0; i < touched.size(); ++i)
            touched[i]->setEnabled(enabled[i]);
    }
    state.counters["actions"] = touched.size();
}
BENCHMARK(BM_SetEnabledLoop)->Unit(benchmark::kMicrosecond);

// The key of the last keyword action: the scan meets every action first.
QKeySequence benchLastKeywordKey()
{
    return QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | (Qt::Key_A + (kKeywordActions - 1) % 26),
                        Qt::Key_F1 + (kKeywordActions - 1) / 26);
}

void BM_KeyInUse(benchmark::State& state)
{
    ShortcutSettingsModel* model = benchWindow().window->currentShortcuts();
    const QKeySequence key = benchLastKeywordKey();
    for (auto _ : state) {
        QString owner = model->keyInUse(key);
        benchmark::DoNotOptimize(owner);
        if (owner.isEmpty())
            state.SkipWithError("the keyword's key was not found");
    }
}
BENCHMARK(BM_KeyInUse)->Unit(benchmark::kMicrosecond);

void BM_FindChildrenScan(benchmark::State& state)
{
    TarvelMainWindow& window = *benchWindow().window;
    const QKeySequence key = benchLastKeywordKey();
    for (auto _ : state) {
        QAction* found = nullptr;
        for (QAction* action : window.findChildren<QAction*>()) {
            if (action->shortcut() == key) {
                found = action;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FindChildrenScan)->Unit(benchmark::kMicrosecond);

} // namespace
