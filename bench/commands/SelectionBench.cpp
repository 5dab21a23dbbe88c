// Selecting 50,000 thumbnails at once, and the undoable command around it,
// against building an ordered map of the same records plus one list copy.
#include "commands/selection/SelectionCommand.h"

#include <QCoreApplication>

#include "catalog/joined/CatalogTables.h"
#include "options/OptionList.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <vector>

namespace {

constexpr int kRecords = 50000;

QList<SelectionRecord> records()
{
    QList<SelectionRecord> list;
    list.reserve(kRecords);
    for (int i = 1; i <= kRecords; ++i) {
        SelectionRecord record(HID(1, quint64(i)), DbID(1, 7), DbID(1, quint64(i) + 1000000));
        record.flags = SelectionRecord::Visible;
        list.append(record);
    }
    return list;
}

// A live list always has listeners of the detailed change signal (the
// thumbnail view, the filter, the count label), so the reported record lists
// are part of the cost.
void listen(SelectionList& list, int* reported)
{
    QObject::connect(&list,
                     qOverload<const QVector<SelectionRecord>&, const QVector<SelectionRecord>&,
                               const QVector<SelectionRecord>&>(
                         &SelectionList::selectionChanged),
                     [reported](const QVector<SelectionRecord>& added, const QVector<SelectionRecord>& removed,
                                const QVector<SelectionRecord>& changed) {
                         *reported += added.size() + removed.size() + changed.size();
                     });
}

void BM_MapAndCopyAnchor(benchmark::State& state)
{
    const QList<SelectionRecord> all = records();
    for (auto _ : state) {
        QMap<HID, SelectionRecord> map;
        for (const SelectionRecord& record : all)
            map.insert(record.hid, record);
        QList<SelectionRecord> copy;
        copy.reserve(all.size());
        for (const SelectionRecord& record : all)
            copy.append(record);
        benchmark::DoNotOptimize(map);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_MapAndCopyAnchor)->Unit(benchmark::kMillisecond);

void BM_SelectAll(benchmark::State& state)
{
    const QList<SelectionRecord> all = records();
    int reported = 0;
    for (auto _ : state) {
        SelectionList list;
        listen(list, &reported);
        list.beginChange();
        for (const SelectionRecord& record : all)
            list.addItem(record);
        list.endChange();
        benchmark::DoNotOptimize(list.selected().size());
    }
    benchmark::DoNotOptimize(reported);
}
BENCHMARK(BM_SelectAll)->Unit(benchmark::kMillisecond);

// Construct, finalize, redo and undo a command that selects all of them.
void BM_SelectAllCommand(benchmark::State& state)
{
    const QList<SelectionRecord> all = records();
    SelectionList live;
    int reported = 0;
    listen(live, &reported);
    live.beginChange();
    live.addItem(all.first());
    live.endChange();
    for (auto _ : state) {
        SelectionCommand command(live);
        command.workingSelection()->setList(all);
        command.finalize();
        command.redo();
        command.undo();
        benchmark::DoNotOptimize(live.selected().size());
    }
    benchmark::DoNotOptimize(reported);
}
BENCHMARK(BM_SelectAllCommand)->Unit(benchmark::kMillisecond);

// 255 commands alternating select-all and select-one: heap bytes they hold
// against the bytes of the two distinct record lists. The browser's list is
// gone when they are counted: its own records, and those its last batch
// staged, are no part of the history.
void BM_HistoryMemory(benchmark::State& state)
{
    const QList<SelectionRecord> all = records();
    const QList<SelectionRecord> one = all.mid(0, 1);
    for (auto _ : state) {
        auto live = std::make_unique<SelectionList>();
        const size_t listsStart = mallinfo2().uordblks;
        QList<SelectionRecord> distinctAll, distinctOne;
        for (const SelectionRecord& r : all)
            distinctAll.append(r);
        distinctOne.append(one.first());
        const double listBytes = double(mallinfo2().uordblks - listsStart);

        const size_t start = mallinfo2().uordblks;
        std::vector<std::unique_ptr<SelectionCommand>> history;
        for (int i = 0; i < 255; ++i) {
            auto command = std::make_unique<SelectionCommand>(*live);
            command->workingSelection()->setList(i % 2 ? one : all);
            command->finalize();
            command->redo();
            history.push_back(std::move(command));
        }
        live.reset();
        const double heldBytes = double(mallinfo2().uordblks - start);
        state.counters["history_bytes"] = heldBytes;
        state.counters["distinct_list_bytes"] = listBytes;
        state.counters["ratio"] = heldBytes / listBytes;
    }
}
BENCHMARK(BM_HistoryMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The bulk change shows a busy dialog: a widget application, off screen
    // unless a platform is chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("MEMORY"))
        qputenv("MEMORY", "1024");
    QApplication app(argc, argv);
    CatalogTables::install();
    OptionList::buildFactoryDefaults(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
