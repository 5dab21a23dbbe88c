// Option values are read and written on every slider move and tile render,
// and lists are copied for every layer and change: these measure the key and
// name paths and the copy of a list the size of the factory table.
#include "options/Array2D.h"
#include "options/OptionList.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kBools = 40;
constexpr int kInts = 30;
constexpr int kDoubles = 50;
constexpr int kStrings = 50;
constexpr int kVariants = 8; // the curves

// Ids by type; the table mixes the types in registration order as the
// factory table does.
int boolId(int i) { return i * 5; }
int intId(int i) { return i * 5 + 1; }
int doubleId(int i) { return i * 5 + 2; }
int stringId(int i) { return i * 5 + 3; }
int variantId(int i) { return i * 5 + 4; }

QVariant curvePoints()
{
    int2Array points(4, 20);
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 20; ++col)
            points.set(col, row, static_cast<unsigned short>(col * 3000));
    }
    return QVariant::fromValue(points);
}

// A table of the factory table's size (178 options) and type mix.
void buildTables()
{
    BaseOptionList::registerArrayTypes();
    OptionList::s_table = new OptionTable;
    OptionList::s_ZeroTable = new OptionTable;
    const QVariant points = curvePoints();
    for (int i = 0; i < kStrings; ++i) {
        const QString n = QString::number(i);
        if (i < kBools)
            OptionList::madd(boolId(i), 0, "bool" + n, "Bool", "Group", "", false, false, 0x1000u, "Step");
        if (i < kInts)
            OptionList::madd(intId(i), 0, "int" + n, "Int", "Group", "", 100 + i, 0, 0x1000u, "Step");
        if (i < kDoubles)
            OptionList::madd(doubleId(i), 0, "double" + n, "Double", "Group", "", 0.5 * i, 0.0, 0x1000u, "Exposure");
        if (i < kStrings)
            OptionList::madd(stringId(i), 0, "string" + n, "String", "IPTC", "dc:field",
                             i % 3 ? QString() : QStringLiteral("default text %1").arg(i), QString(),
                             0x12804u, QString());
        if (i < kVariants)
            OptionList::madd(variantId(i), 0, "curve" + n, "Curve", "Curves", "", points, points,
                             0x1000u, "Curves");
    }
    OptionList::s_table->finalize();
    OptionList::s_ZeroTable->finalize();
}

// A version's base layer: every option present, a few strings set.
OptionList fullList()
{
    OptionList list(false);
    for (int i = 0; i < 10; ++i)
        list.setString(stringId(i), 0, QStringLiteral("keyword %1,another keyword,place").arg(i), false);
    return list;
}

void BM_GetIntByKey(benchmark::State& state)
{
    const OptionList list = fullList();
    bool ok = false;
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.getInt(intId(i), 0, ok));
        i = (i + 1) % kInts;
    }
}
BENCHMARK(BM_GetIntByKey);

void BM_GetDoubleAbsentByKey(benchmark::State& state)
{
    const OptionList list(true);
    bool ok = false;
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.getDouble(doubleId(i), 0, ok));
        i = (i + 1) % kDoubles;
    }
}
BENCHMARK(BM_GetDoubleAbsentByKey);

void BM_SetDoubleByKey(benchmark::State& state)
{
    OptionList list(true);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.setDouble(doubleId(i), 0, i * 0.25, false));
        i = (i + 1) % kDoubles;
    }
}
BENCHMARK(BM_SetDoubleByKey);

void BM_GetStringByKey(benchmark::State& state)
{
    const OptionList list = fullList();
    bool ok = false;
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.getString(stringId(i), 0, ok));
        i = (i + 1) % 10;
    }
}
BENCHMARK(BM_GetStringByKey);

void BM_GetCurveByKey(benchmark::State& state)
{
    const OptionList list = fullList();
    bool ok = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(list.getVariant(variantId(0), 0, ok));
}
BENCHMARK(BM_GetCurveByKey);

void BM_GetDoubleByName(benchmark::State& state)
{
    const OptionList list = fullList();
    QStringList names;
    for (int i = 0; i < kDoubles; ++i)
        names.append("double" + QString::number(i));
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.getDouble(names.at(i)));
        i = (i + 1) % kDoubles;
    }
}
BENCHMARK(BM_GetDoubleByName);

void BM_SetIntByName(benchmark::State& state)
{
    OptionList list(true);
    QStringList names;
    for (int i = 0; i < kInts; ++i)
        names.append("int" + QString::number(i));
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.setInt(names.at(i), 0, i));
        i = (i + 1) % kInts;
    }
}
BENCHMARK(BM_SetIntByName);

void BM_CopyFullList(benchmark::State& state)
{
    const OptionList list = fullList();
    state.counters["bytes"] = list.variableAreaUsed();
    for (auto _ : state) {
        OptionList copy(list);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyFullList);

void BM_AssignFullList(benchmark::State& state)
{
    const OptionList list = fullList();
    OptionList target(true);
    for (auto _ : state) {
        target = list;
        benchmark::DoNotOptimize(target);
    }
}
BENCHMARK(BM_AssignFullList);

// A slider move: a one-option change laid over a full base layer.
void BM_UpdateFullListWithOneChange(benchmark::State& state)
{
    const OptionList base = fullList();
    OptionList change(true);
    change.setDouble(doubleId(3), 0, 1.5, false);
    for (auto _ : state) {
        OptionList layered(base);
        layered.update(&change, false);
        benchmark::DoNotOptimize(layered);
    }
}
BENCHMARK(BM_UpdateFullListWithOneChange);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    buildTables();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
