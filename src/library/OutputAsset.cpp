#include "library/OutputAsset.h"

#include "color/ICCManager.h"
#include "color/ICCProfile.h"
#include "core/base/BError.h"
#include "core/base/XMPToolkit.h"
#include "exif/ExifList.h"
#include "image/BImage.h"
#include "library/ExifAsset.h"
#include "library/OutputWriterAsset.h"
#include "library/SettingsAsset.h"
#include "library/YccConversion.h"
#include "options/OptionList.h"
#include "options/XmpNamespaces.h"
#include "pipe/PipeSettings.h"
#include "settings/Settings.h"

#include <QFileInfo>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstring>
#include <vector>

#include <emmintrin.h>
#include <xmmintrin.h>
#include <tmmintrin.h>

OutputCompleteListener::~OutputCompleteListener() = default;
ExifListHolder::~ExifListHolder() = default;

namespace {

const QString kDefaultProfile = QStringLiteral("Zandrel Linear RGB.icc");

// Copies n pixels starting at `p` (channel 0), `step` bytes apart, into the
// scanline: 3 samples each, from 3 planes `plane` bytes apart or, for one
// channel, the same sample three times. The common walk along a row
// (consecutive samples) has a loop of its own the compiler can vectorise.
template <typename In, bool Out16>
inline quint16 convert(In sample)
{
    if (Out16)
        return sizeof(In) == 2 ? quint16(sample) : quint16(sample << 8);
    return sizeof(In) == 2 ? quint16(sample >> 8) : quint16(sample);
}

template <typename In, bool Out16, bool Consecutive>
void emitRun(const In* __restrict c0, const In* __restrict c1, const In* __restrict c2, qint64 stride, int n,
             quint8*& out)
{
    if (Out16) {
        auto* __restrict o = reinterpret_cast<quint16*>(out);
        for (int i = 0; i < n; ++i) {
            const qint64 at = Consecutive ? i : i * stride;
            o[3 * i] = convert<In, true>(c0[at]);
            o[3 * i + 1] = convert<In, true>(c1[at]);
            o[3 * i + 2] = convert<In, true>(c2[at]);
        }
        out += qint64(n) * 6;
    } else {
        quint8* __restrict o = out;
        for (int i = 0; i < n; ++i) {
            const qint64 at = Consecutive ? i : i * stride;
            o[3 * i] = quint8(convert<In, false>(c0[at]));
            o[3 * i + 1] = quint8(convert<In, false>(c1[at]));
            o[3 * i + 2] = quint8(convert<In, false>(c2[at]));
        }
        out += qint64(n) * 3;
    }
}

// Byte shuffles that interleave three registers of sixteen R, G and B
// bytes into three registers of RGB: for output register v and channel k,
// byte j takes pixel (16v + j) / 3 when (16v + j) % 3 is k, else nothing.
struct InterleaveMasks {
    InterleaveMasks()
    {
        for (int v = 0; v < 3; ++v)
            for (int k = 0; k < 3; ++k)
                for (int j = 0; j < 16; ++j) {
                    const int p = 16 * v + j;
                    masks[v][k][j] = p % 3 == k ? qint8(p / 3) : qint8(-128);
                }
    }
    alignas(16) qint8 masks[3][3][16];
};

// The high bytes of sixteen pixels at a time with SSSE3 shuffles, where
// the processor has them; the pixels done.
__attribute__((target("ssse3"))) int emitHighBytesSsse3(const quint16* c0, const quint16* c1, const quint16* c2,
                                                          int n, quint8* out)
{
    static const InterleaveMasks table;
    auto high = [](const quint16* p) {
        return _mm_packus_epi16(_mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), 8),
                                _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), 8));
    };
    auto mask = [&](int v, int k) { return _mm_load_si128(reinterpret_cast<const __m128i*>(table.masks[v][k])); };
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i r = high(c0 + i);
        const __m128i g = high(c1 + i);
        const __m128i b = high(c2 + i);
        for (int v = 0; v < 3; ++v) {
            const __m128i rg = _mm_or_si128(_mm_shuffle_epi8(r, mask(v, 0)), _mm_shuffle_epi8(g, mask(v, 1)));
            const __m128i rgb = _mm_or_si128(rg, _mm_shuffle_epi8(b, mask(v, 2)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i + 16 * v), rgb);
        }
    }
    return i;
}

