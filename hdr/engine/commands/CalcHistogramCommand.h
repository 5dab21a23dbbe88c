// The histograms of the fine-tune chart: red, green, blue and luminosity
// counts of an interleaved RGB image, 256 bins each (16-bit samples by their
// high byte). Large images are sampled on a grid that keeps about 512 × 384
// counted pixels; the grey value comes from a 3-D lookup table built from
// the grey functor, not from the colour formulas per pixel.
#pragma once

#include "engine/base/BaseCommand.h"
#include "engine/colour/Tetra.h"

#include <cstdint>
#include <type_traits>

namespace HDREngine {

// Grey of one sRGB pixel: linearise, weigh by the luminance row of the
// D50-adapted sRGB primaries, encode with the sRGB curve again.
double srgbGreyOf(double r, double g, double b);

class RGBtoGrey8 : public VUserFunctor8
{
public:
    void operator()(unsigned char* in, unsigned char* out) override;
};

class RGBtoGrey16 : public VUserFunctor16
{
public:
    void operator()(unsigned short* in, unsigned short* out) override;
};

namespace HistogramDetail {
template <typename Sample>
struct Tables;
template <>
struct Tables<unsigned char>
{
    using Table = CTetra8;
    using Functor = RGBtoGrey8;
    static int bin(unsigned char v) { return v; }
};
template <>
struct Tables<unsigned short>
{
    using Table = CTetra16;
    using Functor = RGBtoGrey16;
    static int bin(unsigned short v) { return v >> 8; }
};
} // namespace HistogramDetail

// T is `unsigned char const` or `unsigned short const`: the command reads its
// one image and never writes it.
template <typename T>
class CalcHistogramCommand : public BaseCommand<T>
{
public:
    using Sample = std::remove_const_t<T>;
    enum Component { Red = 0, Green = 1, Blue = 2, Luminosity = 3 };

    bool doImpl() override
    {
        for (auto& component : m_histogram)
            for (auto& bin : component)
                bin = 0;
        if (this->imageList().empty() || !this->imageList().front())
            return false;
        BaseData<T>* image = this->imageList().front();
        if (image->colorCount() != 3 || !image->data() || image->width() <= 0 || image->height() <= 0)
            return false;
        const int width = image->width();
        const int height = image->height();
        const int columnStep = width < 1024 ? 1 : width / 512;
        const int rowStep = height < 768 ? 1 : height / 384;
        using Tables = HistogramDetail::Tables<Sample>;
        typename Tables::Functor functor;
        typename Tables::Table table;
        // Only the counted pixels of a row are looked up: the table reads
        // them in place, a column step apart.
        const int counted = (width + columnStep - 1) / columnStep;
        std::vector<Sample> grey;
        try {
            table.initialize(3, 1, 30, functor);
            grey.resize(std::size_t(counted));
        } catch (...) {
            return false;
        }
        for (int y = 0; y < height; y += rowStep) {
            Sample const* row = image->data() + std::size_t(y) * std::size_t(image->stride());
            table.transform(row, grey.data(), counted, 3 * columnStep, 1, true);
            for (int i = 0; i < counted; ++i) {
                Sample const* pixel = row + 3 * i * columnStep;
                ++m_histogram[Red][Tables::bin(pixel[0])];
                ++m_histogram[Green][Tables::bin(pixel[1])];
                ++m_histogram[Blue][Tables::bin(pixel[2])];
                ++m_histogram[Luminosity][Tables::bin(grey[std::size_t(i)])];
            }
        }
        return true;
    }

    std::uint64_t const (&histogram() const)[4][256] { return m_histogram; }

private:
    std::uint64_t m_histogram[4][256] = {};
};

} // namespace HDREngine
