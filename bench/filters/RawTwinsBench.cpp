// The raw stages' OpenCL kernels on one 512-pixel tile on PoCL's CPU device
// (enqueue to completion), each against its processor stage on the same
// tile on one thread.
#include "filters/raw/DemosaicMath.h"
#include "filters/raw/HighlightFilter.h"
#include "filters/raw/RawNoiseMath.h"
#include "filters/base/RawOpenCL.h"
#include "pipe/engine/CLManager.h"

#include <benchmark/benchmark.h>

#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kRawTwinsTile = 512;
constexpr int kRawTwinsPad = 4;
constexpr int kMosaic = kRawTwinsTile + 4 * kRawTwinsPad; // the mosaic's side, border twice the pad
constexpr int kOut = kRawTwinsTile + 2 * kRawTwinsPad;    // an RGB tile's side

struct Device
{
    Device()
    {
        qputenv("ZANDREL_OPENCL_CPU", "1");
        store = std::make_unique<QSettings>(dir.filePath(QStringLiteral("bench.ini")), QSettings::IniFormat);
        store->setValue(QStringLiteral("/Preferences/OpenCL/Enabled"), true);
        manager = std::make_unique<CLManager>(CLManager::Preferences::read(store.get()));
        if (!manager->isEnabled())
            return;
        CLBufferManager::install(manager.get());
        rawNoise.build(QStringLiteral(":/RawNoiseKernelsFloat.cl"), QStringLiteral("#define Kernel16\n"),
                       "rawNoiseKernel", QStringLiteral("built"), QStringLiteral("failed"));
        demosaic.build(QStringLiteral(":/DemosaicKernels.cl"), QStringLiteral("#define Kernel16\n"), "demosaicKernel",
                       QStringLiteral("built"), QStringLiteral("failed"));
        highlights.build(QStringLiteral(":/HighlightKernels.cl"), QStringLiteral(" "), "highlights_Planar",
                         QStringLiteral("built"), QStringLiteral("failed"));
        cl_int status = CL_SUCCESS;
        std::vector<float> samples(3 * size_t(kMosaic) * kMosaic);
        std::minstd_rand random(5);
        for (float& v : samples)
            v = float(random() % 20000) / 16383.0f;
        const size_t bytes = samples.size() * sizeof(float);
        source = clCreateBuffer(manager->context(), CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, bytes, samples.data(),
                                &status);
        target = clCreateBuffer(manager->context(), CL_MEM_READ_WRITE, bytes, nullptr, &status);
        queue = manager->queues().front().clQueue;
    }
    ~Device()
    {
        clReleaseMemObject(source);
        clReleaseMemObject(target);
        CLBufferManager::install(nullptr);
    }
    bool ready() const { return rawNoise.valid() && demosaic.valid() && highlights.valid() && source && target; }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> store;
    std::unique_ptr<CLManager> manager;
    RawOpenCL::SharedKernel rawNoise, demosaic, highlights;
    cl_mem source = nullptr;
    cl_mem target = nullptr;
    cl_command_queue queue = nullptr;
};

Device& device()
{
    static Device d;
    return d;
}