// The common case of 8-bit output along a row of 16-bit planes, eight
// pixels at a time after what the wider path did: the high bytes of R, G, B
// are packed into one 32-bit word per pixel and stored 3 bytes apart, each
// store's fourth byte being overwritten by the next pixel (the scanline
// keeps kScanlineSlack bytes after its last pixel for the final one).
void emitHighBytes(const quint16* c0, const quint16* c1, const quint16* c2, int n, quint8*& out)
{
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    int i = ssse3 ? emitHighBytesSsse3(c0, c1, c2, n, out) : 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i r = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c0 + i)), 8);
        const __m128i g = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c1 + i)), 8);
        const __m128i b = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c2 + i)), 8);
        const __m128i rg = _mm_or_si128(r, _mm_slli_epi16(g, 8));
        __m128i words[2] = {_mm_unpacklo_epi16(rg, b), _mm_unpackhi_epi16(rg, b)};
        quint8* at = out + 3 * i;
        for (__m128i& four : words) {
            for (int k = 0; k < 4; ++k) {
                const quint32 pixel = quint32(_mm_cvtsi128_si32(four));
                std::memcpy(at, &pixel, 4);
                at += 3;
                four = _mm_srli_si128(four, 4);
            }
        }
    }
    out += qint64(i) * 3;
    emitRun<quint16, false, true>(c0 + i, c1 + i, c2 + i, 1, n - i, out);
}

template <typename In, bool Out16>
void emitPixels(const quint8* p, qint64 step, qint64 plane, bool threeChannels, int n, quint8*& out)
{
    const auto* c0 = reinterpret_cast<const In*>(p);
    const auto* c1 = reinterpret_cast<const In*>(p + (threeChannels ? plane : 0));
    const auto* c2 = reinterpret_cast<const In*>(p + (threeChannels ? 2 * plane : 0));
    const qint64 stride = step / qint64(sizeof(In));
    if (stride == 1 && sizeof(In) == 2 && !Out16)
        emitHighBytes(reinterpret_cast<const quint16*>(c0), reinterpret_cast<const quint16*>(c1),
                      reinterpret_cast<const quint16*>(c2), n, out);
    else if (stride == 1)
        emitRun<In, Out16, true>(c0, c1, c2, 1, n, out);
    else
        emitRun<In, Out16, false>(c0, c1, c2, stride, n, out);
}

void emitSegment(const BImage& image, int lx, int ly, qint64 step, int n, bool out16, quint8*& out)
{
    const quint8* p = image.origin8 + qint64(ly) * image.rowBytes + qint64(lx) * image.nextPixel * image.bytesPerChannel;
    const bool three = image.numChannels >= 3;
    if (image.bytesPerChannel == 2) {
        if (out16)
            emitPixels<quint16, true>(p, step, image.planeBytes, three, n, out);
        else
            emitPixels<quint16, false>(p, step, image.planeBytes, three, n, out);
    } else {
        if (out16)
            emitPixels<quint8, true>(p, step, image.planeBytes, three, n, out);
        else
            emitPixels<quint8, false>(p, step, image.planeBytes, three, n, out);
    }
}

// Where a tile's segment of source line `source` starts and the step from
// one of its pixels to the next along the output line.
struct Segment {
    int lx;
    int ly;
    qint64 step;
};

Segment segmentOf(int orientation, const BImage& image, const StackTile& tile, int source, int pixels)
{
    const qint64 pixelStep = qint64(image.nextPixel) * image.bytesPerChannel;
    switch (orientation) {
    case 0:
        return {0, source - tile.y(), pixelStep};
    case 2:
        return {pixels - 1, source - tile.y(), -pixelStep};
    case 1:
        return {source - tile.x(), 0, image.rowBytes};
    default:
        return {source - tile.x(), pixels - 1, -qint64(image.rowBytes)};
    }
}

template <typename In>
void gatherRun(const quint8* p, qint64 step, qint64 plane, bool threeChannels, int n, quint16* const out[3])
{
    const qint64 stride = step / qint64(sizeof(In));
    for (int k = 0; k < 3; ++k) {
        const auto* c = reinterpret_cast<const In*>(p + (threeChannels ? k * plane : 0));
        for (int i = 0; i < n; ++i)
            out[k][i] = convert<In, true>(c[i * stride]);
    }
}

// The three 16-bit planes of a segment: the tile's own rows where they run
// along the output line as 16-bit planes, else gathered into `scratch`
// (three runs of n).
void segmentPlanes(const BImage& image, const Segment& s, int n, quint16* scratch, const quint16* planes[3])
{
    const quint8* p =
        image.origin8 + qint64(s.ly) * image.rowBytes + qint64(s.lx) * image.nextPixel * image.bytesPerChannel;
    const bool three = image.numChannels >= 3;
    if (image.bytesPerChannel == 2 && three && s.step == 2) {
        for (int k = 0; k < 3; ++k)
            planes[k] = reinterpret_cast<const quint16*>(p + k * image.planeBytes);
        return;
    }
    quint16* const out[3] = {scratch, scratch + n, scratch + 2 * n};
    if (image.bytesPerChannel == 2)
        gatherRun<quint16>(p, s.step, image.planeBytes, three, n, out);
    else
        gatherRun<quint8>(p, s.step, image.planeBytes, three, n, out);
    for (int k = 0; k < 3; ++k)
        planes[k] = out[k];
}

