#include "cameras/readers/DngTileDecoder.h"

#include "core/base/BError.h"
#include "tasks/threads/ResourceManager.h"
#include "tasks/threads/TMMangler.h"
#include "tasks/threads/TMResource.h"
#include "tasks/threads/TMWaitList.h"
#include "tasks/threads/TmTask.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace {

// The queue of tiles shared by the caller and its helpers. It outlives the
// call (helpers hold it), but the caller's objects are only touched by a
// participant holding a claimed tile, and the call waits for those.
class TileJob
{
public:
    TileJob(CameraReader* reader, TBufferedPointer<unsigned short>& out, const TBufferedPointer<unsigned char>& in,
            const std::vector<DngTile>& tiles, TmTask* task, const CWbLut* lut)
        : m_reader(reader), m_out(out), m_in(in), m_tiles(tiles), m_task(task), m_lut(lut)
    {
    }

    // Decodes tiles until none is left or one has failed.
    void work()
    {
        std::unique_ptr<CLosslessJpegDngDecoder> decoder;
        for (;;) {
            const long index = claim();
            if (index < 0)
                return;
            bool ok = false;
            std::exception_ptr error;
            try {
                if (m_task->priority() < 0)
                    THROW_BERROR(QStringLiteral("decompressRawData cancelled"), BError::eCancelled);
                if (!decoder)
                    decoder = std::make_unique<CLosslessJpegDngDecoder>(m_reader);
                const DngTile& tile = m_tiles[size_t(index)];
                ok = decoder->decodeRegion(m_out, m_in, tile.begin, tile.end, tile.region, m_task, m_lut);
            } catch (...) {
                error = std::current_exception();
            }
            finish(ok, error);
        }
    }

    // Takes no more tiles and waits until none is being decoded; then
    // throws the first error, or tells whether every tile decoded.
    bool close()
    {
        std::unique_lock<std::mutex> locker(m_lock);
        m_stopped = true;
        m_idle.wait(locker, [this] { return m_active == 0; });
        if (m_error)
            std::rethrow_exception(m_error);
        return !m_failed;
    }

private:
    long claim()
    {
        std::lock_guard<std::mutex> locker(m_lock);
        if (m_stopped || m_next >= m_tiles.size())
            return -1;
        ++m_active;
        return long(m_next++);
    }

    void finish(bool ok, const std::exception_ptr& error)
    {
        std::lock_guard<std::mutex> locker(m_lock);
        if (!ok) {
            m_failed = true;
            m_stopped = true;
            if (error && !m_error)
                m_error = error;
        }
        if (--m_active == 0)
            m_idle.notify_all();
    }

    CameraReader* m_reader;
    TBufferedPointer<unsigned short>& m_out;
    const TBufferedPointer<unsigned char>& m_in;
    const std::vector<DngTile>& m_tiles;
    TmTask* m_task;
    const CWbLut* m_lut;

    std::mutex m_lock;
    std::condition_variable m_idle;
    size_t m_next = 0;
    int m_active = 0;
    bool m_stopped = false;
    bool m_failed = false;
    std::exception_ptr m_error;
};

// A helper on the cpu workers, as urgent as the decode it helps. It deletes
// itself when the scheduler is done with it.
class TileHelperTask : public TmTask
{
public:
    TileHelperTask(std::shared_ptr<TileJob> job, int priority) : m_job(std::move(job)), m_list(this)
    {
        m_list.lock();
        m_list.setPriorityFloor(std::max(priority, 0));
        m_list.unlock();
    }

    TMResource* resource() const override { return ResourceManager::cpu(); }
    int waitListPriority() override { return m_list.priority(); }
    QList<TMWaitList*> waitLists() override { return {&m_list}; }
    TMReturnStatus run() override
    {
        m_job->work();
        return TMReturnStatus(TMReturnStatus::Done, nullptr);
    }
    void dequeued() override { delete this; }

private:
    std::shared_ptr<TileJob> m_job;
    TMWaitList m_list;
};

} // namespace

int DngTileDecoder::helpersFor(int tiles)
{
    TMResource* cpu = ResourceManager::cpu();
    if (!cpu || tiles < 2)
        return 0;
    return std::max(0, std::min(tiles - 1, cpu->runSlots().available()));
}

bool DngTileDecoder::decode(CameraReader* reader, TBufferedPointer<unsigned short>& out,
                            const TBufferedPointer<unsigned char>& in, const std::vector<DngTile>& tiles,
                            TmTask* task, const CWbLut* lut)
{
    if (!task || !reader)
        return false;
    if (tiles.empty())
        return true;
    auto job = std::make_shared<TileJob>(reader, out, in, tiles, task, lut);
    const int helpers = helpersFor(int(tiles.size()));
    for (int i = 0; i < helpers; ++i)
        TMMangler::instance()->run(new TileHelperTask(job, task->priority()));
    job->work();
    return job->close();
}
