// The "SpatialDistortion" stage: corrects radial lens distortion and
// lateral chromatic aberration, and applies a version's free rotation
// (straightening). A rotation enlarges the canvas to the bounding box of the
// rotated image; a lens correction keeps the size. Each output tile pulls its
// pixels from the previous step's tiles, with bilinear interpolation.
#pragma once

#include "pipe/engine/PipeFilter.h"

#include <QRect>

class OptionList;
struct warpCoeff_tag;

class SpatialDistortionFilter : public PipeFilter
{
public:
    QString name() override;
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isSlow(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isLargeRadius(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isPixelSource(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    QSize size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    QTransform transform(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    QList<BaseAssetPtr> prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                      StackTile& tile) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

    // Lens or chromatic-aberration correction asked for with a coefficient
    // that changes something. Throws BError 1002 for a null list.
    static bool isWarpOn(OptionList const* list);
    // "rotateangle" in radians, 0 when the list holds no value. Throws
    // BError 1002 for a null list.
    static double rotateAngleRadians(OptionList const* list);
    // Rotation by `angle` about the image's centre (integer halves), moved
    // so that the rotated image's bounding box starts at (0, 0); the
    // identity for an angle of exactly 0.
    static QTransform createTransform(double angle, QSize const& size);
    // The radial coefficients the options ask for on an input of `in`.
    static warpCoeff_tag coefficients(OptionList const* list, QSize const& in);

    // The input pixels a tile needs, with the lens correction and with the
    // rotation alone.
    QRect warpROI(PipeSettings const& pipe, StackTile& tile, OptionList const* list);
    QRect rotateROI(PipeSettings const& pipe, StackTile& tile, OptionList const* list);
    // Fills the tile's image; `scale` multiplies the radial factor.
    void radialWarp(PipeSettings const& pipe, StackTile& tile, warpCoeff_tag coeff, float scale, float angle);
};