void runKernel(benchmark::State& state, cl_kernel kernel, size_t global, size_t local)
{
    Device& d = device();
    const size_t globals[2] = {global, global};
    const size_t locals[2] = {local, local};
    for (auto _ : state) {
        if (clEnqueueNDRangeKernel(d.queue, kernel, 2, nullptr, globals, local ? locals : nullptr, 0, nullptr,
                                   nullptr)
                != CL_SUCCESS
            || clFinish(d.queue) != CL_SUCCESS) {
            state.SkipWithError("enqueue failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * qint64(kRawTwinsTile) * kRawTwinsTile);
}

void BM_TwinRawNoise_Device(benchmark::State& state)
{
    Device& d = device();
    if (!d.ready()) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    RawOpenCL::ArgumentList(d.rawNoise.kernel())
        .add(d.target)
        .add(d.source)
        .add(cl_ushort(1))
        .add(cl_ushort(0))
        .add(cl_float(800 / 65536.0f))
        .add(cl_float(400 / 65536.0f))
        .add(cl_uint(kMosaic))
        .add(cl_uint(1))
        .add(cl_uint(0));
    runKernel(state, d.rawNoise.kernel(), 16 * ((kMosaic + 31) / 32), 16);
}
BENCHMARK(BM_TwinRawNoise_Device)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TwinDemosaic_Device(benchmark::State& state)
{
    Device& d = device();
    if (!d.ready()) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    RawOpenCL::ArgumentList(d.demosaic.kernel())
        .add(d.target)
        .add(d.source)
        .add(cl_uint(1))
        .add(cl_uint(0))
        .add(cl_float(85 / 16383.0f))
        .add(cl_uint(kMosaic))
        .add(cl_uint(kOut))
        .add(cl_uint(kOut * kOut))
        .add(cl_uint(0))
        .add(cl_uint(0));
    runKernel(state, d.demosaic.kernel(), 16 * ((kOut + 25) / 26), 16);
}
BENCHMARK(BM_TwinDemosaic_Device)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TwinHighlights_Device(benchmark::State& state)
{
    Device& d = device();
    if (!d.ready()) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    RawOpenCL::ArgumentList(d.highlights.kernel())
        .add(d.target)
        .add(d.source)
        .add(cl_uint(kOut))
        .add(cl_uint(kOut * kOut))
        .add(cl_float(1.8f));
    runKernel(state, d.highlights.kernel(), kOut, 0);
}
BENCHMARK(BM_TwinHighlights_Device)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<quint16> tileSamples(size_t n)
{
    std::vector<quint16> v(n);
    std::minstd_rand random(5);
    for (quint16& s : v)
        s = quint16(random() % 20000);
    return v;
}

void BM_TwinRawNoise_Processor(benchmark::State& state)
{
    const std::vector<quint16> input = tileSamples(size_t(kMosaic) * kMosaic);
    std::vector<quint16> mosaic(input.size()), copy(input.size());
    for (auto _ : state) {
        mosaic = input;
        DemosaicMath::Plane p{mosaic.data(), kMosaic, kMosaic, kMosaic};
        RawNoiseMath::impulse(p, 1, 0);
        copy = mosaic;
        const DemosaicMath::Plane c{copy.data(), kMosaic, kMosaic, kMosaic};
        RawNoiseMath::smooth(p, c, 800, 400, 1, 0);
        benchmark::DoNotOptimize(mosaic.data());
    }
    state.SetItemsProcessed(state.iterations() * qint64(kRawTwinsTile) * kRawTwinsTile);
}
BENCHMARK(BM_TwinRawNoise_Processor)->Unit(benchmark::kMillisecond);

void BM_TwinDemosaic_Processor(benchmark::State& state)
{
    std::vector<quint16> mosaic = tileSamples(size_t(kMosaic) * kMosaic);
    std::vector<quint16> d(2 * mosaic.size()), rgb(3 * size_t(kOut) * kOut);
    for (auto _ : state) {
        DemosaicMath::Plane s{mosaic.data(), kMosaic, kMosaic, kMosaic};
        DemosaicMath::Plane d0{d.data(), kMosaic, kMosaic, kMosaic};
        DemosaicMath::Plane d1{d.data() + mosaic.size(), kMosaic, kMosaic, kMosaic};
        DemosaicMath::Plane o[3];
        for (int k = 0; k < 3; ++k)
            o[k] = DemosaicMath::Plane{rgb.data() + size_t(k) * kOut * kOut, kOut, kOut, kOut};
        DemosaicMath::calcD(s, d0, d1);
        DemosaicMath::rawInterpPlanar(o, s, d0, d1, kRawTwinsPad, 1, 0, 85);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(state.iterations() * qint64(kRawTwinsTile) * kRawTwinsTile);
}
BENCHMARK(BM_TwinDemosaic_Processor)->Unit(benchmark::kMillisecond);

void BM_TwinHighlights_Processor(benchmark::State& state)
{
    std::vector<quint16> rgb = tileSamples(3 * size_t(kOut) * kOut);
    const size_t n = size_t(kOut) * kOut;
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i) {
            const quint16 in[3] = {rgb[i], rgb[n + i], rgb[2 * n + i]};
            quint16 out[3];
            HighlightFilter::rebuild(in, 1.8, out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * qint64(kRawTwinsTile) * kRawTwinsTile);
}
BENCHMARK(BM_TwinHighlights_Processor)->Unit(benchmark::kMillisecond);

} // namespace
