// The pipe's format converters on a padded 512-pixel tile (three planes),
// SSE and scalar, against a memcpy of the float bytes (the memory-bandwidth
// floor); and one OpenCL queue hand-off per submission on PoCL's CPU device
// against a bare enqueue followed by clWaitForEvents.
#include "pipe/engine/CLManager.h"
#include "pipe/engine/Darodere.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr size_t kSamples = size_t(520) * 520 * 3;

template <typename T> struct Aligned
{
    Aligned() : storage(kSamples + 16) {}
    T* aligned()
    {
        auto p = reinterpret_cast<std::uintptr_t>(storage.data());
        return reinterpret_cast<T*>((p + 15) & ~std::uintptr_t(15));
    }
    // Off by one element: the converters then take their scalar form.
    T* unaligned() { return aligned() + 1; }
    std::vector<T> storage;
};

struct Tile
{
    Tile()
    {
        for (size_t i = 0; i < kSamples; ++i)
            shorts.aligned()[i] = shorts.unaligned()[i] = quint16(i * 7);
        Darodere::convert_16UToF(floats.aligned(), shorts.aligned(), 65535.0f, kSamples);
        Darodere::convert_16UToF(floats.unaligned(), shorts.aligned(), 65535.0f, kSamples);
    }
    Aligned<quint16> shorts;
    Aligned<float> floats;
    Aligned<float> copy;
};

Tile& tile()
{
    static Tile t;
    return t;
}

void BM_MemcpyFloatTile(benchmark::State& state)
{
    Tile& t = tile();
    for (auto _ : state) {
        std::memcpy(t.copy.aligned(), t.floats.aligned(), kSamples * sizeof(float));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyFloatTile);

void BM_16UToF(benchmark::State& state)
{
    Tile& t = tile();
    const bool sse = state.range(0) != 0;
    for (auto _ : state) {
        if (sse)
            Darodere::convert_16UToF(t.floats.aligned(), t.shorts.aligned(), 65535.0f, kSamples);
        else
            Darodere::convert_16UToF(t.floats.unaligned(), t.shorts.unaligned(), 65535.0f, kSamples);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_16UToF)->Arg(1)->Arg(0)->ArgName("sse");

void BM_FTo16U(benchmark::State& state)
{
    Tile& t = tile();
    const bool sse = state.range(0) != 0;
    for (auto _ : state) {
        if (sse)
            Darodere::convert_FTo16U(t.shorts.aligned(), t.floats.aligned(), 65535.0f, kSamples);
        else
            Darodere::convert_FTo16U(t.shorts.unaligned(), t.floats.unaligned(), 65535.0f, kSamples);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FTo16U)->Arg(1)->Arg(0)->ArgName("sse");

struct OpenCL
{
    OpenCL()
    {
        qputenv("ZANDREL_OPENCL_CPU", "1");
        store = std::make_unique<QSettings>(dir.filePath(QStringLiteral("bench.ini")), QSettings::IniFormat);
        store->setValue(QStringLiteral("/Preferences/OpenCL/Enabled"), true);
        manager = std::make_unique<CLManager>(CLManager::Preferences::read(store.get()));
        if (!manager->isEnabled())
            return;
        cl_int status = CL_SUCCESS;
        buffer = clCreateBuffer(manager->context(), CL_MEM_READ_WRITE, 4096, nullptr, &status);
        program = manager->createProgram(QStringLiteral(":/FormatConversionKernels.cl"), QString());
        kernel = clCreateKernel(program, "breakinKernel", &status);
        clSetKernelArg(kernel, 0, sizeof(cl_mem), &buffer);
    }
    QTemporaryDir dir;
    std::unique_ptr<QSettings> store;
    std::unique_ptr<CLManager> manager;
    cl_mem buffer = nullptr;
    cl_program program = nullptr;
    cl_kernel kernel = nullptr;
};

OpenCL& openCL()
{
    static OpenCL cl;
    return cl;
}

cl_event enqueueSmallKernel(cl_command_queue queue, cl_kernel kernel)
{
    const size_t global = 256;
    cl_event event = nullptr;
    clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, &event);
    return event;
}

void BM_BareEnqueueAndWait(benchmark::State& state)
{
    OpenCL& cl = openCL();
    if (!cl.kernel) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    cl_command_queue queue = cl.manager->queues().front().clQueue;
    for (auto _ : state) {
        cl_event event = enqueueSmallKernel(queue, cl.kernel);
        clFlush(queue);
        clWaitForEvents(1, &event);
        clReleaseEvent(event);
    }
}
BENCHMARK(BM_BareEnqueueAndWait)->UseRealTime();

// Take a queue, submit, hand it back with the completion callback and wait.
void BM_QueueHandOff(benchmark::State& state)
{
    OpenCL& cl = openCL();
    if (!cl.kernel) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    for (auto _ : state) {
        CommandQueue* queue = cl.manager->aquireQueuePrivate(nullptr, false);
        cl_event event = enqueueSmallKernel(queue->clQueue, cl.kernel);
        cl.manager->releaseAndBlockPrivate(queue, event, nullptr);
        clReleaseEvent(event);
    }
}
BENCHMARK(BM_QueueHandOff)->UseRealTime();

} // namespace

// The view benchmarks need an event loop on the main thread (completion
// notifications, refinement timers).
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
