#include "pipe/ViewTile.h"

#include "image/BImage.h"
#include "pipe/PipeSettings.h"
#include "pipe/TileStack.h"
#include "pipe/ViewTileList.h"
#include "tasks/AutoUser.h"
#include "tasks/ResourceManager.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Abandonment codes of the file decoders: a waiting tile that is still
// wanted asks its source again.
bool isAbandonment(int error)
{
    return error == 1013 || error == 1015 || error == 1018;
}

struct Weights
{
    quint32 w0, w1;
};

// 7-bit weights of a position: the sample at the truncated position alone
// unless the output is smaller than the stack.
Weights weightsOf(float s, bool interpolate)
{
    if (!interpolate)
        return {128, 0};
    const quint32 w1 = quint32(std::floor((s - std::trunc(s)) * 128.0f));
    return {128 - w1, w1};
}

} // namespace

ViewTile::ViewTile() : ownWaitList(this)
{
    // Nobody else can reach the tile yet.
    ownWaitList.setPriorityFloor(kPriorityFloor);
}

ViewTile::~ViewTile() = default;

void ViewTile::initialize(const ViewTileList& list, int index)
{
    m_tileList = &list;
    m_index = index;
    sourcesGathered = false;
    deadWalking = false;
    m_state = eIdle;
    const int size = list.tileSize();
    if (tileImage.width() != size)
        tileImage = QImage(size, size, QImage::Format_RGB32);
    tilePixmap = QPixmap();
}

void ViewTile::setDeadWalking()
{
    deadWalking = true;
}

TMResource* ViewTile::resource() const
{
    return ResourceManager::cpu();
}

int ViewTile::waitListPriority()
{
    return ownWaitList.priority();
}

QList<TMWaitList*> ViewTile::waitLists()
{
    return {&ownWaitList};
}

void ViewTile::queued()
{
    // A tile is not queued again before its previous run has left the queue.
    queueSemaphore.acquire();
    ownWaitList.setComplete(false);
    ownWaitList.setError(0);
    m_state = eQueued;
}

void ViewTile::dequeued()
{
    for (const BaseAssetPtr& source : m_dependencies)
        source->removeDependent(this);
    m_dependencies.clear();
    m_sources.clear();
    // Gathered anew when the tile is started again after a failure.
    sourcesGathered = false;
    queueSemaphore.release();
}

void ViewTile::waitUntilDequeued()
{
    queueSemaphore.acquire();
    queueSemaphore.release();
}

QPoint ViewTile::position() const
{
    if (!m_tileList || m_tileList->columns() <= 0)
        return QPoint(0, 0);
    const int size = m_tileList->tileSize();
    return QPoint(m_index % m_tileList->columns() * size, m_index / m_tileList->columns() * size);
}

const QPixmap& ViewTile::pixmap()
{
    if (tilePixmap.size() != tileImage.size())
        tilePixmap = QPixmap::fromImage(tileImage);
    return tilePixmap;
}

TMReturnStatus ViewTile::complete(int state, int error)
{
    ownWaitList.lock();
    m_state = state;
    ownWaitList.setError(error);
    return TMReturnStatus(TMReturnStatus::Done, &ownWaitList);
}

void ViewTile::gatherSources()
{
    m_sources.clear();
    const AssetPtr<TileStack>& stack = m_tileList->tileStack();
    if (!stack)
        return;
    const QSize size = stack->size();
    const QPoint at = position();
    if (m_tileList->spec().unity) {
        if (at.x() < size.width() && at.y() < size.height())
            m_sources.append(stack->tileAtXY(at.x(), at.y()));
        return;
    }
    const QRectF area = m_tileList->association().mapRect(
        QRectF(at.x() - 2, at.y() - 2, m_tileList->tileSize() + 4, m_tileList->tileSize() + 4));
    const QRect covered = QRect(QPoint(int(std::floor(area.left())), int(std::floor(area.top()))),
                                QPoint(int(std::ceil(area.right())), int(std::ceil(area.bottom()))))
                              .intersected(QRect(0, 0, size.width(), size.height()));
    if (covered.isEmpty())
        return;
    m_sources = stack->tilesIn(covered);
}

