#include "pipe/TiffSource.h"

#include "core/base/BError.h"
#include "core/files/TiffIO.h"
#include "image/BImage.h"
#include "pipe/ImagePipeline.h"
#include "pipe/PipeSettings.h"
#include "pipe/StackTile.h"
#include "pipe/TileStack.h"
#include "tasks/Allocator.h"
#include "tasks/MemoryManager.h"
#include "tasks/ResourceManager.h"
#include "tasks/TMWaitList.h"

#include <QDebug>

#include <cstring>

namespace {

const QString kRendererName = QStringLiteral("TiffRenderer");

// Requeues while some queued tile is at least this urgent.
constexpr int kContinuePriority = 5999;

bool isTileFormat(BImage* image, PipeSettings const& pipe, int bytesPerSample)
{
    return image
           && image->isFormat(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, bytesPerSample, true, pipe.pad);
}

// Gives the tile an image of the tile format, replacing one of another format.
BImage* tileImage(StackTile& tile, PipeSettings const& pipe, int bytesPerSample)
{
    BImage* old = tile.image();
    if (isTileFormat(old, pipe, bytesPerSample))
        return old;
    auto* image = new BImage(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, bytesPerSample, true, pipe.pad);
    tile.setImage(image, true);
    delete old;
    return image;
}

} // namespace

// ---------------------------------------------------------------------------
// The stage

QString TiffSrcFilter::name()
{
    return QStringLiteral("TiffSrc");
}

bool TiffSrcFilter::needsToRun(ProcessingSettings const&, PipeSettings const& pipe)
{
    return pipe.fileType == PipeSettings::eTiffFile;
}