// Asks for the three planes of a segment ahead of their use, when they run
// along the output line: a tile's rows are short runs that the processor's
// own prefetching does not pick up.
void prefetchSegment(const BImage& image, const Segment& s, int n)
{
    if (image.bytesPerChannel != 2 || image.numChannels < 3 || s.step != 2)
        return;
    const char* p = reinterpret_cast<const char*>(image.origin8) + qint64(s.ly) * image.rowBytes
        + qint64(s.lx) * image.nextPixel * image.bytesPerChannel;
    for (int k = 0; k < 3; ++k)
        for (qint64 at = 0; at < qint64(n) * 2; at += 64)
            _mm_prefetch(p + k * image.planeBytes + at, _MM_HINT_T0);
}

// Lines converted and handed to the encoder at a time: one MCU row of 4:2:0
// output. Converting a step tile by tile reads each tile's planes in runs
// of this many rows instead of one short row at a time.
constexpr int kStepLines = 16;

// How many lines ahead of the conversion the tiles' rows are asked for.
constexpr int kAhead = 4;

} // namespace

std::atomic<int> OutputAsset::s_yccHelperPause{0};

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
    stopYccHelper();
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

    stopYccHelper();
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
                const Segment s = segmentOf(orientation, image, *tile, source, pixels);
                emitSegment(image, s.lx, s.ly, s.step, pixels, out16, out);
            }
            offset += pixels;
        }
        if (!outputScanlines(firstLine + from, to - from, m_step.get(), lineBytes))
            return false;
    }
    return true;
}

namespace {

// One band converted group by group, shared by the encoder's thread and
// the helper: its tiles (held by a user of its own, so they stay while the
// helper is still on a group the encoder has given up waiting for), where
// its lines go, and which groups are claimed by either thread.
struct YccBand {
    QVector<StackTile*> along;
    AutoUser users;
    int orientation = 0;
    int first = 0;
    int last = 0;
    int firstLine = 0;
    QSize size;
    QSize tile;
    OutputAsset::YccLayout layout;
    // Band lines [from, to) of each group.
    std::vector<std::pair<int, int>> groups;
    std::unique_ptr<std::atomic<bool>[]> claimed;
    // The group the encoder is on.
    std::atomic<int> encoderAt{0};
};

size_t groupBytes(const OutputAsset::YccLayout& layout)
{
    const int chromaRows = OutputAsset::kYccGroupLines / layout.halving;
    return size_t(OutputAsset::kYccGroupLines) * size_t(layout.lumaWidth)
        + size_t(2 * chromaRows) * size_t(layout.chromaWidth);
}

void groupRows(quint8* rows, const OutputAsset::YccLayout& layout, int line, quint8*& y, quint8*& cb, quint8*& cr)
{
    const int row = line % OutputAsset::kYccGroupLines;
    const int chromaRows = OutputAsset::kYccGroupLines / layout.halving;
    quint8* chroma = rows + size_t(OutputAsset::kYccGroupLines) * size_t(layout.lumaWidth);
    y = rows + size_t(row) * size_t(layout.lumaWidth);
    cb = chroma + size_t(row / layout.halving) * size_t(layout.chromaWidth);
    cr = chroma + size_t(chromaRows + row / layout.halving) * size_t(layout.chromaWidth);
}

// Converts group g of the band into `rows`.
void convertGroup(const YccBand& band, int g, quint8* rows, std::vector<quint16>& scratch)
{
    const int orientation = band.orientation;
    const bool alongRows = orientation == 0 || orientation == 2;
    const bool reversed = orientation == 2 || orientation == 3;
    const int count = band.last - band.first + 1;
    const int pair = band.layout.halving == 2 ? 2 : 1;
    // Two lines of gathered planes for segments that need them.
    const int longest = alongRows ? band.tile.width() : band.tile.height();
    scratch.resize(size_t(6) * size_t(longest));
    const int from = band.groups[size_t(g)].first;
    const int to = band.groups[size_t(g)].second;
    const QVector<StackTile*>& along = band.along;
    auto sourceOf = [&](int n) { return orientation == 0 || orientation == 3 ? band.first + n : band.last - n; };
    auto pixelsOf = [&](const StackTile& tile) {
        return alongRows ? std::min(band.tile.width(), band.size.width() - tile.x())
                         : std::min(band.tile.height(), band.size.height() - tile.y());
    };
    int offset = 0;
    for (int k = 0; k < along.size(); ++k) {
        const StackTile& tile = *along[reversed ? along.size() - 1 - k : k];
        const BImage& image = *tile.image();
        const int pixels = pixelsOf(tile);
        for (int n = from; n < to; n += pair) {
            // The lines a few lines on, in this tile or the next one.
            for (int ahead = n + kAhead; ahead < n + kAhead + pair; ++ahead) {
                if (ahead < to) {
                    prefetchSegment(image, segmentOf(orientation, image, tile, sourceOf(ahead), pixels), pixels);
                } else if (k + 1 < along.size()) {
                    const StackTile& next = *along[reversed ? along.size() - 2 - k : k + 1];
                    const int line = from + ahead - to;
                    if (line < to)
                        prefetchSegment(*next.image(),
                                        segmentOf(orientation, *next.image(), next, sourceOf(line), pixelsOf(next)),
                                        pixelsOf(next));
                }
            }
            // Line n of the band and, when halving, its partner below
            // (the last line of an odd image is its own partner).
            const int partner = std::min(n + pair - 1, count - 1);
            const int sources[2] = {sourceOf(n), sourceOf(partner)};
            const quint16* planes[2][3];
            for (int j = 0; j < pair; ++j) {
                const Segment s = segmentOf(orientation, image, tile, sources[j], pixels);
                segmentPlanes(image, s, pixels, scratch.data() + size_t(j) * 3 * size_t(longest), planes[j]);
            }
            quint8 *y = nullptr, *cb = nullptr, *cr = nullptr;
            groupRows(rows, band.layout, band.firstLine + n, y, cb, cr);
            if (pair == 1) {
                YccConversion::fullChroma(planes[0][0], planes[0][1], planes[0][2], pixels, y + offset, cb + offset,
                                          cr + offset);
                continue;
            }
            quint8* below = y;
            if (partner != n) {
                quint8 *cbBelow = nullptr, *crBelow = nullptr;
                groupRows(rows, band.layout, band.firstLine + partner, below, cbBelow, crBelow);
            }
            YccConversion::halvedChroma(planes[0], planes[1], pixels, y + offset, below + offset, cb + offset / 2,
                                        cr + offset / 2);
        }
        offset += pixels;
    }
}

} // namespace

