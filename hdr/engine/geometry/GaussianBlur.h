// Gaussian blur of interleaved 8- and 16-bit RGB images. Below a deviation
// of 10 pixels a sampled Gaussian kernel runs through the separable
// convolution; from 10 on, three box filters of running sums approximate it
// at a cost that does not grow with the radius.
//
// The box passes work bands of rows on the row threads. Sums are exact
// integers, so the result does not depend on where the bands are cut. The
// second and third passes read and write one buffer: each band reads only
// its own rows in place, and the rows its window needs beyond them are
// copied before the pass starts, so no band reads a row another band has
// already written. Where the caller lends a scratch buffer, or those copies
// would hold the whole picture (windows as tall as the bands), the two
// passes run through a second buffer instead.
#pragma once

#include "engine/base/BaseData.h"
#include "engine/geometry/ConvolveMatrix.h"
#include "engine/base/DataRowIterator.h"
#include "engine/base/EngineCheck.h"
#include "engine/base/HDRGeometry.h"
#include "primitives/RowThreads.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace HDREngine {

// Φ(z), the standard normal distribution, at z = 0.00, 0.01, … 5.00.
double const* sdGaussian();

namespace GaussianBlurDetail {

// sums[i] += Σ rows[k][i] over k < count, i < n.
void addRows(std::uint32_t* sums, unsigned char const* const* rows, int count, int n);
void addRows(std::uint32_t* sums, unsigned short const* const* rows, int count, int n);

// sums[i] += more[i], i < n.
void addSums(std::uint32_t* sums, std::uint32_t const* more, int n);

// sums[i] += entering[i] − leaving[i], i < n (modulo 2³²: the true sums
// fit).
void slide(std::uint32_t* sums, unsigned char const* entering, unsigned char const* leaving, int n);
void slide(std::uint32_t* sums, unsigned short const* entering, unsigned short const* leaving, int n);

} // namespace GaussianBlurDetail

template <typename T>
class CGaussianBlur
{
    static_assert(std::is_same<T, unsigned char>::value || std::is_same<T, unsigned short>::value,
                  "8 or 16-bit samples");

public:
    // Sums of the box passes: 64-bit for 16-bit samples, 32-bit for 8-bit.
    using Accumulator = std::conditional_t<sizeof(T) == 2, long long, int>;
    static constexpr EJType BoxRowType = sizeof(T) == 2 ? JType64s : JType32s;
    static constexpr unsigned FullScale = sizeof(T) == 2 ? 65535 : 255;
    static constexpr unsigned OutputBits = 8 * sizeof(T);

    double sigma = 1.0;
    int passes = 3;
    double tolerance = 0.01;
    EJChannelSet channelSet = JChannelsRGB;
    // Optional: a buffer of the destination's size whose samples the caller
    // overwrites afterwards anyway. The second and third box passes of a
    // blur over the whole picture then run through it rather than in place:
    // nothing is copied for them, and no fresh memory is taken (and faulted
    // in) for a second buffer.
    BaseData<T>* scratch = nullptr;

    // Blurs the whole source; false (nothing written) when the sizes differ
    // or the source has no channels.
    bool operator()(BaseData<T>& destination, BaseData<T const> const& source) const
    {
        const HDRRect<int> rect = {0, 0, source.width(), source.height()};
        if (std::max(0, destination.height()) != std::max(0, source.height()) ||
            std::max(0, destination.width()) != std::max(0, source.width()))
            return false;
        if (sigma < 10) {
            if (std::abs(sigma * sigma) < 1e-6) {
                destination.copy(&source, false);
                return true;
            }
            return gaussianBlur32_M(destination, source, sigma, tolerance, channelSet, &rect);
        }
        const int r = int(std::round(sigma + 0.5));
        return fastGaussianBlur<Accumulator>(destination, source, r, r, EdgeReplicate, 0, channelSet, &rect, passes,
                                             scratch);
    }

