#include "primitives/Fft.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <tuple>

namespace Primitives {

namespace {

enum class Kind { ComplexForward, ComplexInverse, RealForward, RealInverse };

struct Buffer
{
    explicit Buffer(std::size_t bytes) : data(fftwf_malloc(bytes ? bytes : 1))
    {
        if (!data)
            throw std::bad_alloc();
    }
    ~Buffer() { fftwf_free(data); }
    Buffer(Buffer const&) = delete;
    Buffer& operator=(Buffer const&) = delete;
    void* data;
};

std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

// Out-of-place plans on fftwf_malloc'd (so equally aligned) arrays.
fftwf_plan planFor(Kind kind, int width, int height)
{
    static std::map<std::tuple<int, int, int>, fftwf_plan> plans;
    std::lock_guard<std::mutex> guard(plannerLock());
    const auto key = std::make_tuple(int(kind), width, height);
    auto found = plans.find(key);
    if (found != plans.end())
        return found->second;
    const std::size_t count = std::size_t(width) * std::size_t(height);
    const std::size_t half = std::size_t(height) * std::size_t(width / 2 + 1);
    fftwf_plan plan = nullptr;
    switch (kind) {
    case Kind::ComplexForward:
    case Kind::ComplexInverse: {
        Buffer in(count * sizeof(fftwf_complex)), out(count * sizeof(fftwf_complex));
        plan = fftwf_plan_dft_2d(height, width, static_cast<fftwf_complex*>(in.data),
                                 static_cast<fftwf_complex*>(out.data),
                                 kind == Kind::ComplexForward ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_ESTIMATE);
        break;
    }
    case Kind::RealForward: {
        Buffer in(count * sizeof(float)), out(half * sizeof(fftwf_complex));
        plan = fftwf_plan_dft_r2c_2d(height, width, static_cast<float*>(in.data),
                                     static_cast<fftwf_complex*>(out.data), FFTW_ESTIMATE);
        break;
    }
    case Kind::RealInverse: {
        Buffer in(half * sizeof(fftwf_complex)), out(count * sizeof(float));
        plan = fftwf_plan_dft_c2r_2d(height, width, static_cast<fftwf_complex*>(in.data),
                                     static_cast<float*>(out.data), FFTW_ESTIMATE);
        break;
    }
    }
    if (!plan)
        throw std::runtime_error("no transform plan for this size");
    plans.emplace(key, plan);
    return plan;
}

void checkSize(int width, int height)
{
    if (width < 1 || height < 1)
        throw std::invalid_argument("transform size must be positive");
}

} // namespace

void dftComplex2d(int width, int height, ComplexF const* in, ComplexF* out, bool inverse)
{
    checkSize(width, height);
    const std::size_t count = std::size_t(width) * std::size_t(height);
    fftwf_plan plan = planFor(inverse ? Kind::ComplexInverse : Kind::ComplexForward, width, height);
    Buffer a(count * sizeof(fftwf_complex)), b(count * sizeof(fftwf_complex));
    std::memcpy(a.data, in, count * sizeof(ComplexF));
    fftwf_execute_dft(plan, static_cast<fftwf_complex*>(a.data), static_cast<fftwf_complex*>(b.data));
    std::memcpy(out, b.data, count * sizeof(ComplexF));
    if (inverse) {
        const float scale = 1.0f / float(count);
        for (std::size_t i = 0; i < count; ++i)
            out[i] *= scale;
    }
}

void dftRealForward2d(int width, int height, float const* in, ComplexF* out)
{
    checkSize(width, height);
    const std::size_t count = std::size_t(width) * std::size_t(height);
    const int halfWidth = width / 2 + 1;
    fftwf_plan plan = planFor(Kind::RealForward, width, height);
    Buffer a(count * sizeof(float)), b(std::size_t(height) * std::size_t(halfWidth) * sizeof(fftwf_complex));
    std::memcpy(a.data, in, count * sizeof(float));
    fftwf_execute_dft_r2c(plan, static_cast<float*>(a.data), static_cast<fftwf_complex*>(b.data));
    ComplexF const* half = static_cast<ComplexF const*>(b.data);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < halfWidth; ++x)
            out[std::size_t(y) * std::size_t(width) + std::size_t(x)] = half[std::size_t(y) * std::size_t(halfWidth) + std::size_t(x)];
        // X(u, v) = conj(X(-u, -v)) for real input.
        const int mirrorRow = y == 0 ? 0 : height - y;
        for (int x = halfWidth; x < width; ++x)
            out[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                std::conj(half[std::size_t(mirrorRow) * std::size_t(halfWidth) + std::size_t(width - x)]);
    }
}

void dftRealBackward2d(int width, int height, ComplexF const* in, float* out)
{
    checkSize(width, height);
    const std::size_t count = std::size_t(width) * std::size_t(height);
    const int halfWidth = width / 2 + 1;
    fftwf_plan plan = planFor(Kind::RealInverse, width, height);
    Buffer a(std::size_t(height) * std::size_t(halfWidth) * sizeof(fftwf_complex)), b(count * sizeof(float));
    ComplexF* half = static_cast<ComplexF*>(a.data);
    // Re(IDFT(X)) is the IDFT of X's conjugate-symmetric part, which the
    // real transform reads from one half: (X(u, v) + conj(X(-u, -v))) / 2.
    for (int y = 0; y < height; ++y) {
        const int mirrorRow = y == 0 ? 0 : height - y;
        for (int x = 0; x < halfWidth; ++x) {
            const int mirrorColumn = x == 0 ? 0 : width - x;
            half[std::size_t(y) * std::size_t(halfWidth) + std::size_t(x)] =
                (in[std::size_t(y) * std::size_t(width) + std::size_t(x)] +
                 std::conj(in[std::size_t(mirrorRow) * std::size_t(width) + std::size_t(mirrorColumn)])) *
                0.5f;
        }
    }
    fftwf_execute_dft_c2r(plan, static_cast<fftwf_complex*>(a.data), static_cast<float*>(b.data));
    float const* result = static_cast<float const*>(b.data);
    const float scale = 1.0f / float(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = result[i] * scale;
}

void convolveFull2d(float const* image, int iw, int ih, float const* kernel, int kw, int kh, float* out)
{
    const int ow = iw + kw - 1;
    const int oh = ih + kh - 1;
    std::fill(out, out + std::size_t(ow) * std::size_t(oh), 0.0f);
    for (int y = 0; y < ih; ++y)
        for (int x = 0; x < iw; ++x) {
            const float v = image[std::size_t(y) * std::size_t(iw) + std::size_t(x)];
            if (v == 0)
                continue;
            for (int ky = 0; ky < kh; ++ky) {
                float* row = out + std::size_t(y + ky) * std::size_t(ow) + std::size_t(x);
                float const* k = kernel + std::size_t(ky) * std::size_t(kw);
                for (int kx = 0; kx < kw; ++kx)
                    row[kx] += v * k[kx];
            }
        }
}

} // namespace Primitives
