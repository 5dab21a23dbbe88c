#include "engine/commands/AdjustFillLightClarityCommand.h"

#include <algorithm>
#include <type_traits>

namespace HDREngine {

template <typename T>
bool AdjustFillLightClarityCommand<T const>::doImpl()
{
    if (!m_pSourceData || !m_pResultBuf || !m_pSourceData->data() || !m_pResultBuf->data() ||
        m_pSourceData->width() != m_pResultBuf->width() || m_pSourceData->height() != m_pResultBuf->height())
        return false;
    ADJUSTPARA parameters;
    parameters.fillLight = m_fillLight;
    parameters.clarity = m_clarity;
    const IppiRect rect{0, 0, m_pSourceData->width(), m_pSourceData->height()};
    return adjustFillLightClarityDIB(m_pSourceData, m_pResultBuf, rect, m_worker, parameters, false);
}

template <typename T>
bool AdjustFillLightClarityCommand<T const>::adjustFillLightClarityDIB(BaseData<T const>* source, BaseData<T>* result,
                                                                       IppiRect const& rect,
                                                                       FillLight<T const>& worker,
                                                                       ADJUSTPARA& parameters, bool flag)
{
    HDR_ENGINE_CHECK(source->colorCount() == 3, "!\"Unsupport image format!\"");
    const IppiRect area{rect.x, rect.y, std::max(0, rect.width), std::max(0, rect.height)};
    worker.m_channels = 3;
    if constexpr (std::is_same<T, unsigned short>::value)
        return worker.Process_16u(source, result, area, parameters, flag);
    else
        return worker.Process_8u(source, result, area, parameters, flag);
}

template class AdjustFillLightClarityCommand<unsigned char const>;
template class AdjustFillLightClarityCommand<unsigned short const>;

} // namespace HDREngine
