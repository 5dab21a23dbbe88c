#include "app/scene/phases/AdjustmentsInitializedPhaseImage.h"

#include "app/scene/phases/PhaseHDRImageScenePivot.h"

AdjustmentsInitializedPhaseImage::AdjustmentsInitializedPhaseImage(ComposedDataSet const& data, HDRImage const& image)
    : PhaseImage(image, PhaseHDRImageScenePivot::Initialized), m_data(data)
{
}

AdjustmentsInitializedPhaseImage::AdjustmentsInitializedPhaseImage(ComposedDataSet const& data, HDRImage const& image,
                                                                   QSize const& sourceSize)
    : PhaseImage(image, PhaseHDRImageScenePivot::Initialized), m_data(data), m_sourceSize(sourceSize)
{
}

AdjustmentsInitializedPhaseImage::~AdjustmentsInitializedPhaseImage() = default;
