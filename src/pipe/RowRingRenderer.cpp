#include "pipe/RowRingRenderer.h"

#include "core/base/BError.h"
#include "image/BImage.h"
#include "pipe/ImagePipeline.h"
#include "pipe/PipeSettings.h"
#include "pipe/StackTile.h"
#include "pipe/TileStack.h"
#include "tasks/MemoryManager.h"
#include "tasks/ResourceManager.h"
#include "tasks/TMResource.h"
#include "tasks/TMWaitList.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// A block of interleaved RGB pixels splits into three planes with vector
// unpacks. Unpacking the low and
// high halves of six vectors against each other riffles the two halves of
// the 48 samples, which moves sample p to 2p mod 47 (sample 47 stays); four
// riffles move it to 16p mod 47, so pixel x's channel c lands at 16c + x:
// each plane's 16 pixels end up in two whole vectors. Bytes work the same
// way over 96 samples (32 pixels) in five riffles.
inline void riffle16(__m128i& a, __m128i& b, __m128i& c, __m128i& d, __m128i& e, __m128i& f)
{
    const __m128i a2 = _mm_unpacklo_epi16(a, d), b2 = _mm_unpackhi_epi16(a, d);
    const __m128i c2 = _mm_unpacklo_epi16(b, e), d2 = _mm_unpackhi_epi16(b, e);
    const __m128i e2 = _mm_unpacklo_epi16(c, f), f2 = _mm_unpackhi_epi16(c, f);
    a = a2, b = b2, c = c2, d = d2, e = e2, f = f2;
}

inline void riffle8(__m128i& a, __m128i& b, __m128i& c, __m128i& d, __m128i& e, __m128i& f)
{
    const __m128i a2 = _mm_unpacklo_epi8(a, d), b2 = _mm_unpackhi_epi8(a, d);
    const __m128i c2 = _mm_unpacklo_epi8(b, e), d2 = _mm_unpackhi_epi8(b, e);
    const __m128i e2 = _mm_unpacklo_epi8(c, f), f2 = _mm_unpackhi_epi8(c, f);
    a = a2, b = b2, c = c2, d = d2, e = e2, f = f2;
}

template <class T>
inline void splitBlock(const T* in, T* r, T* g, T* b)
{
    const auto* from = reinterpret_cast<const __m128i*>(in);
    __m128i v0 = _mm_loadu_si128(from), v1 = _mm_loadu_si128(from + 1), v2 = _mm_loadu_si128(from + 2);
    __m128i v3 = _mm_loadu_si128(from + 3), v4 = _mm_loadu_si128(from + 4), v5 = _mm_loadu_si128(from + 5);
    if (sizeof(T) == 2) {
        for (int round = 0; round < 4; ++round)
            riffle16(v0, v1, v2, v3, v4, v5);
    } else {
        for (int round = 0; round < 5; ++round)
            riffle8(v0, v1, v2, v3, v4, v5);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r), v0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r) + 1, v1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g), v2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g) + 1, v3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b), v4);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b) + 1, v5);
}

// Splits `count` pixels; false when there are fewer than one block. The last
// block is moved back to end with the run: it writes some pixels twice,
// with the same values.
template <class T>
bool splitRun(const T* in, T* r, T* g, T* b, int count)
{
    constexpr int block = sizeof(T) == 2 ? 16 : 32;
    if (count < block)
        return false;
    for (int done = 0;; done += block) {
        const int at = std::min(done, count - block);
        splitBlock(in + qint64(at) * 3, r + at, g + at, b + at);
        if (at + block >= count)
            return true;
    }
}

