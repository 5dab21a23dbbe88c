// The colour stages on a 24-megapixel 16-bit planar image against Little
// CMS's cmsDoTransform with the same profiles, same format, one thread; and
// the first build of a camera tone table with eight threads asking for it.
#include "cameras/base/CameraReader.h"
#include "color/CLabbyConversion.h"
#include "color/CameraToneCurve.h"
#include "color/ICCManager.h"
#include "color/WorkingSpaceProfiles.h"
#include "core/state/Globals.h"
#include "filters/base/CameraReaderSource.h"
#include "filters/color/CameraRgbToWsFilter.h"
#include "filters/color/WorkingToMonitor.h"
#include "image/BImage.h"
#include "options/OptionList.h"
#include "pipe/engine/PipeSettings.h"
#include "settings/ProcessingSettings.h"
#include "tasks/memory/AnonAllocator.h"
#include "tasks/assets/Asset.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

class BenchReader : public CameraReader
{
public:
    BenchReader() : CameraReader(BString("bench.raw")) {}
    const CameraEntry* cameras() override { return nullptr; }
    BString getCameraProfileNew(int) override { return profile; }
    int toneCurve() override { return 5; }
    double exposureBias() override { return 0.0; }
    BString profile;
};

class ReaderAsset : public Asset, public CameraReaderSource
{
public:
    ReaderAsset(CameraReader* reader, Allocator* allocator) : Asset(BaseAssetPtr(), allocator), m_reader(reader) {}
    CameraReader* cameraReader() const override { return m_reader; }
    bool valid() override { return true; }
    TMReturnStatus run() override { return TMReturnStatus(TMReturnStatus::Done, nullptr); }

private:
    CameraReader* m_reader;
};

struct Environment {
    Environment()
    {
        QDir(dir.path()).mkpath(QStringLiteral("Profiles"));
        WorkingSpaceProfiles::write(dir.filePath(QStringLiteral("Profiles")));
        state.systemHome = BString(dir.path());
        globals = &state;
        camera = dir.filePath(QStringLiteral("camera.icc"));
        cmsCIExyY white;
        cmsWhitePointFromTemp(&white, 6504);
        const cmsCIExyYTRIPLE primaries = {{0.68, 0.31, 1.0}, {0.24, 0.70, 1.0}, {0.14, 0.05, 1.0}};
        cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.0);
        cmsToneCurve* curves[3] = {curve, curve, curve};
        cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
        cmsSaveProfileToFile(profile, camera.toLocal8Bit().constData());
        cmsCloseProfile(profile);
        cmsFreeToneCurve(curve);
        OptionList::buildFactoryDefaults(true);
        image = std::make_unique<BImage>(1, kWidth, kHeight, 3, 2, true, 0);
        QRandomGenerator random(1);
        const qint64 samples = image->planeBytes / 2 * 3;
        for (qint64 i = 0; i < samples; ++i)
            image->data16[i] = quint16(random.bounded(16384));
        original.assign(image->data16, image->data16 + samples);
    }
    // Every run starts from the same samples (the stages convert in place).
    void restore() { std::copy(original.begin(), original.end(), image->data16); }
    QString profilePath(const QString& name) const { return dir.filePath(QStringLiteral("Profiles/") + name); }

    QTemporaryDir dir;
    Globals state;
    QString camera;
    std::unique_ptr<BImage> image;
    std::vector<quint16> original;
};

Environment& environment()
{
    static Environment* env = new Environment;
    return *env;
}

// Runs a Little CMS transform over the image, row by row, planar.
void timeTransform(benchmark::State& state, cmsHTRANSFORM t)
{
    Environment& env = environment();
    BImage& image = *env.image;
    const cmsUInt32Number planeStride = cmsUInt32Number(image.planeBytes);
    for (auto _ : state) {
        state.PauseTiming();
        env.restore();
        state.ResumeTiming();
        for (int row = 0; row < kHeight; ++row) {
            void* p = image.data8 + qint64(row) * image.rowBytes;
            cmsDoTransformLineStride(t, p, p, kWidth, 1, 0, 0, planeStride, planeStride);
        }
        benchmark::ClobberMemory();
    }
}

void lcmsPlanar(benchmark::State& state, const QString& from, const QString& to)
{
    cmsHPROFILE in = cmsOpenProfileFromFile(from.toLocal8Bit().constData(), "r");
    cmsHPROFILE out = cmsOpenProfileFromFile(to.toLocal8Bit().constData(), "r");
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_16_PLANAR, out, TYPE_RGB_16_PLANAR, INTENT_PERCEPTUAL, 0);
    timeTransform(state, t);
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
}