    // The mass of a normal distribution (mean, sigma) between from and to.
    static double gaussian1DIntegral(double from, double to, double sigma, double mean)
    {
        return phi((to - mean) / sigma) - phi((from - mean) / sigma);
    }

    // The kernel's radius R (2R + 1 taps): ⌈2.5 σ⌉, unless 2.5 σ lies less
    // than 1e-6 above a whole number.
    static int kernelRadius(double sigma)
    {
        const double t = 2.5 * sigma;
        const double up = std::ceil(t);
        return int(up - t > 0.999999 ? std::floor(t) : up);
    }

    // The taps out of 128: the normal mass over each tap's unit interval,
    // the mass outside the kernel added to the centre.
    static std::vector<double> gaussianTaps(double sigma)
    {
        const int R = kernelRadius(sigma);
        const int d = 2 * R + 1;
        std::vector<double> taps(static_cast<std::size_t>(d));
        double sum = 0;
        for (int j = 0; j < d; ++j)
            sum += taps[std::size_t(j)] = gaussian1DIntegral(j, j + 1, sigma, d / 2.0);
        taps[std::size_t(R)] += 1 - sum;
        for (double& tap : taps)
            tap *= 128;
        return taps;
    }

    static bool gaussianBlur32_M(BaseData<T>& destination, BaseData<T const> const& source, double sigma,
                                 double tolerance, EJChannelSet channels, HDRRect<int> const* rect)
    {
        const std::vector<double> taps = gaussianTaps(sigma);
        return ConvolveMatrix<T>::convolveMatrix32_M(destination, source, taps.data(), int(taps.size()), 128, 0,
                                                     tolerance, EdgeReplicate, 0, channels, rect);
    }

    template <typename K>
    static bool fastGaussianBlur(BaseData<T>& destination, BaseData<T const> const& source, int radiusX, int radiusY,
                                 EEdgeMode edgeMode, unsigned long edgeValue, EJChannelSet channels,
                                 HDRRect<int> const* rect, int passes, BaseData<T>* scratch = nullptr)
    {
        if (!fastBoxBlur<K>(destination, source, radiusX, radiusY, edgeMode, edgeValue, channels, rect))
            return false;
        const bool spare = scratchFits(scratch, destination, source) && wholeArea(destination, rect);
        if (passes == 3 && (spare || secondBufferPays(destination, radiusY, edgeMode, rect))) {
            const int width = destination.width(), height = destination.height();
            const int colours = destination.colorCount();
            std::unique_ptr<T[]> pixels;
            std::unique_ptr<BaseData<T>> own;
            BaseData<T>* second = scratch;
            if (!spare) {
                // Every sample is written before it is read: no fill.
                pixels.reset(new T[std::size_t(Layout::stride(width * colours, sizeof(T))) * std::size_t(height)]);
                own = std::make_unique<BaseData<T>>(pixels.get(), width, height, colours, false);
                second = own.get();
            }
            return fastBoxBlur<K>(*second, destination, radiusX, radiusY, edgeMode, edgeValue, channels, rect) &&
                   fastBoxBlur<K>(destination, *second, 2 * radiusX / 3, 2 * radiusY / 3, edgeMode, edgeValue,
                                  channels, rect);
        }
        if (passes == 3 &&
            !fastBoxBlur<K>(destination, destination, radiusX, radiusY, edgeMode, edgeValue, channels, rect))
            return false;
        return fastBoxBlur<K>(destination, destination, 2 * radiusX / 3, 2 * radiusY / 3, edgeMode, edgeValue,
                              channels, rect);
    }

