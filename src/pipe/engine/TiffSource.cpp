#include "pipe/engine/TiffSource.h"

#include "core/base/BError.h"
#include "core/files/TiffIO.h"
#include "image/BImage.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "tasks/assets/Allocator.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/ResourceManager.h"
#include "tasks/threads/TMWaitList.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cstring>

namespace {

const QString kTiffRendererName = QStringLiteral("TiffRenderer");

// Strips up to this many rows are read whole, straight into the ring (the
// ring grows by one strip); taller ones are read row by row.
constexpr quint32 kMaxStripRows = 64;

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
    runRendererStage(*this, pipe, tile, kTiffRendererName);
}

void TiffSrcFilter::tileTouched(ProcessingSettings const&, PipeSettings const&, StackTile& tile)
{
    AssetPtr<TileStack> stack = tile.stack();
    if (!stack)
        return;
    BaseAssetPtr renderer = stack->childAsset(kTiffRendererName);
    if (renderer && renderer->allocator())
        renderer->allocator()->touchAsset(renderer.get());
}

// ---------------------------------------------------------------------------
// The renderer


TiffRenderer::TiffRenderer(AssetPtr<TileStack> const& stack)
    : RowRingRenderer(stack, stepOf(stack, QStringLiteral("TiffSrc")), rawDataAllocator(), eAbandoned, eUnsupported)
{
}

TiffRenderer::~TiffRenderer()
{
    closePass();
}

TMResource* TiffRenderer::resource() const
{
    return ResourceManager::io();
}

void TiffRenderer::closePass()
{
    for (TIFF* tiff : m_workerTiffs)
        TIFFClose(tiff);
    m_workerTiffs.clear();
    // Closing the handle closes and deletes the file object.
    if (m_tiff) {
        TIFFClose(m_tiff);
        m_file = nullptr;
    }
    m_tiff = nullptr;
    delete m_file;
    m_file = nullptr;
}

void TiffRenderer::passFailed()
{
    qDebug().noquote() << "TiffRenderer: error";
}

void TiffRenderer::beforeRun()
{
    if (!m_waitingOnSources)
        return;
    m_waitingOnSources = false;
    // Woken by the camera reader or the EXIF failing: waiting again would
    // run it again, fail again and wake this pass again, without end. The
    // pass ends with that failure; a later request starts over.
    if (const int failed = lastWaitError(); failed != 0) {
        qWarning() << "TiffRenderer::openPass: the camera reader or the EXIF failed with" << failed;
        m_error = failed;
        m_state = eError;
    }
}

