#include "library/thumbs/ThumbQImageAsset.h"

#include "cameras/jpeg/JpegSource.h"
#include "color/ICCManager.h"
#include "color/ICCTransform.h"
#include "core/base/BError.h"
#include "core/files/JpegErrorExit.h"
#include "filters/color/WorkingToMonitor.h"
#include "image/BImage.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/output/OutputAsset.h"
#include "library/base/StepWait.h"
#include "library/versions/VersionAsset.h"
#include "library/thumbs/VersionWriterAsset.h"
#include "pipe/engine/JpegSource.h"
#include "pipe/engine/RowRingRenderer.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "settings/ProcessingSettings.h"
#include "tasks/assets/Allocator.h"
#include "tasks/threads/ResourceManager.h"

#include <QDebug>
#include <QTransform>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Rows decoded, and converted, at a time; the conversion's strip copy for the
// transforms it does not take in its 8-bit tables holds as many.
constexpr int kThumbStripRows = 32;

// libjpeg-turbo writes the bytes of a QRgb in memory order itself, with an
// opaque fourth byte; its colour conversion is the same as for plain RGB.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE kThumbQRgbSpace = JCS_EXT_BGRA;
#else
constexpr J_COLOR_SPACE kThumbQRgbSpace = JCS_EXT_ARGB;
#endif

// One decompression of a substitute JPEG with the program's error
// convention. No object with a destructor lives in the methods that set a
// jump: the library's errors jump back into them.
class ThumbJpegDecompression
{
public:
    ThumbJpegDecompression() { std::memset(&m_decompressor, 0, sizeof m_decompressor); }
    ~ThumbJpegDecompression()
    {
        if (m_created)
            jpeg_destroy_decompress(&m_decompressor);
        m_source.destroy();
    }
    ThumbJpegDecompression(const ThumbJpegDecompression&) = delete;
    ThumbJpegDecompression& operator=(const ThumbJpegDecompression&) = delete;

    // Reads the header and starts the decoder, at 1 / `denominator` of the
    // size; false on a library error.
    bool start(const TBufferedPointer<unsigned char>& bytes, int denominator)
    {
        m_decompressor.err = jpegErrorRecordInit(m_error);
        if (setjmp(m_error.jump))
            return false;
        jpeg_create_decompress(&m_decompressor);
        m_created = true;
        m_source.init(&m_decompressor, bytes);
        jpeg_read_header(&m_decompressor, TRUE);
        m_decompressor.out_color_space = kThumbQRgbSpace;
        m_decompressor.scale_num = 1;
        m_decompressor.scale_denom = unsigned(denominator);
        jpeg_start_decompress(&m_decompressor);
        return true;
    }

    int width() const { return int(m_decompressor.output_width); }
    int height() const { return int(m_decompressor.output_height); }
    int components() const { return m_decompressor.output_components; }

    // Reads `count` rows; false on a library error.
    bool read(JSAMPROW* rows, int count)
    {
        volatile int done = 0;
        if (setjmp(m_error.jump))
            return false;
        while (done < count) {
            const int read = int(jpeg_read_scanlines(&m_decompressor, rows + done, JDIMENSION(count - done)));
            if (read <= 0)
                return false;
            done = done + read;
        }
        return true;
    }

    // The structure after the last row; false when the library objects.
    bool finish()
    {
        if (setjmp(m_error.jump))
            return false;
        jpeg_finish_decompress(&m_decompressor);
        return true;
    }

private:
    jpeg_decompress_struct m_decompressor;
    JpegErrorRecord m_error;
    BufferedJpegDecompressor m_source;
    bool m_created = false;
};

