#include "engine/retouch/AutoBrushCommand.h"

#include "engine/base/DataRowIterator.h"
#include "engine/retouch/GhostConsistency.h"
#include "primitives/RowThreads.h"

#include <array>
#include <memory>
#include <vector>

namespace HDREngine {

namespace {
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
void AutoBrushCommand<T>::analyzeHDRMotion()
{
    const int n = int(this->imageList().size());
    // The merge list runs from the darkest to the brightest source; its
    // middle one is the scale the others are brought to, and where as many
    // sources agree with one story as with another, the story the middle
    // one tells (or the one nearer it) wins.
    const int reference = n / 2;
    std::vector<BaseData<T> const*> frames;
    for (int i = 0; i < n; ++i)
        frames.push_back(source(std::size_t(i)));
    std::vector<Ghost::LevelBounds> bounds;  // frame-major, 3 channels
    for (std::array<float, 3> const& gain : Ghost::logGains<T>(frames, reference))
        for (float channelGain : gain)
            bounds.emplace_back(channelGain);

    const int width = source(0)->width();
    const int height = source(0)->height();
    // Every pixel is decided on its own, so bands of rows give the same masks
    // for any thread count.
    Primitives::forEachRowBand(height, [&](int first, int last) {
        const std::size_t count = static_cast<std::size_t>(n);
        std::vector<Ghost::Interval> intervals(3 * count);
        std::unique_ptr<bool[]> marked(new bool[count]);
        std::vector<int> scratch;
        std::vector<std::vector<unsigned char>> lowest(count, std::vector<unsigned char>(3 * std::size_t(width)));
        std::vector<std::vector<unsigned char>> highest(lowest);
        std::vector<unsigned char> neighbourhood;
        std::vector<unsigned char*> masks(count);
        for (int y = first; y < last; ++y) {
            for (std::size_t i = 0; i < count; ++i) {
                Ghost::neighbourhoodLevels<T>(*source(i), y, lowest[i].data(), highest[i].data(), neighbourhood);
                masks[i] = DataRowIterator<unsigned char>(*source(i)->removeSectionMask(), y, 0).checkedSpan(width);
            }
            for (int x = 0; x < width; ++x) {
                for (std::size_t i = 0; i < count; ++i)
                    for (std::size_t c = 0; c < 3; ++c) {
                        const std::size_t at = 3 * std::size_t(x) + c;
                        intervals[3 * i + c] = bounds[3 * i + c].range(lowest[i][at], highest[i][at]);
                    }
                Ghost::markDisagreeing(n, reference, intervals.data(), marked.get(), scratch);
                for (std::size_t i = 0; i < count; ++i)
                    if (marked[i])
                        masks[i][x] = 255;
            }
        }
    });
    for (int i = 0; i < n; ++i)
        Ghost::cleanMask(*source(std::size_t(i))->removeSectionMask(), 1);
}

template class AutoBrushCommand<unsigned char>;
template class AutoBrushCommand<unsigned short>;

} // namespace HDREngine
