#include "library/output/OutputAsset.h"

#include "color/ICCManager.h"
#include "color/ICCProfile.h"
#include "core/base/BError.h"
#include "core/base/XMPToolkit.h"
#include "exif/ExifList.h"
#include "image/BImage.h"
#include "library/versions/ExifAsset.h"
#include "library/output/OutputLines.h"
#include "library/output/OutputWriterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "options/XmpNamespaces.h"
#include "pipe/engine/PipeSettings.h"
#include "settings/Settings.h"

#include <QFileInfo>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <vector>

OutputCompleteListener::~OutputCompleteListener() = default;
ExifListHolder::~ExifListHolder() = default;

namespace {

const QString kDefaultProfile = QStringLiteral("Zandrel Linear RGB.icc");

// Lines converted and handed to the encoder at a time: one MCU row of 4:2:0
// output. Converting a step tile by tile reads each tile's planes in runs
// of this many rows instead of one short row at a time.
constexpr int kStepLines = 16;

} // namespace


bool OutputAsset::isToleratedError(int code)
{
    return code == 0 || code == 1013 || code == 1015 || code == 1018 || code == 4242;
}

OutputAsset::OutputAsset(const BaseAssetPtr& parent) : Asset(parent, Asset::s_heavyAllocator) {}

OutputAsset::~OutputAsset() = default;

void OutputAsset::setImage(const AssetPtr<TileStack>& image)
{
    QMutexLocker locker(assetLock());
    m_image = image;
}

AssetPtr<TileStack> OutputAsset::image()
{
    QMutexLocker locker(assetLock());
    return m_image;
}

void OutputAsset::setSettingsAsset(const AssetPtr<SettingsAsset>& asset)
{
    m_settingsAsset = asset;
}

bool OutputAsset::valid()
{
    return m_done;
}

QByteArray OutputAsset::data()
{
    return encoded;
}

qint64 OutputAsset::size()
{
    return encoded.size();
}

bool OutputAsset::doesOwnOutput()
{
    return false;
}

bool OutputAsset::doesRows()
{
    return false;
}

qint64 OutputAsset::writeOutput(QFile& file)
{
    const QByteArray bytes = data();
    return bytes.isEmpty() ? 0 : file.write(bytes);
}

int OutputAsset::outputWidth()
{
    const AssetPtr<TileStack> stack = image();
    if (!stack)
        return 0;
    return orientation == 1 || orientation == 3 ? stack->size().height() : stack->size().width();
}

int OutputAsset::outputHeight()
{
    const AssetPtr<TileStack> stack = image();
    if (!stack)
        return 0;
    return orientation == 1 || orientation == 3 ? stack->size().width() : stack->size().height();
}

void OutputAsset::dequeued()
{
    {
        QMutexLocker locker(assetLock());
        for (const AssetPtr<StackTile>& tile : m_allTiles)
            tile->removeDependent(this);
        m_allTiles.clear();
        m_bandTiles.clear();
    }
    Asset::dequeued();
}

TMReturnStatus OutputAsset::complete(int code)
{
    if (code == 0) {
        m_done = true;
        touch();
    }
    waitList()->lock();
    waitList()->setError(code);
    return TMReturnStatus(TMReturnStatus::Done, waitList());
}

TMReturnStatus OutputAsset::waitFor(Asset* asset, TMWaitList* list)
{
    m_waitingFor = BaseAssetPtr(asset);
    m_waitingWakes = list->wakeCount();
    return TMReturnStatus(TMReturnStatus::Wait, list);
}

TMReturnStatus OutputAsset::run()
{
    QMutexLocker locker(assetLock());
    if (m_waitingFor) {
        TMWaitList* list = m_waitingFor->waitList();
        list->lock();
        const bool woken = list->wakeCount() != m_waitingWakes;
        const int error = list->wakeError();
        list->unlock();
        m_waitingFor.reset();
        if (woken && !isToleratedError(error)) {
            giveUp();
            return complete(error);
        }
    }
    return pass();
}

void OutputAsset::giveUp()
{
    freeYccRows();
    releaseBand();
    if (!m_needsSetup && !m_writer) {
        cleanupOutput();
        m_needsSetup = true;
    }
    m_writer.reset();
}