// Splits one interleaved RGB row into the three planes of a padded tile row
// of `span` pixels whose first pixel is image column x0. Pixels inside the
// image are copied straight; the mirrored borders (and nothing past them:
// column -1 in `sourceX`) go through the column table.
template <class T>
void copyRow(const T* in, quint8* base, qint64 planeBytes, const int* sourceX, int span, int x0, int width)
{
    T* out[3];
    for (int k = 0; k < 3; ++k)
        out[k] = reinterpret_cast<T*>(base + qint64(k) * planeBytes);
    const int first = std::min(std::max(-x0, 0), span);
    const int last = std::max(first, std::min(width - x0, span));
    for (int q = 0; q < first; ++q)
        if (sourceX[q] >= 0)
            for (int k = 0; k < 3; ++k)
                out[k][q] = in[sourceX[q] * 3 + k];
    const T* straight = in + qint64(x0) * 3;
    if (!splitRun(straight + qint64(first) * 3, out[0] + first, out[1] + first, out[2] + first, last - first))
        for (int q = first; q < last; ++q) {
            out[0][q] = straight[q * 3];
            out[1][q] = straight[q * 3 + 1];
            out[2][q] = straight[q * 3 + 2];
        }
    for (int q = last; q < span; ++q)
        if (sourceX[q] >= 0)
            for (int k = 0; k < 3; ++k)
                out[k][q] = in[sourceX[q] * 3 + k];
}

// Splitting is bound by memory: a few helpers keep up with one reader.
int copyHelpers()
{
    TMResource* cpu = ResourceManager::cpu();
    return std::min(cpu ? cpu->maxConcurrent() : 1, 4);
}

} // namespace

