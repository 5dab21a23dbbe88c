#include "engine/commands/RenderingCommand.h"

#include "engine/geometry/ImageUtils.h"
#include "primitives/CodeTable.h"
#include "primitives/RowThreads.h"

#include <cmath>
#include <cstdint>

namespace HDREngine {

namespace {
constexpr float Exponent = 0.4444444477558136f;
}

bool RenderingCommand::doImpl()
{
    if (!m_target || !m_radiance || !m_radiance->data())
        return false;
    return updateToneMappingChangeExposure(m_radiance, m_sourceRect, m_exposure, m_target, m_targetRect);
}

bool RenderingCommand::updateToneMappingChangeExposure(ComposeData<float> const* radiance, HDRRect<int> source,
                                                       float exposure, BaseData<unsigned char>* target,
                                                       HDRRect<int> targetRect)
{
    if (!radiance || !target || target->width() != targetRect.width() || target->height() != targetRect.height())
        return false;
    const int sw = source.width(), sh = source.height();
    const int tw = targetRect.width(), th = targetRect.height();
    float mx = 0, mn = 0;
    if (!ImageUtils::getMaxMin(mx, mn, radiance, true))
        return false;
    const float stops = float(std::log(double(mx / mn)) / std::log(2.0));
    const float shift = exposure / 200.0f * stops;
    const double gain = std::pow(2.0, double(0.5f * stops + shift));
    const float black = float(std::pow(double(mn / mx), double(Exponent)));
    const float high = float(double(mx) * std::pow(double(float(double(mn) * gain) / mx), double(Exponent)));
    if (sw == tw && sh == th)
        return toneMapping_ChangeExposure_Partial(target, radiance, source, shift, high, mx, black);
    const std::uint64_t sourceArea = std::uint64_t(std::max(0, sw)) * std::uint64_t(std::max(0, sh));
    const std::uint64_t targetArea = std::uint64_t(std::max(0, tw)) * std::uint64_t(std::max(0, th));
    const bool reduce = (tw < sw && th < sh) || (!(tw > sw && th > sh) && targetArea <= sourceArea);
    if (reduce) {
        BaseData<float> reduced;
        reduced.create(tw, th, 3, true);
        const HDRRect<int> whole{0, 0, tw, th};
        return ImageUtils::resize<float>(source, whole, radiance, &reduced, 1) &&
               toneMapping_ChangeExposure_Partial(target, &reduced, whole, shift, high, mx, black);
    }
    BaseData<unsigned char> mapped;
    mapped.create(sw, sh, 3, true);
    const HDRRect<int> whole{0, 0, sw, sh};
    return toneMapping_ChangeExposure_Partial(&mapped, radiance, source, shift, high, mx, black) &&
           ImageUtils::resize<unsigned char>(whole, targetRect, &mapped, target, 1);
}

bool RenderingCommand::toneMapping_ChangeExposure_Partial(BaseData<unsigned char>* target, BaseData<float> const* in,
                                                          HDRRect<int> rect, float shift, float highValue,
                                                          float maximum, float blackValue)
{
    if (!target || !in || target->colorCount() != 3)
        return false;
    const int rows = rect.bottom - rect.top;
    const int columns = rect.right - rect.left;
    HDR_ENGINE_CHECK(rect.left >= 0 && rect.top >= 0 && rect.right <= in->width() && rect.bottom <= in->height() &&
                         in->colorCount() == 3 && columns <= target->width() && rows <= target->height(),
                     "index < m_maxIndex && \"Out of range!\"");
    const float k = 128.0f / highValue;
    const double s = std::pow(2.0, double(shift));
    auto compute = [&](float sample) {
        const double g = std::pow(double(sample / maximum), double(Exponent));
        const float value = float(double((float(g - double(blackValue)) * maximum) * k) * s);
        unsigned char code = 0;
        if (value > 255.0f)
            code = 255;
        else if (value >= 0.0f)  // NaN fails both tests and stays 0
            code = static_cast<unsigned char>(value);
        return code;
    };
    // With positive factors every step of the mapping keeps the order of the
    // samples, so the codes can come from a table of each code's first
    // sample.
    const bool tabled = maximum > 0 && k > 0 && s > 0 && std::isfinite(k) && std::isfinite(s) &&
                        std::uint64_t(std::max(0, rows)) * std::uint64_t(std::max(0, columns)) * 3 >= 64 * 255;
    Primitives::CodeTable table;
    if (tabled)
        table = Primitives::CodeTable(255, compute);
    if (m_event && m_event->m_stopped)
        return false;
    auto work = [&](int first, int last) {
        for (int y = rect.top + first; y < rect.top + last; ++y) {
            float const* row = in->data() + std::ptrdiff_t(y) * in->stride();
            unsigned char* out = target->data() + std::ptrdiff_t(y - rect.top) * target->stride();
            for (int x = rect.left; x < rect.right; ++x)
                for (int c = 0; c < 3; ++c) {
                    const float sample = row[3 * x + c];
                    out[3 * (x - rect.left) + c] = tabled && Primitives::CodeTable::covers(sample)
                                                       ? static_cast<unsigned char>(table(sample))
                                                       : compute(sample);
                }
        }
    };
    auto report = [&](int done) {
        if (!m_event)
            return true;
        if (m_event->progressHandler(ProgressData(std::uint32_t(double(done) * (1.0 / rows) * 100.0))))
            return true;
        m_event->m_stopped = true;
        return false;
    };
    return Primitives::forEachRowBand(rows, work, report);
}

} // namespace HDREngine
