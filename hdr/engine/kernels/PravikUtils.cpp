#include "engine/kernels/PravikUtils.h"

#include "engine/base/EngineCheck.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace HDREngine {

namespace {

constexpr int kEntries8 = 256;
constexpr int kEntries16 = 65536;

struct TypeShape
{
    int channels;
    int maps;
    bool sixteenBit;
};

bool shapeOf(int imageType, TypeShape* shape)
{
    switch (imageType) {
    case 1: *shape = {4, 5, false}; return true;
    case 2:
    case 4:
    case 8:
    case 128: *shape = {3, 4, false}; return true;
    case 32: *shape = {1, 1, false}; return true;
    case 4096: *shape = {1, 1, true}; return true;
    case 8192: *shape = {3, 4, true}; return true;
    default: return false;
    }
}

size_t mapBytes(bool sixteenBit)
{
    return sixteenBit ? size_t(kEntries16) * sizeof(unsigned short) : size_t(kEntries8);
}

unsigned char* identityMaps(int count, bool sixteenBit)
{
    auto* maps = new (std::nothrow) unsigned char[size_t(count) * mapBytes(sixteenBit)];
    if (!maps)
        return nullptr;
    for (int m = 0; m < count; ++m) {
        if (sixteenBit) {
            auto* map = reinterpret_cast<unsigned short*>(maps + size_t(m) * mapBytes(true));
            for (int i = 0; i < kEntries16; ++i)
                map[i] = static_cast<unsigned short>(i);
        } else {
            unsigned char* map = maps + size_t(m) * mapBytes(false);
            for (int i = 0; i < kEntries8; ++i)
                map[i] = static_cast<unsigned char>(i);
        }
    }
    return maps;
}

// Result maps: entry i of channel j is master[map_(first + j)[i]].
template <typename Entry>
void composeMaps(Entry* target, Entry const* work, int channels, int first, int entries)
{
    Entry const* master = work;
    for (int j = 0; j < channels; ++j) {
        Entry const* map = work + size_t(first + j) * size_t(entries);
        Entry* out = target + size_t(j) * size_t(entries);
        for (int i = 0; i < entries; ++i)
            out[i] = master[map[i]];
    }
}

void fillResult(unsigned char* target, unsigned char* work, TypeShape const& shape)
{
    if (shape.maps == 1) {
        std::memcpy(target, work, mapBytes(shape.sixteenBit));
        return;
    }
    if (shape.sixteenBit)
        composeMaps(reinterpret_cast<unsigned short*>(target), reinterpret_cast<unsigned short const*>(work),
                    shape.channels, 1, kEntries16);
    else
        composeMaps(target, work, shape.channels, 1, kEntries8);
}

} // namespace

unsigned char* PravikUtils::createArbitraryMap(bool doubled, int count, bool sixteenBit)
{
    return identityMaps(doubled ? 2 * count : count, sixteenBit);
}

unsigned char* PravikUtils::createGrayMap(int count, bool sixteenBit)
{
    return identityMaps(count, sixteenBit);
}

void PravikUtils::level6ToMap(bool invert, unsigned short ib, unsigned short iw, unsigned short ob,
                              unsigned short ow, unsigned char* source, unsigned char* target, bool)
{
    const unsigned short span = static_cast<unsigned short>(iw - ib);
    const unsigned short outSpan = static_cast<unsigned short>(ow - ob);
    unsigned short step = 0, rem = 0;
    if (ib != iw) {
        step = static_cast<unsigned short>(255 / span);
        rem = static_cast<unsigned short>(255 % span);
    }
    unsigned short acc = static_cast<unsigned short>(span / 2);
    for (int i = 0; i < ib && i < kEntries8; ++i)
        target[i] = static_cast<unsigned char>(invert && ob == 0 ? 255 : ob);
    int k = 0;
    for (int i = ib; i <= iw && i < kEntries8; ++i) {
        const int sample = source[std::min(k, kEntries8 - 1)];
        target[i] = static_cast<unsigned char>(ob + (sample * int(outSpan) + 127) / 255);
        acc = static_cast<unsigned short>(acc + rem);
        int carry = 0;
        if (acc > span) {
            carry = 1;
            acc = static_cast<unsigned short>(acc - span);
        }
        k += step + carry;
    }
    for (int i = iw + 1; i < kEntries8; ++i)
        target[i] = static_cast<unsigned char>(invert && ow == 255 ? 0 : ow);
}

