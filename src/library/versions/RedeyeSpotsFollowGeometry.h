// The derived red-eye spot lists follow every change of the geometry they
// depend on. A version keeps its spots three times: as placed
// ("redeyeTrack", the image entering the rotation), on the straightened
// canvas ("redeyeTrackStra") and in the crop ("redeyeTrackCrop"). Whatever
// changes the spots, the rotation or the crop (a tool, a panel, a slider of
// the tools panel) must bring both derived lists along in the same change,
// or the red-eye stage corrects places where there are no eyes.
//
// The lists are computed from the state after the change, through the
// pipe's own stages from the rotation up to the crop, so they always name
// the canvas and the crop rectangle the pipe renders. With the crop off the
// cropped list is a copy of the straightened one: the stage reads the
// cropped list whenever its image has the crop's aspect, which an uncropped
// image always has.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QTransform>

class BaseOptionList;
class ImagePipeline;
class OptionList;

namespace RedeyeSpots
{
// Whether a change moves the derived lists: it holds "redeyeTrack",
// "rotateangle" or an option that places or sizes the crop.
bool touched(const BaseOptionList& change);

// The geometry between the image entering the rotation and the crop.
struct Geometry
{
    // Source pixels to canvas pixels, and the canvas.
    QTransform toCanvas;
    QSize canvas;
    // Whether the crop stage cuts, and its rectangle on the canvas.
    bool cropped = false;
    QRect crop;
};
// The geometry the pipe's stages give for the base options `after`, from
// an image of `entering` pixels.
Geometry geometry(const BaseOptionList& after, const QSize& entering, ImagePipeline& pipeline);

struct Lists
{
    QString straightened;
    QString cropped;
};
Lists derive(const QString& track, const QSize& entering, const Geometry& geometry);

// When `change` touches the lists, writes both into it, computed from
// `current` (the version's base options) with the change laid over them.
// Changes nothing when the image has no area.
void apply(const BaseOptionList& current, OptionList* change, const QSize& entering, ImagePipeline& pipeline);
} // namespace RedeyeSpots