TMReturnStatus OutputAsset::pass()
{
    if (m_writer) {
        TMWaitList* list = m_writer->waitRedispatch();
        if (!m_writer->valid())
            return waitFor(m_writer.get(), list);
        list->unlock();
        m_writer.reset();
        return complete(0);
    }

    if (!m_image) {
        const BError error(QStringLiteral("OutputAsset::run() - NULL image."), BError::eNullImage,
                           QStringLiteral("src/Asset/OutputAsset"), __LINE__);
        error.printMessage();
        return complete(BError::eNullImage);
    }
    {
        TMWaitList* list = m_image->waitRedispatch();
        if (!m_image->valid())
            return waitFor(m_image.get(), list);
        list->unlock();
    }
    m_size = m_image->size();
    if (m_size.width() <= 0 || m_size.height() <= 0) {
        const BError error(QStringLiteral("%1: %2x%3")
                               .arg(QCoreApplication::translate("OutputAsset", "Invalid image size"))
                               .arg(m_size.width())
                               .arg(m_size.height()),
                           BError::eInvalidImageSize, QStringLiteral("src/Asset/OutputAsset"), __LINE__);
        error.printMessage();
        return complete(BError::eInvalidImageSize);
    }
    if (!m_started)
        startTiles(m_image);

    while (m_band < m_bands) {
        if (m_bandTiles.isEmpty()) {
            const bool rows = orientation == 0 || orientation == 2;
            const int count = rows ? (m_size.height() + m_tile.height() - 1) / m_tile.height()
                                   : (m_size.width() + m_tile.width() - 1) / m_tile.width();
            const int index = orientation == 0 || orientation == 3 ? m_band : count - 1 - m_band;
            for (const AssetPtr<StackTile>& tile : m_allTiles)
                if ((rows ? tile->row() : tile->column()) == index)
                    m_bandTiles.append(tile);
            if (m_bandTiles.isEmpty())
                return TMReturnStatus(TMReturnStatus::Again);
        }
        for (const AssetPtr<StackTile>& tile : m_bandTiles) {
            TMWaitList* list = tile->waitRedispatch();
            if (!tile->valid())
                return waitFor(tile.get(), list);
            list->unlock();
        }
        for (const AssetPtr<StackTile>& tile : m_bandTiles)
            m_bandUsers.add(tile.get());

        if (m_needsSetup) {
            for (Asset* asset : {m_exifAsset.get(), static_cast<Asset*>(m_settingsAsset.get())}) {
                if (!asset)
                    continue;
                TMWaitList* list = asset->waitRedispatch();
                if (!asset->valid()) {
                    m_bandUsers.clear();
                    return waitFor(asset, list);
                }
                list->unlock();
            }
            if (!setupOutput()) {
                qDebug("OutputAsset::run() - setupOutput returned an error");
                releaseBand();
                // Whatever setup made is undone; no file is left.
                cleanupOutput();
                return complete(1);
            }
            m_needsSetup = false;
        }
        if (!convertBand(m_band)) {
            giveUp();
            notifyBatch();
            return complete(1);
        }
        releaseBand();
        ++m_band;
    }

    freeYccRows();
    const bool finished = cleanupOutput();
    m_needsSetup = true;
    notifyBatch();
    if (!finished)
        return complete(1);
    if (doesOwnOutput() || outputPath.isEmpty())
        return complete(0);
    m_writer = AssetPtr<OutputWriterAsset>(new OutputWriterAsset(AssetPtr<OutputAsset>(this)));
    TMWaitList* list = m_writer->waitRedispatch();
    if (m_writer->valid()) {
        list->unlock();
        m_writer.reset();
        return complete(0);
    }
    return waitFor(m_writer.get(), list);
}

