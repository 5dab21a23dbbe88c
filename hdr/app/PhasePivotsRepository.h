// The source pivots of a step, in merge order.
#pragma once

#include "app/HDRImage.h"

#include <QList>

class PhaseHDRImageScenePivot;

class PhasePivotsRepository
{
public:
    virtual ~PhasePivotsRepository() = default;

    virtual QList<PhaseHDRImageScenePivot*> allPivots() const = 0;
    // The current image of every pivot, in the order of allPivots().
    virtual QList<HDRImage> allHDRImages() const = 0;
};