    // One box filter of (2 rx + 1) × (2 ry + 1) pixels. `source` may be the
    // destination itself (S = T): the in-place passes.
    template <typename K, typename S>
    static bool fastBoxBlur(BaseData<T>& destination, BaseData<S> const& source, int radiusX, int radiusY,
                            EEdgeMode edgeMode, unsigned long edgeValue, EJChannelSet channels,
                            HDRRect<int> const* rect)
    {
        static_assert(std::is_same<std::remove_const_t<S>, T>::value, "source of the same sample type");
        if (source.colorCount() < 1)
            return false;
        HDR_ENGINE_CHECK(source.colorCount() <= 4, "m_iRowC < 4");
        const int width = source.width();
        const int height = source.height();
        HDRRect<int> all = {0, 0, width, height};
        if (!rect)
            rect = &all;
        const int top = std::max(0, rect->top);
        const int bottom = std::min(height, rect->bottom);
        const int left = std::max(0, rect->left);
        const int right = std::min(width, rect->right);
        if (width <= 0 || height <= 0 || bottom <= top)
            return true;
        HDR_ENGINE_CHECK(destination.data() && destination.height() >= bottom && destination.width() >= right,
                         "m_data && data");
        const bool inPlace = static_cast<void const*>(source.data()) == static_cast<void const*>(destination.data());
        const bool columns = columnBands(destination, source, radiusY, edgeMode);
        const BoxBands bands(height, radiusY, columns);
        BoxHalo halo;
        if (inPlace)
            halo.save(source, bands, radiusY, edgeMode, columns);
        const BoxPass pass = {radiusX, radiusY, edgeMode, edgeValue, channels, top, bottom, left, right};
        Primitives::forEachRowBand(bands.count, [&](int firstBand, int lastBand) {
            for (int b = firstBand; b < lastBand; ++b) {
                BoxHalo const* kept = inPlace ? &halo : nullptr;
                if (columns)
                    boxBandColumns<K>(destination, source, pass, bands.first(b), bands.first(b + 1), kept, b);
                else
                    boxBand<K>(destination, source, pass, bands.first(b), bands.first(b + 1), kept, b);
            }
        });
        return true;
    }

    // Replicated edges over whole pixels take the column-sum bands, whose
    // start costs one addition per sample of each window row, so their
    // bands may be far shorter than the window's. Their column sums are 32
    // bits wide: windows taller than a full-scale column fits in take the
    // window bands.
    template <typename S>
    static bool columnBands(BaseData<T> const& destination, BaseData<S> const& source, int radiusY,
                            EEdgeMode edgeMode)
    {
        return !windowedOnly() && edgeMode == EdgeReplicate && destination.colorCount() == source.colorCount() &&
               (2 * std::uint64_t(radiusY) + 1) * FullScale <= 0xFFFFFFFFu;
    }

    // The second and third box passes run through a buffer of their own
    // rather than in place where the halo of the in-place pass would hold
    // the whole picture anyway (tall windows over many bands): the buffer
    // then costs no more memory, and nothing is copied.
    static bool secondBufferPays(BaseData<T> const& image, int radiusY, EEdgeMode edgeMode, HDRRect<int> const* rect)
    {
        const int height = image.height();
        if (!wholeArea(image, rect) || !columnBands(image, image, radiusY, edgeMode))
            return false;
        return 2 * std::int64_t(radiusY) * BoxBands(height, radiusY, true).count >= height;
    }

    // A pass through a second buffer writes only its area, and the next pass
    // reads around it: only a pass over the whole picture may take one.
    static bool wholeArea(BaseData<T> const& image, HDRRect<int> const* rect)
    {
        return !rect || (rect->left <= 0 && rect->top <= 0 && rect->right >= image.width() &&
                         rect->bottom >= image.height());
    }