void PravikUtils::level6ToMap16Bit(bool invert, unsigned long ib8, unsigned long iw8, unsigned long ob8,
                                   unsigned long ow8, unsigned short* source, unsigned short* target)
{
    auto widen = [](unsigned long v) { return static_cast<long long>(std::trunc(double(v) / 255 * 65535)); };
    const long long ib = widen(ib8), iw = widen(iw8), ob = widen(ob8), ow = widen(ow8);
    const long long span = iw - ib;
    const long long outSpan = ow - ob;
    long long step = 0, rem = 0;
    if (ib != iw && span > 0) {
        step = 65535 / span;
        rem = 65535 % span;
    }
    long long acc = span / 2;
    for (long long i = 0; i < ib && i < kEntries16; ++i)
        target[i] = static_cast<unsigned short>(invert && ob == 0 ? 65535 : ob);
    long long k = 0;
    for (long long i = ib; i <= iw && i < kEntries16; ++i) {
        const long long sample = source[std::min<long long>(k, kEntries16 - 1)];
        target[i] = static_cast<unsigned short>(ob + (sample * outSpan + 32767) / 65535);
        acc += rem;
        long long carry = 0;
        if (acc > span) {
            carry = 1;
            acc -= span;
        }
        k += step + carry;
    }
    for (long long i = iw + 1; i < kEntries16; ++i)
        target[i] = static_cast<unsigned short>(invert && ow == 65535 ? 0 : ow);
}

void PravikUtils::calcLevelMap(unsigned char* maps, int count, int index, unsigned char* levels, bool invert,
                               bool sixteenBit)
{
    const size_t bytes = mapBytes(sixteenBit);
    unsigned char* target = maps + size_t(index) * bytes;
    unsigned char* source = maps + size_t(count + index) * bytes;
    if (sixteenBit)
        level6ToMap16Bit(invert, levels[0], levels[1], levels[2], levels[3], reinterpret_cast<unsigned short*>(source),
                         reinterpret_cast<unsigned short*>(target));
    else
        level6ToMap(invert, levels[0], levels[1], levels[2], levels[3], source, target, false);
}

void PravikUtils::calcGammaMap(unsigned char* maps, int count, int index, int gammaPercent, bool sixteenBit)
{
    const size_t bytes = mapBytes(sixteenBit);
    unsigned char* map = maps + size_t(count + index) * bytes;
    const int entries = sixteenBit ? kEntries16 : kEntries8;
    const double largest = entries - 1;
    auto set = [&](int i, double v) {
        if (sixteenBit)
            reinterpret_cast<unsigned short*>(map)[i] = static_cast<unsigned short>(v);
        else
            map[i] = static_cast<unsigned char>(v);
    };
    if (gammaPercent == 0) {
        std::memset(map, 0, bytes);
        set(entries - 1, largest);
        return;
    }
    const double exponent = 100.0 / gammaPercent;
    for (int i = 0; i < entries; ++i)
        set(i, gammaPercent == 100 ? i : std::trunc(std::pow(i / largest, exponent) * largest));
}

int PravikUtils::gammaPercentOf(int m)
{
    const int mid = m > 0 ? 128 + m * 126 / 100 : 128 + m * 127 / 100;
    if (mid == 127)
        return 100;
    return static_cast<int>(std::trunc(100 * std::log(0.5) / std::log(mid / 255.0)));
}

