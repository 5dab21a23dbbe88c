// Finds, per source of a bracket, the pixels where that source shows
// something the others say is not there (a moving object) and marks them in
// its remove-section mask. Two sources: the brighter one is marked where it
// is clearly darker than the darker one. Three or more: every source's
// samples are brought to one radiance scale (GhostConsistency.h); at each
// pixel the source that agrees with the most others stands for the scene,
// every source that disagrees with it is marked, and the masks are cleaned
// of what noise alone marks. A still scene, or the sources a moving object
// leaves alone, are thus not marked.
#pragma once

#include "engine/base/BaseCommand.h"
#include "engine/kernels/PaintBrushData.h"

#include <cstddef>

namespace HDREngine {

template <typename T>
class AutoBrushCommand : public BaseCommand<T>
{
public:
    // The list holds AutoBrushData<T> records in source order.
    bool doImpl() override;

    void autoBrushDiffExposure();

private:
    void compareTwoSources();
    void analyzeHDRMotion();
    AutoBrushData<T>* source(std::size_t index) const { return static_cast<AutoBrushData<T>*>(this->imageList()[index]); }
};

extern template class AutoBrushCommand<unsigned char>;
extern template class AutoBrushCommand<unsigned short>;

} // namespace HDREngine
