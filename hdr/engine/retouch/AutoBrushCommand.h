// Finds, per source of a bracket, the pixels where that source shows
// something the others say is not there (a moving object) and marks them in
// its remove-section mask. Two sources: the brighter one is marked where it
// is clearly darker than the darker one. Three or more: every source
// predicts the others through the comparametric tables learnt from the
// bracket's histograms; the source whose prediction energy sits just above
// the mean, and clearly above the energy before it, is the candidate. It is
// marked only where some other source disagrees with it and no source
// disagrees with more of the others, so a still scene, or the sources a
// moving object leaves alone, are not marked.
#pragma once

#include "engine/base/BaseCommand.h"
#include "engine/kernels/PaintBrushData.h"

#include <cstdint>
#include <utility>

namespace HDREngine {

class CExposureHistory;

template <typename T>
class AutoBrushCommand : public BaseCommand<T>
{
public:
    // The list holds AutoBrushData<T> records in source order.
    bool doImpl() override;

    void autoBrushDiffExposure();
    // The source to mark for these energies (or -1) and the ratio it was
    // chosen by: the energy just above the mean, when it rises by more than
    // 15 % over the energy before it. Signed arithmetic throughout.
    static std::pair<int, double> comparePreDocEnerge(int count, std::int64_t const* energies);

    // How many other sources disagree with `source`: a level of theirs,
    // predicted from it through the tables, lies clearly off what they show
    // in some channel. `observed` holds the n levels of channel 0, then 1,
    // then 2; `predicted` is scratch of the same size.
    static int disagreements(
        CExposureHistory const& history, int n, int source, unsigned const* observed, unsigned* predicted);
    // True when some source disagrees with `source` and no source disagrees
    // with more of the others than it does.
    static bool isOddOneOut(
        CExposureHistory const& history, int n, int source, unsigned const* observed, unsigned* predicted);

private:
    void compareTwoSources();
    void analyzeHDRMotion();
    AutoBrushData<T>* source(std::size_t index) const { return static_cast<AutoBrushData<T>*>(this->imageList()[index]); }
};

extern template class AutoBrushCommand<unsigned char>;
extern template class AutoBrushCommand<unsigned short>;

} // namespace HDREngine
