#include "filters/geometry/GeometryTiles.h"

#include "core/base/BError.h"
#include "core/base/SimdLevel.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/TMReturnStatus.h"

#include <QDebug>

#include <emmintrin.h>
#include <tmmintrin.h>

namespace geometry {

void reverseSamplesBaseline(quint16* target, const quint16* source, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
        v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
        v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + n - i - 8), v);
    }
    for (; i < n; ++i)
        target[n - 1 - i] = source[i];
}

namespace {

__attribute__((target("ssse3"))) void reverseSamplesSsse3(quint16* target, const quint16* source, int n)
{
    const __m128i order = _mm_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + n - i - 8), _mm_shuffle_epi8(a, order));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + n - i - 16), _mm_shuffle_epi8(b, order));
    }
    for (; i + 8 <= n; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + n - i - 8), _mm_shuffle_epi8(a, order));
    }
    for (; i < n; ++i)
        target[n - 1 - i] = source[i];
}

} // namespace

void reverseSamples(quint16* target, const quint16* source, int n)
{
    if (simd::has(simd::Level::Ssse3))
        reverseSamplesSsse3(target, source, n);
    else
        reverseSamplesBaseline(target, source, n);
}

BImage* tileImageWithPad(PipeSettings const& pipe, StackTile& tile, int pad)
{
    const int tw = pipe.tileSize.width(), th = pipe.tileSize.height();
    BImage* image = tile.image();
    if (image && image->isFormat(1, tw, th, 3, 2, true, pad))
        return image;
    BImage* made = new BImage(1, tw, th, 3, 2, true, pad);
    tile.setImage(made, true);
    delete image;
    return made;
}

BImage* tileImage(PipeSettings const& pipe, StackTile& tile)
{
    return tileImageWithPad(pipe, tile, pipe.pad);
}

namespace {
AssetPtr<TileStack> ownStack(StackTile& tile)
{
    AssetPtr<TileStack> own = tile.stack();
    if (!own)
        THROW_BERROR(QStringLiteral("Geometry stage: no tile stack"), BError::eNullStack);
    return own;
}
} // namespace

QSize inputSize(StackTile& tile, int step)
{
    return ownStack(tile)->steps().stepSizes.value(step - 1);
}

QSize outputSize(StackTile& tile, int step)
{
    return ownStack(tile)->steps().stepSizes.value(step);
}

QList<BaseAssetPtr> prerequisiteList(StackTile& tile)
{
    QList<BaseAssetPtr> assets;
    for (int i = 0; BaseAssetPtr asset = tile.prerequisite(i); ++i)
        assets.append(asset);
    return assets;
}

QList<BaseAssetPtr> waitForPrerequisites(StackTile& tile, AutoUser& user)
{
    const QList<BaseAssetPtr> assets = prerequisiteList(tile);
    for (const BaseAssetPtr& asset : assets)
        StackTile::waitValid(asset.get(), user);
    return assets;
}

SourceTiles::SourceTiles(StackTile& tile, int step, const QList<BaseAssetPtr>& assets, const char* miss)
    : m_tile(tile), m_step(step), m_miss(miss)
{
    AssetPtr<TileStack> stack = ownStack(tile);
    const QSize size = stack->steps().stepSizes.value(step);
    const int tw = std::max(1, stack->pipeSettings().tileSize.width());
    const int th = std::max(1, stack->pipeSettings().tileSize.height());
    m_columns = (size.width() + tw - 1) / tw;
    m_rows = (size.height() + th - 1) / th;
    for (const BaseAssetPtr& asset : assets) {
        auto* source = dynamic_cast<StackTile*>(asset.get());
        if (source && source->step() == step)
            m_tiles.insert(quint32(source->column()) << 16 | quint32(source->row()), source);
    }
}

BImage* SourceTiles::lookUp(quint32 key, int column, int row)
{
    StackTile* source = m_tiles.value(key);
    if (!source) {
        AssetPtr<StackTile> late = ownStack(m_tile)->tileAt(column, row, m_step);
        if (!late)
            THROW_BERROR(QStringLiteral("Geometry stage: no tile %1, %2 in step %3").arg(column).arg(row).arg(m_step),
                         BError::eOldTileList);
        m_tile.addLatePrerequisite(late);
        qDebug().noquote() << m_miss;
        throw TMReturnStatus(TMReturnStatus::Again);
    }
    m_lastKey = key;
    m_lastImage = source->image();
    return m_lastImage;
}

} // namespace geometry
