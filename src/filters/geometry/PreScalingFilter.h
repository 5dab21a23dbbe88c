// The "PreScalingFilter" stage: resamples RAW images whose sensor pixels are
// not square by the camera reader's horizontal and vertical factors, with
// bilinear interpolation. Ordinary cameras have both factors 1 and the stage
// does not run.
#pragma once

#include "pipe/engine/PipeFilter.h"

class PreScalingFilter : public PipeFilter
{
public:
    QString name() override;
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isLargeRadius(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isPixelSource(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    QSize size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    // The identity: the pixel-aspect correction is not a change of geometry
    // for the rest of the pipe.
    QTransform transform(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    QList<BaseAssetPtr> prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                      StackTile& tile) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

    // Input to output positions for an input of size `in`, about the centre.
    QTransform createTransform(ProcessingSettings const& settings, PipeSettings const& pipe, QSize const& in);

    // Makes sure the camera reader has parsed the maker data of the image's
    // EXIF, once per reader; may block the calling worker on both assets.
    static void validateCameraReader(PipeSettings const& pipe);

private:
    // False (logged) without a camera-reader or EXIF asset.
    static bool validate(PipeSettings const& pipe);
};
