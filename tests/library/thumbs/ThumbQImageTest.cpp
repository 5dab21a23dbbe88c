// The browser's thumbnail images: the level a live thumbnail renders at,
// a stored JPEG's pixels as high bytes of the decoded samples (decoded
// directly, the same as through the JPEG's own stack, also for random JPEGs
// under every display state and for broken ones), a thumbnail without
// source, and the requester told exactly once.
#include "TaskTestSupport.h"
#include "VersionFixture.h"
#include "WriterFixture.h"

#include "filters/color/WorkingToMonitor.h"
#include "image/BImage.h"
#include "library/thumbs/ThumbQImageAsset.h"
#include "library/thumbs/VersionThumbAsset.h"
#include "library/thumbs/VersionWriterAsset.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"

#include <QBuffer>
#include <QColor>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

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
        WorkingToMonitor::setDisplayState(WorkingToMonitor::DisplayState());
        VersionThumbAsset::installHotVersion(nullptr);
        WriterFixture::TearDown();
    }

    // Puts `jpeg` in the version's Thumb row and lets its thumbnail choose
    // again.
    void storeThumb(const Version& v, const QByteArray& jpeg)
    {
        exec(QStringLiteral("UPDATE thumbDb.Thumb SET thumb = x'%1' WHERE id = %2")
                 .arg(QString::fromLatin1(jpeg.toHex()))
                 .arg(v->versionRow().thumbID.row()));
        v->invalidateThumb(VersionAsset::ThumbWritten);
    }

    // The thumbnail's JPEG through a stack of its own, as high bytes of the
    // last step's samples; the first failing tile's code in `error`.
    QImage stackPixels(const AssetPtr<VersionThumbAsset>& thumb, int& error)
    {
        error = 0;
        const AssetPtr<TileStack> stack = thumb->tileStack();
        if (!stack)
            return QImage();
        const QSize size = stack->size();
        QImage image(size, QImage::Format_RGB32);
        for (const AssetPtr<StackTile>& tile : stack->tilesIn(QRect(QPoint(0, 0), size))) {
            error = wait(BaseAssetPtr(tile.get()));
            if (error != 0)
                return QImage();
            const BImage* pixels = tile->image();
            for (int y = tile->y(); y < std::min(size.height(), tile->y() + pixels->height); ++y)
                for (int x = tile->x(); x < std::min(size.width(), tile->x() + pixels->width); ++x) {
                    const quint8* at = pixels->rowTable[y - tile->y()]
                                       + qint64(x - tile->x()) * pixels->nextPixel * pixels->bytesPerChannel;
                    int rgb[3];
                    for (int k = 0; k < 3; ++k) {
                        const quint8* sample =
                            at + (pixels->planar ? k * pixels->planeBytes : k * pixels->bytesPerChannel);
                        rgb[k] = pixels->bytesPerChannel == 2 ? *reinterpret_cast<const quint16*>(sample) >> 8 : *sample;
                    }
                    image.setPixel(x, y, qRgb(rgb[0], rgb[1], rgb[2]));
                }
        }
        return image;
    }
};

// A picture of gradients, edges and noise, saturated patches included, as
// a JPEG of the given quality, in colour or grey.
QByteArray randomJpeg(QRandomGenerator& random, QSize size, bool grey)
{
    // Grey pictures are made grey, not converted: Qt converts large images
    // on its own threads, which the thread checker cannot follow.
    QImage picture(size, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    const int edge = int(random.bounded(size.width()));
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int noise = random.bounded(-40, 41);
            const int r = std::clamp(x < edge ? 255 : (x * 255) / size.width() + noise, 0, 255);
            const int g = std::clamp((y * 255) / size.height() + noise, 0, 255);
            const int b = std::clamp(((x + y) % 64) * 4 - noise, 0, 255);
            if (grey)
                picture.scanLine(y)[x] = quint8((r + g + b) / 3);
            else
                picture.setPixel(x, y, qRgb(r, g, b));
        }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", random.bounded(30, 101));
    return jpeg;
}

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
    int error = 0;
    const QImage wanted = stackPixels(thumb, error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(image->image, wanted);
}