void OutputAsset::startTiles(const AssetPtr<TileStack>& stack)
{
    m_started = true;
    m_band = 0;
    m_tile = stack->pipeSettings().tileSize;
    const int columns = (m_size.width() + m_tile.width() - 1) / m_tile.width();
    const int rows = (m_size.height() + m_tile.height() - 1) / m_tile.height();
    m_bands = orientation == 0 || orientation == 2 ? rows : columns;
    m_allTiles = stack->tilesIn(QRect(0, 0, m_size.width(), m_size.height()));
    for (const AssetPtr<StackTile>& tile : m_allTiles) {
        const int row = tile->row();
        const int col = tile->column();
        int rank = 0;
        switch (orientation) {
        case 1:
            rank = (columns - 1 - col) * rows + row;
            break;
        case 2:
            rank = (rows - 1 - row) * columns + (columns - 1 - col);
            break;
        case 3:
            rank = col * rows + (rows - 1 - row);
            break;
        default:
            rank = row * columns + col;
            break;
        }
        tile->addDependent(this, -1000 - rank);
        tile->waitRedispatch()->unlock();
    }
}

bool OutputAsset::convertBand(int band)
{
    const int w = m_size.width();
    const int h = m_size.height();
    const int tw = m_tile.width();
    const int th = m_tile.height();
    const bool rows = orientation == 0 || orientation == 2;
    const int bandCount = rows ? (h + th - 1) / th : (w + tw - 1) / tw;
    const int index = orientation == 0 || orientation == 3 ? band : bandCount - 1 - band;
    // The band's tiles by their place along the line.
    QVector<StackTile*> along(rows ? (w + tw - 1) / tw : (h + th - 1) / th, nullptr);
    for (const AssetPtr<StackTile>& tile : m_bandTiles) {
        const int at = rows ? tile->column() : tile->row();
        if (at >= 0 && at < along.size())
            along[at] = tile.get();
    }
    for (StackTile* tile : along) {
        if (!tile || !tile->image()) {
            qDebug() << "Output Asset has gone bad: rotate" << orientation;
            return false;
        }
    }
    const int first = index * (rows ? th : tw);
    const int last = std::min(first + (rows ? th : tw), rows ? h : w) - 1;
    // Output lines run in step with the band's lines: the first line of the
    // band is output line `first` (codes 0, 3) or the one mirrored to it.
    const int firstLine = orientation == 0 || orientation == 3 ? first : (rows ? h : w) - 1 - last;
    if (yccLayout().halving != 0)
        return convertBandYcc(along, first, last, firstLine);
    const bool out16 = sixteenBits;
    const int lineBytes = (rows ? w : h) * (out16 ? 6 : 3) + kScanlineSlack;
    if (scanline.size() < lineBytes) {
        qDebug() << "Output Asset has gone bad: rotate" << orientation;
        return false;
    }
    const int count = last - first + 1;
    // The step buffer, kept from band to band and left uninitialised (fresh
    // pages cost more than the conversion). Each line keeps its own slack.
    const size_t stepBytes = size_t(kStepLines) * size_t(lineBytes);
    if (m_stepBytes < stepBytes) {
        m_step.reset(new quint8[stepBytes]);
        m_stepBytes = stepBytes;
    }
    const int bytesPerPixel = out16 ? 6 : 3;
    for (int from = 0; from < count; from += kStepLines) {
        const int to = std::min(count, from + kStepLines);
        // Tiles in output order; each fills its part of every line of the
        // step (a segment's last store may spill a byte into the next
        // tile's part, which that tile then overwrites).
        int offset = 0;
        for (int k = 0; k < along.size(); ++k) {
            const bool reversed = orientation == 2 || orientation == 3;
            StackTile* tile = along[reversed ? along.size() - 1 - k : k];
            const BImage& image = *tile->image();
            const int pixels = rows ? std::min(tw, w - tile->x()) : std::min(th, h - tile->y());
            for (int n = from; n < to; ++n) {
                // Line n of the band, in the walking direction.
                const int source = orientation == 0 || orientation == 3 ? first + n : last - n;
                quint8* out =
                    m_step.get() + size_t(n - from) * size_t(lineBytes) + size_t(offset) * size_t(bytesPerPixel);
                const outputlines::Segment s = outputlines::segmentOf(orientation, image, *tile, source, pixels);
                outputlines::emitSegment(image, s.lx, s.ly, s.step, pixels, out16, out);
            }
            offset += pixels;
        }
        if (!outputScanlines(firstLine + from, to - from, m_step.get(), lineBytes))
            return false;
    }
    return true;
}

