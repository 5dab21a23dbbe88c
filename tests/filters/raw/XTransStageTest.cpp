// An X-Trans sensor through the raw stages: the source leaves full-size
// tiles to the demosaic, which hands them to the Fuji reader (on the
// processor and from the OpenCL twin alike); reduced levels are binned by
// the reader.
#include "RawPipeSupport.h"

#include "cameras/makers/FujiReader.h"
#include "filters/raw/DemosaicCLFilter.h"
#include "filters/raw/DemosaicFilter.h"

#include <gtest/gtest.h>

using filtertest::ManagerScope;
using filtertest::RawPipe;
using filtertest::sample;

namespace {

constexpr char kPattern[6][7] = {"GGRGGB", "GGBGGR", "BRGRBG", "GGBGGR", "GGRGGB", "RBGBRG"};
constexpr quint16 kColour[3] = {2500, 6000, 1200};

class XTransReader : public FujiReader
{
public:
    XTransReader() : FujiReader(BString(""))
    {
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c)
                facts().xtrans[size_t(r)][size_t(c)] = char(kPattern[r][c] == 'R' ? 0 : (kPattern[r][c] == 'G' ? 1 : 2));
        xTrans = true;
    }
};

} // namespace

TEST(XTransStage, ReaderDemosaicsAndBinsFlatColour)
{
    struct Case
    {
        int mip;
        bool openCL;
    } cases[] = {{0, false}, {0, true}, {1, false}, {2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mip " << c.mip << (c.openCL ? " OpenCL" : ""));
        ManagerScope scope(c.openCL);
        RawPipe f(0, 66, 62, 66);
        XTransReader reader;
        reader.rawWidth = 66;
        reader.rawHeight = 62;
        reader.cropLeft = 1;
        reader.cropTop = 2;
        reader.cropRight = 64;
        reader.cropBottom = 60;
        f.otherReader = &reader;
        std::vector<quint16> samples(size_t(66) * 62, 0);
        for (int y = 2; y <= 60; ++y)
            for (int x = 1; x <= 64; ++x)
                samples[size_t(y * 66 + x)] = kColour[size_t(reader.getRawRGB(y - 2, x - 1))];
        f.fill(samples);
        DemosaicFilter cpu;
        DemosaicCLFilter twin;
        f.add(c.openCL ? static_cast<PipeFilter*>(&twin) : &cpu);
        AssetPtr<StackTile> tile = f.run(c.mip);
        ASSERT_EQ(tile->status(), 0);
        BImage* image = tile->image();
        ASSERT_TRUE(image && image->numChannels == 3);
        const int w = 64 >> c.mip, h = 59 >> c.mip;
        for (int k = 0; k < 3; ++k)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(sample(image, k, x, y), kColour[k]) << "channel " << k << " at " << x << "," << y;
    }
}
