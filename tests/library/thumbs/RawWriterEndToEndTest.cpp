// From a catalogued DNG to its stored renderings the way the program gets
// there: an edit through the settings asset, the settings requestor's
// delayed write, the preview requestor's version writer through the
// registered pipes and the JPEG encoder, then the thumbnail and preview
// assets serving what was stored. libjpeg decodes every stored JPEG and
// Little CMS converts the develop stack's own pixels for the comparison.
#include "ProgramPipes.h"
#include "TaskTestSupport.h"
#include "WriterFixture.h"

#include "image/BImage.h"
#include "library/versions/SettingsAsset.h"
#include "library/thumbs/ThumbQImageAsset.h"
#include "library/thumbs/VersionPreviewJpegAsset.h"
#include "library/thumbs/VersionThumbAsset.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/JpegSource.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "tasks/requests/PreviewRequestor.h"
#include "tasks/threads/ResourceManager.h"
#include "tasks/threads/TMResource.h"
#include "tasks/requests/SettingsRequestor.h"

#include <QFile>

#include <lcms2.h>

#include <cmath>
#include <cstdlib>

using namespace writertest;

namespace {

class RawWriterEndToEndTest : public WriterFixture
{
protected:
    // The version's develop stack at `mip` before the monitor conversion,
    // converted by Little CMS from the linear working space to Adobe RGB.
    std::vector<quint8> developedInAdobe(const Version& v, int mip, QSize* size)
    {
        const AssetPtr<TileStack> stack(v->tileStack(mip));
        const int step = stack->pipeline().step(QStringLiteral("WorkingToMonitor")) - 1;
        *size = stack->size();
        std::vector<quint16> linear(size_t(size->width()) * size_t(size->height()) * 3);
        for (const AssetPtr<StackTile>& tile : stack->tilesIn(QRect(QPoint(0, 0), *size), step)) {
            EXPECT_EQ(wait(BaseAssetPtr(tile.get())), 0);
            const BImage* image = tile->image();
            if (!image)
                continue;
            for (int y = tile->y(); y < std::min(tile->y() + image->height, size->height()); ++y)
                for (int x = tile->x(); x < std::min(tile->x() + image->width, size->width()); ++x)
                    for (int k = 0; k < 3; ++k)
                        linear[(size_t(y) * size_t(size->width()) + size_t(x)) * 3 + size_t(k)] =
                            *reinterpret_cast<const quint16*>(image->rowTable[y - tile->y()]
                                                              + qint64(x - tile->x()) * 2 + k * image->planeBytes);
        }
        const QByteArray source = QFile::encodeName(programpipes::profilePath(m_root, "Zandrel Linear RGB.icc"));
        const QByteArray target = QFile::encodeName(programpipes::profilePath(m_root, "Adobe.icm"));
        cmsHPROFILE from = cmsOpenProfileFromFile(source.constData(), "r");
        cmsHPROFILE to = cmsOpenProfileFromFile(target.constData(), "r");
        EXPECT_TRUE(from && to);
        std::vector<quint8> out(linear.size());
        if (from && to) {
            cmsHTRANSFORM transform =
                cmsCreateTransform(from, TYPE_RGB_16, to, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
            EXPECT_TRUE(transform);
            if (transform) {
                cmsDoTransform(transform, linear.data(), out.data(), cmsUInt32Number(linear.size() / 3));
                cmsDeleteTransform(transform);
            }
        }
        if (from)
            cmsCloseProfile(from);
        if (to)
            cmsCloseProfile(to);
        return out;
    }

    // Mean absolute difference of two RGB images of one size.
    static double meanDifference(const std::vector<quint8>& a, const std::vector<quint8>& b)
    {
        double sum = 0;
        for (size_t i = 0; i < a.size(); ++i)
            sum += std::abs(int(a[i]) - int(b[i]));
        return a.empty() ? 1e9 : sum / double(a.size());
    }
};

} // namespace

TEST_F(RawWriterEndToEndTest, AnEditedRawVersionIsRenderedStoredAndServed)
{
    const Version v = catalogued(QStringLiteral("big.dng"), pictureDng(2400, 1600));
    ASSERT_TRUE(v);
    Settings change(true);
    change.layerByID(0)->options->setDouble(QStringLiteral("exposureval"), 0, 0.5);
    // The edit as the settings asset applies it (the version re-renders and
    // is dirty), handed to a settings requestor of this test's on the real
    // clock: the program's own one may hold edits of earlier tests' catalogs.
    PreviewRequestor previews;
    SettingsRequestor settings(SettingsRequestor::Clock(), &previews);
    const AssetPtr<SettingsAsset> settingsAsset = v->settingsAsset();
    {
        SettingsDataLocker locker(settingsAsset.get());
        settingsAsset->settings.layerByID(0)->options->setDouble(QStringLiteral("exposureval"), 0, 0.5);
        settingsAsset->setModified(true);
    }
    ASSERT_TRUE(v->settingsChanged(&change));
    tasktest::drainNotifications();
    settings.addVersion(BaseAssetPtr(v.get()));
    ASSERT_TRUE(v->isModified());
    // Two seconds later the settings are written, then the version.
    ASSERT_TRUE(tasktest::waitUntil([&] {
        tasktest::drainNotifications();
        return !v->isModified() && v->versionRow().thumbID.isComplete();
    }, 120000));
    EXPECT_FALSE(v->settingsAsset()->isModified());

    QSize thumbSize, previewSize;
    const std::vector<quint8> thumbTruth = developedInAdobe(v, 3, &thumbSize);
    const std::vector<quint8> previewTruth = developedInAdobe(v, 2, &previewSize);
    EXPECT_EQ(thumbSize, QSize(300, 200));
    EXPECT_EQ(previewSize, QSize(600, 400));

    const QByteArray thumbBytes = storedThumb(v);
    const DecodedJpeg thumb = decodeJpeg(thumbBytes);
    ASSERT_TRUE(thumb.ok);
    EXPECT_EQ(thumb.warnings, 0);
    EXPECT_EQ(QSize(thumb.width, thumb.height), QSize(300, 200));
    EXPECT_LT(meanDifference(thumb.rgb, thumbTruth), 2.0);

    QFile file(previewFile(v));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray previewBytes = file.readAll();
    const DecodedJpeg preview = decodeJpeg(previewBytes);
    ASSERT_TRUE(preview.ok);
    EXPECT_EQ(preview.warnings, 0);
    EXPECT_EQ(QSize(preview.width, preview.height), QSize(600, 400));
    EXPECT_LT(meanDifference(preview.rgb, previewTruth), 2.0);

    // The substitute images now come from the stored renderings.
    const AssetPtr<VersionThumbAsset> thumbAsset(v->thumb());
    ASSERT_EQ(wait(BaseAssetPtr(thumbAsset.get())), 0);
    EXPECT_EQ(thumbAsset->state(), VersionThumbAsset::SourceStored);
    EXPECT_EQ(thumbAsset->size(), QSize(300, 200));
    EXPECT_EQ(bytesOf(*AssetPtr<IoDataAsset>(v->thumbJpeg())), thumbBytes);
    const AssetPtr<ThumbQImageAsset> image(new ThumbQImageAsset(v));
    ASSERT_EQ(wait(BaseAssetPtr(image.get())), 0);
    EXPECT_EQ(image->image.size(), QSize(300, 200));
    EXPECT_EQ(image->image.format(), QImage::Format_RGB32);

    const AssetPtr<VersionPreviewAsset> previewAsset(v->preview());
    ASSERT_EQ(wait(BaseAssetPtr(previewAsset.get())), 0);
    EXPECT_EQ(previewAsset->state(), VersionThumbAsset::SourceStored);
    EXPECT_EQ(bytesOf(*AssetPtr<IoDataAsset>(v->previewJpeg())), previewBytes);
    const AssetPtr<TileStack> previewStack = previewAsset->tileStack();
    ASSERT_TRUE(previewStack);
    EXPECT_EQ(previewStack->size(), QSize(600, 400));

    // The stored preview restarts at every MCU row, and the preview pipe's
    // decoder reads it unit by unit on its helpers: every source tile holds
    // the very samples libjpeg decodes from the same file.
    EXPECT_EQ(preview.restartInterval, preview.mcusPerRow);
    auto* renderer = dynamic_cast<JpegRenderer*>(previewStack->childAsset(QStringLiteral("JpegRenderer")).get());
    ASSERT_TRUE(renderer);
    const int step = previewStack->pipeline().step(QStringLiteral("JpegSrc"));
    const int tile = previewStack->pipeSettings().tileSize.width();
    const QSize grid((600 + tile - 1) / tile, (400 + tile - 1) / tile);
    for (int row = 0; row < grid.height(); ++row)
        for (int column = 0; column < grid.width(); ++column) {
            AssetPtr<StackTile> cached = previewStack->getCachedBuffer(step, column, row);
            cached->waitList()->lock();
            cached->waitList()->setPriorityFloor(1000);
            cached->waitList()->unlock();
            cached->updatePriority();
            renderer->queueTile(column, row);
        }
    ASSERT_TRUE(tasktest::waitUntil([&] { return !renderer->isQueued(); }));
    int wrong = 0;
    for (int row = 0; row < grid.height(); ++row) {
        for (int column = 0; column < grid.width(); ++column) {
            AssetPtr<StackTile> cached = previewStack->getCachedBuffer(step, column, row);
            ASSERT_TRUE(cached->valid()) << column << "," << row;
            const BImage* image = cached->image();
            ASSERT_TRUE(image && image->bytesPerChannel == 1);
            for (int y = 0; y < std::min(tile, 400 - cached->y()); ++y)
                for (int x = 0; x < std::min(tile, 600 - cached->x()); ++x)
                    for (int k = 0; k < 3; ++k) {
                        const quint8 got = image->origin8[qint64(y) * image->rowBytes + qint64(k) * image->planeBytes + x];
                        const size_t at = (size_t(cached->y() + y) * 600 + size_t(cached->x() + x)) * 3 + size_t(k);
                        wrong += got != preview.rgb[at];
                    }
        }
    }
    EXPECT_EQ(wrong, 0);
    if (ResourceManager::cpu()->maxConcurrent() >= 2) {
        EXPECT_GT(renderer->parallelUnits(), 1);
    }
}
