// The computing step of a fine-tune task: given the task's image, engine and
// options, make the changed image and, for the retouch and geometry tools,
// keep in the task's options wrapper what it takes to take the change back.
// Adjustments keep nothing: their undo is computed again from an image the
// history keeps. Pixel tools keep the pixels they overwrite in a swap-file
// block; their undo and redo are one and the same exchange of that block with
// the image, which leaves the block holding the other state each time.
#pragma once

#include "app/options/CloneBrushOptions.h"
#include "app/options/ContinuousOptionsWrapper.h"
#include "app/options/UndoPixelOptionsWrapper.h"
#include "app/images/HDRImage.h"
#include "app/images/HDRPixels.h"
#include "app/tasks/TaskCreateable.h"

#include <QRect>

class BlemishFixerOptions;
class ImageCloneBrushEngine;
class ProgressDelegate;
class RedEyeOptions;
class ThinifyOptions;
template <typename Tag>
class WhiteningClickOptions;

// The running task calls the engine's adjust() itself.
struct AdjustmentRunningTrait
{
};

// The running task calls the engine's apply() itself.
struct ApplyRunningTrait
{
};

namespace Private {

// What one click or dab can change, before clipping to the image.
struct SavedRegion
{
    static QRect of(HDRImage const& image, RedEyeOptions const& options);
    static QRect of(HDRImage const& image, BlemishFixerOptions const& options);
    static QRect of(HDRImage const& image, SuntanBrushOptions const& options);
    // Thinify, toothbrush and eye drop change the whole picture.
    template <typename Options>
    static QRect of(HDRImage const& image, Options const&)
    {
        return QRect(0, 0, image.width(), image.height());
    }
};

// Cuts `region` (clipped to the image) into a new swap-file block and files it
// in `wrapper` with the clipped corner as origin.
template <typename Options>
void saveRegion(HDRImage const& image, QRect const& region, UndoPixelOptionsWrapper<Options>& wrapper)
{
    HDRPixels saved;
    ConversionManipulater<HDRPixels>(region, &saved) << image;
    wrapper.setPixels(saved);
    wrapper.setOrigin((region & QRect(0, 0, image.width(), image.height())).topLeft());
}

// The exchange that both undoes and redoes a pixel record, in the image's own
// format. A record without a block (a stroke that touched nothing) is no
// change either way.
void exchangeAt(HDRImage& image, QPoint const& origin, HDRPixels& pixels);
void exchangeWhole(HDRImage& image, HDRPixels& pixels);

struct RotateRunningTrait
{
    // 90 turns one way (direction 0), every other angle the other way.
    static HDRImage rotate(HDRImage const& image, double const& angle, ProgressDelegate* delegate);

    template <typename Engine>
    static HDRImage process(HDRImage const& image, Engine*, double const& angle, ProgressDelegate* delegate)
    {
        return rotate(image, angle, delegate);
    }
};

template <TaskCreateable::TaskType Kind>
struct UndoPixelOptionsRunningTrait
{
    // Undo and redo: in place on the pivot's current image.
    template <typename Engine, typename Options>
    static HDRImage process(HDRImage& image, Engine*, UndoPixelOptionsWrapper<Options>& wrapper, ProgressDelegate*)
    {
        exchangeAt(image, wrapper.origin(), wrapper.pixels());
        return image;
    }
};

template <>
struct UndoPixelOptionsRunningTrait<TaskCreateable::Do>
{
    // Red eye, blemish, thinify, toothbrush, eye drop: on the task's copy.
    template <typename Engine, typename Options>
    static HDRImage process(HDRImage const& image, Engine* engine, UndoPixelOptionsWrapper<Options>& wrapper,
                            ProgressDelegate* delegate)
    {
        UndoPixelOptionsWrapper<Options> filled(wrapper.options());
        saveRegion(image, SavedRegion::of(image, wrapper.options()), filled);
        const HDRImage result = engine->apply(image, wrapper.options(), delegate);
        wrapper = filled;
        return result;
    }

    // A suntan dab paints the pivot's current image in place.
    static HDRImage process(HDRImage& image, ImageCloneBrushEngine* engine,
                            UndoPixelOptionsWrapper<SuntanBrushOptions>& wrapper, ProgressDelegate* delegate);
};

template <TaskCreateable::TaskType Kind>
struct CropUndoPixelOptionsRunningTrait
{
    template <typename Engine, typename Options>
    static HDRImage process(HDRImage& image, Engine*, UndoPixelOptionsWrapper<Options>& wrapper, ProgressDelegate*)
    {
        exchangeWhole(image, wrapper.pixels());
        return image;
    }
};

template <>
struct CropUndoPixelOptionsRunningTrait<TaskCreateable::Do>
{
    // Straighten and crop: the whole picture is saved, the result is new.
    template <typename Engine, typename Options>
    static HDRImage process(HDRImage const& image, Engine* engine, UndoPixelOptionsWrapper<Options>& wrapper,
                            ProgressDelegate* delegate)
    {
        const HDRPixels saved = HDRPixels::fromStoredHDRImage(image);
        const HDRImage result = engine->adjust(image, wrapper.options(), delegate);
        wrapper = UndoPixelOptionsWrapper<Options>(wrapper.options(), saved, QPoint(0, 0));
        return result;
    }
};

template <TaskCreateable::TaskType Kind>
struct CloneBrushRunningTrait
{
    static HDRImage process(HDRImage& image, ImageCloneBrushEngine*, CloneBrushStrokeWrapper& wrapper,
                            ProgressDelegate*)
    {
        exchangeAt(image, wrapper.record().origin(), wrapper.record().pixels());
        return image;
    }
};

template <>
struct CloneBrushRunningTrait<TaskCreateable::Do>
{
    // One dab, in place. The first dab of a stroke stores the whole picture,
    // the last cuts the stroke's touched rectangle out of that store.
    // LogicException for a stroke dab without the stroke's pair.
    static HDRImage process(HDRImage& image, ImageCloneBrushEngine* engine, CloneBrushStrokeWrapper& wrapper,
                            ProgressDelegate* delegate);
};

} // namespace Private