// Threads that live as long as the ring and run the splitting jobs of one
// chunk at a time (starting threads per chunk costs more than the split).
class RowRingRenderer::CopyCrew
{
public:
    explicit CopyCrew(int size)
    {
        for (int i = 0; i < size; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    ~CopyCrew()
    {
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    int size() const { return int(m_threads.size()); }
    void add(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            m_jobs.push_back(std::move(job));
            ++m_pending;
        }
        m_wake.notify_one();
    }
    void wait()
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        m_done.wait(locker, [this] { return m_pending == 0; });
    }

private:
    void work()
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        for (;;) {
            m_wake.wait(locker, [this] { return m_stop || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            locker.unlock();
            job();
            locker.lock();
            if (--m_pending == 0)
                m_done.notify_all();
        }
    }

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::deque<std::function<void()>> m_jobs;
    int m_pending = 0;
    bool m_stop = false;
};

BImage* sourceTileImage(StackTile& tile, PipeSettings const& pipe, int bytesPerSample)
{
    BImage* old = tile.image();
    if (old && old->isFormat(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, bytesPerSample, true, pipe.pad))
        return old;
    auto* image = new BImage(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, bytesPerSample, true, pipe.pad);
    tile.setImage(image, true);
    delete old;
    return image;
}

void runRendererStage(PipeFilter& stage, PipeSettings const& pipe, StackTile& tile, const QString& rendererName)
{
    AssetPtr<TileStack> stack = tile.stack();
    if (!stack)
        THROW_BERROR(stage.name() + QStringLiteral(": no tile stack"), BError::eNullStack);
    // The walk runs this stage on tiles of later steps too: the cached tile
    // is always the one of the stage's own step.
    const int step = stack->pipeline().step(stage.name());
    AssetPtr<StackTile> cached = stack->getCachedBuffer(step, tile.column(), tile.row());
    if (!cached)
        THROW_BERROR(stage.name() + QStringLiteral(": no cached tile"), BError::eNullStack);
    AutoUser user;
    user.add(cached.get());
    // Not waitRedispatch: the cached tile is filled by the renderer, never
    // run for itself.
    TMWaitList* list = cached->waitList();
    list->lock();
    if (!cached->valid()) {
        auto* renderer = dynamic_cast<RowRingRenderer*>(stack->childAsset(rendererName).get());
        if (!renderer) {
            list->unlock();
            THROW_BERROR(stage.name() + QStringLiteral(": no renderer"), BError::eGeneric);
        }
        // A pass of this revision that failed on the tile: report its code
        // instead of asking again (a new request would start a new pass that
        // fails the same way).
        const int failed = cached->status();
        if (failed != 0 && failed != renderer->abandonCode() && cached->revision() == stack->revision()) {
            list->unlock();
            throw BError(stage.name() + QStringLiteral(": the file could not be decoded"), BError::eType(failed),
                         QStringLiteral(__FILE__), __LINE__);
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
    sourceTileImage(tile, pipe, source->bytesPerChannel)->copy(source);
}

RowRingRenderer::RowRingRenderer(AssetPtr<TileStack> const& stack, int step, Allocator* allocator, int abandonCode,
                                 int readErrorCode)
    : Renderer(stack, step, allocator), m_abandonCode(abandonCode), m_readErrorCode(readErrorCode)
{
}

int RowRingRenderer::stepOf(AssetPtr<TileStack> const& stack, const QString& stage)
{
    return stack ? stack->pipeline().step(stage) : -1;
}

Allocator* RowRingRenderer::rawDataAllocator()
{
    Allocator* raw = MemoryManager::instance()->getAllocatorByName(QStringLiteral("UncompressedRawData"));
    return raw ? raw : Asset::s_allocator;
}

RowRingRenderer::~RowRingRenderer()
{
    freeRing();
}

void RowRingRenderer::freeRing()
{
    m_crew.reset();
    for (quint8* row : m_ring)
        delete[] row;
    m_ring.clear();
}

void RowRingRenderer::startRing(int width, int height, int bytesPerSample)
{
    m_imageWidth = width;
    m_imageHeight = height;
    m_bytesPerSample = bytesPerSample;
    m_rowLength = 3 * width * bytesPerSample;
    freeRing();
    m_ring.assign(size_t(kRingSize), nullptr);
    for (quint8*& row : m_ring)
        row = new quint8[size_t(m_rowLength)];
    m_newestRow = -5;
    m_ringPosition = 0;
    m_state = eDecode;
}

TMReturnStatus RowRingRenderer::run()
{
    beforeRun();
    for (;;) {
        switch (m_state) {
        case eStart:
            m_error = 0;
            m_tileStack = stack();
            m_tileRow = 0;
            m_state = eOpen;
            startPass();
            break;
        case eOpen:
            openPass();
            break;
        case eDecode: {
            const bool read = decodeTileRow();
            ++m_tileRow;
            const QSize size = m_tileStack->steps().stepSizes.value(step());
            const int th = m_tileStack->pipeSettings().tileSize.height();
            if (!read) {
                m_state = eError;
                break;
            }
            if (m_tileRow >= (size.height() + th - 1) / th) {
                m_state = eClose;
                break;
            }
            if (keepsUrgency(kContinuePriority))
                return TMReturnStatus(TMReturnStatus::Again);
            m_error = m_abandonCode;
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
            passFailed();
            abortFrom(m_tileRow);
            m_state = eFinishTiles;
            break;
        }
    }
}

bool RowRingRenderer::readThrough(int y)
{
    while (m_newestRow < y) {
        if (m_newestRow == -5) {
            for (int k = 0; k < 4; ++k)
                if (!readRow(k, m_ring[size_t(4 + k)]))
                    return false;
            for (int k = 0; k < 4; ++k)
                std::memcpy(m_ring[size_t(k)], m_ring[size_t(7 - k)], size_t(m_rowLength));
            m_ringPosition = 7;
            m_newestRow = 3;
            continue;
        }
        m_ringPosition = (m_ringPosition + 1) % kRingSize;
        ++m_newestRow;
        if (!readRow(m_newestRow, m_ring[size_t(m_ringPosition)]))
            return false;
        if (m_newestRow + 1 == m_imageHeight) {
            for (int k = 1; k <= 4; ++k)
                std::memcpy(m_ring[size_t((m_ringPosition + k) % kRingSize)],
                            m_ring[size_t((m_ringPosition - k + 1 + kRingSize) % kRingSize)], size_t(m_rowLength));
            m_ringPosition = (m_ringPosition + 4) % kRingSize;
            m_newestRow += 4;
        }
    }
    return true;
}

quint8* RowRingRenderer::ringRow(int y) const
{
    int slot = m_ringPosition + y - m_newestRow;
    if (slot < 0)
        slot += kRingSize;
    return m_ring[size_t(slot)];
}

bool RowRingRenderer::decodeTileRow()
{
    PipeSettings const& pipe = m_tileStack->pipeSettings();
    const int tw = pipe.tileSize.width(), th = pipe.tileSize.height(), p = pipe.pad;
    const QSize layout = m_tileStack->steps().stepSizes.value(step());
    const int columns = (layout.width() + tw - 1) / tw;
    const int W = m_imageWidth, H = m_imageHeight;
    const int t = m_tileRow;

    QVector<AssetPtr<StackTile>> tiles;
    QVector<BImage*> images;
    AutoUser uses;
    for (int i = 0; i < columns; ++i) {
        AssetPtr<StackTile> tile = m_tileStack->tileAt(i, t, step());
        uses.add(tile.get());
        images.append(sourceTileImage(*tile, pipe, m_bytesPerSample));
        tiles.append(tile);
    }

    // Image column of every tile pixel, mirrored at the borders (pixel -k is
    // pixel k-1, pixel W-1+k is W-k); -1 where nothing is written: past the
    // right mirror, or past the image when it is smaller than the layout.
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

    // The rows come in chunks: while helpers split one chunk into the tiles,
    // this thread reads the next one into the ring (which holds both).
    const auto copyRows = [&](const std::vector<const quint8*>& rows, int d0, int firstColumn, int endColumn) {
        for (size_t r = 0; r < rows.size(); ++r) {
            const int d = d0 + int(r);
            for (int i = firstColumn; i < endColumn; ++i) {
                BImage* image = images[i];
                quint8* base = image->origin8 + qint64(d - p) * image->rowBytes - qint64(p) * image->bytesPerChannel;
                if (m_bytesPerSample == 2)
                    copyRow(reinterpret_cast<const quint16*>(rows[r]), base, image->planeBytes,
                            &sourceX[size_t(i * span)], span, i * tw - p, W);
                else
                    copyRow(rows[r], base, image->planeBytes, &sourceX[size_t(i * span)], span, i * tw - p, W);
            }
        }
    };
    std::vector<const quint8*> rows;
    const int helpers = std::min(copyHelpers(), columns);
    if (helpers > 1 && (!m_crew || m_crew->size() != helpers))
        m_crew = std::make_unique<CopyCrew>(helpers);
    // No job may outlive this frame's tiles and rows, not even on a throw.
    struct Finish
    {
        CopyCrew* crew;
        void operator()()
        {
            if (crew)
                crew->wait();
        }
        ~Finish() { (*this)(); }
    } finish{helpers > 1 ? m_crew.get() : nullptr};

    bool read = true;
    const int firstRow = t * th - p;
    const int lastRow = std::min(t * th + std::min(th, H - t * th) + p - 1, t * th + th + p - 1);
    for (int y = firstRow; y <= lastRow;) {
        int end = std::min(y + kChunkRows, lastRow + 1);
        if (!readThrough(end - 1)) {
            read = false;
            m_error = m_readErrorCode;
            // The rows before the failing one are still delivered.
            end = m_newestRow == -5 ? y : std::max(y, std::min(end, m_newestRow));
        }
        // The previous chunk's jobs read `rows`.
        finish();
        rows.clear();
        for (int r = y; r < end; ++r)
            rows.push_back(ringRow(r));
        const int d0 = y - t * th + p;
        if (helpers <= 1) {
            copyRows(rows, d0, 0, columns);
        } else {
            for (int h = 0; h < helpers; ++h) {
                const int from = columns * h / helpers, to = columns * (h + 1) / helpers;
                m_crew->add([&copyRows, &rows, d0, from, to] { copyRows(rows, d0, from, to); });
            }
        }
        if (!read)
            break;
        y = end;
    }
    finish();

    const int revision = m_tileStack->revision();
    for (int i = 0; i < columns; ++i) {
        tiles[i]->waitList()->lock();
        removeTile(i, t);
        tiles[i]->setRenderedRevision(revision, m_error);
    }
    return read;
}

void RowRingRenderer::abortFrom(int tileRow)
{
    TMWaitList* own = waitList();
    std::lock_guard<std::mutex> locker(own->mutex());
    for (auto position : m_queuedTiles.keys())
        if (position.second >= tileRow)
            abortTile(position.first, position.second);
}

void RowRingRenderer::finishTiles()
{
    if (m_tileStack) {
        PipeSettings const& pipe = m_tileStack->pipeSettings();
        const QSize layout = m_tileStack->steps().stepSizes.value(step());
        const int columns = (layout.width() + pipe.tileSize.width() - 1) / pipe.tileSize.width();
        const int rows = (layout.height() + pipe.tileSize.height() - 1) / pipe.tileSize.height();
        // Only requested tiles are failed for an abandoned pass or a missing
        // reader; for a file error every tile not yet decoded is.
        const bool onlyAborted = m_error == m_abandonCode || m_error == kNoReader;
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

TMReturnStatus RowRingRenderer::close()
{
    closePass();
    freeRing();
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
