// Slims a picture around a vertical line by resampling its columns along the
// thinify curve; the result keeps the source's size.
#pragma once

#include "engine/base/BaseCommand.h"
#include "engine/base/BaseData.h"
#include "engine/geometry/CDeformation.h"
#include "engine/base/EngineCheck.h"

#include <type_traits>

namespace HDREngine {

template <typename T>
class ThinifyCommand;

template <typename T>
class ThinifyCommand<T const> : public BaseCommand<T const>
{
public:
    ThinifyCommand(BaseData<T const>* source, BaseData<T>* result) : m_pSourceData(source), m_pResultBuf(result)
    {
        HDR_ENGINE_CHECK(m_pSourceData, "m_pSourceData");
        HDR_ENGINE_CHECK(m_pResultBuf, "m_pResultBuf");
    }

    bool doImpl() override
    {
        if (!m_pSourceData || !m_pResultBuf || m_pResultBuf->width() != m_pSourceData->width() ||
            m_pResultBuf->height() != m_pSourceData->height())
            return false;
        // An empty picture has nothing to move (and a mapper needs a width).
        if (m_pSourceData->width() == 0 || m_pSourceData->height() == 0)
            return true;
        CDeformation<T> deformation;
        deformation.thinify(m_strength, m_position);
        return deformation(m_pResultBuf, *m_pSourceData);
    }

    BaseData<T const>* m_pSourceData;
    BaseData<T>* m_pResultBuf;
    double m_strength = 0.0;
    double m_position = 0.0;
};

} // namespace HDREngine