void PravikUtils::calcHighlight(unsigned char* maps, int count, int index, HMS const* a, unsigned char* levels,
                                bool invert, bool sixteenBit)
{
    const int h = a->highlight[index];
    if (h > 0) {
        levels[1] = static_cast<unsigned char>(255 - h * 255 / 100);
        levels[3] = 255;
    } else {
        levels[1] = 255;
        levels[3] = static_cast<unsigned char>(255 + h * 255 / 100);
    }
    if (levels[1] < levels[0])
        levels[1] = levels[0];
    if (levels[3] < levels[2])
        levels[3] = levels[2];
    calcLevelMap(maps, count, index, levels, invert, sixteenBit);
}

void PravikUtils::calcMidtone(unsigned char* maps, int count, int index, HMS const* a, unsigned char* levels,
                              bool invert, bool sixteenBit)
{
    calcGammaMap(maps, count, index, gammaPercentOf(a->midtone[index]), sixteenBit);
    calcLevelMap(maps, count, index, levels, invert, sixteenBit);
}

void PravikUtils::calcShadow(unsigned char* maps, int count, int index, HMS const* a, unsigned char* levels,
                             bool invert, bool sixteenBit)
{
    const int s = a->shadow[index];
    if (s > 0) {
        levels[0] = 0;
        levels[2] = static_cast<unsigned char>(s * 255 / 100);
    } else {
        levels[2] = 0;
        levels[0] = static_cast<unsigned char>(-s * 255 / 100);
    }
    if (levels[0] > levels[1])
        levels[0] = levels[1];
    if (levels[2] > levels[3])
        levels[2] = levels[3];
    calcLevelMap(maps, count, index, levels, invert, sixteenBit);
}

void PravikUtils::calcArbitraryMap(unsigned char* target, unsigned char* source, int imageType)
{
    TypeShape shape;
    if (!target || !source || !shapeOf(imageType, &shape))
        return;
    fillResult(target, source, shape);
}

bool PravikUtils::adjustHMS(tagDSTUNE* tune)
{
    if (!tune || !tune->adjustment)
        return false;
    const int type = tune->imageType;
    if ((type == 4 || type == 8 || type == 128) && !tune->aux)
        return false;
    TypeShape shape;
    const bool known = shapeOf(type, &shape);
    HDR_ENGINE_CHECK(known, "!\"Unsupport ImageType\"");
    std::unique_ptr<unsigned char[]> work(createArbitraryMap(true, shape.maps, shape.sixteenBit));
    std::unique_ptr<unsigned char[]> result(createGrayMap(shape.channels, shape.sixteenBit));
    if (!work || !result)
        return false;
    HMS const* a = tune->adjustment;
    for (int j = 0; j < shape.maps; ++j) {
        unsigned char levels[4] = {0, 255, 0, 255};
        calcHighlight(work.get(), shape.maps, j, a, levels, false, shape.sixteenBit);
        calcMidtone(work.get(), shape.maps, j, a, levels, false, shape.sixteenBit);
        calcShadow(work.get(), shape.maps, j, a, levels, false, shape.sixteenBit);
    }
    fillResult(result.get(), work.get(), shape);
    HDR_ENGINE_CHECK(type != 128, "!\"Unsupoort ImageType\"");
    if (*tune->result) {
        std::memcpy(*tune->result, result.get(), size_t(shape.channels) * mapBytes(shape.sixteenBit));
    } else {
        *tune->result = result.release();
    }
    return true;
}

bool PravikUtils::u32TuAction(unsigned int action, int value, void* adjustment, int imageType, void* aux,
                              void* aux2, void** result)
{
    if (action < 100 || action > 110 || !result)
        return false;
    tagDSTUNE tune{value, imageType, static_cast<HMS*>(adjustment), aux, aux2, result};
    HDR_ENGINE_CHECK(action == 100, "!\"Unsupport PravikUtils Mode\"");
    return adjustHMS(&tune);
}

} // namespace HDREngine