    // A caller's scratch buffer can stand in for the second buffer when it
    // has the destination's layout and shares no sample with the
    // destination or the source (which it would overwrite).
    template <typename S>
    static bool scratchFits(BaseData<T> const* scratch, BaseData<T> const& destination, BaseData<S> const& source)
    {
        if (!scratch || !scratch->data() || scratch->width() != destination.width() ||
            scratch->height() != destination.height() || scratch->colorCount() != destination.colorCount() ||
            scratch->stride() != destination.stride())
            return false;
        auto apart = [&](void const* data, int size, std::size_t sample) {
            const auto a = reinterpret_cast<std::uintptr_t>(scratch->data());
            const auto b = reinterpret_cast<std::uintptr_t>(data);
            return a + std::size_t(scratch->size()) * sizeof(T) <= b || b + std::size_t(size) * sample <= a;
        };
        return apart(destination.data(), destination.size(), sizeof(T)) &&
               apart(source.data(), source.size(), sizeof(S));
    }

    // True while the box passes of this thread take the window bands for
    // every edge rule: the plain path, against which the column sums are
    // compared.
    static bool& windowedOnly()
    {
        thread_local bool only = false;
        return only;
    }

    // output[i] = Σ input[i … i + 2a] for i < count, as a running sum (the
    // input holds count + 2a elements: the window row with its margins).
    template <typename K>
    static void BoxFilterRow(K* output, K const* input, int count, int a)
    {
        if (count <= 0)
            return;
        K sum = 0;
        for (int k = 0; k <= 2 * a; ++k)
            sum += input[k];
        output[0] = sum;
        for (int i = 1; i < count; ++i) {
            sum += input[i + 2 * a] - input[i - 1];
            output[i] = sum;
        }
    }

private:
    static double phi(double z)
    {
        if (z < 0)
            return 1 - phi(-z);
        if (z >= 5)
            return 1;
        double const* table = sdGaussian();
        const double t = 100 * z;
        const int i = int(std::floor(t));
        return table[i] + (t - i) * (table[i + 1] - table[i]);
    }

    struct BoxPass
    {
        int rx, ry;
        EEdgeMode edgeMode;
        unsigned long edgeValue;
        EJChannelSet channels;
        int top, bottom, left, right;
    };

    // Row bands of one pass, at most one per row thread: tall enough that
    // starting a band's window (2 ry + 1 rows) costs at most about half of
    // the band's own work. A column-sum band's start is far cheaper per
    // window row, so those bands may be half a window tall.
    struct BoxBands
    {
        BoxBands(int rows, int radiusY, bool columns) : rows(rows)
        {
            const int windowRows = 2 * radiusY + 1;
            const int least = 2 * (columns ? std::max(1, windowRows / 4) : windowRows);
            count = std::max(1, std::min(Primitives::rowThreadCount(), rows / least));
        }
        int first(int band) const { return int(std::int64_t(rows) * band / count); }
        int rows;
        int count;
    };

    // The source row an edge rule reads for row y; −1 for the constant
    // colour.
    static int edgeRow(int y, int height, EEdgeMode mode)
    {
        if (y >= 0 && y < height)
            return y;
        if (mode == EdgeReplicate)
            return std::clamp(y, 0, height - 1);
        if (mode == EdgeWrap)
            return y >= height ? y % height : height - ((-y - 1) % height) - 1;
        return -1;
    }

    // Copies, made before an in-place pass writes anything, of the rows
    // each band's window needs outside the band: `above` holds rows
    // [first − ry, first), `below` rows [last, last + ry) of each band.
    struct BoxHalo
    {
        struct Side
        {
            std::unique_ptr<T[]> storage;
            // One per image row as the edge rule gives it; a run of rows the
            // rule maps to one source row shares its copy; null for the
            // constant colour.
            std::vector<T const*> rows;
            // The column sums of the side's rows, where asked for.
            std::vector<std::uint32_t> sums;
        };

        // With `sums`, each side also keeps its column sums, taken while its
        // rows are in cache: a band's window then starts from the sums of the
        // rows above it and of the rows below the band before (its own first
        // ry rows).
        template <typename S>
        void save(BaseData<S> const& source, BoxBands const& bands, int ry, EEdgeMode mode, bool sums)
        {
            radius = ry;
            above.resize(std::size_t(bands.count));
            below.resize(std::size_t(bands.count));
            Primitives::forEachRowBand(bands.count, [&](int firstBand, int lastBand) {
                for (int b = firstBand; b < lastBand; ++b) {
                    const int first = bands.first(b);
                    const int last = bands.first(b + 1);
                    keep(source, above[std::size_t(b)], first - ry, first, mode, sums);
                    keep(source, below[std::size_t(b)], last, last + ry, mode, sums);
                }
            });
        }

