// The own matrix transform and the Lab16 fast path on a padded 512-pixel
// tile against Little CMS doing the same conversion and a memcpy of the tile
// (the floor); and transform look-ups that hit the cache against one build.
#include "color/CLabbyConversion.h"
#include "color/ICCManager.h"
#include "image/BImage.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kTile = 512;
constexpr int kPad = 4;

struct Setup
{
    Setup()
    {
        const double srgbCurve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
        cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
        cmsToneCurve* srgb = cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
        const cmsCIExyY d50 = {0.3457, 0.3585, 1.0};
        const cmsCIExyYTRIPLE romm = {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
        const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
        cmsToneCurve* lin3[3] = {linear, linear, linear};
        cmsToneCurve* srgb3[3] = {srgb, srgb, srgb};
        linearPath = dir.filePath(QStringLiteral("linear.icc"));
        monitorPath = dir.filePath(QStringLiteral("monitor.icc"));
        displayPath = dir.filePath(QStringLiteral("display.icc"));
        linearProfile = cmsCreateRGBProfile(&d50, &romm, lin3);
        monitorProfile = cmsCreateRGBProfile(&d50, &primaries, srgb3);
        labProfile = cmsCreateLab2Profile(nullptr);
        cmsSaveProfileToFile(linearProfile, linearPath.toLocal8Bit().constData());
        cmsSaveProfileToFile(monitorProfile, monitorPath.toLocal8Bit().constData());
        // A second gamma-encoded space, so a conversion from sRGB-like
        // pixels to it takes a table on both sides, as a preview's does.
        cmsToneCurve* gamma22 = cmsBuildGamma(nullptr, 2.2);
        cmsToneCurve* gamma3[3] = {gamma22, gamma22, gamma22};
        const cmsCIExyYTRIPLE wide = {{0.68, 0.32, 1.0}, {0.265, 0.69, 1.0}, {0.15, 0.06, 1.0}};
        cmsHPROFILE display = cmsCreateRGBProfile(&d50, &wide, gamma3);
        cmsSaveProfileToFile(display, displayPath.toLocal8Bit().constData());
        cmsCloseProfile(display);
        cmsFreeToneCurve(gamma22);
        cmsFreeToneCurve(linear);
        cmsFreeToneCurve(srgb);
    }
    QTemporaryDir dir;
    QString linearPath, monitorPath, displayPath;
    cmsHPROFILE linearProfile, monitorProfile, labProfile;
};

Setup& setup()
{
    static Setup s;
    return s;
}

std::unique_ptr<BImage> tile()
{
    auto image = std::make_unique<BImage>(1, kTile, kTile, 3, 2, true, kPad);
    const qint64 samples = image->planeBytes / 2 * 3;
    for (qint64 i = 0; i < samples; ++i)
        image->data16[i] = quint16(i * 2654435761u >> 16);
    return image;
}

QSharedPointer<ICCTransform> ownTransform()
{
    BString names[2] = {BString(setup().linearPath), BString(setup().monitorPath)};
    return ICCManager::instance()->getTransform(2, names, false, 161, nullptr);
}

void BM_MemcpyTile(benchmark::State& state)
{
    auto image = tile();
    std::vector<char> copy(size_t(image->planeBytes * 3));
    for (auto _ : state) {
        std::memcpy(copy.data(), image->data8, copy.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyTile);

void BM_OwnTransformMode0(benchmark::State& state)
{
    auto image = tile();
    QSharedPointer<ICCTransform> transform = ownTransform();
    if (!transform || transform->getType() != 5) {
        state.SkipWithError("own transform not chosen");
        return;
    }
    bool volatile cancel = false;
    for (auto _ : state)
        transform->Apply(image.get(), cancel, 0, 0, false, 0);
}
BENCHMARK(BM_OwnTransformMode0);

// A tile as the preview pipe hands it over: 8-bit samples widened (<< 8),
// a gradient with some noise, between two gamma-encoded spaces; each run on
// a fresh copy. The SSE2 form (argument 0), eight lanes wide (1), eight
// lanes wide with the widened samples' input look-ups permuted (2), or eight
// lanes wide with them taken from 256-entry copies of the tables (3).
void BM_OwnTransformWidenedTables(benchmark::State& state)
{
    auto image = std::make_unique<BImage>(1, 256, 256, 3, 2, true, 2);
    const qint64 samples = image->planeBytes / 2 * 3;
    for (qint64 i = 0; i < samples; ++i)
        image->data16[i] = quint16(((i % 300) * 200 / 300 + (i * 2654435761u >> 28)) << 8);
    const std::vector<quint16> original(image->data16, image->data16 + samples);
    BString names[2] = {BString(setup().monitorPath), BString(setup().displayPath)};
    QSharedPointer<ICCTransform> transform = ICCManager::instance()->getTransform(2, names, false, 161, nullptr);
    if (!transform || transform->getType() != 5) {
        state.SkipWithError("own transform not chosen");
        return;
    }
    if (state.range(0) == 2 && !CLabbyConversion::s_bWidenedLookUps) {
        state.SkipWithError("no AVX-512 byte and word instructions on this processor");
        return;
    }
    const bool saved = CLabbyConversion::s_bWideMatrix;
    const bool savedLookUps = CLabbyConversion::s_bWidenedLookUps;
    const bool savedSmall = CLabbyConversion::s_bSmallWidenedLookUps;
    CLabbyConversion::s_bWideMatrix = state.range(0) != 0;
    CLabbyConversion::s_bWidenedLookUps = state.range(0) == 2;
    CLabbyConversion::s_bSmallWidenedLookUps = state.range(0) == 3;
    bool volatile cancel = false;
    for (auto _ : state) {
        std::copy(original.begin(), original.end(), image->data16);
        transform->Apply(image.get(), cancel, 0, 0, false, 0);
        benchmark::ClobberMemory();
    }
    CLabbyConversion::s_bWideMatrix = saved;
    CLabbyConversion::s_bWidenedLookUps = savedLookUps;
    CLabbyConversion::s_bSmallWidenedLookUps = savedSmall;
}
BENCHMARK(BM_OwnTransformWidenedTables)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

void BM_LittleCmsSameChain(benchmark::State& state)
{
    auto image = tile();
    cmsHTRANSFORM t = cmsCreateTransform(setup().linearProfile, TYPE_RGB_16_PLANAR, setup().monitorProfile,
                                         TYPE_RGB_16_PLANAR, INTENT_PERCEPTUAL, cmsFLAGS_HIGHRESPRECALC);
    for (auto _ : state)
        cmsDoTransform(t, image->data8, image->data8, cmsUInt32Number(image->planeBytes / 2));
    cmsDeleteTransform(t);
}
BENCHMARK(BM_LittleCmsSameChain);

// Lab16 to RGB per tile, the parameter copy included (what ApplyFast does).
void BM_LabFastPathWithSetup(benchmark::State& state)
{
    auto image = tile();
    SLabbyParam param;
    param.Init(setup().monitorProfile);
    for (auto _ : state) {
        CLabbyConversion conversion;
        conversion.param = param;
        conversion.ConvertLabToRGBSingle(image.get());
    }
}
BENCHMARK(BM_LabFastPathWithSetup);

void BM_LabFastPathSetupOnly(benchmark::State& state)
{
    SLabbyParam param;
    param.Init(setup().monitorProfile);
    for (auto _ : state) {
        CLabbyConversion conversion;
        conversion.param = param;
        benchmark::DoNotOptimize(conversion.param.pGammaLut);
    }
}
BENCHMARK(BM_LabFastPathSetupOnly);

void BM_LittleCmsLabToRgb(benchmark::State& state)
{
    auto image = tile();
    cmsHTRANSFORM t = cmsCreateTransform(setup().labProfile, (TYPE_LabV2_16 | PLANAR_SH(1)), setup().monitorProfile,
                                         TYPE_RGB_16_PLANAR, INTENT_PERCEPTUAL, cmsFLAGS_HIGHRESPRECALC);
    for (auto _ : state)
        cmsDoTransform(t, image->data8, image->data8, cmsUInt32Number(image->planeBytes / 2));
    cmsDeleteTransform(t);
}
BENCHMARK(BM_LittleCmsLabToRgb);

void BM_GetTransformHit(benchmark::State& state)
{
    ownTransform();
    for (auto _ : state) {
        QSharedPointer<ICCTransform> t = ownTransform();
        benchmark::DoNotOptimize(t.data());
        t->releaseTransform();
    }
}
BENCHMARK(BM_GetTransformHit)->Threads(1)->Threads(8)->UseRealTime();

void BM_TransformBuild(benchmark::State& state)
{
    for (auto _ : state) {
        cmsHTRANSFORM t = cmsCreateTransform(setup().linearProfile, TYPE_RGB_16_PLANAR, setup().monitorProfile,
                                             TYPE_RGB_16_PLANAR, INTENT_PERCEPTUAL, cmsFLAGS_HIGHRESPRECALC);
        cmsDeleteTransform(t);
    }
}
BENCHMARK(BM_TransformBuild);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
