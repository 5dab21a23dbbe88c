// The adjustments step's source: the composed image together with the
// radiance data it is re-rendered from.
#pragma once

#include "app/images/ComposedDataSet.h"
#include "app/images/PhaseImage.h"

#include <QSize>

class AdjustmentsInitializedPhaseImage : public PhaseImage
{
public:
    AdjustmentsInitializedPhaseImage(ComposedDataSet const& data, HDRImage const& image);
    AdjustmentsInitializedPhaseImage(ComposedDataSet const& data, HDRImage const& image, QSize const& sourceSize);
    ~AdjustmentsInitializedPhaseImage() override;

    ComposedDataSet const& dataSet() const { return m_data; }
    QSize const& sourceSize() const { return m_sourceSize; }

private:
    ComposedDataSet m_data;
    QSize m_sourceSize{-1, -1};
};
