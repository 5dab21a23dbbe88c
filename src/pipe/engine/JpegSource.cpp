#include "pipe/engine/JpegSource.h"

#include "image/IoDataAsset.h"
#include "pipe/engine/JpegPlanes.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "tasks/assets/Allocator.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/memory/StackTileAllocator.h"
#include "tasks/threads/TMWaitList.h"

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

// Rows a unit of a parallel decode aims at: enough that a unit's own header
// and start cost little beside its rows, and that where chroma is halved
// vertically the interval decoded on either side for the upsampling adds a
// quarter to the unit's rows, not half (a stored preview restarts at every
// MCU row of 16).
constexpr int kUnitRows = 128;
// Units beyond this many rows would leave too few for the workers.
constexpr int kMaxUnitRows = 256;

// Chroma halved across and down, across only, or kept: the chroma planes
// the pass upsamples itself (see JpegRenderer::convertsRows).
struct Subsampling
{
    bool fits = false;
    bool grey = false;
    int across = 1, down = 1;
};

// After the header. The library upsamples such chroma with the triangle
// filter only where a plane is more than two samples wide; narrow images
// (with some margin) stay with its RGB rows.
Subsampling planeSubsampling(const jpeg_decompress_struct& d, int shrink)
{
    Subsampling s;
    if (shrink != 1 || d.image_width < 16 || d.CCIR601_sampling || !d.do_fancy_upsampling)
        return s;
    if (d.jpeg_color_space == JCS_GRAYSCALE && d.num_components == 1) {
        s.fits = s.grey = true;
        return s;
    }
    if (d.jpeg_color_space != JCS_YCbCr || d.num_components != 3)
        return s;
    const jpeg_component_info* c = d.comp_info;
    if (c[0].h_samp_factor != d.max_h_samp_factor || c[0].v_samp_factor != d.max_v_samp_factor
        || c[1].h_samp_factor != c[2].h_samp_factor || c[1].v_samp_factor != c[2].v_samp_factor
        || d.max_h_samp_factor % c[1].h_samp_factor != 0 || d.max_v_samp_factor % c[1].v_samp_factor != 0)
        return s;
    s.across = d.max_h_samp_factor / c[1].h_samp_factor;
    s.down = d.max_v_samp_factor / c[1].v_samp_factor;
    s.fits = (s.across == 1 && s.down == 1) || (s.across == 2 && s.down <= 2);
    return s;
}

// Bytes whose restart markers may let units decode in parallel: those
// start with the library's RGB rows, which the units give too.
bool mayDecodeInUnits(const jpeg_decompress_struct& d)
{
    return d.restart_interval != 0 && !d.progressive_mode;
}

} // namespace

// The library's decoded planes of the last two rows of MCUs (and of the
// chroma, three), whose rows the ring rows are made from: a row of chroma
// halved down is upsampled from the plane rows on either side, so the next
// row of MCUs is decoded before the last rows of this one are made.
struct JpegRenderer::Planes
{
    Subsampling sampling;
    int width = 0;
    // Rows of MCUs: their Y and chroma rows.
    int lumaRows = 0, chromaRows = 0;
    int chromaHeight = 0;
    qint64 lumaStride = 0, chromaStride = 0;
    std::vector<quint8> luma;
    std::vector<quint8> chroma[2];
    // Rows of MCUs decoded so far.
    int decoded = 0;

    quint8* lumaRow(int y) { return luma.data() + qint64(y / lumaRows % 2 * lumaRows + y % lumaRows) * lumaStride; }
    quint8* chromaRow(int k, int y)
    {
        return chroma[k].data() + qint64(y / chromaRows % 3 * chromaRows + y % chromaRows) * chromaStride;
    }
    const quint8* lumaRow(int y) const { return const_cast<Planes*>(this)->lumaRow(y); }
    const quint8* chromaRow(int k, int y) const { return const_cast<Planes*>(this)->chromaRow(k, y); }
    // The row of MCUs image row y needs decoded.
    int groupFor(int y) const
    {
        int group = y / lumaRows;
        if (!sampling.grey && sampling.down == 2)
            group = std::max(group, std::min(y / 2 + 1, chromaHeight - 1) / chromaRows);
        return group;
    }
};

