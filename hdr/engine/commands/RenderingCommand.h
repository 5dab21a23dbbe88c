// The fast preview of a radiance map: one global power curve of 4/9 between
// the smallest non-zero and the largest sample, scaled so that their
// geometric mean lands near the middle code; optionally shifted in exposure
// (200 units span the map's dynamic range in stops).
#pragma once

#include "engine/base/BaseCommand.h"
#include "engine/kernels/ComposeData.h"
#include "engine/base/HDRGeometry.h"

namespace HDREngine {

class RenderingCommand : public BaseCommand<unsigned char>
{
public:
    bool doImpl() override;

    bool updateToneMappingChangeExposure(ComposeData<float> const* radiance, HDRRect<int> source, float exposure,
                                         BaseData<unsigned char>* target, HDRRect<int> targetRect);
    bool toneMapping_ChangeExposure_Partial(BaseData<unsigned char>* target, BaseData<float> const* in,
                                            HDRRect<int> rect, float shift, float highValue, float maximum,
                                            float blackValue);

    float m_exposure = 0;
    HDRRect<int> m_sourceRect{0, 0, 0, 0};
    HDRRect<int> m_targetRect{0, 0, 0, 0};
    ComposeData<float> const* m_radiance = nullptr;
    BaseData<unsigned char>* m_target = nullptr;
};

} // namespace HDREngine