        template <typename S>
        static void keep(BaseData<S> const& source, Side& side, int from, int to, EEdgeMode mode, bool sums)
        {
            const int n = source.width() * source.colorCount();
            std::vector<int> rows;
            int copies = 0;
            for (int y = from; y < to; ++y) {
                rows.push_back(edgeRow(y, source.height(), mode));
                if (rows.back() >= 0 && (rows.size() < 2 || rows[rows.size() - 2] != rows.back()))
                    ++copies;
            }
            // Every copy is written before it is read: no fill.
            side.storage.reset(copies > 0 ? new T[std::size_t(copies) * std::size_t(n)] : nullptr);
            side.rows.assign(rows.size(), nullptr);
            if (sums)
                side.sums.assign(std::size_t(n), 0);
            T* next = side.storage.get();
            std::size_t summed = 0;
            for (std::size_t k = 0; k < rows.size(); ++k) {
                if (rows[k] < 0)
                    continue;
                if (k > 0 && rows[k - 1] == rows[k]) {
                    side.rows[k] = side.rows[k - 1];
                } else {
                    T const* samples = DataRowIterator<S>(source, rows[k], 0).checkedSpan(n);
                    std::copy(samples, samples + n, next);
                    side.rows[k] = next;
                    next += n;
                }
                // Four rows a sweep, while the copies are fresh.
                if (sums && (k + 1 - summed == 4 || k + 1 == rows.size())) {
                    GaussianBlurDetail::addRows(side.sums.data(), side.rows.data() + summed, int(k + 1 - summed), n);
                    summed = k + 1;
                }
            }
        }

        // The saved row for image row y of band b (outside the band), or
        // null for the constant colour.
        T const* row(int b, int y, int first, int last) const
        {
            if (y < first)
                return above[std::size_t(b)].rows[std::size_t(y - (first - radius))];
            if (y >= last)
                return below[std::size_t(b)].rows[std::size_t(y - last)];
            return nullptr;
        }

        int radius = 0;
        std::vector<Side> above;
        std::vector<Side> below;
    };

    // Window row `slot` from a saved image row, with the margins the edge
    // rule gives (the constant colour's margins are already in place).
    template <typename Window>
    static void refill(Window& window, int slot, T const* samples, int width, int channels, int rx, EEdgeMode mode)
    {
        const int rightCount = window.rowWidth() - rx - width;
        if (mode != EdgeConstant) {
            for (int p = 0; p < rx; ++p) {
                const int x = mode == EdgeReplicate ? 0 : edgeRow(p - rx, width, EdgeWrap);
                window.CopyData16(slot, p, 1, samples + std::size_t(x) * std::size_t(channels));
            }
            for (int p = 0; p < rightCount; ++p) {
                const int x = mode == EdgeReplicate ? width - 1 : edgeRow(width + p, width, EdgeWrap);
                window.CopyData16(slot, rx + width + p, 1, samples + std::size_t(x) * std::size_t(channels));
            }
        }
        window.CopyData16(slot, rx, width, samples);
    }

