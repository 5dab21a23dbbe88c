// A scene pivot that holds a stack of phase images of one source and shows
// the top one. Only the operations the alignment needs are declared so far;
// the scene pivots and their scenes complete it.
#pragma once

#include "app/HDRImage.h"

class PhaseImage;

class PhaseHDRImageScenePivot
{
public:
    virtual ~PhaseHDRImageScenePivot() = default;

    // The image of the top phase.
    virtual HDRImage current() const = 0;
    virtual PhaseImage* topPhase() const = 0;
    virtual PhaseImage* phaseImageByPhase(unsigned int phase) const = 0;
    // Takes ownership; replaces an image of the same phase and puts it on top.
    virtual void setImage(PhaseImage* image) = 0;
    // Deletes the image of that phase and every image above it.
    virtual void revertByPhase(unsigned int phase) = 0;
};