void TiffRenderer::openPass()
{
    PipeVersion* version = m_tileStack ? m_tileStack->pipeSettings().version : nullptr;
    BaseAssetPtr reader = version ? version->cameraReader() : BaseAssetPtr();
    BaseAssetPtr exif = version ? version->exifAsset() : BaseAssetPtr();
    if (!reader || !exif) {
        qDebug().noquote() << (!reader ? "TiffRenderer::run() - no camera reader" : "TiffRenderer::run() - no exif");
        // The tiles queued now are failed with the code too, or their
        // waiters would never wake (the error state gives them up).
        m_error = eNoReader;
        m_state = eError;
        return;
    }
    m_assetsInUse.clear();
    m_waitingOnSources = true;
    StackTile::waitValid(reader.get(), m_assetsInUse);
    StackTile::waitValid(exif.get(), m_assetsInUse);
    m_waitingOnSources = false;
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
    quint32 width = 0, height = 0;
    quint16 bits = 0, samples = 0, planar = PLANARCONFIG_CONTIG, photometric = 0;
    const bool tags = TIFFGetField(m_tiff, TIFFTAG_IMAGEWIDTH, &width) == 1
                      && TIFFGetField(m_tiff, TIFFTAG_IMAGELENGTH, &height) == 1
                      && TIFFGetField(m_tiff, TIFFTAG_BITSPERSAMPLE, &bits) == 1
                      && TIFFGetField(m_tiff, TIFFTAG_SAMPLESPERPIXEL, &samples) == 1;
    TIFFGetFieldDefaulted(m_tiff, TIFFTAG_PLANARCONFIG, &planar);
    const bool photometricSet = TIFFGetField(m_tiff, TIFFTAG_PHOTOMETRIC, &photometric) == 1;
    // Only contiguous RGB samples are copied as they stand: separate planes,
    // YCbCr, CIELab or palette data would come out as wrong colours.
    const bool rgb = !photometricSet || photometric == PHOTOMETRIC_RGB;
    if (!tags || TIFFIsTiled(m_tiff) || samples != 3 || (bits != 8 && bits != 16) || planar != PLANARCONFIG_CONTIG
        || !rgb || width == 0 || height == 0 || width > 1000000 || height > 1000000) {
        m_error = eUnsupported;
        m_state = eError;
        return;
    }
    quint32 stripRows = 0;
    TIFFGetFieldDefaulted(m_tiff, TIFFTAG_ROWSPERSTRIP, &stripRows);
    m_stripRows = stripRows >= 1 && stripRows <= kMaxStripRows ? int(stripRows) : 0;
    quint16 compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(m_tiff, TIFFTAG_COMPRESSION, &compression);
    m_uncompressed = compression == COMPRESSION_NONE;
    startRing(int(width), int(height), bits >> 3, std::max(m_stripRows, 1));
    if (m_state != eDecode || m_stripRows == 0)
        return;
    // The other workers read strips through handles of their own; without
    // all of them the pass reads serially.
    for (int worker = 1; worker < workers(); ++worker) {
        auto* file = new QFile(path);
        TIFF* tiff = file->open(QIODevice::ReadOnly)
                         ? tiffDeviceOpen(file, path.toLocal8Bit().constData(), "rmC")
                         : nullptr;
        if (!tiff) {
            delete file;
            for (TIFF* opened : m_workerTiffs)
                TIFFClose(opened);
            m_workerTiffs.clear();
            return;
        }
        m_workerTiffs.push_back(tiff);
    }
}

bool TiffRenderer::readsUnitsInParallel() const
{
    return m_stripRows > 0 && int(m_workerTiffs.size()) == workers() - 1;
}

int TiffRenderer::readUnit(int worker, int y, int rows, quint8* into)
{
    // Only from a strip's first row: after a damaged strip gave its leading
    // rows, a read of its rest would decode the strip's first rows again.
    if (y % m_stripRows != 0)
        return 0;
    TIFF* tiff = worker == 0 ? m_tiff : m_workerTiffs[size_t(worker - 1)];
    const tmsize_t bytes = tmsize_t(rows) * rowLength();
    return TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, quint32(y), 0), into, bytes) == bytes ? rows : 0;
}

int TiffRenderer::readRows(int y, int wanted, int room, quint8* into)
{
    const qint64 length = rowLength();
    int done = 0;
    if (m_stripRows == 0) {
        while (done < wanted && TIFFReadScanline(m_tiff, into + done * length, quint32(y + done), 0) == 1)
            ++done;
        return done;
    }
    // Rows come in whole strips from a strip's first row on; the library
    // reads an uncompressed strip straight into the buffer.
    while (done < wanted) {
        // Reads start at strip starts, but after a damaged strip gave its
        // leading rows: the rest of that strip cannot be read.
        if ((y + done) % m_stripRows != 0)
            return done;
        const int rows = std::min(m_stripRows, room - done);
        const tmsize_t bytes = tmsize_t(rows) * length;
        const tstrip_t strip = TIFFComputeStrip(m_tiff, quint32(y + done), 0);
        if (TIFFReadEncodedStrip(m_tiff, strip, into + done * length, bytes) != bytes) {
            // A damaged strip still gives the rows before the damage: the
            // most leading rows that decode (each try decodes from the
            // strip's start; rare enough to search).
            int good = 0, bad = rows;
            while (bad - good > 1) {
                const int mid = (good + bad) / 2;
                if (TIFFReadEncodedStrip(m_tiff, strip, into + done * length, tmsize_t(mid) * length)
                    == tmsize_t(mid) * length)
                    good = mid;
                else
                    bad = mid;
            }
            if (good > 0
                && TIFFReadEncodedStrip(m_tiff, strip, into + done * length, tmsize_t(good) * length)
                       != tmsize_t(good) * length)
                good = 0;
            return done + good;
        }
        done += rows;
    }
    return done;
}