TMReturnStatus ViewTile::run()
{
    const int woken = blockedOn() ? lastWaitError() : 0;
    if (woken != 0 && woken != eCancelled && !(priority() > 0 && isAbandonment(woken)))
        return complete(eFailed, woken);

    ownWaitList.lock();
    if (priority() < 0 || deadWalking) {
        m_state = eFailed;
        ownWaitList.setError(eStopped);
        return TMReturnStatus(TMReturnStatus::Done, &ownWaitList);
    }
    m_state = eRunning;
    ownWaitList.unlock();

    if (!sourcesGathered) {
        gatherSources();
        sourcesGathered = true;
    }
    if (m_sources.isEmpty())
        return complete(eFailed, eNoSources);

    if (m_dependencies.isEmpty()) {
        for (const AssetPtr<StackTile>& source : m_sources) {
            m_dependencies.append(BaseAssetPtr(source.get()));
            // The stack tile renders at least at this tile's priority - 1.
            source->addDependent(this, -1);
            source->waitRedispatch()->unlock();
        }
    }
    AutoUser inUse;
    for (const AssetPtr<StackTile>& source : m_sources) {
        inUse.add(source.get());
        TMWaitList* list = source->waitRedispatch();
        if (!source->valid())
            return TMReturnStatus(TMReturnStatus::Wait, list);
        list->unlock();
    }
    if (!render()) {
        qDebug().noquote() << "Cancelled";
        return complete(eFailed, eCancelled);
    }
    return complete(eDone, 0);
}

