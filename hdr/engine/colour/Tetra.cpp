#include "engine/colour/Tetra.h"

#include "engine/colour/ColorUtils.h"

#include <algorithm>
#include <cmath>

namespace HDREngine {

VTetra::VTetra() : m_initialized(false), m_separable(false), m_inputChannels(0), m_outputChannels(0), m_samples{}
{
    std::memset(m_description, 0, sizeof(m_description));
    for (int& offset : m_cornerOffsets)
        offset = 1;
}

VTetra::~VTetra() = default;

void VTetra::setDescription(char* text)
{
    std::memset(m_description, 0, sizeof(m_description));
    if (text)
        std::strncpy(m_description, text, sizeof(m_description) - 1);
}

bool VTetra::isInitialized() const
{
    return m_initialized;
}

bool VTetra::isSeparable() const
{
    if (!m_initialized)
        throw UninitializedTetra();
    return m_separable;
}

int VTetra::getNumberOfInputChannels() const
{
    if (!m_initialized)
        throw UninitializedTetra();
    return m_inputChannels;
}

int VTetra::getNumberOfOutputChannels() const
{
    if (!m_initialized)
        throw UninitializedTetra();
    return m_outputChannels;
}

int VTetra::getNumberOfSamplesPerAxis(int axis) const
{
    if (!m_initialized)
        throw UninitializedTetra();
    if (axis < 0 || axis > 4)
        throw BadChannelCount();
    return m_samples[axis];
}

void VTetra::getDescription(char* out) const
{
    std::memcpy(out, m_description, sizeof(m_description));
}

void VTetra::computeCornerOffsets()
{
    int strides[5];
    int stride = 1;
    for (int axis = 0; axis < 5; ++axis) {
        strides[axis] = stride;
        stride *= m_samples[axis];
    }
    const int corners = (1 << m_inputChannels) - 1;
    for (int k = 1; k <= corners; ++k) {
        int sum = 0;
        for (int axis = 0; axis < m_inputChannels; ++axis)
            if (k & (1 << axis))
                sum += strides[axis];
        m_cornerOffsets[k - 1] = m_outputChannels * sum;
    }
}

VTetraSamples::VTetraSamples()
{
    for (int& n : m_sampleCount)
        n = 2;
}

VTetraSamples::~VTetraSamples() = default;

int VTetraSamples::getSampleCount(int axis) const
{
    if (axis < 0 || axis > 4)
        throw VTetra::BadChannelCount();
    return m_sampleCount[axis];
}

namespace {

template <typename Samples, typename T>
void addIfPossible(Samples& samples, int axis, int& filled, T value)
{
    if (axis < 0 || axis > 4)
        return;
    const int n = samples.getSampleCount(axis);
    if (n < 2 || filled < 0 || filled >= n)
        return;
    int at = 0;
    while (at < filled && samples.getSample(axis, at) < value)
        ++at;
    if (at < filled && samples.getSample(axis, at) == value)
        return;
    for (int i = filled; i > at; --i)
        samples.setSample(axis, i, samples.getSample(axis, i - 1));
    samples.setSample(axis, at, value);
    ++filled;
}

template <typename Samples, typename T>
void fillLargestGap(Samples& samples, int axis, int& filled)
{
    if (filled < 2 || axis < 0 || axis > 4)
        return;
    const int n = samples.getSampleCount(axis);
    if (n < 2 || filled >= n)
        return;
    int best = 0;
    long largest = -1;
    for (int i = 0; i + 1 < filled; ++i) {
        const long gap = long(samples.getSample(axis, i + 1)) - long(samples.getSample(axis, i));
        if (gap > largest) {
            largest = gap;
            best = i;
        }
    }
    if (largest >= 2) {
        const long mid = (long(samples.getSample(axis, best)) + long(samples.getSample(axis, best + 1))) / 2;
        addIfPossible(samples, axis, filled, T(mid));
    }
}

template <typename Samples, typename T>
void buildSamples(Samples& samples, int axis, SColorSpecRGB const& spec, T lo, T hi, double M)
{
    if (axis < 0 || axis > 4)
        return;
    const int n = samples.getSampleCount(axis);
    if (n < 2)
        return;
    if (lo > hi)
        std::swap(lo, hi);
    int filled = 0;
    addIfPossible(samples, axis, filled, T(0));
    addIfPossible(samples, axis, filled, T(M));
    addIfPossible(samples, axis, filled, lo);
    addIfPossible(samples, axis, filled, hi);
    const int r = n - filled;
    for (int k = 1; k <= r; ++k) {
        const double t = double(k) / double(r + 1);
        const double d = ColorUtils::YtoD(ColorUtils::LtoY(t), spec);
        double v = std::trunc((d * (hi / M - lo / M) + lo / M) * (M + 0.9999));
        v = std::min(M, std::max(0.0, v));
        addIfPossible(samples, axis, filled, T(v));
    }
    // Narrow ranges are filled densely.
    for (long v = long(lo) + 1; v < long(hi) && filled < n; ++v)
        addIfPossible(samples, axis, filled, T(v));
    while (filled < n) {
        const int before = filled;
        fillLargestGap<Samples, T>(samples, axis, filled);
        if (filled == before)
            break;  // every gap is 1: nothing more can be placed
    }
}

} // namespace

void AddTetraSampleIfPossible(CTetraSamples8& samples, int axis, int& filled, unsigned char value)
{
    addIfPossible(samples, axis, filled, value);
}

void AddTetraSampleIfPossible(CTetraSamples16& samples, int axis, int& filled, unsigned short value)
{
    addIfPossible(samples, axis, filled, value);
}

void FillLargestGap(CTetraSamples8& samples, int axis, int& filled)
{
    fillLargestGap<CTetraSamples8, unsigned char>(samples, axis, filled);
}

void FillLargestGap(CTetraSamples16& samples, int axis, int& filled)
{
    fillLargestGap<CTetraSamples16, unsigned short>(samples, axis, filled);
}

void ColorUtils::BuildTetraSamples(CTetraSamples8& samples, int axis, SColorSpecRGB const& spec, unsigned char lo,
                                   unsigned char hi)
{
    buildSamples(samples, axis, spec, lo, hi, 255.0);
}

void ColorUtils::BuildTetraSamples(CTetraSamples16& samples, int axis, SColorSpecRGB const& spec, unsigned short lo,
                                   unsigned short hi)
{
    buildSamples(samples, axis, spec, lo, hi, 65535.0);
}

} // namespace HDREngine
