#include "pipe/JpegSource.h"

#include "image/IoDataAsset.h"
#include "pipe/PipeSettings.h"
#include "pipe/StackTile.h"
#include "pipe/TileStack.h"
#include "tasks/Allocator.h"
#include "tasks/MemoryManager.h"
#include "tasks/StackTileAllocator.h"
#include "tasks/TMWaitList.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace {

const QString kJpegRendererName = QStringLiteral("JpegRenderer");

// The header's size; false on a library error. Nothing with a destructor
// lives here: the library's errors jump back into this frame.
bool headerSize(const TBufferedPointer<unsigned char>& bytes, BufferedJpegDecompressor& source, int& width,
                int& height)
{
    jpeg_decompress_struct decompressor;
    JpegErrorRecord error;
    std::memset(&decompressor, 0, sizeof decompressor);
    decompressor.err = jpegErrorRecordInit(error);
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&decompressor);
        return false;
    }
    jpeg_create_decompress(&decompressor);
    source.init(&decompressor, bytes);
    jpeg_read_header(&decompressor, TRUE);
    width = int(decompressor.image_width);
    height = int(decompressor.image_height);
    jpeg_destroy_decompress(&decompressor);
    return true;
}

StackTileAllocator* stackTileAllocator()
{
    return dynamic_cast<StackTileAllocator*>(
        MemoryManager::instance()->getAllocatorByName(QStringLiteral("StackTile")));
}

} // namespace

// ---------------------------------------------------------------------------
// The stage

QString JpegSrcFilter::name()
{
    return QStringLiteral("JpegSrc");
}

bool JpegSrcFilter::needsToRun(ProcessingSettings const&, PipeSettings const& pipe)
{
    return pipe.fileType == PipeSettings::eJpegFile
           || dynamic_cast<SimpleJpegExtraPipeSettings*>(pipe.extraSettings) != nullptr;
}