// The restart intervals of a JPEG whose intervals each hold whole MCU rows.
struct JpegRenderer::Restarts
{
    // The bytes, in place where they lie in one strip, else copied.
    std::vector<JOCTET> copy;
    const JOCTET* bytes = nullptr;
    size_t size = 0;
    // The header up to the end of the scan header, the offset of the frame
    // header's height in it, the first byte of every interval's data and the
    // end of the last one (its end-of-image marker).
    size_t headerEnd = 0;
    size_t heightAt = 0;
    std::vector<size_t> starts;
    size_t end = 0;
    // Output rows; a decode at 1/shrink of the size gives 1/shrink of an
    // interval's coded rows.
    int intervalRows = 0;
    int unitRows = 0;
    // The coded image's rows, which a unit's header gives.
    int codedHeight = 0;
    // Chroma upsampled vertically: the upsampling of a unit's first and last
    // rows reads the neighbouring intervals' chroma.
    bool context = false;

    int intervals() const { return int(starts.size()); }
    // The data of interval i, without the restart marker after it.
    size_t dataEnd(int i) const { return i + 1 < intervals() ? starts[size_t(i) + 1] - 2 : end; }
};

// A worker's own decompressor and the unit stream it decodes.
struct JpegRenderer::UnitDecoder
{
    UnitDecoder() { std::memset(&decompressor, 0, sizeof decompressor); }
    ~UnitDecoder()
    {
        if (created)
            jpeg_destroy_decompress(&decompressor);
    }
    UnitDecoder(const UnitDecoder&) = delete;
    UnitDecoder& operator=(const UnitDecoder&) = delete;

    jpeg_decompress_struct decompressor;
    JpegErrorRecord error;
    bool created = false;
    std::vector<JOCTET> stream;
    std::vector<quint8> scratch;
};

