#include "GeometryRig.h"

#include "tasks/memory/MemoryManager.h"

namespace filtertest {

quint16 hashedSample(quint32 seed, int k, int x, int y)
{
    quint32 h = seed * 0x9E3779B1u ^ quint32(x) * 0x85EBCA77u ^ quint32(y) * 0xC2B2AE3Du ^ quint32(k) * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return quint16(h);
}

void HashedSource::run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile)
{
    const int w = pipe.tileSize.width(), h = pipe.tileSize.height(), p = pipe.pad;
    auto* image = new BImage(1, w, h, 3, 2, true, p);
    for (int k = 0; k < 3; ++k)
        for (int y = -p; y < h + p; ++y) {
            auto* row = reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes
                                                   + qint64(k) * image->planeBytes);
            for (int x = -p; x < w + p; ++x)
                row[x] = hashedSample(m_seed, k, tile.x() + x, tile.y() + y);
        }
    delete tile.image();
    tile.setImage(image, true);
}

std::string firstDifference(const Planes& got, const Planes& want)
{
    if (got.size != want.size)
        return "sizes differ";
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < want.size.height(); ++y)
            for (int x = 0; x < want.size.width(); ++x)
                if (got.at(k, x, y) != want.at(k, x, y))
                    return "at " + std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(k)
                           + ": " + std::to_string(got.at(k, x, y)) + ", want " + std::to_string(want.at(k, x, y));
    return std::string();
}

Planes gather(const QList<AssetPtr<StackTile>>& tiles, QSize size)
{
    Planes planes;
    planes.size = size;
    const int w = size.width(), h = size.height();
    planes.samples.assign(size_t(w) * size_t(h) * 3, 0);
    for (const AssetPtr<StackTile>& tile : tiles) {
        BImage* image = tile->image();
        if (tile->status() != 0 || !image) {
            ++planes.failedTiles;
            continue;
        }
        for (int k = 0; k < 3; ++k)
            for (int y = tile->y(); y < std::min(h, tile->y() + image->height); ++y)
                for (int x = tile->x(); x < std::min(w, tile->x() + image->width); ++x)
                    planes.samples[(size_t(k) * size_t(h) + size_t(y)) * size_t(w) + size_t(x)] =
                        sample(image, k, x - tile->x(), y - tile->y());
    }
    return planes;
}

TileSizeScope::TileSizeScope(int width, int height, int pad)
    : m_width(TileSize::s_width), m_height(TileSize::s_height), m_pad(TileSize::s_pad)
{
    TileSize::s_width = width;
    TileSize::s_height = height;
    TileSize::s_pad = pad;
}

TileSizeScope::~TileSizeScope()
{
    TileSize::s_width = m_width;
    TileSize::s_height = m_height;
    TileSize::s_pad = m_pad;
}

GeometryRig::GeometryRig(QSize size, quint32 seed) : source(size, seed)
{
    MemoryManager::instance();
    pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
}

GeometryRig::~GeometryRig()
{
    tiles.clear();
    stack = AssetPtr<TileStack>();
}

void GeometryRig::add(PipeFilter* stage)
{
    pipeline.addFilter(stage, ImagePipeline::eEnd, QString());
    pipeline.numberSteps();
}

Planes GeometryRig::render(ExtraPipeSettings* extra, int mip)
{
    tiles.clear();
    stack = AssetPtr<TileStack>(new TileStack(pipeline, extra, &version, mip, false));
    tiles = stack->tilesIn(QRect(QPoint(0, 0), stack->size()));
    renderTiles(tiles);
    return gather(tiles, stack->size());
}

} // namespace filtertest