// A thread converting the groups after the encoder's into slots of its
// own, a few groups ahead. The encoder never waits for it: a group the
// helper has not finished when the encoder gets there is given up (the
// helper frees its slot when done) and the encoder converts it itself, so
// a helper the scheduler has taken off the processor costs nothing but the
// work it did not do.
struct OutputAsset::YccHelper {
    static constexpr int kSlots = 4;
    // A slot's state, in its two low bits; the rest is the first line of
    // the group it is for.
    enum : quint64 { Free = 0, Filling = 1, Ready = 2, GivenUp = 3 };
    static quint64 tagged(int line, quint64 state) { return (quint64(quint32(line)) << 2) | state; }
    static int slotOf(int line) { return (line / kYccGroupLines) % kSlots; }

    explicit YccHelper(const YccLayout& layout) : layout(layout), bytes(groupBytes(layout))
    {
        own.reset(new quint8[bytes]);
        for (int i = 0; i < kSlots; ++i) {
            slotRows[i].reset(new quint8[bytes]);
            slotStates[i] = Free;
        }
        if (std::thread::hardware_concurrency() > 1 && s_yccHelperPause >= 0)
            thread = std::thread([this] { run(); });
    }

    ~YccHelper()
    {
        announce([this] { quit = true; });
        if (thread.joinable())
            thread.join();
    }

    // The encoder's progress: no lock, so the encoder never waits on the
    // helper; a wake-up lost to the race costs the helper a millisecond.
    void tell()
    {
        ++news;
        wake.notify_one();
    }