namespace {

// Decodes the decoder's stream: rows 0 to skip - 1 into `scratch`, the next
// `rows` into `into`. False on a library error or a warning (damaged data,
// which the decode from the top then reads as it always has). Nothing with
// a destructor lives here: the library's errors jump back into this frame.
bool decodeUnitStream(jpeg_decompress_struct& decompressor, JpegErrorRecord& error, bool& created,
                      const JOCTET* stream, size_t size, int shrink, int skip, int rows, quint8* into,
                      qint64 rowLength, quint8* scratch)
{
    if (!created) {
        decompressor.err = jpegErrorRecordInit(error);
        if (setjmp(error.jump))
            return false;
        jpeg_create_decompress(&decompressor);
        created = true;
    }
    if (setjmp(error.jump)) {
        jpeg_abort_decompress(&decompressor);
        return false;
    }
    jpeg_mem_src(&decompressor, stream, (unsigned long)size);
    jpeg_read_header(&decompressor, TRUE);
    decompressor.out_color_space = JCS_RGB;
    decompressor.scale_num = 1;
    decompressor.scale_denom = unsigned(shrink);
    jpeg_start_decompress(&decompressor);
    while (int(decompressor.output_scanline) < skip) {
        JSAMPROW row = scratch;
        jpeg_read_scanlines(&decompressor, &row, 1);
    }
    JSAMPROW pointers[RowRingRenderer::kChunkRows];
    for (int done = 0; done < rows;) {
        const int count = std::min(rows - done, int(RowRingRenderer::kChunkRows));
        for (int k = 0; k < count; ++k)
            pointers[k] = into + qint64(done + k) * rowLength;
        const int read = int(jpeg_read_scanlines(&decompressor, pointers, JDIMENSION(count)));
        if (read <= 0) {
            jpeg_abort_decompress(&decompressor);
            return false;
        }
        done += read;
    }
    const bool clean = decompressor.err->num_warnings == 0;
    jpeg_abort_decompress(&decompressor);
    return clean;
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

JpegRenderer::JpegRenderer(AssetPtr<TileStack> const& stack, int step, AssetPtr<IoDataAsset> const& data,
                           int shrink)
    : RowRingRenderer(stack, step, Asset::s_allocator, eAbandoned, eLibraryError), m_dataMode(true),
      m_shrink(shrink == 2 ? 2 : 1), m_data(data)
{
    std::memset(&m_decompressor, 0, sizeof m_decompressor);
}

JpegRenderer::~JpegRenderer()
{
    finishJobs();
    m_unitDecoders.clear();
    if (m_decompressorCreated)
        jpeg_destroy_decompress(&m_decompressor);
    m_source.destroy();
}

QSize JpegRenderer::shrunkSize(QSize size, int shrink)
{
    if (shrink != 2 || size.width() <= 0 || size.height() <= 0)
        return size;
    return QSize((size.width() + 1) / 2, (size.height() + 1) / 2);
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
    m_cutShort = false;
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
    findRestarts();
    if (!m_restarts && !m_decompressor.raw_data_out && mayDecodeInUnits(m_decompressor)
        && planeSubsampling(m_decompressor, m_shrink).fits && !restartForPlanes()) {
        m_error = eLibraryError;
        m_state = eError;
        return;
    }
    m_planes.reset();
    if (m_decompressor.raw_data_out) {
        const jpeg_decompress_struct& d = m_decompressor;
        auto planes = std::make_unique<Planes>();
        planes->sampling = planeSubsampling(d, m_shrink);
        planes->width = int(d.output_width);
        planes->lumaRows = d.max_v_samp_factor * DCTSIZE;
        // Whole blocks of every MCU, with room to spare.
        planes->lumaStride = qint64(d.comp_info[0].width_in_blocks + d.max_h_samp_factor) * DCTSIZE + 32;
        planes->luma.resize(size_t(2 * planes->lumaRows * planes->lumaStride));
        if (!planes->sampling.grey) {
            planes->chromaRows = d.comp_info[1].v_samp_factor * DCTSIZE;
            planes->chromaHeight = int(d.comp_info[1].downsampled_height);
            planes->chromaStride = qint64(d.comp_info[1].width_in_blocks + d.comp_info[1].h_samp_factor) * DCTSIZE + 32;
            for (std::vector<quint8>& plane : planes->chroma)
                plane.resize(size_t(3 * planes->chromaRows * planes->chromaStride));
        }
        m_planes = std::move(planes);
    }
    m_tookPlanes.store(m_planes != nullptr);
    startRing(int(m_decompressor.output_width), int(m_decompressor.output_height), 1,
              m_restarts ? m_restarts->unitRows : 1);
    if (m_restarts && m_state == eDecode) {
        m_unitDecoders.clear();
        m_unitDecoders.resize(size_t(workers()));
    }
    touched();
}

void JpegRenderer::findRestarts()
{
    m_restarts.reset();
    const jpeg_decompress_struct& d = m_decompressor;
    if (d.progressive_mode || d.arith_code || d.num_components != 3 || d.comps_in_scan != 3
        || d.restart_interval == 0 || d.MCUs_per_row == 0 || d.restart_interval % d.MCUs_per_row != 0
        || QSize(int(d.output_width), int(d.output_height))
               != shrunkSize(QSize(int(d.image_width), int(d.image_height)), m_shrink)
        || d.min_DCT_scaled_size * m_shrink != DCTSIZE)
        return;
    auto restarts = std::make_unique<Restarts>();
    restarts->codedHeight = int(d.image_height);
    // An MCU row's output rows, at the scale the library decodes at.
    const int mcuRows = int(d.max_v_samp_factor) * d.min_DCT_scaled_size;
    restarts->intervalRows = int(d.restart_interval / d.MCUs_per_row) * mcuRows;
    // A component whose blocks come out short of the MCU's rows is
    // upsampled; at half size the library scales halved chroma up in its
    // transform instead, and no row needs its neighbours.
    for (int k = 0; k < d.num_components; ++k)
        restarts->context = restarts->context
                            || d.comp_info[k].v_samp_factor * d.comp_info[k].DCT_scaled_size != mcuRows;
    // A unit's neighbours cost an interval on either side: four intervals a
    // unit at least keeps that to half its own.
    const int perUnit = std::max((kUnitRows + restarts->intervalRows - 1) / restarts->intervalRows,
                                 restarts->context ? 4 : 1);
    restarts->unitRows = perUnit * restarts->intervalRows;
    if (restarts->unitRows > kMaxUnitRows)
        return;

    const TBufferedPointer<unsigned char>& data = m_data->data();
    restarts->size = size_t(data.size());
    if (data.strips().size() == 1 && data.strips().begin()->second->size >= data.size()) {
        restarts->bytes = data.strips().begin()->second->data;
    } else {
        restarts->copy.resize(restarts->size);
        TBufferedPointer<unsigned char>(data).copyTo(restarts->copy.data(), restarts->size);
        restarts->bytes = restarts->copy.data();
    }
    const JOCTET* b = restarts->bytes;
    const size_t n = restarts->size;

    // The header: marker segments up to the one scan's header.
    size_t at = 2;
    for (;;) {
        while (at < n && b[at] == 0xff && at + 1 < n && b[at + 1] == 0xff)
            ++at;
        if (at + 4 > n || b[at] != 0xff)
            return;
        const int marker = b[at + 1];
        const size_t length = size_t(b[at + 2]) << 8 | b[at + 3];
        if (length < 2 || at + 2 + length > n)
            return;
        if (marker == 0xc0 || marker == 0xc1) {
            if (length < 8)
                return;
            restarts->heightAt = at + 5;
        } else if ((marker >= 0xc2 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
                   || (marker >= 0xd0 && marker <= 0xd9) || marker == 0x01 || marker == 0xdc) {
            return;
        }
        at += 2 + length;
        if (marker == 0xda)
            break;
    }
    if (restarts->heightAt == 0)
        return;
    restarts->headerEnd = at;

    // The intervals: restart markers in their order, then the end of the
    // image; any other marker leaves the bytes to the decode from the top.
    restarts->starts.push_back(at);
    int expected = 0;
    for (;;) {
        const void* found = at < n ? std::memchr(b + at, 0xff, n - at) : nullptr;
        if (!found)
            return;
        at = size_t(static_cast<const JOCTET*>(found) - b);
        if (at + 1 >= n)
            return;
        const int marker = b[at + 1];
        if (marker == 0x00) {
            at += 2;
        } else if (marker == 0xff) {
            at += 1;
        } else if (marker == 0xd0 + expected) {
            expected = (expected + 1) & 7;
            at += 2;
            restarts->starts.push_back(at);
        } else if (marker == 0xd9) {
            restarts->end = at;
            break;
        } else {
            return;
        }
    }
    const int mcuRowsPerInterval = int(d.restart_interval / d.MCUs_per_row);
    if (restarts->intervals() != (int(d.total_iMCU_rows) + mcuRowsPerInterval - 1) / mcuRowsPerInterval)
        return;
    m_restarts = std::move(restarts);
}

bool JpegRenderer::readsUnitsInParallel() const
{
    return m_restarts && workers() > 1 && int(m_unitDecoders.size()) == workers();
}

int JpegRenderer::readUnit(int worker, int y, int rows, quint8* into)
{
    const Restarts& r = *m_restarts;
    if (y % r.unitRows != 0 || worker < 0 || worker >= int(m_unitDecoders.size()))
        return 0;
    std::unique_ptr<UnitDecoder>& slot = m_unitDecoders[size_t(worker)];
    if (!slot)
        slot = std::make_unique<UnitDecoder>();
    UnitDecoder& unit = *slot;
    const int first = y / r.intervalRows;
    const int last = std::min((y + rows + r.intervalRows - 1) / r.intervalRows, r.intervals());
    const int from = r.context ? std::max(first - 1, 0) : first;
    const int to = r.context ? std::min(last + 1, r.intervals()) : last;
    if (first >= last)
        return 0;

    // The header with the unit's height, its intervals with their restart
    // markers counted from 0 again, and the end of the image.
    std::vector<JOCTET>& stream = unit.stream;
    stream.assign(r.bytes, r.bytes + r.headerEnd);
    const int codedInterval = r.intervalRows * m_shrink;
    const int height = std::min(to * codedInterval, r.codedHeight) - from * codedInterval;
    stream[r.heightAt] = JOCTET(height >> 8);
    stream[r.heightAt + 1] = JOCTET(height & 0xff);
    for (int i = from; i < to; ++i) {
        stream.insert(stream.end(), r.bytes + r.starts[size_t(i)], r.bytes + r.dataEnd(i));
        if (i + 1 < to) {
            stream.push_back(0xff);
            stream.push_back(JOCTET(0xd0 + ((i - from) & 7)));
        }
    }
    stream.push_back(0xff);
    stream.push_back(0xd9);
    unit.scratch.resize(size_t(rowLength()));
    const bool read = decodeUnitStream(unit.decompressor, unit.error, unit.created, stream.data(), stream.size(),
                                       m_shrink, y - from * r.intervalRows, rows, into, rowLength(),
                                       unit.scratch.data());
    if (!read)
        return 0;
    m_parallelUnits.fetch_add(1, std::memory_order_relaxed);
    return rows;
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
    m_decompressor.scale_num = 1;
    m_decompressor.scale_denom = unsigned(m_shrink);
    m_decompressor.raw_data_out =
        planeSubsampling(m_decompressor, m_shrink).fits && !mayDecodeInUnits(m_decompressor) ? TRUE : FALSE;
    jpeg_start_decompress(&m_decompressor);
    return true;
}

bool JpegRenderer::restartForPlanes()
{
    if (setjmp(m_errorRecord.jump))
        return false;
    jpeg_abort_decompress(&m_decompressor);
    // From the first byte again: a source still holding the bytes would
    // go on where it stopped.
    m_source.destroy();
    m_source.init(&m_decompressor, m_data->data());
    jpeg_read_header(&m_decompressor, TRUE);
    m_decompressor.out_color_space = JCS_RGB;
    m_decompressor.raw_data_out = TRUE;
    jpeg_start_decompress(&m_decompressor);
    return true;
}

bool JpegRenderer::decodePlaneGroup()
{
    Planes& planes = *m_planes;
    JSAMPROW luma[2 * DCTSIZE], chroma[2][2 * DCTSIZE];
    const int first = planes.decoded * planes.lumaRows;
    for (int k = 0; k < planes.lumaRows; ++k)
        luma[k] = planes.lumaRow(first + k);
    for (int c = 0; c < 2 && !planes.sampling.grey; ++c)
        for (int k = 0; k < planes.chromaRows; ++k)
            chroma[c][k] = planes.chromaRow(c, planes.decoded * planes.chromaRows + k);
    JSAMPARRAY rows[3] = {luma, chroma[0], chroma[1]};
    if (jpeg_read_raw_data(&m_decompressor, rows, JDIMENSION(planes.lumaRows)) == 0)
        return false;
    ++planes.decoded;
    return true;
}

void JpegRenderer::writePlaneRow(int y, quint8* into) const
{
    const Planes& planes = *m_planes;
    const int width = planes.width;
    std::memcpy(into, planes.lumaRow(y), size_t(width));
    if (planes.sampling.grey)
        return;
    for (int c = 0; c < 2; ++c) {
        quint8* out = into + qint64(c + 1) * width;
        if (planes.sampling.across == 1) {
            std::memcpy(out, planes.chromaRow(c, y), size_t(width));
        } else if (planes.sampling.down == 1) {
            jpegplanes::upsampleRow(planes.chromaRow(c, y), nullptr, width, out);
        } else {
            // The upper of two rows looks up, the lower down.
            const int near = y / 2;
            const int far = y % 2 == 0 ? std::max(near - 1, 0) : std::min(near + 1, planes.chromaHeight - 1);
            jpegplanes::upsampleRow(planes.chromaRow(c, near), planes.chromaRow(c, far), width, out);
        }
    }
}

void JpegRenderer::convertRow(const quint8* row, int x, int count, quint8* r, quint8* g, quint8* b) const
{
    const qint64 width = m_imageWidth;
    if (m_planes->sampling.grey) {
        for (quint8* plane : {r, g, b})
            std::memcpy(plane, row + x, size_t(count));
        return;
    }
    jpegplanes::yccToRgb(row + x, row + width + x, row + 2 * width + x, count, r, g, b);
}

int JpegRenderer::readRows(int y, int asked, int room, quint8* into)
{
    // Whole units keep the reads after this one on unit starts.
    const int wanted = m_restarts ? room : asked;
    // Rows complete when the library jumps back.
    volatile int done = 0;
    if (setjmp(m_errorRecord.jump))
        return done;
    if (m_restarts) {
        // Units read in parallel went past this decompressor.
        if (int(m_decompressor.output_scanline) > y)
            return 0;
        if (int(m_decompressor.output_scanline) < y)
            jpeg_skip_scanlines(&m_decompressor, JDIMENSION(y - int(m_decompressor.output_scanline)));
        if (int(m_decompressor.output_scanline) != y)
            return 0;
    }
    if (m_planes) {
        while (done < wanted) {
            const int row = y + done;
            if (row >= int(m_decompressor.output_height))
                return done;
            while (m_planes->decoded <= m_planes->groupFor(row))
                if (!decodePlaneGroup())
                    return done;
            writePlaneRow(row, into + qint64(done) * rowLength());
            done = done + 1;
        }
        return done;
    }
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
        // Rows decoded in parallel leave this decompressor short of the
        // end; the bytes' structure was checked when their restarts were.
        const bool readHere = !m_restarts || m_decompressor.output_scanline >= m_decompressor.output_height;
        if (m_error == 0 && readHere && !finishDecompressor()) {
            qDebug().noquote() << "JpegReaderAsset::run() - JPEG code has signaled an error";
            m_error = eLibraryError;
        }
        m_cutShort = m_source.endedEarly();
        if (m_cutShort)
            qDebug().noquote() << "JpegRenderer::closePass() - the data ends before the image does; the rows "
                                  "past it are filled in";
        jpeg_destroy_decompress(&m_decompressor);
        std::memset(&m_decompressor, 0, sizeof m_decompressor);
        m_decompressorCreated = false;
    }
    m_source.destroy();
    m_unitDecoders.clear();
    m_restarts.reset();
    m_planes.reset();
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
        // Only tiles nobody uses: a pass writes the tiles it fills, a walk
        // copies its source tile and a search a cached one, each holding no
        // lock of the tile's, only a use of it.
        for (const AssetPtr<StackTile>& tile : owner->tilesIn(QRect(0, 0, size.width(), size.height()), step()))
            tile->doPurge();
    }
    if (StackTileAllocator* tiles = stackTileAllocator())
        tiles->unpin(m_pinnedCount);
    m_pinnedCount = 0;
    m_pinned.store(false);
}
