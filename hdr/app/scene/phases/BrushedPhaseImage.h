// The phase image that marks a source as brushed: a copy of the source's
// image below it, with the source's brush record (shared).
#pragma once

#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "app/images/PhaseImage.h"
#include "app/images/PreviewBrushData.h"

class BrushedPhaseImage : public PhaseImage
{
public:
    BrushedPhaseImage(HDRImage const& image, PreviewBrushData const& brush)
        : PhaseImage(image, MergeEnginePhases::Brushed), m_brush(brush)
    {
    }
    ~BrushedPhaseImage() override = default;

    PreviewBrushData const& brushData() const { return m_brush; }

private:
    PreviewBrushData m_brush;
};