    // A new band or the end, under the lock: never lost, as the helper may
    // sleep without a limit for these.
    template <typename Change>
    void announce(Change change)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            change();
            ++news;
        }
        wake.notify_one();
    }

    void run()
    {
        std::vector<quint16> scratch;
        quint64 seen = news;
        while (!quit) {
            bool worked = false;
            const std::shared_ptr<YccBand> b = std::atomic_load(&band);
            if (b)
                worked = convertAhead(*b, scratch);
            if (!worked) {
                std::unique_lock<std::mutex> lock(mutex);
                auto woken = [&] { return quit || news != seen; };
                if (b)
                    wake.wait_for(lock, std::chrono::milliseconds(1), woken);
                else
                    wake.wait(lock, woken);
            }
            seen = news;
        }
    }

    // Converts one group after the encoder's, if one is free to take.
    bool convertAhead(YccBand& b, std::vector<quint16>& scratch)
    {
        const int at = b.encoderAt;
        const int groups = int(b.groups.size());
        for (int g = at + 1; g < groups && g < at + kSlots; ++g) {
            if (b.claimed[g])
                continue;
            const int line = b.firstLine + b.groups[size_t(g)].first;
            const int s = slotOf(line);
            quint64 state = slotStates[s];
            if ((state & 3) != Free || !slotStates[s].compare_exchange_strong(state, tagged(line, Filling)))
                continue;
            if (b.claimed[g].exchange(true)) {
                slotStates[s] = Free;
                continue;
            }
            if (const int pause = s_yccHelperPause)
                std::this_thread::sleep_for(std::chrono::microseconds(pause));
            convertGroup(b, g, slotRows[s].get(), scratch);
            quint64 filling = tagged(line, Filling);
            if (!slotStates[s].compare_exchange_strong(filling, tagged(line, Ready)))
                slotStates[s] = Free;
            return true;
        }
        return false;
    }

    const YccLayout layout;
    const size_t bytes;
    // The encoder's own group buffer.
    std::unique_ptr<quint8[]> own;
    std::unique_ptr<quint8[]> slotRows[kSlots];
    std::atomic<quint64> slotStates[kSlots];
    std::shared_ptr<YccBand> band;
    std::atomic<bool> quit{false};
    std::atomic<quint64> news{0};
    std::mutex mutex;
    std::condition_variable wake;
    std::thread thread;
};

bool OutputAsset::convertBandYcc(const QVector<StackTile*>& along, int first, int last, int firstLine)
{
    const YccLayout layout = yccLayout();
    if (!m_yccHelper)
        m_yccHelper = std::make_shared<YccHelper>(layout);
    YccHelper& helper = *m_yccHelper;
    auto band = std::make_shared<YccBand>();
    band->along = along;
    for (StackTile* tile : along)
        band->users.add(tile);
    band->orientation = orientation;
    band->first = first;
    band->last = last;
    band->firstLine = firstLine;
    band->size = m_size;
    band->tile = m_tile;
    band->layout = layout;
    const int count = last - first + 1;
    for (int from = 0; from < count;) {
        // A group ends where the encoder's group of lines does.
        const int to = std::min(count, from + kYccGroupLines - (firstLine + from) % kYccGroupLines);
        band->groups.emplace_back(from, to);
        from = to;
    }
    const int groups = int(band->groups.size());
    band->claimed.reset(new std::atomic<bool>[size_t(groups)]);
    for (int g = 0; g < groups; ++g)
        band->claimed[g] = false;
    helper.announce([&] { std::atomic_store(&helper.band, band); });

    std::vector<quint16> scratch;
    bool ok = true;
    for (int g = 0; ok && g < groups; ++g) {
        band->encoderAt = g;
        helper.tell();
        const int line = firstLine + band->groups[size_t(g)].first;
        const int s = YccHelper::slotOf(line);
        quint8* rows = helper.own.get();
        bool fromSlot = false;
        if (band->claimed[g].exchange(true)) {
            // The helper has it: take its slot when done, else give it up.
            quint64 state = YccHelper::tagged(line, YccHelper::Filling);
            if (!helper.slotStates[s].compare_exchange_strong(state, YccHelper::tagged(line, YccHelper::GivenUp))) {
                rows = helper.slotRows[s].get();
                fromSlot = true;
            }
        }
        if (!fromSlot)
            convertGroup(*band, g, rows, scratch);
        ok = outputYccGroup(line, firstLine + band->groups[size_t(g)].second, rows);
        if (fromSlot)
            helper.slotStates[s] = YccHelper::Free;
    }
    // Groups not reached are the helper's no more.
    for (int g = 0; g < groups; ++g)
        band->claimed[g] = true;
    std::atomic_store(&helper.band, std::shared_ptr<YccBand>());
    return ok;
}

void OutputAsset::stopYccHelper()
{
    m_yccHelper.reset();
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
        XQString text;
        // With its xpacket wrapper, as the standard asks of an embedded packet.
        meta.SerializeToBuffer(&text, kXMP_UseCompactFormat, 0);
        return text.toUtf8();
    } catch (...) {
        qDebug("OutputAsset::xmpPacket() - XMP error");
    }
    return QByteArray();
}
