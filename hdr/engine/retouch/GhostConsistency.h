// The physics the automatic ghost detection of three or more sources rests
// on. Once a frame's levels are linearised and divided by the frame's gain,
// a still pixel shows the same radiance in every frame wherever neither
// sample is clipped or lost in the floor; only the noise of the coding
// separates them, and that noise, seen in log radiance, is large in the
// shadows and small in the highlights. A moving object makes the frames
// that show it disagree with the frames that do not.
//
// Each sample becomes an interval of log radiance (in the middle frame's
// units) that the true radiance lies in with near certainty: a well-exposed
// level gives its value widened by its noise and a margin for a camera curve
// that is not quite the one assumed; a clipped level only says "at least",
// a level in the floor only "at most". Two frames agree at a pixel when
// their intervals overlap in every channel.
//
// The gains are measured from the frames themselves, as the median of the
// log-ratio of neighbouring frames over well-exposed pixel pairs: an object
// that covers a good part of one frame moves a median by next to nothing,
// where a mapping learnt by matching histograms bends towards it.
#pragma once

#include "engine/base/BaseData.h"

#include <array>
#include <vector>

namespace HDREngine {

namespace Ghost {

// Levels (8-bit; 16-bit samples use their high byte) from which a sample is
// trusted as a value; below kLowestLevel it is in the floor, above
// kHighestLevel it may be clipped.
constexpr unsigned kLowestLevel = 5;
constexpr unsigned kHighestLevel = 250;

struct Interval
{
    float low;
    float high;
};

// The natural log of the linear value the sRGB coding (the frames' coding,
// which the shipped camera curve follows) gives `level` (1 ... 255).
float logLinear(unsigned level);

// The interval of log radiance a sample of `level` in a frame of log gain
// `logGain` (relative to the middle frame) vouches for.
Interval sampleInterval(unsigned level, float logGain);

// The intervals of the samples of one channel of a frame of log gain
// `logGain`, looked up by the lowest and highest level their neighbourhood
// shows: alignment leaves up to a pixel of error, and compression and
// demosaicing smear a hard edge over a pixel or two, so a frame vouches for
// anything its 3 x 3 neighbourhood shows. Inside an object that differs
// from what lies behind it the whole neighbourhood still differs; only its
// outermost pixels go unmarked, which the mask's cleaning gives back.
struct LevelBounds
{
    float low[256];
    float high[256];

    explicit LevelBounds(float logGain);
    Interval range(unsigned lowest, unsigned highest) const { return {low[lowest], high[highest]}; }
};

// The lowest and highest 8-bit level (16-bit: high byte) of every sample's
// 3 x 3 neighbourhood (within the frame) in row `y`, per channel: 3 x width
// entries each; `scratch` is working room the caller keeps between rows.
template <typename T>
void neighbourhoodLevels(BaseData<T> const& frame, int y, unsigned char* lowest, unsigned char* highest,
                         std::vector<unsigned char>& scratch);

inline bool agree(Interval a, Interval b) { return a.low <= b.high && b.low <= a.high; }

// One pixel: `intervals` holds n frames × 3 channels, frame-major. The
// largest group of frames that agree with each other stands for the scene
// there (ties: the group found from the frame nearest `reference`); every
// frame outside it gets marked[frame] = true, the others false. Where the
// reference agrees with every frame (a still pixel) nothing is marked.
// `scratch` is working room the caller keeps between pixels.
void markDisagreeing(int n, int reference, Interval const* intervals, bool* marked, std::vector<int>& scratch);

// The log gains of n frames of equal size, per channel, relative to frame
// `reference`: neighbours are compared over a grid of at most about 2^18
// pixels, the median log-ratio of the pairs both well exposed giving their
// step; the steps are chained outwards from the reference. A neighbour pair
// with too few such pixels falls back to the ratio of its mean linear values.
template <typename T>
std::vector<std::array<float, 3>> logGains(std::vector<BaseData<T> const*> const& frames, int reference);

// Cleans a detection mask (0 or 255) in place: an opening of 3 × 3 drops
// what noise marks alone; a closing fills the pinholes an object leaves where
// its texture happens to match what lies behind it; connected regions
// smaller than the closing's own square are dropped; and what is left grows
// by `grow` pixels (a square's reach).
void cleanMask(BaseData<unsigned char>& mask, int grow);

} // namespace Ghost

} // namespace HDREngine