TEST_F(ThumbQImageTest, RandomJpegsUnderEveryDisplayStateGiveTheirStacksPixels)
{
    const Version v = catalogued(QStringLiteral("r.dng"), pictureDng(96, 64));
    ASSERT_TRUE(v);
    ASSERT_EQ(write(v), 0);
    QRandomGenerator random(4093);
    WorkingToMonitor::DisplayState clipping;
    clipping.clippingWarning = true;
    clipping.shadowWarn = 20;
    clipping.highlightWarn = 230;
    WorkingToMonitor::DisplayState proofing;
    proofing.softProofing = true;
    proofing.proofProfile = QStringLiteral("ProPhotoRGB.icm");
    const WorkingToMonitor::DisplayState states[] = {WorkingToMonitor::DisplayState(), clipping, proofing};
    // The least height the stack takes, one row and column past a tile, a
    // tile exactly, then random sizes.
    std::vector<QSize> sizes{{40, 5}, {257, 300}, {256, 256}, {1, 9}};
    for (int i = 0; i < 6; ++i)
        sizes.emplace_back(random.bounded(5, 600), random.bounded(5, 400));
    for (const QSize& size : sizes) {
        const bool grey = random.bounded(3) == 0;
        storeThumb(v, randomJpeg(random, size, grey));
        for (const WorkingToMonitor::DisplayState& state : states) {
            WorkingToMonitor::setDisplayState(state);
            const AssetPtr<ThumbQImageAsset> image(new ThumbQImageAsset(v));
            ASSERT_EQ(wait(BaseAssetPtr(image.get())), 0) << size.width() << "x" << size.height();
            const AssetPtr<VersionThumbAsset> thumb(v->thumb());
            ASSERT_EQ(thumb->state(), VersionThumbAsset::SourceStored);
            int error = 0;
            const QImage wanted = stackPixels(thumb, error);
            ASSERT_EQ(error, 0);
            ASSERT_EQ(image->image.size(), size);
            EXPECT_EQ(image->image, wanted) << size.width() << "x" << size.height() << (grey ? " grey" : "")
                                            << ", clipping " << state.clippingWarning << ", proofing "
                                            << state.softProofing;
        }
    }
}

TEST_F(ThumbQImageTest, BrokenJpegsEndAsTheirStacksDo)
{
    const Version v = catalogued(QStringLiteral("b.dng"), pictureDng(96, 64));
    ASSERT_TRUE(v);
    ASSERT_EQ(write(v), 0);
    QRandomGenerator random(77);
    const QByteArray whole = randomJpeg(random, QSize(200, 150), false);
    const struct {
        const char* name;
        QByteArray jpeg;
        int error;
    } cases[] = {
        // Too few rows for the stack's borders: its tiles fail.
        {"four rows", randomJpeg(random, QSize(64, 4), false), 1016},
        // Cut in the entropy data: the rest is filled and the image shown.
        {"truncated", whole.left(whole.size() / 2), 0},
        // A Huffman table with more one-bit codes than there can be: the
        // header reads, the decoder refuses to start.
        {"bad table",
         [&] {
             QByteArray bytes = whole;
             const int counts = bytes.indexOf("\xff\xc4") + 5;
             for (int i = 1; i < 16; ++i)
                 if (quint8(bytes.at(counts + i)) >= 3) {
                     bytes[counts + i] = char(bytes[counts + i] - 3);
                     bytes[counts] = char(bytes[counts] + 3);
                     break;
                 }
             return bytes;
         }(),
         1016},
        // A second frame after the data, found only once every row is
        // there: the rows are shown.
        {"frame after the data",
         [&] {
             const int frame = whole.indexOf("\xff\xc0");
             const int length = (quint8(whole[frame + 2]) << 8) | quint8(whole[frame + 3]);
             return whole.left(whole.size() - 2) + whole.mid(frame, length + 2) + QByteArray("\xff\xd9", 2);
         }(),
         0},
    };
    for (const auto& c : cases) {
        storeThumb(v, c.jpeg);
        const AssetPtr<ThumbQImageAsset> image(new ThumbQImageAsset(v));
        const int error = wait(BaseAssetPtr(image.get()));
        const AssetPtr<VersionThumbAsset> thumb(v->thumb());
        int stackError = 0;
        const QImage wanted = stackPixels(thumb, stackError);
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(error, stackError) << c.name;
        if (error == 0) {
            EXPECT_EQ(image->image, wanted) << c.name;
        } else {
            EXPECT_TRUE(image->image.isNull()) << c.name;
        }
    }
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
