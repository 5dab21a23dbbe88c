// The browser's thumbnail images: the level a live thumbnail renders at,
// a stored JPEG's pixels as high bytes of the decoded samples, a thumbnail
// without source, and the requester told exactly once.
#include "TaskTestSupport.h"
#include "VersionFixture.h"
#include "WriterFixture.h"

#include "image/BImage.h"
#include "library/ThumbQImageAsset.h"
#include "library/VersionThumbAsset.h"
#include "library/VersionWriterAsset.h"
#include "pipe/StackTile.h"
#include "pipe/TileStack.h"

#include <QBuffer>
#include <QColor>

#include <algorithm>
#include <atomic>
#include <cmath>

using namespace writertest;

namespace {

// The browser's thumbnail task as far as the image asks of it.
class FakeThumbTask : public ReadyChild, public ThumbQImageRequester
{
public:
    FakeThumbTask() : ReadyChild(BaseAssetPtr(), Asset::s_allocator) {}
    void thumbComplete(ThumbQImageAsset*) override { told.fetch_add(1); }
    std::atomic<int> told{0};
};

class ThumbQImageTest : public WriterFixture
{
protected:
    void TearDown() override
    {
        VersionThumbAsset::installHotVersion(nullptr);
        WriterFixture::TearDown();
    }
};

} // namespace

TEST(ThumbQImageLevels, TheLongerSideIsHalvedToAtMost512AtMostFourTimes)
{
    const struct {
        QSize full;
        int level;
        QSize image;
    } cases[] = {{{4096, 2731}, 3, {512, 341}}, {{6000, 4000}, 4, {375, 250}}, {{500, 400}, 0, {500, 400}}};
    for (const auto& c : cases) {
        const int level = VersionWriterAsset::thumbMipLevel(std::max(c.full.width(), c.full.height()));
        EXPECT_EQ(level, c.level) << c.full.width();
        EXPECT_EQ(QSize(c.full.width() >> level, c.full.height() >> level), c.image);
    }
}

TEST_F(ThumbQImageTest, AStoredThumbnailGivesTheHighBytesOfItsDecodedSamples)
{
    const Version v = catalogued(QStringLiteral("s.dng"), pictureDng(160, 120));
    ASSERT_TRUE(v);
    ASSERT_EQ(write(v), 0);
    const AssetPtr<FakeThumbTask> task(new FakeThumbTask);
    const AssetPtr<ThumbQImageAsset> image(new ThumbQImageAsset(v));
    image->setRequester(BaseAssetPtr(task.get()));
    ASSERT_EQ(wait(BaseAssetPtr(image.get())), 0);
    EXPECT_EQ(task->told.load(), 1);
    ASSERT_EQ(image->image.size(), QSize(160, 120));

    // The same JPEG through a stack of its own, sample by sample.
    const AssetPtr<VersionThumbAsset> thumb(v->thumb());
    ASSERT_EQ(wait(BaseAssetPtr(thumb.get())), 0);
    ASSERT_EQ(thumb->state(), VersionThumbAsset::SourceStored);
    const AssetPtr<TileStack> stack = thumb->tileStack();
    ASSERT_TRUE(stack);
    int compared = 0;
    for (const AssetPtr<StackTile>& tile : stack->tilesIn(QRect(0, 0, 160, 120))) {
        ASSERT_EQ(wait(BaseAssetPtr(tile.get())), 0);
        const BImage* pixels = tile->image();
        ASSERT_TRUE(pixels);
        for (int y = tile->y(); y < std::min(120, tile->y() + pixels->height); ++y)
            for (int x = tile->x(); x < std::min(160, tile->x() + pixels->width); ++x) {
                const quint8* at = pixels->rowTable[y - tile->y()]
                                   + qint64(x - tile->x()) * pixels->nextPixel * pixels->bytesPerChannel;
                int rgb[3];
                for (int k = 0; k < 3; ++k) {
                    const quint8* sample =
                        at + (pixels->planar ? k * pixels->planeBytes : k * pixels->bytesPerChannel);
                    rgb[k] = pixels->bytesPerChannel == 2 ? *reinterpret_cast<const quint16*>(sample) >> 8 : *sample;
                }
                ASSERT_EQ(image->image.pixel(x, y), qRgb(rgb[0], rgb[1], rgb[2])) << x << "," << y;
                ++compared;
            }
    }
    EXPECT_EQ(compared, 160 * 120);
}