// The pipe's last stage on decoded rows: the 8-bit samples widened by a
// shift of 8, converted to the monitor as 16-bit planes with the display
// state of the moment, narrowed to their high bytes. A plain matrix
// transform (the usual case) does all that in its 8-bit tables, giving the
// same pixels; the clipping warning, soft proofing and other transforms
// take the stage's own way on a strip copy.
class ThumbMonitorConversion
{
public:
    ThumbMonitorConversion(const BString& profile, int width, int rows)
        : m_profile(profile), m_state(WorkingToMonitor::displayState()), m_width(width), m_rows(rows)
    {
        BString monitor;
        // Without a monitor profile the pipe has no such stage.
        m_active = !ICCManager::instance()->getMonitorProfile(monitor, 0).isNull();
        if (m_active && !m_state.clippingWarning && !m_state.softProofing) {
            // The stage's chain without proofing: the JPEG's space, then the
            // monitor's.
            BString names[2] = {profile.isEmpty() ? ICCManager::workingSpace(-1) : profile, monitor};
            bool flags[2] = {true, false};
            try {
                m_transform = ICCManager::instance()->getTransform(2, names, true, 161, flags);
            } catch (const BError&) {
                m_transform.reset();
            }
            m_matrix = dynamic_cast<TarvelIccTransform*>(m_transform.data());
            // Any other transform is given back at once: the stage's own way
            // asks the manager for it again.
            if (m_transform && !m_matrix) {
                m_transform->releaseTransform();
                m_transform.reset();
            }
        }
    }
    ~ThumbMonitorConversion()
    {
        if (m_transform)
            m_transform->releaseTransform();
    }
    ThumbMonitorConversion(const ThumbMonitorConversion&) = delete;
    ThumbMonitorConversion& operator=(const ThumbMonitorConversion&) = delete;

    // Rows [y0, y0 + rows) of `image`, at most the strip's height.
    void convert(QImage& image, int y0, int rows)
    {
        if (!m_active)
            return;
        const int width = image.width();
        if (m_matrix) {
            bool converted = true;
            for (int r = 0; r < rows && converted; ++r)
                converted = m_matrix->applyWidened8(reinterpret_cast<quint32*>(image.scanLine(y0 + r)), width);
            if (converted)
                return;
            m_matrix = nullptr;
        }
        if (!m_planes)
            m_planes = std::make_unique<BImage>(1, m_width, m_rows, 3, 2, true, 0);
        for (int r = 0; r < rows; ++r) {
            const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y0 + r));
            quint16* plane[3];
            for (int k = 0; k < 3; ++k)
                plane[k] = reinterpret_cast<quint16*>(m_planes->rowTable[r] + k * m_planes->planeBytes);
            for (int x = 0; x < width; ++x) {
                plane[0][x] = quint16(qRed(in[x]) << 8);
                plane[1][x] = quint16(qGreen(in[x]) << 8);
                plane[2][x] = quint16(qBlue(in[x]) << 8);
            }
        }
        WorkingToMonitor::convert(m_planes.get(), m_state, m_profile);
        for (int r = 0; r < rows; ++r) {
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y0 + r));
            const quint16* plane[3];
            for (int k = 0; k < 3; ++k)
                plane[k] = reinterpret_cast<const quint16*>(m_planes->rowTable[r] + k * m_planes->planeBytes);
            for (int x = 0; x < width; ++x)
                out[x] = qRgb(plane[0][x] >> 8, plane[1][x] >> 8, plane[2][x] >> 8);
        }
    }

private:
    BString m_profile;
    WorkingToMonitor::DisplayState m_state;
    int m_width;
    int m_rows;
    bool m_active = false;
    QSharedPointer<ICCTransform> m_transform;
    TarvelIccTransform* m_matrix = nullptr;
    std::unique_ptr<BImage> m_planes;
};

