// A catalogued JPEG master rendered the way the program renders it: the
// version's own tile stacks over the registered pipes decode the master's
// file bytes in the JPEG source stage, and the smallest level's histogram
// is built from them. libjpeg's decode of the same file is the reference.
#include "CameraTestSupport.h"
#include "TaskTestSupport.h"
#include "WriterFixture.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/MasterTable.h"
#include "library/versions/ImageMasterAsset.h"

#include "filters/base/HistogramAsset.h"
#include "image/BImage.h"
#include "image/TileSize.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"

#include <QRect>
#include <QSize>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QThread>

#include <algorithm>
#include <random>

using namespace writertest;

namespace {

class JpegMasterRenderTest : public WriterFixture
{
protected:
    // Renders the version's source stage over the whole image; the samples
    // that differ from libjpeg's decode (the first few reported), or -1
    // when a tile fails. `tiles` receives how many tiles there were.
    static int differingSamples(const Version& v, const DecodedJpeg& want, int* tiles = nullptr)
    {
        const AssetPtr<TileStack> stack(v->tileStack(0, true));
        if (!stack)
            return -1;
        const int step = stack->pipeline().step(QStringLiteral("JpegSrc"));
        if (step < 0)
            return -1;
        const QRect whole(0, 0, want.width, want.height);
        int count = 0, bad = 0;
        for (const AssetPtr<StackTile>& tile : stack->tilesIn(whole, step)) {
            if (wait(BaseAssetPtr(tile.get())) != 0) {
                ADD_FAILURE() << "tile " << tile->x() << "," << tile->y();
                return -1;
            }
            BImage* image = tile->image();
            if (!image || image->bytesPerChannel != 1)
                return -1;
            ++count;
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
        if (tiles)
            *tiles = count;
        return bad;
    }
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

        int tiles = 0;
        const int bad = differingSamples(v, want, &tiles);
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

// A JPEG master whose data stops anywhere in its scan, or just before its
// end-of-image marker: the source stage shows what libjpeg makes of the
// bytes (the rows past the cut filled as libjpeg fills them), and the
// master is marked undecodable exactly when libjpeg found the data ending
// early. Cut points are drawn from a fixed seed.
TEST_F(JpegMasterRenderTest, AJpegCutAnywhereRendersAsLibjpegReadsItAndIsMarked)
{
    const QByteArray whole = cameratest::makeJpeg(300, 200);
    const int scan = whole.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(scan, 0);
    std::mt19937 random(20261231);
    std::uniform_int_distribution<int> within(scan + 40, whole.size() - 3);
    QList<int> ends = {whole.size(), whole.size() - 2};
    for (int i = 0; i < 6; ++i)
        ends.append(within(random));
    for (int end : ends) {
        SCOPED_TRACE(testing::Message() << "cut at " << end << " of " << whole.size());
        const QByteArray bytes = whole.left(end);
        const DecodedJpeg want = decodeJpeg(bytes);
        ASSERT_TRUE(want.ok);
        const bool cut = want.warnings > 0;
        EXPECT_EQ(cut, end < whole.size());
        const Version v = catalogued(QStringLiteral("cut%1.jpg").arg(end), bytes);
        ASSERT_TRUE(v);
        EXPECT_EQ(differingSamples(v, want), 0);
        const AssetPtr<ImageMasterAsset> master(v->imageMaster());
        ASSERT_TRUE(master);
        // The pass tells the master as it closes, after its last tile.
        QElapsedTimer clock;
        clock.start();
        while (master->imageUndecodable.load() != cut && clock.elapsed() < 5000) {
            tasktest::drainNotifications();
            QThread::msleep(5);
        }
        EXPECT_EQ(master->imageUndecodable.load(), cut);
        EXPECT_EQ(CatalogTables::instance().masterTable().getItem(master->id()).undecodable, cut);
    }
}

} // namespace
