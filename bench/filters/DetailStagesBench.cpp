// The other tone and detail stages over every tile of a 6000×4000 image
// (pre-filled padded tiles, outside the pipe), on 1 and 8 threads, with
// their libvips peers on the same pixels in the same run (to memory, cache
// off, same concurrency): curves against two vips_maplut, invert against
// vips_invert, colour and selective colour against an RGB16 → LCh → RGB16
// round trip, fill light and vignette against their gains built from vips
// arithmetic,
// sharpen against vips_sharpen, the profiling exposure against the
// exposure's peer (vips_linear + vips_cast_ushort), local contrast (radius 80 and 504)
// against vips_gaussblur of the luminance with the tent's σ and against an
// FFTW convolution of the luminance with the tent (planning untimed).
#include "filters/color/ColorFilter.h"
#include "filters/tone/CurveTableCache.h"
#include "filters/tone/CurvesFilter.h"
#include "filters/tone/FillLightFilter.h"
#include "filters/tone/InvertFilter.h"
#include "filters/color/SelectiveColorFilter.h"
#include "filters/detail/SharpenFilter.h"
#include "filters/detail/USMFilter.h"
#include "filters/tone/VignetteFilter.h"
#include "image/BImage.h"

#include "ToneBenchSupport.h"
#include "pipe/engine/Darodere.h"

#include "BenchAnchor.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace tonebench;

// Smooth content with edges, so the sharpen threshold and the colour
// bands see realistic values.
quint16 scene(int x, int y, int c)
{
    const int v = 6000 + (x * 7 + y * 5 + c * 9000) % 40000 + ((x / 97 + y / 61) % 3) * 6000;
    return quint16(std::min(v, 65535));
}

struct DetailTiles
{
    DetailTiles()
    {
        for (int y = 0; y < kHeight; y += kTile)
            for (int x = 0; x < kWidth; x += kTile) {
                auto tile = std::make_unique<BImage>(1, kTile, kTile, 3, 2, true, kPad);
                for (int c = 0; c < 3; ++c)
                    for (int j = -kPad; j < kTile + kPad; ++j)
                        for (int i = -kPad; i < kTile + kPad; ++i)
                            *reinterpret_cast<quint16*>(tile->origin8 + qint64(j) * tile->rowBytes
                                                        + qint64(c) * tile->planeBytes + i * 2) =
                                scene(x + i, y + j, c);
                originals.push_back(std::unique_ptr<BImage>(BImage::createCopy(tile.get())));
                tiles.push_back(std::move(tile));
            }
        CurveTableCache::Arrays arrays;
        arrays.count = int2Array(4, 1);
        arrays.x = int2Array(4, 20);
        arrays.y = int2Array(4, 20);
        arrays.inLow = int2Array(4, 1);
        arrays.inHigh = int2Array(4, 1);
        arrays.outLow = int2Array(4, 1);
        arrays.outHigh = int2Array(4, 1);
        arrays.gamma = float2Array(4, 1);
        for (int j = 0; j < 4; ++j) {
            arrays.count.set(0, j, 3);
            arrays.x.set(1, j, 30000);
            arrays.x.set(2, j, 65535);
            arrays.y.set(1, j, quint16(26000 + j * 3000));
            arrays.y.set(2, j, 65535);
            arrays.inHigh.set(0, j, 65535);
            arrays.outHigh.set(0, j, 65535);
            arrays.gamma.set(0, j, 1.0);
        }
        CurveTableCache::build(arrays, curves.data());
        bands.bands[1].hue = 12;
        bands.bands[4].sat = 30;
        bands.bands[8].deg = 200;
        bands.bands[8].lum = 40;
    }
    std::vector<std::unique_ptr<BImage>> tiles, originals;
    std::vector<quint16> curves = std::vector<quint16>(4 * 65536);
    CSelectiveColorData bands;
};

DetailTiles& detailTiles()
{
    static DetailTiles t;
    return t;
}

constexpr int kColumns = (kWidth + kTile - 1) / kTile;

