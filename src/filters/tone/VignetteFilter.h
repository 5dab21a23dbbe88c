// The "Positive Vignette" and "Negative Vignette" stages: a radial gain
// (1 + a·ρ⁴·ρ^(4p))² centred on the image as it is at the stage, ρ the
// distance from the centre over the half-diagonal. The positive instance
// stands early and brightens corners (fall-off correction); the negative one
// stands after the crop and darkens them; the amount's sign picks the one
// that acts.
#pragma once

#include "pipe/engine/PipeFilter.h"

class VignetteFilter : public PipeFilter
{
public:
    explicit VignetteFilter(bool positive) : m_positive(positive) {}

    QString name() override;
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isSlow(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isPixelSource(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    QSize size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

    // Applies the gain to the padded tile whose first unbordered pixel sits
    // at `origin` of an image of `imageSize`.
    static void apply(BImage* image, QPoint origin, QSize imageSize, int radius, float amount);

private:
    bool m_positive;
};
