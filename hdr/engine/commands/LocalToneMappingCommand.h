// Local tone mapping of the fine-tune step: contrast-limited adaptive
// histogram equalisation of the picture's lightness over a square grid of
// blocks, keeping every pixel's hue. The strength sets how far a block's
// histogram may peak before it is clipped; 0 leaves the picture unchanged.
#pragma once

#include "engine/base/BaseCommand.h"
#include "engine/base/BaseData.h"
#include "engine/kernels/Clahe.h"
#include "engine/colour/ColorUtils.h"
#include "engine/base/EngineCheck.h"

#include <cmath>

namespace HDREngine {

// The clip factor of a strength: 1.1 at strength 1, 0.075 more per unit,
// the step product rounded to single precision.
inline double localToneMappingClipFactor(double strength)
{
    return 1.1 + double(float((strength - 1) * 0.075));
}

template <typename T>
class LocalToneMappingCommand;

template <typename T>
class LocalToneMappingCommand<T const> : public BaseCommand<T const>
{
public:
    LocalToneMappingCommand(BaseData<T const> const* source, BaseData<T>* result)
        : m_pSourceData(source), m_pResultBuf(result)
    {
        HDR_ENGINE_CHECK(m_pSourceData, "m_pSourceData");
        HDR_ENGINE_CHECK(m_pResultBuf, "m_pResultBuf");
    }

    bool doImpl() override
    {
        if (!m_pSourceData || !m_pResultBuf || m_pResultBuf->width() != m_pSourceData->width() ||
            m_pResultBuf->height() != m_pSourceData->height())
            return false;
        if (std::fabs(m_strength) < 1e-6) {
            m_pResultBuf->copy(m_pSourceData, false);
            return true;
        }
        SColorSpecRGB spec;
        ColorUtils::getSColorSpecRGB(spec);
        // The block count is kept within the picture's sides by the
        // equalisation's set-up.
        CClahe<T> clahe(m_pSourceData->width(), m_pSourceData->height(), m_blockSize, m_blockSize);
        clahe.BuildBlockHistograms(*m_pSourceData, spec);
        clahe.BuildBlockLUTs(localToneMappingClipFactor(m_strength));
        return clahe.ProcessImage(*m_pSourceData, *m_pResultBuf, spec);
    }

    BaseData<T const> const* m_pSourceData;
    BaseData<T>* m_pResultBuf;
    double m_strength = 0.0;
    int m_blockSize = 0;
};

} // namespace HDREngine
