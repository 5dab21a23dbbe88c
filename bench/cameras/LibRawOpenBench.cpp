// What trying LibRaw's open in a child first adds to opening a normal RAW:
// a 24 MP NEF (6000 x 4000, 14-bit, about 42 MB) identified by the maker
// reader on its first open (the try runs: the file's modification time is
// moved before each iteration so that no verdict is kept) and on a later one
// (the verdict is kept), against LibRaw's own open of the same file in this
// process, the floor of any identification. The first open is also taken
// with 2 GB of this process's memory touched: a fork copies the page tables
// of what the process holds. Wall time is the figure; the children's CPU
// time, which the benchmark's own CPU column does not see, is the counter
// child_cpu_ms.
#include "MakerTestFiles.h"

#include "cameras/base/CameraReader.h"
#include "cameras/readers/CameraReaderFactory.h"
#include "core/base/BString.h"
#include "core/base/IsolatedCall.h"
#include "exif/ExifList.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libraw.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct NormalRaw
{
    NormalRaw()
    {
        ExifList::buildFactoryDefaults();
        registerCameraReaders();
        makerfiles::Options options;
        options.width = 6000;
        options.height = 4000;
        const makerfiles::File file = makerfiles::build(makerfiles::Kind::NikonNef, options);
        path = dir.filePath(QStringLiteral("normal") + file.extension);
        QFile out(path);
        written = out.open(QIODevice::WriteOnly) && out.write(file.bytes) == file.bytes.size();
    }
    QTemporaryDir dir;
    QString path;
    bool written = false;
};

NormalRaw& normalRaw()
{
    static NormalRaw raw;
    return raw;
}

double childCpuMs()
{
    struct rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// A new modification time: the reader's verdict for the file no longer holds.
void touch(const QString& path)
{
    const struct timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    utimensat(AT_FDCWD, QFile::encodeName(path).constData(), now, 0);
}

void BM_LibRawOpenInPlaceAnchor(benchmark::State& state)
{
    NormalRaw& raw = normalRaw();
    if (!raw.written) {
        state.SkipWithError("the NEF was not written");
        return;
    }
    const QByteArray name = QFile::encodeName(raw.path);
    for (auto _ : state) {
        std::unique_ptr<LibRaw> libraw(new LibRaw(LIBRAW_OPTIONS_NONE));
        if (libraw->open_file(name.constData()) != LIBRAW_SUCCESS) {
            state.SkipWithError("LibRaw did not open the NEF");
            return;
        }
    }
}
BENCHMARK(BM_LibRawOpenInPlaceAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

// Range 0: 1 the file is new to the reader each time, 0 its verdict is kept;
// range 1: megabytes of memory this process holds, touched.
void BM_MakerReaderIdentify(benchmark::State& state)
{
    NormalRaw& raw = normalRaw();
    if (!raw.written) {
        state.SkipWithError("the NEF was not written");
        return;
    }
    const bool fresh = state.range(0) != 0;
    std::vector<char> held(size_t(state.range(1)) << 20);
    for (size_t i = 0; i < held.size(); i += 4096)
        held[i] = char(i);
    const double before = childCpuMs();
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            touch(raw.path);
            state.ResumeTiming();
        }
        std::unique_ptr<CameraReader> reader(CameraReaderFactory::createCameraReader(BString(raw.path)));
        if (!reader || reader->parseMaker(nullptr) != 0) {
            state.SkipWithError("the reader did not identify the NEF");
            return;
        }
    }
    state.counters["child_cpu_ms"] =
        benchmark::Counter((childCpuMs() - before) / double(state.iterations()));
    benchmark::DoNotOptimize(held.data());
    state.SetLabel(fresh ? "first open" : "verdict kept");
}
BENCHMARK(BM_MakerReaderIdentify)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 2048})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What trying LibRaw's unpack in a child first would add to a decode, as
// the open is tried: the same NEF's bytes opened from memory and unpacked
// in this process (the floor: the decode itself), against the same open and
// unpack run in a child by the crash containment, whose result is only the
// verdict (range 1: megabytes of this process's memory touched, which the
// fork copies the page tables of).
void BM_LibRawUnpack(benchmark::State& state)
{
    NormalRaw& raw = normalRaw();
    QFile file(raw.path);
    if (!raw.written || !file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the NEF was not written");
        return;
    }
    QByteArray bytes = file.readAll();
    const bool inChild = state.range(0) != 0;
    std::vector<char> held(size_t(state.range(1)) << 20);
    for (size_t i = 0; i < held.size(); i += 4096)
        held[i] = char(i);
    const auto unpack = [&bytes]() {
        std::unique_ptr<LibRaw> libraw(new LibRaw(LIBRAW_OPTIONS_NONE));
        if (libraw->open_buffer(bytes.data(), size_t(bytes.size())) != LIBRAW_SUCCESS
            || libraw->unpack() != LIBRAW_SUCCESS)
            return 1;
        benchmark::DoNotOptimize(libraw->imgdata.rawdata.raw_image);
        return 0;
    };
    const double before = childCpuMs();
    for (auto _ : state) {
        int result = 1;
        if (inChild) {
            const isolated::Result tried = isolated::run(unpack, 60000);
            result = tried.outcome == isolated::Outcome::Returned ? tried.value : 1;
        } else {
            result = unpack();
        }
        if (result != 0) {
            state.SkipWithError("LibRaw did not unpack the NEF");
            return;
        }
    }
    state.counters["child_cpu_ms"] =
        benchmark::Counter((childCpuMs() - before) / double(state.iterations()));
    benchmark::DoNotOptimize(held.data());
    state.SetLabel(inChild ? "in a child" : "in this process");
}
BENCHMARK(BM_LibRawUnpack)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 2048})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
