// The merge step's manager of the source pivots (one per source frame,
// ordered by brightness) and of the merge preview built from them. Only what
// the alignment calls is declared so far; the merge step completes it.
#pragma once

#include "app/HDRImageViewerBase.h"
#include "app/PhasePivotsRepository.h"

class MergeEnhancementManager : public PhasePivotsRepository
{
public:
    // Rebuilds the main merge pivot's image and the preview from the active
    // source's current image.
    virtual void updateMainPivotImages() = 0;
};
