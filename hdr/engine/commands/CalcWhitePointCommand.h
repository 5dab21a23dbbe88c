// The automatic white point: samples of medium lightness sorted by chroma,
// and the average of the least chromatic ones, in the image's channel units.
#pragma once

#include "engine/base/BaseCommand.h"

#include <cstdint>
#include <unordered_map>
#include <memory>
#include <vector>

namespace HDREngine {

template <typename T>
class CLabHistogram
{
public:
    struct Entry
    {
        int count = 0;
        unsigned short red = 0, green = 0, blue = 0;
        int L = 0, a = 0, b = 0;
    };
    // Entries in the order their colours were first met.
    struct Bucket
    {
        int capacity = 1000;
        std::vector<Entry> entries;
    };
    static constexpr int Buckets = 2001;  // chroma in tenths, 0 ... 200.0

    bool CreateHistogram(BaseData<T const>* source);
    bool AddSampledPixel(unsigned short red, unsigned short green, unsigned short blue, int L, int a, int b);
    bool GetFirstNNO(unsigned short (&out)[3]) const;

    // The colour key of a sample: red 2^32 + green 2^16 + blue.
    static std::int64_t key(unsigned short red, unsigned short green, unsigned short blue)
    {
        return (std::int64_t(red) << 32) + (std::int64_t(green) << 16) + blue;
    }

    BaseData<T const>* m_source = nullptr;
    int m_maxSamples = 300000;
    int m_countPercent = 5;
    int m_chromaPercent = 25;
    int m_maxLightness = 90;
    int m_minLightness = 30;
    int m_maxBucket = 0;
    std::int64_t m_sampleCount = 0;
    std::vector<std::unique_ptr<Bucket>> m_buckets;  // empty until CreateHistogram
    std::vector<std::unordered_map<std::int64_t, int>> m_keyIndex;  // per bucket: colour -> entry
};

template <typename T>
class CalcWhitePointCommand;

template <typename T>
class CalcWhitePointCommand<T const> : private BaseCommand<T const>
{
public:
    explicit CalcWhitePointCommand(BaseData<T const>* source) : m_source(source) {}

    bool doImpl() override;
    bool found() const { return m_found; }

    BaseData<T const>* m_source;
    unsigned short m_red = 0, m_green = 0, m_blue = 0;

private:
    bool m_found = false;
};

} // namespace HDREngine