// Decodes `bytes` into `image` (of the JPEG's size over `denominator`,
// Format_RGB32), calls `decoded` once every row is there and then converts
// the rows to the monitor; 0 or the code the stack's JPEG renderer fails its
// tiles with.
int decodeThumbJpeg(const TBufferedPointer<unsigned char>& bytes, const BString& profile, QImage& image,
                    int denominator, const std::function<void()>& decoded)
{
    ThumbJpegDecompression decompression;
    if (!decompression.start(bytes, denominator))
        return JpegRenderer::eLibraryError;
    // The renderer's limits: too short to mirror its borders, or not three
    // colours.
    if (decompression.height() < RowRingRenderer::kMinimumRows || decompression.components() != 4
        || QSize(decompression.width(), decompression.height()) != image.size())
        return JpegRenderer::eLibraryError;
    JSAMPROW rows[kThumbStripRows];
    for (int y = 0; y < image.height(); y += kThumbStripRows) {
        const int count = std::min(kThumbStripRows, image.height() - y);
        for (int r = 0; r < count; ++r)
            rows[r] = image.scanLine(y + r);
        if (!decompression.read(rows, count))
            return JpegRenderer::eLibraryError;
    }
    // A structure the library objects to only after the last row leaves the
    // rows shown, as the renderer does.
    if (!decompression.finish())
        qDebug().noquote() << "ThumbQImageAsset::run() - JPEG code has signaled an error";
    decoded();
    ThumbMonitorConversion monitor(profile, image.width(), std::min(kThumbStripRows, image.height()));
    for (int y = 0; y < image.height(); y += kThumbStripRows)
        monitor.convert(image, y, std::min(kThumbStripRows, image.height() - y));
    return 0;
}

} // namespace

ThumbQImageAsset::ThumbQImageAsset(AssetPtr<VersionAsset> const& version)
    : Asset(BaseAssetPtr(), Asset::s_allocator), version(version)
{
    if (version)
        thumb = AssetPtr<VersionThumbAsset>(version->thumb());
}

ThumbQImageAsset::~ThumbQImageAsset()
{
    BaseAssetPtr told;
    {
        TMWaitList* list = waitList();
        list->lock();
        told = requester;
        releaseRequesterLocked();
        list->unlock();
    }
    dropTiles();
}

TMResource* ThumbQImageAsset::resource() const
{
    return ResourceManager::cpu();
}

bool ThumbQImageAsset::valid()
{
    return m_valid.load();
}

void ThumbQImageAsset::setRequester(const BaseAssetPtr& task)
{
    TMWaitList* list = waitList();
    list->lock();
    requester = task;
    list->unlock();
}

void ThumbQImageAsset::releaseRequesterLocked()
{
    if (!requester)
        return;
    if (auto* told = dynamic_cast<ThumbQImageRequester*>(requester.get()))
        told->thumbComplete(this);
    requester = BaseAssetPtr();
}

void ThumbQImageAsset::dequeued()
{
    BaseAssetPtr told;
    {
        TMWaitList* list = waitList();
        list->lock();
        told = requester;
        releaseRequesterLocked();
        list->unlock();
    }
    Asset::dequeued();
}

void ThumbQImageAsset::dropTiles()
{
    for (const AssetPtr<StackTile>& tile : qAsConst(tiles))
        tile->removeDependent(this);
    tiles.clear();
    stack = AssetPtr<TileStack>();
    jpeg = SubstituteJpeg();
    waitingOnJpeg = false;
}

TMReturnStatus ThumbQImageAsset::completeWith(int error)
{
    dropTiles();
    image = QImage();
    shown = QImage();
    TMWaitList* list = waitList();
    list->lock();
    releaseRequesterLocked();
    list->setError(error);
    return TMReturnStatus(TMReturnStatus::Done, list);
}

bool ThumbQImageAsset::chooseStack(TMReturnStatus& status)
{
    AutoUser user;
    if (!thumb) {
        status = completeWith(1);
        return false;
    }
    if (!stepWaitValid(thumb.get(), user, status))
        return false;
    TMWaitList* thumbList = thumb->waitList();
    thumbList->lock();
    const VersionThumbAsset::SourceState state = thumb->state();
    if (state == VersionThumbAsset::SourceLive) {
        thumbList->unlock();
        const AssetPtr<ImageMasterAsset> master(version->imageMaster());
        if (!master) {
            status = completeWith(1);
            return false;
        }
        if (!stepWaitValid(master.get(), user, status))
            return false;
        const AssetPtr<CameraReaderAsset> reader = master->cameraReaderAsset();
        if (!reader) {
            status = completeWith(1);
            return false;
        }
        if (!stepWaitValid(reader.get(), user, status))
            return false;
        ProcessingSettings* settings = version->processingSettingsAcquire();
        QSize full;
        try {
            full = version->tileStack(0)->size();
        } catch (...) {
            version->processingSettingsRelease(settings);
            throw;
        }
        version->processingSettingsRelease(settings);
        const int level = VersionWriterAsset::thumbMipLevel(qMax(full.width(), full.height()));
        stack = version->tileStack(level);
        m_region = QRect(0, 0, full.width() >> level, full.height() >> level);
        return true;
    }
    if (state != VersionThumbAsset::SourceNone)
        jpeg = thumb->substituteJpeg();
    thumbList->unlock();
    if (!jpeg) {
        // Nothing to show, but the browser's task still waits to hear.
        TMWaitList* list = waitList();
        list->lock();
        releaseRequesterLocked();
        list->unlock();
        m_valid.store(true);
        allocator()->touchAsset(this);
        status = stepComplete(this, 0);
        return false;
    }
    m_region = QRect(QPoint(0, 0), jpeg.size);
    return true;
}

