// Fake stages and versions for the tile stack tests: a source that fills
// tiles with a value, stages that add one to every sample, all counting their
// runs and configurable per test.
#pragma once

#include "image/BImage.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/PipeFilter.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/Renderer.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "settings/ProcessingSettings.h"

#include <QPoint>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace pipetest {

class FakeFilter : public PipeFilter
{
public:
    enum Kind { eSource, eAddOne };

    FakeFilter(const QString& name, Kind kind) : m_name(name), kind(kind) {}

    QString name() override { return m_name; }
    bool needsToRun(ProcessingSettings const&, PipeSettings const&) override { return runs; }
    bool isSlow(ProcessingSettings const&, PipeSettings const&) override { return slow; }
    bool isLargeRadius(ProcessingSettings const&, PipeSettings const&) override { return largeRadius; }
    bool isPixelSource(ProcessingSettings const&, PipeSettings const&) override { return kind == eSource; }
    bool isOpenCL(ProcessingSettings const&, PipeSettings const&) override { return openCL; }
    StackTile::PixelFormat pixelFormat(ProcessingSettings const&, PipeSettings const&) override { return format; }
    quint16 whitePoint(ProcessingSettings const&, PipeSettings const&) override { return white; }
    QSize size(ProcessingSettings const&, PipeSettings const&, QSize in) override
    {
        return kind == eSource ? sourceSize : in;
    }
    QTransform transform(ProcessingSettings const&, PipeSettings const&, QSize) override { return stepTransform; }
    QList<BaseAssetPtr> prerequisites(ProcessingSettings const&, PipeSettings const&, StackTile& tile) override
    {
        return prerequisiteOf ? prerequisiteOf(tile) : QList<BaseAssetPtr>();
    }
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

    // Fills a new 3-channel tile image with `value` (including the pad).
    static BImage* filled(const PipeSettings& pipe, quint16 value);

    QString m_name;
    Kind kind;
    bool runs = true;
    bool slow = false;
    bool largeRadius = false;
    bool openCL = false;
    StackTile::PixelFormat format = StackTile::e16BitFormat;
    quint16 white = 0;
    quint16 sourceValue = 1000;
    QSize sourceSize{1000, 600};
    QTransform stepTransform;
    // Runs before the stage's own work; may throw.
    std::function<void(StackTile&)> before;
    std::function<QList<BaseAssetPtr>(StackTile&)> prerequisiteOf;
    std::atomic<int> count{0};
};

// A source whose samples vary from pixel to pixel (a wrong neighbour or
// weight shows): sample k at image position (x, y), pads included.
class GradientSource : public FakeFilter
{
public:
    explicit GradientSource(QSize size) : FakeFilter(QStringLiteral("Gradient"), eSource) { sourceSize = size; }
    static quint16 valueAt(int x, int y, int k)
    {
        return quint16((((x * 37 + y * 91 + k * 50) % 251 + 251) % 251) * 256 + 128);
    }
    // A picture to look at: red across, green down, a blue checkerboard of
    // 40-pixel squares.
    static quint16 smoothAt(int x, int y, int k)
    {
        const int v = k == 0 ? x * 130 : k == 1 ? y * 195 : ((x / 40 + y / 40) % 2) * 40000;
        return quint16(std::min(std::max(v, 0), 65535));
    }
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

    bool smooth = false;
};

// A pipe of fake filters that owns them.
struct FakePipe
{
    explicit FakePipe(int addStages);
    FakeFilter* at(int step) { return filters[size_t(step)].get(); }
    ImagePipeline pipeline;
    std::vector<std::unique_ptr<FakeFilter>> filters;
};

class FakeVersion : public PipeVersion
{
public:
    explicit FakeVersion(bool withLayer) : m_withLayer(withLayer) {}
    QString cameraName() const override { return QStringLiteral("Other"); }
    BaseAssetPtr cameraReader() const override { return BaseAssetPtr(); }
    ProcessingSettings* processingSettingsAcquire() override;
    void processingSettingsRelease(ProcessingSettings* settings) override;

    std::atomic<int> held{0};

private:
    bool m_withLayer;
};

// A version whose pyramid levels are gradient stacks (each level half the
// size of the one before); `held` keeps their sources waiting, so frames stay
// queued.
class LevelsVersion : public FakeVersion
{
public:
    LevelsVersion(QSize full, bool withStacks);
    // Waits for the stack tiles still queued: they run this version's sources.
    ~LevelsVersion() override;
    ProcessingSettings* processingSettingsAcquire() override { return nullptr; }
    BaseAssetPtr tileStack(int mip, bool crop) override;
    int runs(int mip) const { return sources[size_t(mip)]->count.load(); }

    std::vector<std::unique_ptr<GradientSource>> sources;
    std::vector<std::unique_ptr<ImagePipeline>> pipelines;
    std::vector<AssetPtr<TileStack>> stacks;
    std::atomic<bool> held{false};
};

// The sample at (x, y) of channel k of a 16-bit image.
quint16 sampleAt(BImage* image, int k, int x, int y);
// Every visible sample of every channel equals value.
bool allSamples(BImage* image, quint16 value);

// Asks the renderer for the given cached tiles of step 0 with the given
// urgency (1000 or more keeps a pass going to the last row) and waits until
// it is no longer queued.
bool requestTiles(const AssetPtr<TileStack>& stack, Renderer* renderer, const QList<QPoint>& positions,
                  int priority = 1000);

// Waits for the tile from this thread; 4242 (stale) is taken up again.
int waitTile(const AssetPtr<StackTile>& tile);

// Checks an OpenCL twin against its CPU stage: runs each on the same tile
// after a source that fills `value` (white point `white`), the CPU stage with
// no OpenCL manager installed and the twin on the shared PoCL manager, and
// returns the largest difference of any visible sample (-1 when a run
// failed). Callers state their tolerance against it.
int twinDifference(PipeFilter& cpuStage, PipeFilter& openCLStage, quint16 value = 1000, quint16 white = 0xffff);

} // namespace pipetest
