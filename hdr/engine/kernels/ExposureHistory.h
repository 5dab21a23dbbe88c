// Which level each exposure shows where another exposure shows level v: a
// mapping learnt by matching cumulative histograms, used to predict what a
// masked (ghosted) exposure would have recorded from the unmasked ones.
#pragma once

#include <memory>

namespace HDREngine {

class CExposureHistory
{
public:
    explicit CExposureHistory(int n);
    CExposureHistory(CExposureHistory const&) = delete;
    CExposureHistory& operator=(CExposureHistory const&) = delete;

    // Cumulative histograms per channel: n x 256 counts, exposure k at 256 k.
    void InitializeExposureHistory(unsigned const* red, unsigned const* green, unsigned const* blue);
    void SetPixel_I(int n, int channel, unsigned const* levels);
    void SetInterpolatedPixels(int n, int channel, unsigned const* current, unsigned const* previous,
                               unsigned* work);
    bool GetPixel(int n, int channel, unsigned* levels, int first, int last) const;

    // The record of level v of exposure i: word 0 is 1 once filled, words
    // 1 ... n-1 the other exposures' levels in order.
    unsigned const* record(int channel, int exposure, unsigned level) const;

private:
    unsigned* recordOf(int channel, int exposure, unsigned level) const;
    void fillFrom(unsigned const* record, int owner, unsigned* levels, int keep1, int keep2) const;

    int m_count;
    std::unique_ptr<unsigned[]> m_offsets;
    std::unique_ptr<unsigned[]> m_tables[3];
};

} // namespace HDREngine