void BM_CameraToWorkingWithToneTable(benchmark::State& state)
{
    Environment& env = environment();
    static AnonAllocator* allocator = new AnonAllocator(nullptr, 1000, true, QStringLiteral("Bench"));
    BenchReader reader;
    reader.profile = BString(env.camera);
    PipeSettings pipe(0, false, nullptr, nullptr);
    pipe.fileType = PipeSettings::eRawFile;
    pipe.cameraReader = BaseAssetPtr(new ReaderAsset(&reader, allocator));
    Settings base(true);
    ProcessingSettings settings(&base);
    CameraRgbToWsFilter filter(CameraRgbToWsFilter::eRaw);
    for (auto _ : state) {
        state.PauseTiming();
        env.restore();
        state.ResumeTiming();
        filter.convert(settings, pipe, env.image.get(), QSize(kWidth, kHeight));
        benchmark::ClobberMemory();
    }
}

void BM_LittleCmsCameraToWorking(benchmark::State& state)
{
    Environment& env = environment();
    lcmsPlanar(state, env.camera, env.profilePath(QStringLiteral("Zandrel Linear RGB.icc")));
}

void BM_WorkingToMatrixMonitor(benchmark::State& state)
{
    Environment& env = environment();
    env.state.monitorProfile = BString(env.profilePath(QStringLiteral("DefaultMonitor.icm")));
    for (auto _ : state) {
        state.PauseTiming();
        env.restore();
        state.ResumeTiming();
        WorkingToMonitor::convert(env.image.get(), {});
        benchmark::ClobberMemory();
    }
}

// The same conversion in the SSE2 form, beside the eight-lane one above.
void BM_WorkingToMatrixMonitorSse2(benchmark::State& state)
{
    const bool saved = CLabbyConversion::s_bWideMatrix;
    CLabbyConversion::s_bWideMatrix = false;
    BM_WorkingToMatrixMonitor(state);
    CLabbyConversion::s_bWideMatrix = saved;
}

void BM_LittleCmsWorkingToMonitor(benchmark::State& state)
{
    Environment& env = environment();
    lcmsPlanar(state, env.profilePath(QStringLiteral("Zandrel Linear RGB.icc")),
               env.profilePath(QStringLiteral("DefaultMonitor.icm")));
}

// Soft proofing with the support folder's SMPTE-C profile on the default
// monitor, against Little CMS's proofing transform of the same chain.
void BM_SoftProofing(benchmark::State& state)
{
    Environment& env = environment();
    env.state.monitorProfile = BString(env.profilePath(QStringLiteral("DefaultMonitor.icm")));
    WorkingToMonitor::DisplayState proof;
    proof.softProofing = true;
    proof.proofProfile = env.profilePath(QStringLiteral("SMPTE-C.icm"));
    for (auto _ : state) {
        state.PauseTiming();
        env.restore();
        state.ResumeTiming();
        WorkingToMonitor::convert(env.image.get(), proof);
        benchmark::ClobberMemory();
    }
}

void BM_LittleCmsSoftProofing(benchmark::State& state)
{
    Environment& env = environment();
    auto open = [&env](const char* name) {
        return cmsOpenProfileFromFile(env.profilePath(QLatin1String(name)).toLocal8Bit().constData(), "r");
    };
    cmsHPROFILE in = open("Zandrel Linear RGB.icc");
    cmsHPROFILE monitor = open("DefaultMonitor.icm");
    cmsHPROFILE proof = open("SMPTE-C.icm");
    cmsHTRANSFORM t = cmsCreateProofingTransform(in, TYPE_RGB_16_PLANAR, monitor, TYPE_RGB_16_PLANAR, proof,
                                                 INTENT_PERCEPTUAL, INTENT_PERCEPTUAL, cmsFLAGS_SOFTPROOFING);
    timeTransform(state, t);
    cmsDeleteTransform(t);
    for (cmsHPROFILE p : {in, monitor, proof})
        cmsCloseProfile(p);
}

// A fresh type-5 curve whose table eight threads ask for at once: one builds
// it, the others wait for it.
void BM_FirstToneTableEightThreads(benchmark::State& state)
{
    const CameraToneCurve::CurveData* data = nullptr;
    for (const CameraToneCurve::CurveData* d = CameraToneCurve::s_cameraCurves; d->x; ++d)
        if (d->type == CameraToneCurve::eType5)
            data = d;
    for (auto _ : state) {
        CameraToneCurve::CurveLut curve(*data);
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&curve] { benchmark::DoNotOptimize(curve.lut()); });
        for (std::thread& thread : threads)
            thread.join();
    }
}

} // namespace

BENCHMARK(BM_CameraToWorkingWithToneTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LittleCmsCameraToWorking)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkingToMatrixMonitor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkingToMatrixMonitorSse2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LittleCmsWorkingToMonitor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftProofing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LittleCmsSoftProofing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstToneTableEightThreads)->Unit(benchmark::kMillisecond);