bool ViewTile::render()
{
    const ViewTileList& list = *m_tileList;
    const AssetPtr<TileStack>& stack = list.tileStack();
    const int n = list.tileSize();
    const QPoint at = position();
    const QSize stackSize = stack->size();
    const int sw = stackSize.width(), sh = stackSize.height();
    // The samples go straight into the tile's image, high bytes only: no
    // rounding or dithering, black where nothing is under the pixel. The
    // image is n x n unless it could not be allocated.
    if (tileImage.width() < n || tileImage.height() < n)
        return true;
    auto* pixels = reinterpret_cast<QRgb*>(tileImage.bits());
    const qint64 stride = tileImage.bytesPerLine() / qint64(sizeof(QRgb));
    const auto pack = [](quint16 red, quint16 green, quint16 blue) {
        return 0xff000000u | quint32(red >> 8) << 16 | quint32(green >> 8) << 8 | quint32(blue >> 8);
    };
    const QRgb black = pack(0, 0, 0);

    if (list.spec().unity) {
        BImage* image = m_sources.first()->image();
        if (!image)
            return false;
        const int rows = std::min({n, sh - at.y(), image->height});
        const int columns = std::max(0, std::min({n, sw - at.x(), image->width}));
        for (int y = 0; y < n; ++y) {
            QRgb* line = pixels + qint64(y) * stride;
            int x = 0;
            if (y < rows) {
                const auto* red = reinterpret_cast<const quint16*>(image->origin8 + y * image->rowBytes);
                const auto* green = reinterpret_cast<const quint16*>(reinterpret_cast<const quint8*>(red) + image->planeBytes);
                const auto* blue = reinterpret_cast<const quint16*>(reinterpret_cast<const quint8*>(green) + image->planeBytes);
                for (; x < columns; ++x)
                    line[x] = pack(red[x], green[x], blue[x]);
            }
            for (; x < n; ++x)
                line[x] = black;
        }
    } else {
        const QTransform& a = list.association();
        const QPointF du(a.m11(), a.m12()), dv(a.m21(), a.m22());
        const QPointF s0 = a.map(QPointF(at));
        // Whole quarter turns: the output columns run along the stack's rows
        // (row pass) or along its columns (column pass).
        const bool rowPass = du.x() != 0.0;
        const float outerStep = float(rowPass ? dv.y() : du.y());
        const float innerStep = float(rowPass ? du.x() : dv.x());
        const bool interpolate = std::fabs(innerStep) > 1.0f || std::fabs(outerStep) > 1.0f;
        const int tileW = stack->pipeSettings().tileSize.width();
        const int tileH = stack->pipeSettings().tileSize.height();

        struct Entry
        {
            const quint8* sample = nullptr; // column of the tile's first row, plane 0
            qint64 next = 0;                // bytes to the next column (0 at the image's edge)
            qint64 rowBytes = 0, planeBytes = 0;
            Weights w{128, 0};
        };
        std::vector<Entry> table(static_cast<size_t>(n), Entry());
        QList<AssetPtr<StackTile>> held; // the tiles the table points into
        bool haveRow = false;
        int rowTop = 0; // top of the stack tile row the table points into
        float sy = float(s0.y());
        for (int o = 0; o < n; ++o, sy += outerStep) {
            // Only positions at or past the size are holes: the last row and
            // column show, their missing neighbour taken as the edge sample.
            const bool rowHole = sy < 0.0f || sy >= float(sh);
            if (!rowHole) {
                const float ty = sy - float(rowTop);
                if (!haveRow || ty < 0.0f || ty >= float(tileH)) {
                    haveRow = false;
                    held.clear();
                    AssetPtr<StackTile> current;
                    float left = 0.0f, top = 0.0f;
                    float sx = float(s0.x());
                    for (int i = 0; i < n; ++i, sx += innerStep) {
                        Entry& e = table[size_t(i)];
                        if (sx < 0.0f || sx >= float(sw)) {
                            e.sample = nullptr;
                            continue;
                        }
                        if (!current || sx < left || sx >= left + float(tileW) || sy < top
                            || sy >= top + float(tileH)) {
                            current = stack->tileAtXY(int(sx), int(sy));
                            if (!current || !current->image())
                                return false;
                            held.append(current);
                            left = float(current->x());
                            top = float(current->y());
                            if (!haveRow) {
                                rowTop = current->y();
                                haveRow = true;
                            }
                        }
                        BImage* image = current->image();
                        e.rowBytes = image->rowBytes;
                        e.planeBytes = image->planeBytes;
                        // Column and weights both from sx: a position kept
                        // apart from it drifts by rounding and picks the
                        // neighbour of the sample the weights are for.
                        e.sample = image->origin8 + qint64(int(sx) - current->x()) * image->bytesPerChannel;
                        e.next = int(sx) + 1 < sw ? image->bytesPerChannel : 0;
                        e.w = weightsOf(sx, interpolate);
                    }
                }
            }
            const Weights wy = weightsOf(sy, interpolate);
            const int row = int(sy) - rowTop;
            const bool lastRow = int(sy) + 1 >= sh;
            // Output pixel i of this pass line; the next one is `along` on.
            QRgb* out = pixels + (rowPass ? qint64(o) * stride : qint64(o));
            const qint64 along = rowPass ? 1 : stride;
            if (rowHole || !haveRow) {
                for (int i = 0; i < n; ++i)
                    out[i * along] = black;
                continue;
            }
            for (int i = 0; i < n; ++i) {
                const Entry& e = table[size_t(i)];
                if (!e.sample) {
                    out[i * along] = black;
                    continue;
                }
                const quint8* p = e.sample + qint64(row) * e.rowBytes;
                const qint64 down = lastRow ? 0 : e.rowBytes;
                const auto channel = [&e, &wy, down](const quint8* at) {
                    const auto sample = [at](qint64 offset) {
                        return quint32(*reinterpret_cast<const quint16*>(at + offset));
                    };
                    const quint32 top = e.w.w0 * sample(0) + e.w.w1 * sample(e.next);
                    const quint32 bottom = e.w.w0 * sample(down) + e.w.w1 * sample(down + e.next);
                    return quint16((top * wy.w0 + bottom * wy.w1) >> 14);
                };
                out[i * along] = pack(channel(p), channel(p + e.planeBytes), channel(p + 2 * e.planeBytes));
            }
        }
    }

    return true;
}