// Each stage reads the original tile and writes the working one, so the
// content stays the same from one iteration to the next.
void Curves(benchmark::State& state)
{
    detailTiles(); // built before the clock runs
    const quint16* tables = detailTiles().curves.data();
    for (auto _ : state)
        overTiles(detailTiles().tiles, int(state.range(0)), [tables](size_t i, BImage* tile) {
            CurvesFilter::map(detailTiles().originals[i].get(), tile, tables);
        });
    setRate(state);
}

void Invert(benchmark::State& state)
{
    detailTiles(); // built before the clock runs
    for (auto _ : state)
        overTiles(detailTiles().tiles, int(state.range(0)), [](size_t i, BImage* tile) {
            InvertFilter::invert(detailTiles().originals[i].get(), tile, QSize(kTile, kTile));
        });
    setRate(state);
}

void Color(benchmark::State& state)
{
    detailTiles(); // built before the clock runs
    ColorFilter::Amounts amounts;
    amounts.red = 10;
    amounts.hue = 15;
    amounts.sat = 20;
    amounts.vibe = 30;
    for (auto _ : state)
        overTiles(detailTiles().tiles, int(state.range(0)), [&amounts](size_t i, BImage* tile) {
            // The stage works in place: start from the original each time.
            memcpy(tile->data8, detailTiles().originals[i]->data8, size_t(tile->planeBytes) * 3);
            ColorFilter::apply(tile, nullptr, amounts);
        });
    setRate(state);
}

void SelectiveColor(benchmark::State& state)
{
    detailTiles(); // built before the clock runs
    for (auto _ : state)
        overTiles(detailTiles().tiles, int(state.range(0)), [](size_t i, BImage* tile) {
            SelectiveColorFilter::apply(detailTiles().originals[i].get(), tile, detailTiles().bands);
        });
    setRate(state);
}

void FillLight(benchmark::State& state)
{
    detailTiles(); // built before the clock runs
    for (auto _ : state)
        overTiles(detailTiles().tiles, int(state.range(0)), [](size_t i, BImage* tile) {
            FillLightFilter::apply(detailTiles().originals[i].get(), tile, 0.8, 0.3f, 65535);
        });
    setRate(state);
}

void Vignette(benchmark::State& state)
{
    detailTiles(); // built before the clock runs
    for (auto _ : state)
        overTiles(detailTiles().tiles, int(state.range(0)), [](size_t i, BImage* tile) {
            memcpy(tile->data8, detailTiles().originals[i]->data8, size_t(tile->planeBytes) * 3);
            const QPoint origin(int(i % kColumns) * kTile, int(i / kColumns) * kTile);
            VignetteFilter::apply(tile, origin, QSize(kWidth, kHeight), 50, -0.6f);
        });
    setRate(state);
}

void Sharpen(benchmark::State& state)
{
    detailTiles(); // built before the clock runs
    for (auto _ : state)
        overTiles(detailTiles().tiles, int(state.range(0)), [](size_t i, BImage* tile) {
            SharpenFilter::sharpenImage(detailTiles().originals[i].get(), tile, 0, 100, 6, true);
        });
    setRate(state);
}

void Equalizer(benchmark::State& state)
{
    detailTiles(); // built before the clock runs
    double ev = 0.25;
    for (auto _ : state) {
        overTiles(detailTiles().tiles, int(state.range(0)), [ev](size_t, BImage* tile) { Darodere::applyExposure(tile, ev); });
        ev = -ev;
    }
    setRate(state);
}

void LocalContrast(benchmark::State& state)
{
    detailTiles(); // built before the clock runs
    const int r = int(state.range(1));
    auto source = [](int column, int row) { return detailTiles().originals[size_t(row * kColumns + column)].get(); };
    for (auto _ : state)
        overTiles(detailTiles().tiles, int(state.range(0)), [&](size_t i, BImage* tile) {
            const QPoint origin(int(i % kColumns) * kTile, int(i / kColumns) * kTile);
            USMFilter::render(source, QSize(kWidth, kHeight), origin, r, 0.12, tile);
        });
    setRate(state);
}

