// Raw stages run through a real tile stack: a camera reader with a sensor
// frame, decoded sensor data the test fills, the uncompressed-raw source
// and the stages under test behind it; and an OpenCL manager on PoCL's CPU
// device for the twins.
#pragma once

// Declares the other sample() overload, so a using-declaration of either
// brings in both.
#include "FilterTestSupport.h"

#include "cameras/base/CameraReader.h"
#include "cameras/base/UnCompressedRawDataAsset.h"
#include "filters/raw/RawStageSource.h"
#include "filters/raw/UncompressedRawDataFilter.h"
#include "image/BImage.h"
#include "pipe/engine/CLManager.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "tasks/assets/Asset.h"
#include "settings/ProcessingSettings.h"

#include <functional>
#include <vector>

namespace filtertest {

class MosaicReader : public CameraReader
{
public:
    MosaicReader() : CameraReader(BString("")) {}
    const CameraEntry* cameras() override { return nullptr; }
};

// An asset that is always ready (an EXIF asset, say).
class ReadyAsset : public Asset
{
public:
    ReadyAsset();
    bool valid() override { return true; }
    TMReturnStatus run() override { return TMReturnStatus(TMReturnStatus::Done, nullptr); }
};

// A version with a base layer that `configure` may fill; "Other" makes the
// pipe's file type 3, any camera name type 2 (RAW).
// Processing settings from the factory defaults, changed by `configure`
// when given; the caller deletes them.
ProcessingSettings* acquireSettings(const std::function<void(Settings&)>& configure);

class RawVersion : public PipeVersion
{
public:
    QString cameraName() const override { return camera; }
    BaseAssetPtr cameraReader() const override { return BaseAssetPtr(); }
    ProcessingSettings* processingSettingsAcquire() override;
    void processingSettingsRelease(ProcessingSettings* settings) override { delete settings; }

    QString camera = QStringLiteral("Other");
    std::function<void(Settings&)> configure;
};

// The sample at image (x, y) of channel k; the pad is at negative
// coordinates and beyond the size.
quint16 sample(BImage* image, int k, int x, int y);

// Sensor data of `width` x `height` (run length `runLength` samples), every
// sample its element index until the test fills it; the source stage first,
// then the stages added.
struct RawPipe
{
    RawPipe(int dataFormat, int width, int height, int runLength);
    ~RawPipe();
    void add(PipeFilter* stage);
    // Sets the samples (runLength x height).
    void fill(const std::vector<quint16>& samples);
    AssetPtr<StackTile> run(int mip);
    // Every tile of the level, queued together (they run on several
    // workers at once), each waited for.
    QList<AssetPtr<StackTile>> runAll(int mip);

    MosaicReader reader;
    AssetPtr<UnCompressedRawDataAsset> data;
    UncompressedRawDataFilter source;
    ImagePipeline pipeline;
    // Never deleted: a stack released to its allocator may outlive the pipe
    // and gives its settings back to the version when it goes.
    RawVersion& version = *new RawVersion;
    AssetPtr<TileStack> stack;
    // ISO of the EXIF data, none when negative.
    int iso = -1;
    // Stands in for `reader` when set.
    CameraReader* otherReader = nullptr;

private:
    bool m_numbered = false;
};

// Queues the tiles together (they run on several workers at once) and
// waits for each.
void renderTiles(const QList<AssetPtr<StackTile>>& tiles);

// The first pixel of the tiles (pads included) that differs from
// `want(channel, x, y)` in image coordinates, or a failed tile; empty when
// all agree.
QString firstTileDifference(const QList<AssetPtr<StackTile>>& tiles, int pad,
                            const std::function<quint16(int, int, int)>& want);

// The OpenCL manager the twins run on (made once per process) and a scope
// that installs it for the images' buffers, or no manager at all.
CLManager* openCLManager();
class ManagerScope
{
public:
    explicit ManagerScope(bool openCL);
    ~ManagerScope();

private:
    CLBufferManager* m_previous;
};

} // namespace filtertest
