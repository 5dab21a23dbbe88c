#include "app/options/NoiseRemovalOptions.h"

#include <algorithm>

NoiseRemovalOptions::NoiseRemovalOptions() = default;
NoiseRemovalOptions::NoiseRemovalOptions(NoiseRemovalOptions const& other) = default;
NoiseRemovalOptions& NoiseRemovalOptions::operator=(NoiseRemovalOptions const& other) = default;
NoiseRemovalOptions::~NoiseRemovalOptions() = default;

double NoiseRemovalOptions::detail() const
{
    return detail(0);
}

double NoiseRemovalOptions::detail(int level) const
{
    return m_data ? m_data->detail[std::clamp(level, 0, 2)] : NoiseRemovalOptionsData().detail[0];
}

double NoiseRemovalOptions::blending() const
{
    return m_data ? m_data->blending : NoiseRemovalOptionsData().blending;
}

double NoiseRemovalOptions::sharpening() const
{
    return m_data ? m_data->sharpening : NoiseRemovalOptionsData().sharpening;
}

NoiseRemovalOptionsData& NoiseRemovalOptions::record()
{
    if (!m_data)
        m_data = new NoiseRemovalOptionsData;
    return *m_data;  // non-const access detaches a shared record
}

NoiseRemovalOptions& NoiseRemovalOptions::setDetail(double const& percent)
{
    NoiseRemovalOptionsData& d = record();
    d.detail[0] = d.detail[1] = d.detail[2] = percent;
    return *this;
}

NoiseRemovalOptions& NoiseRemovalOptions::setBlending(double const& percent)
{
    record().blending = percent;
    return *this;
}

NoiseRemovalOptions& NoiseRemovalOptions::setSharpening(double const& percent)
{
    record().sharpening = percent;
    return *this;
}