BENCHMARK(LocalContrast)->Args({1, 80})->Args({8, 80})->Args({1, 504})->Args({8, 504})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The σ of the tent of radius r (two boxes of r + 1).
[[maybe_unused]] double tentSigma(int r)
{
    return std::sqrt((double(r + 1) * (r + 1) - 1) / 6.0);
}

// Luminance convolved with the tent through real FFTs of the whole image.
struct FftPeer
{
    FftPeer(int r, int threads)
    {
        fftwf_plan_with_nthreads(threads);
        const size_t real = size_t(kWidth) * kHeight, complex = size_t(kHeight) * (kWidth / 2 + 1);
        luma = fftwf_alloc_real(real);
        spectrum = fftwf_alloc_complex(complex);
        kernel = fftwf_alloc_complex(complex);
        forward = fftwf_plan_dft_r2c_2d(kHeight, kWidth, luma, spectrum, FFTW_ESTIMATE);
        inverse = fftwf_plan_dft_c2r_2d(kHeight, kWidth, spectrum, luma, FFTW_ESTIMATE);
        // The tent, centred on (0, 0) with wrap-around, transformed once.
        std::fill(luma, luma + real, 0.0f);
        const float norm = 1.0f / float(std::pow(double(r + 1), 4)) / float(real);
        for (int j = -r; j <= r; ++j)
            for (int i = -r; i <= r; ++i)
                luma[size_t((j + kHeight) % kHeight) * kWidth + size_t((i + kWidth) % kWidth)] =
                    float((r + 1 - std::abs(i)) * (r + 1 - std::abs(j))) * norm;
        fftwf_execute(forward);
        memcpy(kernel, spectrum, complex * sizeof(fftwf_complex));
    }
    ~FftPeer()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
        fftwf_free(luma);
        fftwf_free(spectrum);
        fftwf_free(kernel);
    }
    float* luma;
    fftwf_complex* spectrum;
    fftwf_complex* kernel;
    fftwf_plan forward, inverse;
};

void FftwTentBlur(benchmark::State& state)
{
    fftwf_init_threads();
    FftPeer peer(int(state.range(1)), int(state.range(0)));
    const size_t complex = size_t(kHeight) * (kWidth / 2 + 1);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                peer.luma[size_t(y) * kWidth + size_t(x)] =
                    0.2126f * scene(x, y, 0) + 0.7152f * scene(x, y, 1) + 0.0722f * scene(x, y, 2);
        fftwf_execute(peer.forward);
        for (size_t i = 0; i < complex; ++i) {
            const float a = peer.spectrum[i][0], b = peer.spectrum[i][1];
            const float c = peer.kernel[i][0], d = peer.kernel[i][1];
            peer.spectrum[i][0] = a * c - b * d;
            peer.spectrum[i][1] = a * d + b * c;
        }
        fftwf_execute(peer.inverse);
        benchmark::DoNotOptimize(peer.luma[12345]);
    }
    setRate(state);
}

BENCHMARK(FftwTentBlur)->Args({1, 80})->Args({8, 80})->Unit(benchmark::kMillisecond)->UseRealTime();

#define STAGE(name) BENCHMARK(name)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()
STAGE(Curves);
STAGE(Invert);
STAGE(Color);
STAGE(SelectiveColor);
STAGE(FillLight);
STAGE(Vignette);
STAGE(Sharpen);
STAGE(Equalizer);

#ifdef ZANDREL_HAVE_VIPS

