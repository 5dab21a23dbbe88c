// Finds, per source of a bracket, the pixels where that source shows
// something the others say is not there (a moving object) and marks them in
// its remove-section mask. Two sources: the brighter one is marked where it
// is clearly darker than the darker one. Three or more: every source
// predicts the others through the comparametric tables learnt from the
// bracket's histograms; the source whose prediction energy sits just above
// the mean is the odd one out.
#pragma once

#include "engine/BaseCommand.h"
#include "engine/PaintBrushData.h"

#include <utility>

namespace HDREngine {

template <typename T>
class AutoBrushCommand : public BaseCommand<T>
{
public:
    // The list holds AutoBrushData<T> records in source order.
    bool doImpl() override;

    void autoBrushDiffExposure();
    // The source to mark for these energies (or -1) and the ratio it was
    // chosen by; all arithmetic wraps modulo 2^32 on purpose.
    static std::pair<int, double> comparePreDocEnerge(int count, unsigned int* energies);

private:
    void compareTwoSources();
    void analyzeHDRMotion();
    AutoBrushData<T>* source(std::size_t index) const { return static_cast<AutoBrushData<T>*>(this->imageList()[index]); }
};

extern template class AutoBrushCommand<unsigned char>;
extern template class AutoBrushCommand<unsigned short>;

} // namespace HDREngine
