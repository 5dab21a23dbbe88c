// A bulk rating change and a bulk five-option develop change on 10,000
// versions (one catalog, and two catalogs of 5,000), against the plain
// SQLite C API with statements prepared once making the same writes
// (Revision, History, NewSettings, Version and Settings columns, Browse) in
// one transaction per catalog, on copies of the same catalogs through the
// same file layer, in the same run. A keyword addition is timed beside.
#include "BulkBenchSupport.h"

#include "commands/bulk/BulkSettingsChangedCmd.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace bulkbench;

const QList<QPair<QString, QVariant>> kBulkBenchDevelop = {
    {QStringLiteral("exposureval"), 0.5},  {QStringLiteral("fillamount"), 0.25}, {QStringLiteral("kelvin"), 5000},
    {QStringLiteral("tint"), 3},           {QStringLiteral("highlightrecval"), 0.75}};

void bulkBenchCommand(benchmark::State& state, const QList<QPair<QString, QVariant>>& values, int catalogs)
{
    bulkBenchRoot();
    std::vector<std::unique_ptr<BulkBenchCatalog>> made;
    QList<DbID> versions;
    for (int i = 0; i < catalogs; ++i) {
        made.push_back(std::make_unique<BulkBenchCatalog>(kBulkBenchVersions / catalogs));
        versions += made.back()->versions;
    }
    const std::unique_ptr<Settings> change = bulkBenchChange(values);
    double cpu = 0;
    for (auto _ : state) {
        const double start = bulkBenchCpuSeconds();
        BulkSettingsChangedCmd command(versions, change.get(), QStringLiteral("Bench"), QString());
        cpu += bulkBenchCpuSeconds() - start;
        if (!command.applied()) {
            state.SkipWithError("the bulk change failed");
            break;
        }
        if (!bulkBenchEmptyQueues(state))
            break;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0 / double(state.iterations()));
}

void bulkBenchRaw(benchmark::State& state, const QList<QPair<QByteArray, QByteArray>>& options, bool rating,
                  int catalogs)
{
    std::vector<std::unique_ptr<BulkBenchCatalog>> made;
    std::vector<std::unique_ptr<BulkBenchRaw>> raws;
    for (int i = 0; i < catalogs; ++i) {
        made.push_back(std::make_unique<BulkBenchCatalog>(kBulkBenchVersions / catalogs));
        raws.push_back(std::make_unique<BulkBenchRaw>(made.back()->folder));
    }
    qint64 revision = 1000;
    double cpu = 0;
    for (auto _ : state) {
        const double start = bulkBenchCpuSeconds();
        ++revision;
        for (const auto& raw : raws)
            raw->change(options, revision, rating);
        cpu += bulkBenchCpuSeconds() - start;
        if (std::any_of(raws.cbegin(), raws.cend(), [&state](const auto& raw) { return raw->failed(state); }))
            break;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0 / double(state.iterations()));
}

void BM_BulkRatingCommand(benchmark::State& state)
{
    bulkBenchCommand(state, {{QStringLiteral("rating"), 3}}, int(state.range(0)));
}
void BM_BulkRatingRawSqlite(benchmark::State& state)
{
    bulkBenchRaw(state, {{"rating", "3"}}, true, int(state.range(0)));
}
void BM_BulkDevelopCommand(benchmark::State& state)
{
    bulkBenchCommand(state, kBulkBenchDevelop, int(state.range(0)));
}
void BM_BulkDevelopRawSqlite(benchmark::State& state)
{
    bulkBenchRaw(state,
                 {{"exposureval", "0.5"}, {"fillamount", "0.25"}, {"kelvin", "5000"}, {"tint", "3"},
                  {"highlightrecval", "0.75"}},
                 false, int(state.range(0)));
}
void BM_BulkKeywordCommand(benchmark::State& state)
{
    bulkBenchCommand(state, {{QStringLiteral("keywordlist"), QStringLiteral("Places;Coast;Harbour")}}, 1);
}

BENCHMARK(BM_BulkRatingCommand)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BulkRatingRawSqlite)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BulkDevelopCommand)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BulkDevelopRawSqlite)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BulkKeywordCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
