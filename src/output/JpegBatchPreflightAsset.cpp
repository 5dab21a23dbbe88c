#include "output/JpegBatchPreflightAsset.h"

#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/base/StepWait.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/PipeSettings.h"
#include "tasks/assets/Allocator.h"
#include "tasks/threads/AutoUser.h"

JpegBatchPreflightAsset::JpegBatchPreflightAsset(const AssetPtr<VersionAsset>& version)
    : Asset(BaseAssetPtr(), Asset::s_allocator), m_version(version)
{
}

JpegBatchPreflightAsset::~JpegBatchPreflightAsset() = default;

bool JpegBatchPreflightAsset::valid()
{
    return m_done;
}

void JpegBatchPreflightAsset::releaseHeld()
{
    m_user.clear();
    m_held.clear();
}

TMReturnStatus JpegBatchPreflightAsset::complete(int error)
{
    releaseHeld();
    if (error == 0) {
        m_done = true;
        allocator()->touchAsset(this);
    }
    return stepComplete(this, error);
}

TMReturnStatus JpegBatchPreflightAsset::run()
{
    // The previous step's assets go now, before any wait list is locked.
    releaseHeld();
    if (lastWaitError() != 0 || !m_version)
        return complete(1);
    AutoUser& user = m_user;
    TMReturnStatus status;
    // A step that waits returns with the waited asset's list locked: the
    // locals' references then drop, but the ones kept here stay until the
    // next step, so no last release happens under that lock.
    auto held = [this](const BaseAssetPtr& asset) {
        m_held.append(asset);
        return asset.get();
    };
    const AssetPtr<SettingsAsset> settings = m_version->settingsAsset();
    if (!stepWaitValid(held(BaseAssetPtr(settings.get())), user, status))
        return status;
    const AssetPtr<ImageMasterAsset> master(BaseAssetPtr(m_version->imageMaster()));
    if (!master)
        return complete(1);
    if (!stepWaitValid(held(BaseAssetPtr(master.get())), user, status))
        return status;
    const AssetPtr<CameraReaderAsset> reader = master->cameraReaderAsset();
    if (!reader)
        return complete(1);
    if (!stepWaitValid(held(BaseAssetPtr(reader.get())), user, status))
        return status;
    const AssetPtr<ExifAsset> exif = master->exifAsset();
    if (!exif)
        return complete(1);
    if (!stepWaitValid(held(BaseAssetPtr(exif.get())), user, status))
        return status;

    if (!m_stack) {
        m_stack = m_version->tileStack(0);
        if (!m_stack)
            return complete(1);
        const bool tiff = m_stack->pipeSettings().fileType == PipeSettings::eTiffFile;
        m_sourceStep = m_stack->pipeline().step(tiff ? QStringLiteral("TiffSrc") : QStringLiteral("JpegSrc"));
        if (m_sourceStep < 0)
            return complete(1);
        const QSize size = m_stack->steps().stepSizes.value(m_sourceStep);
        m_width = size.width();
        m_height = size.height();
        // Held for as long as this asset lives: the batch asset finds the
        // decoded source in memory.
        m_sourceTiles = m_stack->tilesIn(QRect(0, 0, m_width, m_height), m_sourceStep);
    }
    // Nobody wants it any more: the item went, so decoding would be waste.
    if (priority() > 0 && m_width > 0 && m_height > 0) {
        const AssetPtr<StackTile> last = m_stack->tileAtXY(m_width - 1, m_height - 1);
        if (last && !stepWaitValid(held(BaseAssetPtr(last.get())), user, status))
            return status;
    }
    return complete(0);
}