bool TiffSrcFilter::isSlow(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

bool TiffSrcFilter::isPixelSource(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

QSize TiffSrcFilter::size(ProcessingSettings const&, PipeSettings const& pipe, QSize in)
{
    const QSize full = pipe.version ? pipe.version->mipSize(0) : QSize();
    return full.isValid() ? full : in;
}

void TiffSrcFilter::run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile)
{
    AssetPtr<TileStack> stack = tile.stack();
    if (!stack)
        THROW_BERROR(QStringLiteral("TiffSrc: no tile stack"), BError::eNullStack);
    // The walk runs this stage on tiles of later steps too: the cached tile
    // is always the one of the stage's own step.
    const int step = stack->pipeline().step(name());
    AssetPtr<StackTile> cached = stack->getCachedBuffer(step, tile.column(), tile.row());
    if (!cached)
        THROW_BERROR(QStringLiteral("TiffSrc: no cached tile"), BError::eNullStack);
    AutoUser user;
    user.add(cached.get());
    // Not waitRedispatch: the cached tile is filled by the renderer, never
    // run for itself.
    TMWaitList* list = cached->waitList();
    list->lock();
    if (!cached->valid()) {
        // A pass of this revision that failed on the tile: report its code
        // instead of asking again (a new request would start a new pass that
        // fails the same way).
        const int failed = cached->status();
        if (failed != 0 && failed != TiffRenderer::eAbandoned && cached->revision() == stack->revision()) {
            list->unlock();
            throw BError(QStringLiteral("TiffSrc: the file could not be decoded"), BError::eType(failed),
                         QStringLiteral(__FILE__), __LINE__);
        }
        auto* renderer = dynamic_cast<Renderer*>(stack->childAsset(kRendererName).get());
        if (!renderer) {
            list->unlock();
            THROW_BERROR(QStringLiteral("TiffSrc: no renderer"), BError::eGeneric);
        }
        // Nobody queues the cached tile itself, so its list would read as
        // complete and the walk would spin instead of registering as a
        // waiter (whose urgency keeps the pass going); delivery completes it.
        list->setComplete(false);
        list->setError(0);
        renderer->queueTile(tile.column(), tile.row());
        throw TMReturnStatus(TMReturnStatus::Wait, list);
    }
    list->unlock();
    if (cached.get() == &tile)
        return;
    BImage* source = cached->image();
    if (!source)
        THROW_BERROR(QStringLiteral("Old tile list"), BError::eOldTileList);
    tileImage(tile, pipe, source->bytesPerChannel)->copy(source);
}

void TiffSrcFilter::tileTouched(ProcessingSettings const&, PipeSettings const&, StackTile& tile)
{
    AssetPtr<TileStack> stack = tile.stack();
    if (!stack)
        return;
    BaseAssetPtr renderer = stack->childAsset(kRendererName);
    if (renderer && renderer->allocator())
        renderer->allocator()->touchAsset(renderer.get());
}

// ---------------------------------------------------------------------------
// The renderer

namespace {
int stepOf(AssetPtr<TileStack> const& stack)
{
    return stack ? stack->pipeline().step(QStringLiteral("TiffSrc")) : -1;
}

// The raw-data allocator where the program registered it, else the shared one.
Allocator* decoderAllocator()
{
    Allocator* raw = MemoryManager::instance()->getAllocatorByName(QStringLiteral("UncompressedRawData"));
    return raw ? raw : Asset::s_allocator;
}
} // namespace

TiffRenderer::TiffRenderer(AssetPtr<TileStack> const& stack)
    : Renderer(stack, stepOf(stack), decoderAllocator())
{
}

TiffRenderer::~TiffRenderer()
{
    freePass();
}

TMResource* TiffRenderer::resource() const
{
    return ResourceManager::io();
}

void TiffRenderer::freePass()
{
    // Closing the handle closes and deletes the file object.
    if (m_tiff) {
        TIFFClose(m_tiff);
        m_file = nullptr;
    }
    m_tiff = nullptr;
    delete m_file;
    m_file = nullptr;
    for (quint8* row : m_ring)
        delete[] row;
    m_ring.clear();
}

TMReturnStatus TiffRenderer::run()
{
    for (;;) {
        switch (m_state) {
        case eStart:
            m_error = 0;
            m_tileStack = stack();
            m_tileRow = 0;
            m_state = eOpen;
            break;
        case eOpen:
            open();
            break;
        case eDecode: {
            const bool read = decodeTileRow();
            ++m_tileRow;
            const QSize size = m_tileStack->steps().stepSizes.value(step());
            const int rows = (size.height() + m_tileStack->pipeSettings().tileSize.height() - 1)
                             / m_tileStack->pipeSettings().tileSize.height();
            if (!read) {
                m_state = eError;
                break;
            }
            if (m_tileRow >= rows) {
                m_state = eClose;
                break;
            }
            if (keepsUrgency(kContinuePriority))
                return TMReturnStatus(TMReturnStatus::Again);
            m_error = eAbandoned;
            m_state = eFinishTiles;
            break;
        }
        case eFinishTiles:
            finishTiles();
            m_state = eClose;
            break;
        case eClose:
            return close();
        case eError:
            qDebug().noquote() << "TiffRenderer: error";
            abortFrom(m_tileRow);
            m_state = eFinishTiles;
            break;
        }
    }
}

void TiffRenderer::open()
{
    PipeVersion* version = m_tileStack ? m_tileStack->pipeSettings().version : nullptr;
    BaseAssetPtr reader = version ? version->cameraReader() : BaseAssetPtr();
    BaseAssetPtr exif = version ? version->exifAsset() : BaseAssetPtr();
    if (!reader || !exif) {
        qDebug().noquote() << (!reader ? "TiffRenderer::run() - no camera reader" : "TiffRenderer::run() - no exif");
        // The tiles queued now are failed with the code too, or their
        // waiters would never wake.
        m_error = eNoReader;
        abortFrom(0);
        m_tileRow = 0;
        m_state = eFinishTiles;
        return;
    }
    m_assetsInUse.clear();
    StackTile::waitValid(reader.get(), m_assetsInUse);
    StackTile::waitValid(exif.get(), m_assetsInUse);
    {
        std::lock_guard<std::recursive_mutex> locker(*reader->requestorLock());
        version->parseMakerAndSetupFromExif();
    }
    const QString path = version->filePathName();
    m_file = new QFile(path);
    if (!m_file->open(QIODevice::ReadOnly)) {
        version->fileExistsHint(false);
        delete m_file;
        m_file = nullptr;
        m_error = eCannotOpen;
        m_state = eError;
        return;
    }
    version->fileExistsHint(true);
    m_tiff = tiffDeviceOpen(m_file, path.toLocal8Bit().constData(), "rmC");
    if (!m_tiff) {
        m_error = eUnsupported;
        m_state = eError;
        return;
    }
    quint16 bits = 0, samples = 0, planar = PLANARCONFIG_CONTIG, photometric = 0;
    const bool tags = TIFFGetField(m_tiff, TIFFTAG_IMAGEWIDTH, &m_imageWidth) == 1
                      && TIFFGetField(m_tiff, TIFFTAG_IMAGELENGTH, &m_imageHeight) == 1
                      && TIFFGetField(m_tiff, TIFFTAG_BITSPERSAMPLE, &bits) == 1
                      && TIFFGetField(m_tiff, TIFFTAG_SAMPLESPERPIXEL, &samples) == 1;
    m_bytesPerSample = bits >> 3;
    m_samplesPerPixel = samples;
    m_tiled = TIFFIsTiled(m_tiff);
    if (m_tiled) {
        TIFFGetField(m_tiff, TIFFTAG_TILEWIDTH, &m_tileWidth);
        TIFFGetField(m_tiff, TIFFTAG_TILELENGTH, &m_tileLength);
        m_tileBytes = int(TIFFTileSize(m_tiff));
        m_error = eUnsupported;
        m_state = eError;
        return;
    }
    TIFFGetFieldDefaulted(m_tiff, TIFFTAG_PLANARCONFIG, &planar);
    const bool photometricSet = TIFFGetField(m_tiff, TIFFTAG_PHOTOMETRIC, &photometric) == 1;
    // Only contiguous RGB samples are copied as they stand: separate planes,
    // YCbCr, CIELab or palette data would come out as wrong colours.
    const bool rgb = !photometricSet || photometric == PHOTOMETRIC_RGB;
    if (!tags || samples != 3 || (bits != 8 && bits != 16) || planar != PLANARCONFIG_CONTIG || !rgb
        || m_imageWidth == 0 || m_imageHeight == 0) {
        m_error = eUnsupported;
        m_state = eError;
        return;
    }
    m_rowLength = m_samplesPerPixel * int(m_imageWidth) * m_bytesPerSample;
    m_ring.assign(size_t(m_ringSize), nullptr);
    for (quint8*& row : m_ring)
        row = new quint8[size_t(m_rowLength)];
    m_newestRow = -5;
    m_ringPosition = 0;
    m_state = eDecode;
}

bool TiffRenderer::readThrough(int y)
{
    while (m_newestRow < y) {
        if (m_newestRow == -5) {
            bool read = true;
            for (int k = 0; k < 4; ++k)
                read = read && TIFFReadScanline(m_tiff, m_ring[size_t(4 + k)], quint32(k), 0) == 1;
            if (!read)
                return false;
            for (int k = 0; k < 4; ++k)
                std::memcpy(m_ring[size_t(k)], m_ring[size_t(7 - k)], size_t(m_rowLength));
            m_ringPosition = 7;
            m_newestRow = 3;
            continue;
        }
        m_ringPosition = (m_ringPosition + 1) % m_ringSize;
        ++m_newestRow;
        if (TIFFReadScanline(m_tiff, m_ring[size_t(m_ringPosition)], quint32(m_newestRow), 0) != 1)
            return false;
        if (quint32(m_newestRow + 1) == m_imageHeight) {
            for (int k = 1; k <= 4; ++k)
                std::memcpy(m_ring[size_t((m_ringPosition + k) % m_ringSize)],
                            m_ring[size_t((m_ringPosition - k + 1 + m_ringSize) % m_ringSize)], size_t(m_rowLength));
            m_ringPosition = (m_ringPosition + 4) % m_ringSize;
            m_newestRow += 4;
        }
    }
    return true;
}

quint8* TiffRenderer::ringRow(int y) const
{
    int slot = m_ringPosition + y - m_newestRow;
    if (slot < 0)
        slot += m_ringSize;
    return m_ring[size_t(slot)];
}

bool TiffRenderer::decodeTileRow()
{
    PipeSettings const& pipe = m_tileStack->pipeSettings();
    const int tw = pipe.tileSize.width(), th = pipe.tileSize.height(), p = pipe.pad;
    const QSize layout = m_tileStack->steps().stepSizes.value(step());
    const int columns = (layout.width() + tw - 1) / tw;
    const int W = int(m_imageWidth), H = int(m_imageHeight);
    const int t = m_tileRow;

    QVector<AssetPtr<StackTile>> tiles;
    QVector<BImage*> images;
    AutoUser uses;
    for (int i = 0; i < columns; ++i) {
        AssetPtr<StackTile> tile = m_tileStack->tileAt(i, t, step());
        uses.add(tile.get());
        images.append(tileImage(*tile, pipe, m_bytesPerSample));
        tiles.append(tile);
    }

    // Image column of every tile pixel, mirrored at the borders (pixel -k is
    // pixel k-1, pixel W-1+k is W-k); -1 where nothing is written: past the
    // right mirror, or past the file when it is smaller than the layout.
    const int span = tw + 2 * p;
    std::vector<int> sourceX(size_t(columns) * size_t(span), -1);
    for (int i = 0; i < columns; ++i) {
        for (int q = 0; q < span; ++q) {
            int x = i * tw - p + q;
            if (x >= W + p)
                continue;
            if (x < 0)
                x = -x - 1;
            else if (x >= W)
                x = 2 * W - 1 - x;
            sourceX[size_t(i * span + q)] = std::min(std::max(x, 0), W - 1);
        }
    }

    bool read = true;
    const int firstRow = t * th - p;
    const int lastRow = std::min(t * th + std::min(th, H - t * th) + p - 1, t * th + th + p - 1);
    for (int y = firstRow; y <= lastRow && read; ++y) {
        if (!readThrough(y)) {
            read = false;
            m_error = eUnsupported;
            break;
        }
        const quint8* row = ringRow(y);
        const int d = y - t * th + p;
        for (int i = 0; i < columns; ++i) {
            BImage* image = images[i];
            quint8* base = image->origin8 + qint64(d - p) * image->rowBytes - qint64(p) * image->bytesPerChannel;
            const int* xs = &sourceX[size_t(i * span)];
            if (m_bytesPerSample == 2) {
                const auto* in = reinterpret_cast<const quint16*>(row);
                for (int k = 0; k < 3; ++k) {
                    auto* out = reinterpret_cast<quint16*>(base + qint64(k) * image->planeBytes);
                    for (int q = 0; q < span; ++q)
                        if (xs[q] >= 0)
                            out[q] = in[xs[q] * 3 + k];
                }
            } else {
                for (int k = 0; k < 3; ++k) {
                    quint8* out = base + qint64(k) * image->planeBytes;
                    for (int q = 0; q < span; ++q)
                        if (xs[q] >= 0)
                            out[q] = row[xs[q] * 3 + k];
                }
            }
        }
    }

    const int revision = m_tileStack->revision();
    for (int i = 0; i < columns; ++i) {
        tiles[i]->waitList()->lock();
        removeTile(i, t);
        tiles[i]->setRenderedRevision(revision, m_error);
    }
    return read;
}

void TiffRenderer::abortFrom(int tileRow)
{
    TMWaitList* own = waitList();
    std::lock_guard<std::mutex> locker(own->mutex());
    for (auto position : m_queuedTiles.keys())
        if (position.second >= tileRow)
            abortTile(position.first, position.second);
}

void TiffRenderer::finishTiles()
{
    if (m_tileStack) {
        PipeSettings const& pipe = m_tileStack->pipeSettings();
        const QSize layout = m_tileStack->steps().stepSizes.value(step());
        const int columns = (layout.width() + pipe.tileSize.width() - 1) / pipe.tileSize.width();
        const int rows = (layout.height() + pipe.tileSize.height() - 1) / pipe.tileSize.height();
        // Only requested tiles are failed for an abandoned pass or a missing
        // reader; for a file error every tile not yet decoded is.
        const bool onlyAborted = m_error == eAbandoned || m_error == eNoReader;
        const int revision = m_tileStack->revision();
        for (int row = onlyAborted ? 0 : m_tileRow; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                AssetPtr<StackTile> tile = m_tileStack->tileAt(column, row, step());
                tile->waitList()->lock();
                bool mark;
                {
                    std::lock_guard<std::mutex> locker(waitList()->mutex());
                    const QPair<int, int> position(column, row);
                    mark = !m_queuedTiles.contains(position)
                           && (!onlyAborted || m_abortedTiles.contains(position));
                }
                if (mark)
                    tile->setRenderedRevision(revision, m_error);
                else
                    tile->waitList()->unlock();
            }
        }
    }
    std::lock_guard<std::mutex> locker(waitList()->mutex());
    m_abortedTiles.clear();
}

TMReturnStatus TiffRenderer::close()
{
    freePass();
    m_state = eStart;
    m_tileStack = AssetPtr<TileStack>();
    m_assetsInUse.clear();
    TMWaitList* own = waitList();
    own->lock();
    if (!m_queuedTiles.isEmpty()) {
        own->unlock();
        return TMReturnStatus(TMReturnStatus::Again);
    }
    own->setError(m_error);
    return TMReturnStatus(TMReturnStatus::Done, own);
}
