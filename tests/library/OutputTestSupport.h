// A pipe whose one stage renders a known pattern into tiles of the form a
// test asks for (16- or 8-bit samples, one or three channels, planar or
// interleaved), a tile stack over it, and stand-ins for the EXIF and
// settings assets an output reads, for the output encoder tests.
#pragma once

#include "TaskTestSupport.h"

#include "exif/ExifList.h"
#include "image/BImage.h"
#include "library/output/OutputAsset.h"
#include "library/versions/SettingsAsset.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/PipeFilter.h"
#include "pipe/engine/TileStack.h"

#include <QByteArray>
#include <QSize>

#include <atomic>
#include <functional>
#include <memory>

namespace outputtest {

class PatternStage : public PipeFilter
{
public:
    explicit PatternStage(QSize size) : sourceSize(size) {}
    QString name() override { return QStringLiteral("Pattern"); }
    bool needsToRun(ProcessingSettings const&, PipeSettings const&) override { return true; }
    bool isPixelSource(ProcessingSettings const&, PipeSettings const&) override { return true; }
    QSize size(ProcessingSettings const&, PipeSettings const&, QSize) override { return sourceSize; }
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

    // The sample of channel k at image position (x, y), as rendered.
    quint16 valueAt(int x, int y, int k) const;

    QSize sourceSize;
    int channels = 3;
    int bytesPerChannel = 2;
    bool planar = true;
    // A smooth picture (JPEG tolerances hold) instead of a busy one.
    bool smooth = false;
    // Runs before each tile is rendered; may throw BError.
    std::function<void(StackTile&)> before;
};

// A pipe of one pattern stage and its tile stack, with 64-pixel tiles.
struct PatternImage {
    explicit PatternImage(QSize size);
    ~PatternImage();
    PatternStage stage;
    ImagePipeline pipeline;
    AssetPtr<TileStack> stack;
};

class FakeExifAsset : public Asset, public ExifListHolder
{
public:
    FakeExifAsset();
    bool valid() override { return true; }
    TMReturnStatus run() override;
    ExifList* exifList() override { return &list; }
    ExifList list;
};

// A loaded settings asset without a version; its base layer's options.
AssetPtr<SettingsAsset> settingsAsset();
OptionList* baseOptions(const AssetPtr<SettingsAsset>& asset);

// Runs the asset to completion from the test thread; its error code.
int runToEnd(Asset* asset);

// Sets up the factory tables and the memory manager once.
void prepare();

} // namespace outputtest
