#include "engine/retouch/AutoBrushCommand.h"

#include "engine/kernels/ComposeData.h"
#include "engine/base/DataRowIterator.h"
#include "engine/kernels/ExposureHistory.h"
#include "engine/geometry/ImageResample.h"
#include "primitives/RowThreads.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace HDREngine {

namespace {
// Two sources disagree at a pixel when a level of one, predicted from the
// other through the tables, lies further than this from what it shows (the
// two-source rule's margin).
constexpr int kAutoBrushAgreement = 10;

// The 8-bit level of a sample (16-bit: its high byte).
template <typename T>
inline unsigned autoBrushLevel(T value)
{
    return sizeof(T) == 1 ? unsigned(value) : unsigned(value) >> 8;
}
} // namespace

template <typename T>
bool AutoBrushCommand<T>::doImpl()
{
    autoBrushDiffExposure();
    return true;
}

template <typename T>
void AutoBrushCommand<T>::autoBrushDiffExposure()
{
    const std::size_t n = this->imageList().size();
    if (n == 2)
        compareTwoSources();
    else if (n >= 3)
        analyzeHDRMotion();
}

template <typename T>
std::pair<int, double> AutoBrushCommand<T>::comparePreDocEnerge(int count, std::int64_t const* energies)
{
    std::int64_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum += energies[i];
    const std::int64_t mean = sum / count;
    // The energy above the mean closest to it; with none above, the one
    // farthest below (all are equal then). Lowest index on ties.
    int w = -1;
    for (int i = 0; i < count; ++i)
        if (energies[i] > mean && (w < 0 || energies[i] < energies[w]))
            w = i;
    if (w < 0) {
        w = 0;
        for (int i = 1; i < count; ++i)
            if (energies[i] < energies[w])
                w = i;
    }
    // Signed: an energy below the one it is compared with is no jump at all.
    const std::int64_t b = w > 0 ? energies[w] - energies[w - 1] : energies[0] - energies[1];
    const double ratio = double(b) / double(energies[w]);
    return {ratio > 0.15 ? w : -1, ratio};
}

template <typename T>
void AutoBrushCommand<T>::compareTwoSources()
{
    AutoBrushData<T> const& s0 = *source(0);
    AutoBrushData<T> const& s1 = *source(1);
    BaseData<unsigned char>& mask = *source(1)->removeSectionMask();
    const int width = s0.width();
    for (int y = 0; y < s0.height(); ++y) {
        T const* a = DataRowIterator<T>(s0, y, 0).checkedSpan(width * 3);
        T const* b = DataRowIterator<T>(s1, y, 0).checkedSpan(width * 3);
        unsigned char* out = DataRowIterator<unsigned char>(mask, y, 0).checkedSpan(width);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                if (autoBrushLevel(b[3 * x + c]) + 10 < autoBrushLevel(a[3 * x + c])) {
                    out[x] = 255;
                    break;
                }
    }
}

template <typename T>
int AutoBrushCommand<T>::disagreements(
    CExposureHistory const& history, int n, int source, unsigned const* observed, unsigned* predicted)
{
    const std::size_t count = std::size_t(n);
    bool predicts[3];
    for (int ch = 0; ch < 3; ++ch) {
        unsigned const* seen = observed + std::size_t(ch) * count;
        unsigned* guess = predicted + std::size_t(ch) * count;
        std::copy(seen, seen + n, guess);
        predicts[ch] = history.GetPixel(n, ch, guess, source, -1);
    }
    int others = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (int(k) == source)
            continue;
        for (int ch = 0; ch < 3; ++ch) {
            const std::size_t at = std::size_t(ch) * count + k;
            if (predicts[ch] && std::abs(int(predicted[at]) - int(observed[at])) > kAutoBrushAgreement) {
                ++others;
                break;
            }
        }
    }
    return others;
}

template <typename T>
bool AutoBrushCommand<T>::isOddOneOut(
    CExposureHistory const& history, int n, int source, unsigned const* observed, unsigned* predicted)
{
    const int own = disagreements(history, n, source, observed, predicted);
    if (own == 0)
        return false;
    for (int i = 0; i < n; ++i)
        if (i != source && disagreements(history, n, i, observed, predicted) > own)
            return false;
    return true;
}

template <typename T>
void AutoBrushCommand<T>::analyzeHDRMotion()
{
    const int n = int(this->imageList().size());
    std::vector<BaseData<T>*> sources;
    for (int i = 0; i < n; ++i)
        sources.push_back(source(std::size_t(i)));

    // The histograms (and from them the tables) come from copies at most
    // 1024 pixels wide; the marking runs on the full-size sources.
    std::unique_ptr<CExposureHistory> history;
    {
        BaseData<T>* reduced = new BaseData<T>[std::size_t(n)];
        const bool resized = ImageUtils::resizeLDRs<BaseData<T>, T, T>(reduced, sources);
        HDR_ENGINE_CHECK(resized, "!\"ResizeLDRs error!\"");
        std::unique_ptr<BaseData<T>[]> owned(reduced);
        std::vector<std::uint32_t> bins(std::size_t(3 * 256 * n), 0);
        CExposureHistograms<T> histograms{n, bins.data(), bins.data() + 256 * n, bins.data() + 512 * n};
        std::vector<BaseData<T>*> views;
        for (int i = 0; i < n; ++i)
            views.push_back(&reduced[i]);
        histograms.CalculateLDRHistograms(views);
        history.reset(new CExposureHistory(n));
        history->InitializeExposureHistory(histograms.m_red, histograms.m_green, histograms.m_blue);
    }

    const int width = source(0)->width();
    const int height = source(0)->height();
    // Every pixel is decided on its own, so bands of rows give the same masks
    // for any thread count.
    Primitives::forEachRowBand(height, [&](int first, int last) {
        const std::size_t count = static_cast<std::size_t>(n);
        std::vector<unsigned> observed(3 * count), values(count), predicted(3 * count);
        std::vector<std::int64_t> energies(count);
        std::vector<T const*> rows(count);
        std::vector<unsigned char*> masks(count);
        for (int y = first; y < last; ++y) {
            for (int i = 0; i < n; ++i) {
                rows[std::size_t(i)] = DataRowIterator<T>(*source(std::size_t(i)), y, 0).checkedSpan(width * 3);
                masks[std::size_t(i)] =
                    DataRowIterator<unsigned char>(*source(std::size_t(i))->removeSectionMask(), y, 0).checkedSpan(width);
            }
            for (int x = 0; x < width; ++x) {
                std::fill(energies.begin(), energies.end(), std::int64_t(0));
                for (int ch = 0; ch < 3; ++ch) {
                    unsigned* seen = &observed[std::size_t(ch) * std::size_t(n)];
                    for (int i = 0; i < n; ++i)
                        seen[i] = autoBrushLevel(rows[std::size_t(i)][3 * x + ch]);
                    for (int g = 0; g < n; ++g) {
                        std::copy(seen, seen + n, values.begin());
                        history->GetPixel(n, ch, values.data(), g, 0);
                        std::int64_t total = 0;
                        for (unsigned v : values)
                            total += v;
                        energies[std::size_t(g)] += total;
                    }
                }
                const int idx = comparePreDocEnerge(n, energies.data()).first;
                if (idx != -1 && isOddOneOut(*history, n, idx, observed.data(), predicted.data()))
                    masks[std::size_t(idx)][x] = 255;
            }
        }
    });
}

template class AutoBrushCommand<unsigned char>;
template class AutoBrushCommand<unsigned short>;

} // namespace HDREngine