bool JpegSrcFilter::isSlow(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

bool JpegSrcFilter::isPixelSource(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

QSize JpegSrcFilter::size(ProcessingSettings const&, PipeSettings const& pipe, QSize in)
{
    if (auto* preview = dynamic_cast<SimpleJpegExtraPipeSettings*>(pipe.extraSettings))
        return preview->size;
    const QSize full = pipe.version ? pipe.version->mipSize(0) : QSize();
    return full.isValid() ? full : in;
}

void JpegSrcFilter::run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile)
{
    runRendererStage(*this, pipe, tile, kJpegRendererName);
}

void JpegSrcFilter::tileTouched(ProcessingSettings const&, PipeSettings const&, StackTile& tile)
{
    AssetPtr<TileStack> stack = tile.stack();
    if (!stack)
        return;
    if (auto* renderer = dynamic_cast<JpegRenderer*>(stack->childAsset(kJpegRendererName).get()))
        renderer->touched();
}

Allocator* JpegSrcFilter::tileAllocator(ProcessingSettings const&, PipeSettings const& pipe)
{
    if (pipe.extraSettings)
        return TileStack::s_tileAllocator;
    static Allocator* const assets = MemoryManager::instance()->getAllocatorByName(QStringLiteral("Asset"));
    return assets ? assets : Asset::s_allocator;
}

// ---------------------------------------------------------------------------
// The renderer

JpegRenderer::JpegRenderer(AssetPtr<TileStack> const& stack)
    : RowRingRenderer(stack, stepOf(stack, QStringLiteral("JpegSrc")), rawDataAllocator(), eAbandoned,
                      eLibraryError),
      m_dataMode(false)
{
    std::memset(&m_decompressor, 0, sizeof m_decompressor);
}

JpegRenderer::JpegRenderer(AssetPtr<TileStack> const& stack, int step, AssetPtr<IoDataAsset> const& data)
    : RowRingRenderer(stack, step, Asset::s_allocator, eAbandoned, eLibraryError), m_dataMode(true), m_data(data)
{
    std::memset(&m_decompressor, 0, sizeof m_decompressor);
}

JpegRenderer::~JpegRenderer()
{
    if (m_decompressorCreated)
        jpeg_destroy_decompress(&m_decompressor);
    m_source.destroy();
}

QSize JpegRenderer::readSize(AssetPtr<IoDataAsset> const& data)
{
    if (!data)
        return QSize(-1, -1);
    AutoUser user;
    StackTile::waitValid(data.get(), user);
    BufferedJpegDecompressor source;
    int width = -1, height = -1;
    const bool read = headerSize(data->data(), source, width, height);
    source.destroy();
    return read ? QSize(width, height) : QSize(-1, -1);
}

void JpegRenderer::beforeRun()
{
    if (!m_waitingOnData)
        return;
    m_waitingOnData = false;
    // Woken by the data asset's run failing: the bytes will not come.
    if (lastWaitError() != 0) {
        m_error = eNoData;
        m_state = eError;
    }
}

void JpegRenderer::startPass()
{
    if (!m_dataMode) {
        PipeVersion* version = m_tileStack ? m_tileStack->pipeSettings().version : nullptr;
        BaseAssetPtr raw = version ? version->rawDataAsset() : BaseAssetPtr();
        m_data = AssetPtr<IoDataAsset>(dynamic_cast<IoDataAsset*>(raw.get()));
    }
    if (!m_data) {
        m_error = eNoData;
        m_state = eError;
        return;
    }
    m_assetsInUse.add(m_data.get());
}

void JpegRenderer::openPass()
{
    TMWaitList* list = m_data->waitRedispatch();
    if (!m_data->valid()) {
        m_waitingOnData = true;
        throw TMReturnStatus(TMReturnStatus::Wait, list);
    }
    list->unlock();
    if (!startDecompressor()) {
        m_error = eLibraryError;
        m_state = eError;
        return;
    }
    // Too short to fill the ring: the pass would wait for rows that never
    // come.
    if (int(m_decompressor.output_height) < kMinimumRows || m_decompressor.output_components != 3) {
        m_error = eLibraryError;
        m_state = eError;
        return;
    }
    startRing(int(m_decompressor.output_width), int(m_decompressor.output_height), 1);
    touched();
}

bool JpegRenderer::startDecompressor()
{
    m_decompressor.err = jpegErrorRecordInit(m_errorRecord);
    if (setjmp(m_errorRecord.jump))
        return false;
    jpeg_create_decompress(&m_decompressor);
    m_decompressorCreated = true;
    m_source.init(&m_decompressor, m_data->data());
    jpeg_read_header(&m_decompressor, TRUE);
    m_decompressor.out_color_space = JCS_RGB;
    jpeg_start_decompress(&m_decompressor);
    return true;
}

int JpegRenderer::readRows(int, int wanted, int, quint8* into)
{
    // Rows complete when the library jumps back.
    volatile int done = 0;
    if (setjmp(m_errorRecord.jump))
        return done;
    JSAMPROW rows[RowRingRenderer::kChunkRows];
    while (done < wanted) {
        if (m_decompressor.output_scanline >= m_decompressor.output_height)
            return done;
        const int count = std::min(wanted - done, int(RowRingRenderer::kChunkRows));
        for (int k = 0; k < count; ++k)
            rows[k] = into + qint64(done + k) * rowLength();
        const int read = int(jpeg_read_scanlines(&m_decompressor, rows, JDIMENSION(count)));
        if (read <= 0)
            return done;
        done = done + read;
    }
    return done;
}

bool JpegRenderer::finishDecompressor()
{
    if (setjmp(m_errorRecord.jump))
        return false;
    jpeg_finish_decompress(&m_decompressor);
    return true;
}

void JpegRenderer::closePass()
{
    if (m_decompressorCreated) {
        // The library reports a broken structure (a marker where the data
        // goes on) only here, after every row was delivered.
        if (m_error == 0 && !finishDecompressor()) {
            qDebug().noquote() << "JpegReaderAsset::run() - JPEG code has signaled an error";
            m_error = eLibraryError;
        }
        jpeg_destroy_decompress(&m_decompressor);
        std::memset(&m_decompressor, 0, sizeof m_decompressor);
        m_decompressorCreated = false;
    }
    m_source.destroy();
    if (!m_dataMode)
        m_data = AssetPtr<IoDataAsset>();
}

void JpegRenderer::passFailed()
{
    qDebug().noquote() << "JpegReaderAsset::run() - JPEG code has signaled an error";
    m_source.destroy();
}

void JpegRenderer::touched()
{
    if (m_dataMode)
        return;
    if (allocator())
        allocator()->touchAsset(this);
    if (m_pinned.load())
        return;
    std::lock_guard<std::mutex> locker(m_pinLock);
    if (m_pinned.load() || allocatorLinks().purgePending.load())
        return;
    AssetPtr<TileStack> owner = stack();
    if (!owner)
        return;
    const QSize size = owner->steps().stepSizes.value(step());
    const int count = owner->tilesIn(QRect(0, 0, size.width(), size.height()), step()).size();
    m_pinnedCount = (count + 1) / 2;
    if (StackTileAllocator* tiles = stackTileAllocator())
        tiles->pin(m_pinnedCount);
    m_pinned.store(true);
}

void JpegRenderer::purge()
{
    if (!m_pinned.load())
        return;
    std::lock_guard<std::mutex> locker(m_pinLock);
    if (!m_pinned.load())
        return;
    if (AssetPtr<TileStack> owner = stack()) {
        const QSize size = owner->steps().stepSizes.value(step());
        for (const AssetPtr<StackTile>& tile : owner->tilesIn(QRect(0, 0, size.width(), size.height()), step()))
            tile->purge();
    }
    if (StackTileAllocator* tiles = stackTileAllocator())
        tiles->unpin(m_pinnedCount);
    m_pinnedCount = 0;
    m_pinned.store(false);
}
