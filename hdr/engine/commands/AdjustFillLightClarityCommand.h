// Fill light and clarity: shadows lifted through per-block curves blended
// between block centres, local contrast added from the difference between a
// pixel's lightness and its wide blur; hue and saturation stay close.
#pragma once

#include "engine/base/BaseCommand.h"
#include "engine/base/EngineCheck.h"
#include "engine/kernels/FillLight.h"

namespace HDREngine {

template <typename T>
class AdjustFillLightClarityCommand;

template <typename T>
class AdjustFillLightClarityCommand<T const> : public BaseCommand<T const>
{
public:
    AdjustFillLightClarityCommand(BaseData<T const>* source, BaseData<T>* result)
        : m_pSourceData(source), m_pResultBuf(result)
    {
        HDR_ENGINE_CHECK(m_pSourceData, "m_pSourceData");
        HDR_ENGINE_CHECK(m_pResultBuf, "m_pResultBuf");
    }

    bool doImpl() override;
    bool adjustFillLightClarityDIB(BaseData<T const>* source, BaseData<T>* result, IppiRect const& rect,
                                   FillLight<T const>& worker, ADJUSTPARA& parameters, bool flag);

    BaseData<T const>* m_pSourceData;
    BaseData<T>* m_pResultBuf;
    int m_fillLight = 0;
    int m_clarity = 0;
    FillLight<T const> m_worker;
};

} // namespace HDREngine