void OutputAsset::freeYccRows()
{
    m_yccRows.reset();
    m_yccBytes = 0;
    m_yccScratch = std::vector<quint16>();
}

bool OutputAsset::convertBandYcc(const QVector<StackTile*>& along, int first, int last, int firstLine)
{
    const YccLayout layout = yccLayout();
    // Each group is converted right before the encoder takes it, on the
    // encoder's own thread, so its rows are still in that processor's cache
    // when libjpeg reads them. A thread converting groups ahead of the
    // encoder made the encode slower, not faster: every group then came over
    // from another processor's cache, and the helper's own processor time
    // came on top.
    const size_t bytes = outputlines::groupBytes(layout);
    if (m_yccBytes < bytes) {
        m_yccRows.reset(new quint8[bytes]);
        m_yccBytes = bytes;
    }
    outputlines::YccBand band;
    band.along = along;
    band.orientation = orientation;
    band.first = first;
    band.last = last;
    band.firstLine = firstLine;
    band.size = m_size;
    band.tile = m_tile;
    band.layout = layout;
    const int count = last - first + 1;
    for (int from = 0; from < count;) {
        // A group ends where the encoder's group of lines does.
        const int to = std::min(count, from + kYccGroupLines - (firstLine + from) % kYccGroupLines);
        band.groups.emplace_back(from, to);
        from = to;
    }
    for (int g = 0; g < int(band.groups.size()); ++g) {
        outputlines::convertGroup(band, g, m_yccRows.get(), m_yccScratch);
        if (!outputYccGroup(firstLine + band.groups[size_t(g)].first, firstLine + band.groups[size_t(g)].second,
                            m_yccRows.get()))
            return false;
    }
    return true;
}

OutputAsset::YccLayout OutputAsset::yccLayout()
{
    return YccLayout();
}

bool OutputAsset::outputYccGroup(int, int, quint8*)
{
    return false;
}

bool OutputAsset::linesPairUp() const
{
    // Bands walked from the far end start at an odd line after an odd
    // first band; tiles taken from the far end of a line start at an odd
    // pixel after an odd first tile.
    const bool rows = orientation == 0 || orientation == 2;
    const int across = rows ? m_size.height() : m_size.width();
    const int along = rows ? m_size.width() : m_size.height();
    const bool linesMirrored = orientation == 1 || orientation == 2;
    const bool tilesReversed = orientation == 2 || orientation == 3;
    return m_tile.width() % 2 == 0 && m_tile.height() % 2 == 0 && (!linesMirrored || across % 2 == 0)
        && (!tilesReversed || along % 2 == 0);
}

bool OutputAsset::outputScanlines(int line, int count, const quint8* lines, qint64 stride)
{
    for (int i = 0; i < count; ++i) {
        std::memcpy(scanline.data(), lines + qint64(i) * stride, size_t(stride));
        if (!outputScanline(line + i))
            return false;
    }
    return true;
}

void OutputAsset::releaseBand()
{
    for (const AssetPtr<StackTile>& tile : m_bandTiles) {
        tile->removeDependent(this);
        m_allTiles.removeOne(tile);
    }
    m_bandTiles.clear();
    m_bandUsers.clear();
}

void OutputAsset::notifyBatch()
{
    if (auto* listener = dynamic_cast<OutputCompleteListener*>(m_batchAsset.get()))
        listener->outputComplete();
}

ExifList* OutputAsset::exifList() const
{
    // A master's EXIF asset publishes its list once and never replaces it.
    if (auto* exif = dynamic_cast<ExifAsset*>(m_exifAsset.get()))
        return exif->valid() ? exif->exifList : nullptr;
    auto* holder = dynamic_cast<ExifListHolder*>(m_exifAsset.get());
    return holder ? holder->exifList() : nullptr;
}

OptionList* OutputAsset::baseOptions() const
{
    if (!m_settingsAsset)
        return nullptr;
    SettingsLayer* base = m_settingsAsset->settings.layerByID(-1);
    return base ? base->options : nullptr;
}