TEST_F(ThumbQImageTest, TheSettledHotVersionRendersLiveAtItsLevel)
{
    const Version v = catalogued(QStringLiteral("l.dng"), pictureDng(1030, 600));
    ASSERT_TRUE(v);
    VersionThumbAsset::installHotVersion([id = v->id()] { return id; });
    v->invalidateThumb(VersionAsset::ThumbHotSettled);
    const AssetPtr<ThumbQImageAsset> image(new ThumbQImageAsset(v));
    ASSERT_EQ(wait(BaseAssetPtr(image.get())), 0);
    EXPECT_EQ(AssetPtr<VersionThumbAsset>(v->thumb())->state(), VersionThumbAsset::SourceLive);
    EXPECT_EQ(image->image.size(), QSize(1030 >> 2, 600 >> 2)) << "1030 halves twice to 257";
    EXPECT_EQ(image->region(), QRect(0, 0, 257, 150));
}

TEST_F(ThumbQImageTest, WithoutSourceTheImageIsNullAndValid)
{
    const Version v = catalogued(QStringLiteral("n.dng"), pictureDng(96, 64));
    ASSERT_TRUE(v);
    ASSERT_EQ(write(v), 0);
    // A stored thumbnail that is no JPEG leaves the thumbnail without source.
    exec(QStringLiteral("UPDATE thumbDb.Thumb SET thumb = x'0102' WHERE id = %1").arg(v->versionRow().thumbID.row()));
    v->invalidateThumb(VersionAsset::ThumbWritten);
    const AssetPtr<FakeThumbTask> task(new FakeThumbTask);
    const AssetPtr<ThumbQImageAsset> image(new ThumbQImageAsset(v));
    image->setRequester(BaseAssetPtr(task.get()));
    ASSERT_EQ(wait(BaseAssetPtr(image.get())), 0);
    EXPECT_TRUE(image->valid());
    EXPECT_TRUE(image->image.isNull());
    EXPECT_EQ(task->told.load(), 1) << "told at the end of the task";
}

TEST_F(ThumbQImageTest, TheRequesterIsToldOnceOnFailureAndOnDestruction)
{
    {
        const AssetPtr<FakeThumbTask> task(new FakeThumbTask);
        const AssetPtr<ThumbQImageAsset> image(new ThumbQImageAsset(Version()));
        image->setRequester(BaseAssetPtr(task.get()));
        EXPECT_EQ(wait(BaseAssetPtr(image.get())), 1) << "no version, no thumbnail";
        EXPECT_TRUE(image->image.isNull());
        EXPECT_EQ(task->told.load(), 1);
    }
    const AssetPtr<FakeThumbTask> task(new FakeThumbTask);
    {
        const AssetPtr<ThumbQImageAsset> image(new ThumbQImageAsset(Version()));
        image->setRequester(BaseAssetPtr(task.get()));
    }
    EXPECT_EQ(task->told.load(), 1) << "told when the image went";
}

TEST_F(ThumbQImageTest, AStoredThumbnailIsShownFromItsOwnColourSpace)
{
    // The writer stores thumbnails in the first working space (Adobe RGB).
    // A stored one of known patches: greys and the red primary, which both
    // spaces share.
    const QColor patches[] = {QColor(64, 64, 64), QColor(128, 128, 128), QColor(192, 192, 192), QColor(200, 0, 0)};
    QImage stored(128, 32, QImage::Format_RGB32);
    for (int i = 0; i < 4; ++i)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                stored.setPixel(i * 32 + x, y, patches[i].rgb());
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(stored.save(&buffer, "JPEG", 100));
    const Version v = catalogued(QStringLiteral("c.dng"), pictureDng(96, 64));
    ASSERT_TRUE(v);
    ASSERT_EQ(write(v), 0);
    exec(QStringLiteral("UPDATE thumbDb.Thumb SET thumb = x'%1' WHERE id = %2")
             .arg(QString::fromLatin1(jpeg.toHex()))
             .arg(v->versionRow().thumbID.row()));
    v->invalidateThumb(VersionAsset::ThumbWritten);
    const AssetPtr<ThumbQImageAsset> image(new ThumbQImageAsset(v));
    ASSERT_EQ(wait(BaseAssetPtr(image.get())), 0);
    ASSERT_EQ(image->image.size(), QSize(128, 32));
    // Adobe's curve to light, then the sRGB curve of the default monitor;
    // the shared red primary is brighter in Adobe RGB (its share of white's
    // luminance is 0.2974 there, 0.2126 in sRGB).
    auto toScreen = [](int value, double gain = 1) {
        const double linear = std::min(1.0, gain * std::pow(value / 255.0, 563.0 / 256.0));
        const double encoded = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
        return int(std::lround(255 * encoded));
    };
    for (int i = 0; i < 4; ++i) {
        const QColor shown(image->image.pixel(i * 32 + 16, 16));
        const QColor wanted(toScreen(patches[i].red(), i == 3 ? 0.29738 / 0.21264 : 1), toScreen(patches[i].green()),
                            toScreen(patches[i].blue()));
        EXPECT_NEAR(shown.red(), wanted.red(), 4) << i;
        EXPECT_NEAR(shown.green(), wanted.green(), 4) << i;
        EXPECT_NEAR(shown.blue(), wanted.blue(), 4) << i;
    }
}
