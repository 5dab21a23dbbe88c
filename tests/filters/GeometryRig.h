// A small pipe for the resampling geometry stages: a pixel source whose
// samples are a seeded hash of their absolute position (pad included), the
// stages under test behind it, one tile stack at a time rendered on the
// workers, and the rendered image gathered from the tiles' active areas.
#pragma once

#include "RawPipeSupport.h"

#include "image/TileSize.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/TileStack.h"
#include "tasks/threads/TMReturnStatus.h"

#include <QSize>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace filtertest {

// The source's sample of channel k at absolute (x, y), any position.
quint16 hashedSample(quint32 seed, int k, int x, int y);

class HashedSource : public PipeFilter
{
public:
    HashedSource(QSize size, quint32 seed) : m_size(size), m_seed(seed) {}
    QString name() override { return QStringLiteral("Hashed"); }
    bool needsToRun(ProcessingSettings const&, PipeSettings const&) override { return true; }
    bool isPixelSource(ProcessingSettings const&, PipeSettings const&) override { return true; }
    // Halved at each pyramid level.
    QSize size(ProcessingSettings const&, PipeSettings const& pipe, QSize) override
    {
        return QSize(m_size.width() >> pipe.mip, m_size.height() >> pipe.mip);
    }
    void run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile) override;

private:
    QSize m_size;
    quint32 m_seed;
};

// An image gathered from a stack's last step: three planes, row by row.
struct Planes
{
    QSize size;
    std::vector<quint16> samples;
    int failedTiles = 0;
    quint16 at(int k, int x, int y) const
    {
        return samples[(size_t(k) * size_t(size.height()) + size_t(y)) * size_t(size.width()) + size_t(x)];
    }
};

// The first differing sample as text, empty when the images are equal.
std::string firstDifference(const Planes& got, const Planes& want);

// An image gathered from the active areas of rendered tiles of a stack's
// last step; failed tiles are counted and leave zeros.
Planes gather(const QList<AssetPtr<StackTile>>& tiles, QSize size);

// Sets the program's tile size for its lifetime.
class TileSizeScope
{
public:
    TileSizeScope(int width, int height, int pad = 4);
    ~TileSizeScope();

private:
    int m_width, m_height, m_pad;
};

// A stage whose prerequisite lists leave out their last source tile, as a
// list computed too tight would; counts the runs that end asking to run
// again, per tile.
template <class Stage> class TightStage : public Stage
{
public:
    QList<BaseAssetPtr> prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                      StackTile& tile) override
    {
        QList<BaseAssetPtr> list = Stage::prerequisites(settings, pipe, tile);
        if (!list.isEmpty())
            list.removeLast();
        return list;
    }
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override
    {
        try {
            Stage::run(settings, pipe, tile);
        } catch (const TMReturnStatus& status) {
            if (status.status == TMReturnStatus::Again) {
                std::lock_guard<std::mutex> locker(lock);
                ++requeues[{tile.x(), tile.y()}];
            }
            throw;
        }
    }
    std::mutex lock;
    std::map<std::pair<int, int>, int> requeues;
};

struct GeometryRig
{
    GeometryRig(QSize size, quint32 seed);
    ~GeometryRig();
    void add(PipeFilter* stage);
    // Renders every tile of a new stack (extra settings owned by it) and
    // gathers the result; failed tiles are counted and leave zeros.
    Planes render(ExtraPipeSettings* extra, int mip = 0);
    // The tiles of the last render.
    QList<AssetPtr<StackTile>> tiles;

    HashedSource source;
    ImagePipeline pipeline;
    RawVersion& version = *new RawVersion; // outlives stacks kept by the allocator
    AssetPtr<TileStack> stack;
};

} // namespace filtertest