    template <typename K, typename S>
    static void boxBand(BaseData<T>& destination, BaseData<S> const& source, BoxPass const& pass, int first, int last,
                        BoxHalo const* halo, int band)
    {
        const int width = source.width();
        const int kH = 2 * pass.ry + 1;
        const int kW = 2 * pass.rx + 1;
        // In place, the band's window reads only the band's own rows (a view
        // of them); the rows beyond come from the halo copies.
        using Sample = std::remove_const_t<S>;
        BaseData<S const> view(source.data() + std::ptrdiff_t(halo ? first : 0) * source.stride(), width,
                               halo ? last - first : source.height(), source.colorCount());
        HDR_ENGINE_CHECK(view.stride() == source.stride(), "row layout of the band");
        KernelSourceIterator<S const> window(BoxRowType, kW, kH, pass.rx, pass.ry, pass.edgeMode, pass.edgeValue);
        if (!window.Attach(&view, pass.channels))
            return;
        window.StartAt(halo ? 0 : first);
        const int channels = window.channelCount();
        auto substitute = [&](int slot, int y) {
            if (!halo || (y >= first && y < last))
                return;
            if (Sample const* kept = halo->row(band, y, first, last))
                refill(window, slot, kept, width, source.colorCount(), pass.rx, pass.edgeMode);
        };
        for (int r = 0; r < kH; ++r)
            substitute(r, first + r - pass.ry);

        std::vector<K> sums(std::size_t(channels) * std::size_t(width), K(0));
        std::vector<K> line(static_cast<std::size_t>(width));
        auto addRow = [&](int slot, bool add) {
            for (int c = 0; c < channels; ++c) {
                BoxFilterRow(line.data(), window.template row<K>(slot, c), width, pass.rx);
                K* column = sums.data() + std::size_t(c) * std::size_t(width);
                if (add)
                    for (int x = 0; x < width; ++x)
                        column[x] += line[std::size_t(x)];
                else
                    for (int x = 0; x < width; ++x)
                        column[x] -= line[std::size_t(x)];
            }
        };
        for (int r = 0; r < kH; ++r)
            addRow(r, true);
        const double scale = 0.999999999999 / (double(kW) * double(kH) * double(FullScale));
        const int count = pass.right - pass.left;
        for (int y = first; y < last; ++y) {
            if (y > first) {
                addRow(0, false);
                window.Next();
                substitute(kH - 1, y + pass.ry);
                addRow(kH - 1, true);
            }
            if (y < pass.top || y >= pass.bottom || count <= 0)
                continue;
            T* out = DataRowIterator<T>(destination, y, 0).checkedSpan(pass.right * destination.colorCount());
            const int step = destination.colorCount();
            for (int c = 0; c < channels && c < step; ++c) {
                K const* column = sums.data() + std::size_t(c) * std::size_t(width);
                for (int x = pass.left; x < pass.right; ++x)
                    out[std::ptrdiff_t(x) * step + c] = toSample(column[x], scale);
            }
        }
    }