TMReturnStatus ThumbQImageAsset::run()
{
    // A tile that gave up because it was not wanted for a moment (its
    // priority dropped while the run was between two waits) is asked for
    // again, as the output encoders do; any other failure ends the image.
    if (const int failed = lastWaitError(); failed != 0) {
        // The JPEG's bytes will not come: the stack's renderer says so.
        if (waitingOnJpeg)
            return completeWith(JpegRenderer::eNoData);
        if (!OutputAsset::isToleratedError(failed))
            return completeWith(failed);
    }
    waitingOnJpeg = false;
    if (!stack && !jpeg) {
        TMReturnStatus status;
        if (!chooseStack(status))
            return status;
    }
    if (jpeg) {
        m_denominator = decodeDenominator(m_region.size());
        const QSize decoded = m_region.size() / m_denominator;
        if (image.size() != decoded)
            image = QImage(decoded, QImage::Format_RGB32);
        reduced = m_denominator > 1;
        return runDecode();
    }
    if (image.size() != m_region.size())
        image = QImage(m_region.size(), QImage::Format_RGB32);
    if (tiles.isEmpty()) {
        tiles = stack->tilesIn(m_region, stack->lastStep());
        // All of them before the first wait, so that they render in parallel.
        for (int i = tiles.size() - 1; i >= 0; --i) {
            tiles[i]->addDependent(this, -1);
            tiles[i]->waitRedispatch()->unlock();
        }
    }
    {
        AutoUser user;
        TMReturnStatus status;
        for (const AssetPtr<StackTile>& tile : qAsConst(tiles)) {
            if (!stepWaitValid(tile.get(), user, status))
                return status;
        }
        {
            TMWaitList* list = waitList();
            list->lock();
            releaseRequesterLocked();
            list->unlock();
        }
        copyPixels();
    }
    return completeImage();
}

void ThumbQImageAsset::setShownSize(ShownSize shownSize)
{
    std::lock_guard<std::mutex> locker(m_shownLock);
    m_shownSize = std::move(shownSize);
}