struct VipsPeer
{
    VipsPeer()
    {
        if (VIPS_INIT("bench_filters"))
            return;
        vips_cache_set_max(0);
        pixels.resize(size_t(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    pixels[(size_t(y) * kWidth + size_t(x)) * 3 + size_t(c)] = scene(x, y, c);
        const std::vector<quint16>& t = detailTiles().curves;
        channelLut = vips_image_new_from_memory(t.data() + 65536, 65536 * 2, 65536, 1, 1, VIPS_FORMAT_USHORT);
        masterLut = vips_image_new_from_memory(t.data(), 65536 * 2, 65536, 1, 1, VIPS_FORMAT_USHORT);
    }
    VipsImage* open()
    {
        VipsImage* image =
            vips_image_new_from_memory(pixels.data(), pixels.size() * 2, kWidth, kHeight, 3, VIPS_FORMAT_USHORT);
        image->Type = VIPS_INTERPRETATION_RGB16;
        return image;
    }
    std::vector<quint16> pixels;
    VipsImage* channelLut = nullptr;
    VipsImage* masterLut = nullptr;
};

VipsPeer& vipsPeer()
{
    static VipsPeer image;
    return image;
}

// Runs `make` (input → output, intermediates unreffed by the caller's
// list) once per iteration at the given concurrency.
template <typename Make> void vipsRun(benchmark::State& state, Make make)
{
    vips_concurrency_set(int(state.range(0)));
    VipsPeer& v = vipsPeer();
    for (auto _ : state) {
        VipsImage* in = v.open();
        std::vector<VipsImage*> keep;
        VipsImage* out = make(in, keep);
        for (VipsImage* image : keep)
            g_object_unref(image);
        g_object_unref(in);
        if (!finish(out)) {
            state.SkipWithError("vips failed");
            break;
        }
    }
    setRate(state);
}

void VipsTwoMapLuts(benchmark::State& state)
{
    vipsRun(state, [](VipsImage* in, std::vector<VipsImage*>& keep) -> VipsImage* {
        VipsImage *a = nullptr, *b = nullptr;
        if (vips_maplut(in, &a, vipsPeer().channelLut, nullptr))
            return nullptr;
        keep.push_back(a);
        return vips_maplut(a, &b, vipsPeer().masterLut, nullptr) ? nullptr : b;
    });
}

void VipsInvert(benchmark::State& state)
{
    vipsRun(state, [](VipsImage* in, std::vector<VipsImage*>&) -> VipsImage* {
        VipsImage* out = nullptr;
        return vips_invert(in, &out, nullptr) ? nullptr : out;
    });
}

void VipsLChRoundTrip(benchmark::State& state)
{
    vipsRun(state, [](VipsImage* in, std::vector<VipsImage*>& keep) -> VipsImage* {
        VipsImage *lch = nullptr, *out = nullptr;
        if (vips_colourspace(in, &lch, VIPS_INTERPRETATION_LCH, nullptr))
            return nullptr;
        keep.push_back(lch);
        return vips_colourspace(lch, &out, VIPS_INTERPRETATION_RGB16, nullptr) ? nullptr : out;
    });
}

// The fill-light gain from vips arithmetic: level = max(R, G), r = 1 −
// level/(range·white) (not limited, which spares the peer work), gain =
// 2^(amount·r²), times the image, back to 16 bits.
void VipsFillLightGain(benchmark::State& state)
{
    vipsRun(state, [](VipsImage* in, std::vector<VipsImage*>& keep) -> VipsImage* {
        VipsImage *r = nullptr, *g = nullptr, *level = nullptr, *lo = nullptr, *sq = nullptr,
                  *gain = nullptr, *mul = nullptr, *out = nullptr;
        auto kept = [&keep](VipsImage* image) {
            keep.push_back(image);
            return image;
        };
        if (vips_extract_band(in, &r, 0, nullptr) || vips_extract_band(in, &g, 1, nullptr))
            return nullptr;
        kept(r);
        kept(g);
        VipsImage* pair[2] = {r, g};
        if (vips_bandrank(pair, &level, 2, "index", 1, nullptr))
            return nullptr;
        kept(level);
        if (vips_linear1(level, &lo, -1.0 / (0.3 * 65535.0), 1.0, nullptr))
            return nullptr;
        kept(lo);
        if (vips_multiply(lo, lo, &sq, nullptr))
            return nullptr;
        kept(sq);
        VipsImage* scaled = nullptr;
        if (vips_linear1(sq, &scaled, 0.8, 0.0, nullptr))
            return nullptr;
        kept(scaled);
        if (vips_math2_const1(scaled, &gain, VIPS_OPERATION_MATH2_WOP, 2.0, nullptr))
            return nullptr;
        kept(gain);
        if (vips_multiply(in, gain, &mul, nullptr))
            return nullptr;
        kept(mul);
        return vips_cast_ushort(mul, &out, nullptr) ? nullptr : out;
    });
}

// The vignette's gain from vips arithmetic: ρ² from the pixel position,
// e = ρ⁴, g = (1 + a·e·e^p)², times the image, back to 16 bits.
void VipsVignetteGain(benchmark::State& state)
{
    vipsRun(state, [](VipsImage* in, std::vector<VipsImage*>& keep) -> VipsImage* {
        auto kept = [&keep](VipsImage* image) {
            keep.push_back(image);
            return image;
        };
        VipsImage *xy = nullptr, *centred = nullptr, *squares = nullptr, *d = nullptr, *e = nullptr,
                  *ep = nullptr, *term = nullptr, *g = nullptr, *g2 = nullptr, *mul = nullptr, *out = nullptr;
        const double half = std::sqrt(double(kWidth) * kWidth + double(kHeight) * kHeight) * 0.5;
        const double offsets[2] = {-kWidth / 2.0, -kHeight / 2.0};
        const double ones[2] = {1.0, 1.0};
        if (vips_xyz(&xy, kWidth, kHeight, nullptr) || !kept(xy)
            || vips_linear(xy, &centred, ones, offsets, 2, nullptr) || !kept(centred)
            || vips_multiply(centred, centred, &squares, nullptr) || !kept(squares)
            || vips_bandmean(squares, &d, nullptr) || !kept(d))
            return nullptr;
        VipsImage* scaled = nullptr;
        if (vips_linear1(d, &scaled, 2.0 / (half * half), 0.0, nullptr) || !kept(scaled)
            || vips_multiply(scaled, scaled, &e, nullptr) || !kept(e)
            || vips_math2_const1(e, &ep, VIPS_OPERATION_MATH2_POW, 0.5, nullptr) || !kept(ep)
            || vips_multiply(e, ep, &term, nullptr) || !kept(term)
            || vips_linear1(term, &g, -0.6, 1.0, nullptr) || !kept(g)
            || vips_multiply(g, g, &g2, nullptr) || !kept(g2)
            || vips_multiply(in, g2, &mul, nullptr) || !kept(mul))
            return nullptr;
        return vips_cast_ushort(mul, &out, nullptr) ? nullptr : out;
    });
}

void VipsSharpen(benchmark::State& state)
{
    vipsRun(state, [](VipsImage* in, std::vector<VipsImage*>& keep) -> VipsImage* {
        VipsImage *sharp = nullptr, *out = nullptr;
        if (vips_sharpen(in, &sharp, nullptr))
            return nullptr;
        keep.push_back(sharp);
        return vips_colourspace(sharp, &out, VIPS_INTERPRETATION_RGB16, nullptr) ? nullptr : out;
    });
}

// Luminance by a 1×3 recombination, blurred with the tent's σ.
void VipsGaussLuminance(benchmark::State& state)
{
    const double sigma = tentSigma(int(state.range(1)));
    vips_concurrency_set(int(state.range(0)));
    VipsPeer& v = vipsPeer();
    const double weights[3] = {0.2126, 0.7152, 0.0722};
    VipsImage* matrix = vips_image_new_matrix_from_array(3, 1, weights, 3);
    for (auto _ : state) {
        VipsImage* in = v.open();
        VipsImage *luma = nullptr, *out = nullptr;
        const bool failed = vips_recomb(in, &luma, matrix, nullptr) || vips_gaussblur(luma, &out, sigma, nullptr);
        if (luma)
            g_object_unref(luma);
        g_object_unref(in);
        if (failed || !finish(out)) {
            state.SkipWithError("vips failed");
            break;
        }
    }
    g_object_unref(matrix);
    setRate(state);
}

BENCHMARK(VipsGaussLuminance)->Args({1, 80})->Args({8, 80})->Args({1, 504})->Args({8, 504})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

STAGE(VipsTwoMapLuts);
STAGE(VipsInvert);
STAGE(VipsLChRoundTrip);
STAGE(VipsFillLightGain);
STAGE(VipsVignetteGain);
STAGE(VipsSharpen);

#else
ZANDREL_MISSING_ANCHOR(VipsDetailAnchors, "libvips");
#endif

} // namespace