    // One band of a box pass with replicated edges as sums of whole columns:
    // each row's vertical window sums (one per sample) are carried from the
    // row before by adding the entering row and taking off the leaving one,
    // and each output sample is the running sum of 2 rx + 1 of those across.
    // The same integer sums as boxBand, so the same samples. In place, the
    // band keeps a copy of each of its rows before writing it, for as long
    // as a later window still reads it; rows beyond the band come from the
    // halo.
    template <typename K, typename S>
    static void boxBandColumns(BaseData<T>& destination, BaseData<S> const& source, BoxPass const& pass, int first,
                               int last, BoxHalo const* halo, int band)
    {
        const int width = source.width();
        const int height = source.height();
        const int channels = source.colorCount();
        const int n = width * channels;
        const int rx = pass.rx, ry = pass.ry;
        // In place, the originals of the band's first ry rows are the halo
        // below the band before; the band's own ring keeps the rows after
        // them that a later window of the band still takes off.
        typename BoxHalo::Side const* head = halo && band > 0 ? &halo->below[std::size_t(band - 1)] : nullptr;
        const int ringFirst = head ? first + ry : first;
        const int ringLast = last - ry - 1;
        const std::size_t ringRows = std::size_t(ry) + 1;
        // Every slot is written before it is read: no fill.
        std::unique_ptr<T[]> saved(halo && ringFirst < ringLast ? new T[ringRows * std::size_t(n)] : nullptr);
        int written = first;
        auto original = [&](int y) -> T const* {
            if (halo) {
                if (y < first || y >= last)
                    return halo->row(band, y, first, last);
                if (y < written)
                    return y < ringFirst ? head->rows[std::size_t(y - first)]
                                         : saved.get() + std::size_t(y) % ringRows * std::size_t(n);
            }
            return DataRowIterator<S>(source, std::clamp(y, 0, height - 1), 0).checkedSpan(n);
        };
        std::vector<std::uint32_t> vertical;
        {
            std::vector<T const*> window;
            int j = first - ry;
            if (halo) {
                vertical = halo->above[std::size_t(band)].sums;
                j = first;
                if (head) {
                    GaussianBlurDetail::addSums(vertical.data(), head->sums.data(), n);
                    j = first + ry;
                }
            } else {
                vertical.assign(std::size_t(n), 0);
            }
            for (; j <= first + ry; ++j)
                window.push_back(original(j));
            GaussianBlurDetail::addRows(vertical.data(), window.data(), int(window.size()), n);
        }
        const double scale = 0.999999999999 / (double(2 * rx + 1) * double(2 * ry + 1) * double(FullScale));
        const int count = pass.right - pass.left;
        std::uint32_t const* v = vertical.data();
        auto at = [&](int x, int c) {
            return K(v[std::size_t(std::clamp(x, 0, width - 1)) * std::size_t(channels) + std::size_t(c)]);
        };
        for (int y = first; y < last; ++y) {
            if (y > first)
                GaussianBlurDetail::slide(vertical.data(), original(y + ry), original(y - ry - 1), n);
            const bool output = y >= pass.top && y < pass.bottom && count > 0;
            if (halo) {
                if (y >= ringFirst && y < ringLast) {
                    T const* row = DataRowIterator<S>(source, y, 0).checkedSpan(n);
                    std::copy(row, row + n, saved.get() + std::size_t(y) % ringRows * std::size_t(n));
                }
                written = y + 1;
            }
            if (!output)
                continue;
            T* out = DataRowIterator<T>(destination, y, 0).checkedSpan(pass.right * channels);
            for (int c = 0; c < channels; ++c) {
                K sum = 0;
                for (int d = -rx; d <= rx; ++d)
                    sum += at(pass.left + d, c);
                out[std::ptrdiff_t(pass.left) * channels + c] = toSample(sum, scale);
                // Inside, neither end of the window needs its edge clamped.
                const int x0 = pass.left + 1;
                const int inner0 = std::clamp(rx + 1, x0, pass.right);
                const int inner1 = std::clamp(width - 1 - rx, inner0, pass.right);
                int x = x0;
                for (; x < inner0; ++x) {
                    sum += at(x + rx, c) - at(x - rx - 1, c);
                    out[std::ptrdiff_t(x) * channels + c] = toSample(sum, scale);
                }
                for (; x < inner1; ++x) {
                    sum += K(v[std::size_t(x + rx) * std::size_t(channels) + std::size_t(c)]) -
                           K(v[std::size_t(x - rx - 1) * std::size_t(channels) + std::size_t(c)]);
                    out[std::ptrdiff_t(x) * channels + c] = toSample(sum, scale);
                }
                for (; x < pass.right; ++x) {
                    sum += at(x + rx, c) - at(x - rx - 1, c);
                    out[std::ptrdiff_t(x) * channels + c] = toSample(sum, scale);
                }
            }
        }
    }

    // The top fraction bits of 1 + s · scale: ⌊s · scale · 2^b⌋, never
    // above full scale.
    template <typename K>
    static T toSample(K sum, double scale)
    {
        const double v = 1.0 + double(sum) * scale;
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return T((bits >> (52 - OutputBits)) & FullScale);
    }
};

extern template class CGaussianBlur<unsigned char>;
extern template class CGaussianBlur<unsigned short>;

} // namespace HDREngine