QImage ThumbQImageAsset::shownPicture(const QImage& image, int autorotate, int w, int h)
{
    const int quarter = autorotate % 4;
    if (quarter == 0)
        return image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage scaled = quarter == 2 ? image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                       : image.scaled(h, w, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled.transformed(QTransform().rotate(quarter * -90.0), Qt::SmoothTransformation);
}

int ThumbQImageAsset::decodeDenominator(QSize full)
{
    ShownSize shownSize;
    {
        std::lock_guard<std::mutex> locker(m_shownLock);
        shownSize = m_shownSize;
    }
    if (!shownSize || full.isEmpty())
        return 1;
    // The shown size follows the picture's aspect alone, which a division
    // without remainder keeps: the layout of the cell stays as it is.
    int rotation = -1;
    const QSize target = shownSize(full, rotation);
    if (target.isEmpty() || rotation < 0)
        return 1;
    const QSize need = rotation % 2 != 0 ? target.transposed() : target;
    for (int denominator : {8, 4, 2}) {
        if (full.width() % denominator != 0 || full.height() % denominator != 0)
            continue;
        const QSize at = full / denominator;
        if (at.width() >= need.width() && at.height() >= need.height()
            && at.height() >= RowRingRenderer::kMinimumRows)
            return denominator;
    }
    return 1;
}

void ThumbQImageAsset::makeShown()
{
    shown = QImage();
    ShownSize shownSize;
    {
        std::lock_guard<std::mutex> locker(m_shownLock);
        shownSize = m_shownSize;
    }
    if (!shownSize || image.isNull())
        return;
    int rotation = -1;
    const QSize size = shownSize(image.size(), rotation);
    if (size.isEmpty() || rotation < 0)
        return;
    shown = shownPicture(image, rotation, size.width(), size.height());
    shownRotation = rotation;
}

TMReturnStatus ThumbQImageAsset::completeImage()
{
    makeShown();
    dropTiles();
    m_valid.store(true);
    {
        // A requester that came while the pixels were made has not been
        // told yet: it hears now, or it would wait for a job already done.
        TMWaitList* list = waitList();
        list->lock();
        releaseRequesterLocked();
        list->unlock();
    }
    allocator()->touchAsset(this);
    return stepComplete(this, 0);
}

TMReturnStatus ThumbQImageAsset::runDecode()
{
    {
        AutoUser user;
        TMReturnStatus status;
        if (!stepWaitValid(jpeg.data.get(), user, status)) {
            waitingOnJpeg = true;
            return status;
        }
        // The browser's task hears as soon as the rows are decoded: the
        // decoder is what its limit of jobs in flight paces, and the next
        // job's decode then runs beside this one's monitor conversion and
        // shown picture instead of after them.
        const auto tell = [this] {
            TMWaitList* list = waitList();
            list->lock();
            releaseRequesterLocked();
            list->unlock();
        };
        // In use until the step ends, so the bytes stay.
        if (const int error = decodeThumbJpeg(jpeg.data->data(), jpeg.profile, image, m_denominator, tell))
            return completeWith(error);
    }
    return completeImage();
}

void ThumbQImageAsset::copyPixels()
{
    const QSize tileSize = stack->pipeSettings().tileSize;
    const int step = stack->lastStep();
    for (int y = m_region.top(); y <= m_region.bottom(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y - m_region.top()));
        const int left = m_region.left();
        // One tile at a time along the row: a new tile only where the
        // column passes the right edge of the current one.
        for (int x = m_region.left(); x <= m_region.right();) {
            const AssetPtr<StackTile> tile = stack->tileAtXY(x, y, step);
            const BImage* pixels = tile ? tile->image() : nullptr;
            const int tileLeft = tile ? tile->x() : x;
            const int end = std::min(m_region.right(), tileLeft + tileSize.width() - 1);
            if (!pixels) {
                for (; x <= end; ++x)
                    out[x - left] = qRgb(0, 0, 0);
                continue;
            }
            const quint8* row = pixels->rowTable[y - tile->y()];
            if (pixels->bytesPerChannel == 2 && pixels->planar) {
                // The high byte of each 16-bit sample.
                const auto* red = reinterpret_cast<const quint16*>(row);
                const auto* green = reinterpret_cast<const quint16*>(row + pixels->planeBytes);
                const auto* blue = reinterpret_cast<const quint16*>(row + 2 * pixels->planeBytes);
                for (; x <= end; ++x) {
                    const int i = x - tileLeft;
                    out[x - left] = 0xff000000u | (QRgb(red[i] >> 8) << 16) | (QRgb(green[i] >> 8) << 8) | QRgb(blue[i] >> 8);
                }
                continue;
            }
            // Other layouts: 8-bit samples as they are.
            const bool wide = pixels->bytesPerChannel == 2;
            for (; x <= end; ++x) {
                const quint8* at = row + qint64(x - tileLeft) * pixels->nextPixel * pixels->bytesPerChannel;
                int rgb[3];
                for (int k = 0; k < 3; ++k) {
                    const quint8* sample = at + (pixels->planar ? k * pixels->planeBytes : k * pixels->bytesPerChannel);
                    rgb[k] = wide ? *reinterpret_cast<const quint16*>(sample) >> 8 : *sample;
                }
                out[x - left] = qRgb(rgb[0], rgb[1], rgb[2]);
            }
        }
    }
}
