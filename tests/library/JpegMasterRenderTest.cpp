// A catalogued JPEG master rendered the way the program renders it: the
// version's own tile stacks over the registered pipes decode the master's
// file bytes in the JPEG source stage, and the smallest level's histogram
// is built from them. libjpeg's decode of the same file is the reference.
#include "CameraTestSupport.h"
#include "WriterFixture.h"

#include "filters/base/HistogramAsset.h"
#include "image/BImage.h"
#include "image/TileSize.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <algorithm>

using namespace writertest;

namespace {

class JpegMasterRenderTest : public WriterFixture
{
};

TEST_F(JpegMasterRenderTest, SourceStageDecodesTheMastersBytesAsLibjpegDoes)
{
    struct Case
    {
        int width, height;
    };
    // Smaller than one tile, and a grid of several tiles with partial ones.
    for (const Case& c : {Case{96, 64}, Case{600, 300}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const QByteArray bytes = cameratest::makeJpeg(c.width, c.height);
        const DecodedJpeg want = decodeJpeg(bytes);
        ASSERT_TRUE(want.ok);
        ASSERT_EQ(want.warnings, 0);
        const Version v = catalogued(QStringLiteral("photo%1.jpg").arg(c.width), bytes);
        ASSERT_TRUE(v);
        ASSERT_EQ(v->masterFullSize(), QSize(want.width, want.height));

        const AssetPtr<TileStack> stack(v->tileStack(0, true));
        ASSERT_TRUE(stack);
        const int step = stack->pipeline().step(QStringLiteral("JpegSrc"));
        ASSERT_GE(step, 0);
        const QRect whole(0, 0, want.width, want.height);
        int tiles = 0, bad = 0;
        for (const AssetPtr<StackTile>& tile : stack->tilesIn(whole, step)) {
            ASSERT_EQ(wait(BaseAssetPtr(tile.get())), 0) << "tile " << tile->x() << "," << tile->y();
            BImage* image = tile->image();
            ASSERT_TRUE(image);
            ASSERT_EQ(image->bytesPerChannel, 1);
            ++tiles;
            const int yEnd = std::min(tile->y() + image->height, want.height);
            const int xEnd = std::min(tile->x() + image->width, want.width);
            for (int y = tile->y(); y < yEnd; ++y)
                for (int x = tile->x(); x < xEnd; ++x)
                    for (int k = 0; k < 3; ++k) {
                        const quint8 got = image->origin8[qint64(y - tile->y()) * image->rowBytes
                                                          + qint64(k) * image->planeBytes + (x - tile->x())];
                        const quint8 expected = want.rgb[(size_t(y) * size_t(want.width) + size_t(x)) * 3 + size_t(k)];
                        if (got != expected && ++bad < 5)
                            ADD_FAILURE() << "at " << x << "," << y << " k " << k << ": " << int(got) << " not "
                                          << int(expected);
                    }
        }
        // Other suites of this binary may have set a smaller tile edge.
        const int tw = TileSize::s_width, th = TileSize::s_height;
        EXPECT_EQ(tiles, ((want.width + tw - 1) / tw) * ((want.height + th - 1) / th));
        EXPECT_EQ(bad, 0);

        // The auto-level histogram at the smallest level counts every pixel
        // its stage has there.
        const AssetPtr<HistogramAsset> histogram(v->autoLevelHistogram());
        ASSERT_TRUE(histogram);
        ASSERT_EQ(histogram->mip(), 4);
        ASSERT_EQ(wait(BaseAssetPtr(histogram)), 0);
        const QRect level = histogram->rect();
        ASSERT_FALSE(level.isEmpty());
        EXPECT_EQ(histogram->data.total, quint32(level.width() * level.height()));
        quint32 counted = 0;
        for (quint32 n : histogram->data.counts[HistogramAssetData::kLuminance])
            counted += n;
        EXPECT_EQ(counted, histogram->data.total);
    }
}

} // namespace