int OutputAsset::colorMode() const
{
    OptionList* options = baseOptions();
    bool ok = false;
    return options ? options->getInt(QStringLiteral("colormode"), 0, ok) : 0;
}

void OutputAsset::applyDpi(ExifList* list) const
{
    if (dpi == 0 || !list)
        return;
    const QString rational = QStringLiteral("%1/1").arg(dpi);
    list->setDouble(ExifList::kTIFFTAG_XRESOLUTION, 0, dpi, false);
    list->setDouble(ExifList::kTIFFTAG_YRESOLUTION, 0, dpi, false);
    list->setString(ExifList::kTIFFTAG_XRESOLUTIONRAT, 0, rational, false);
    list->setString(ExifList::kTIFFTAG_YRESOLUTIONRAT, 0, rational, false);
    list->setInt(ExifList::kTIFFTAG_RESOLUTIONUNIT, 0, 2, false);
}

QByteArray OutputAsset::chosenProfile() const
{
    if (!embedProfile || (colorMode() == 0 && outputProfilePath.toQString().isEmpty()))
        return QByteArray();
    BString name = outputProfilePath.toQString().isEmpty() ? BString(kDefaultProfile) : outputProfilePath;
    const QSharedPointer<ICCProfile> profile = ICCManager::instance()->getProfile(name, nullptr, eLittleCms);
    return profile ? profile->data() : QByteArray();
}

ExifList::ImageFacts OutputAsset::imageFacts(bool ycc)
{
    ExifList::ImageFacts facts;
    facts.width = outputWidth();
    facts.height = outputHeight();
    facts.ycc = ycc;
    // ColorSpace says sRGB only for an sRGB output profile (known by its
    // file name); any other is "uncalibrated", its profile embedded.
    const QString profile = QFileInfo(outputProfilePath.toQString()).fileName().toLower();
    facts.srgb = profile.contains(QLatin1String("srgb"));
    return facts;
}

QString OutputAsset::copyrightText() const
{
    OptionList* options = baseOptions();
    if (!options || !options->contains(QStringLiteral("rights"), 0))
        return QString();
    bool ok = false;
    const QString text = ExifList::stripLanguage(options->getString(QStringLiteral("rights"), 0, ok).toQString());
    return text.simplified().isEmpty() ? QString() : text;
}

QByteArray OutputAsset::xmpPacket() const
{
    ExifList* list = exifList();
    if (!list)
        return QByteArray();
    try {
        TXMPMeta<XQString> meta;
        registerXMP(meta);
        list->encodeStandardXMP(meta);
        if (OptionList* options = baseOptions())
            options->encodeStandardXMP(meta);
        // What the file records of its fix goes beside its position, as in
        // the GPS directory: the version's copy of these fields may hold only
        // the stored default, which says nothing and is left out.
        if (list->contains(QStringLiteral("GPSLatitudeRAT"), 0) && list->contains(QStringLiteral("GPSLongitudeRAT"), 0)) {
            for (const char* field : {"GPSSatellites", "GPSStatus", "GPSMapDatum"})
                list->writeStdXmpTag(meta, field, nullptr);
        }
        // The packet describes the written image, not the master: its size
        // is the output's.
        const QByteArray tiff = xmpSchemaForPrefix(QStringLiteral("tiff")).toUtf8();
        const int width = const_cast<OutputAsset*>(this)->outputWidth();
        const int height = const_cast<OutputAsset*>(this)->outputHeight();
        if (!tiff.isEmpty() && width > 0 && height > 0) {
            meta.SetProperty(tiff.constData(), "ImageWidth", XQString(QString::number(width)), 0);
            meta.SetProperty(tiff.constData(), "ImageLength", XQString(QString::number(height)), 0);
        }
        XQString text;
        // With its xpacket wrapper, as the standard asks of an embedded packet.
        meta.SerializeToBuffer(&text, kXMP_UseCompactFormat, 0);
        return text.toUtf8();
    } catch (...) {
        qDebug("OutputAsset::xmpPacket() - XMP error");
    }
    return QByteArray();
}
