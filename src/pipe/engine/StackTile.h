// One tile of a tile stack at one step: the image of the tile's rectangle
// after every stage up to and including that step. As an asset it is a
// task; its run is a resumable state machine that walks back from its step
// to the latest point it can start from (a valid cached output or a step
// that starts from scratch), then forwards through the steps, converting
// between the 16-bit and OpenCL forms, holding an OpenCL queue when a stage
// wants one, and depositing intermediate results into the cache tiles.
//
// Every run resource is held by the tile, so a run that blocks (settings
// loading, a prerequisite, an OpenCL queue or completion) continues in the
// same state when it runs again.
#pragma once

#include "tasks/assets/Asset.h"
#include "tasks/assets/AssetPtr.h"
#include "tasks/threads/AutoUser.h"

#include <CL/cl.h>

#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

class Allocator;
class BImage;
class CImage;
class CommandQueue;
class PipeSettings;
class PluginTileImpl;
class ProcessingSettings;
class TileStack;

class StackTile : public Asset
{
public:
    // The form of a tile's pixels between two steps.
    enum PixelFormat {
        eOpenCLFormat = 0, // float planar CImage, in host or device memory
        e16BitFormat = 1,  // 16-bit planar BImage
    };

    enum State { eStart = 0, eSearch = 1, eWalk = 2, eCLWait = 3, eFinish = 4, eReport = 5, eFinished = 6 };
    enum Status {
        eValid = 0,
        eAbandoned = 1042,
        eStale = 4242,
        eFailed = 8088,
        eDestroyed = 1032,
    };
    static constexpr int kPriorityFloor = -268435456;
    static constexpr int kMaxEvents = 200;

    StackTile(TileStack* stack, Allocator* allocator, int step, int column, int row);
    ~StackTile() override;

    AssetPtr<TileStack> stack() const;
    int step() const { return m_step; }
    int column() const { return m_column; }
    int row() const { return m_row; }
    int x() const { return m_x; }
    int y() const { return m_y; }
    int revision() const { return m_revision.load(); }
    // The stack's source mark when this tile last ran.
    int sourceMark() const { return m_sourceMark.load(); }
    int state() const { return m_state.load(); }
    int status() const { return m_status.load(); }
    // A run abandoned for want of a requestor, or overtaken by newer
    // settings, stopped without a verdict on the tile's data: asking again
    // may well succeed.
    static bool withdrawn(int status) { return status == eAbandoned || status == eStale; }
    // The step the run is at.
    int currentStep() const { return m_currentStep; }

    // Throws BError 1023 without a stack.
    QSize activeSize() const;
    // The current 16-bit image (the result of a finished run), or null.
    BImage* image() const { return m_image; }
    // A reader outside the tile's runs (a view tile resampling the image)
    // holds a read while it reads: a use keeps the image from a purge, but
    // a run for newer settings replaces or frees it. True, and counted, when
    // the tile is valid; a run does not begin while a read is held. Each
    // true is ended by endRead.
    bool beginRead();
    void endRead();
    CImage* clImage() const { return m_clImage; }
    CommandQueue* commandQueue() const { return m_queue; }
    int queueAttempts() const { return m_queueAttempts; }
    // A scratch image like the current one (or a 3-channel 16-bit tile with
    // the pipe's pad), the same until the run ends.
    BImage* tempImage();
    BImage* mainLayerImage() const { return m_mainLayerImage; }
    void copyIntoMainLayerImage(BImage* image);
    void setAlphaImage(int position, BImage* image);
    BImage* alphaImage(int position) const;
    void deleteAlphaImage(int position);
    int alphaSlots() const { return m_alphaImages.size(); }
    // 0 masks not made, 1 made, 2 drawn.
    int alphaState() const { return m_alphaState; }
    void setAlphaState(int state) { m_alphaState = state; }
    bool regionDrawn(const QPair<int, int>& layerAndPosition) const
    {
        return m_renderedRegions.contains(layerAndPosition);
    }
    void addDrawnRegion(const QPair<int, int>& layerAndPosition) { m_renderedRegions.append(layerAndPosition); }
    // Assets the current layer stage holds in use while regions draw.
    AutoUser& inUse() { return m_inUse; }
    // Per-tile values one stage leaves for later ones.
    QVariant property(const QString& key) const;
    void setProperty(const QString& key, const QVariant& value);
    // The plug-in view of the tile, made once.
    PluginTileImpl* proxy();
    // A layer stage left the layer's result in the temporary image.
    bool needsBlending() const { return m_layerResult; }
    void setNeedsBlending(bool blend) { m_layerResult = blend; }

    // With take the tile adopts the image (the previous one is the caller's
    // to free); otherwise the content is copied, into the current image when
    // the geometry matches.
    void setImage(BImage* image, bool take);
    // Replaces the OpenCL image; the old one is retired until device work
    // that may read it has finished. Stages with an OpenCL form use it.
    void setCLImage(CImage* image);

    // For stages: holds the asset in use for the caller's scope, queues it
    // when it is not valid and then ends the run blocked on it (resumed when
    // it completes).
    static void waitValid(Asset* asset, AutoUser& user);

    void startPrereqs();
    void clearPrereqs();
    void addLatePrerequisite(const BaseAssetPtr& asset);
    // The stage's prerequisites of this run, in the order it gave them.
    BaseAssetPtr prerequisite(int index) const { return m_prereqs.value(index); }
    // A deposit by another tile's run; ignored while this tile is queued.
    void setCachedRevision(BImage* image, bool take, int revision);
    // A renderer delivers the tile's content; entered with the wait list
    // locked, which the wake releases.
    void setRenderedRevision(int revision, int status);

    // Work this tile submitted to OpenCL has completed; called from the
    // OpenCL manager's callback and by the run. Idempotent.
    virtual void clCompleteCallback();
    void checkPixelFormat();
    void checkBufferLocation();
    // Records an event the tile's work must wait for; at most kMaxEvents
    // between two completion waits.
    void recordEvent(cl_event event);
    cl_event lastEvent() const { return m_lastEvent >= 0 ? m_events[m_lastEvent] : nullptr; }

    // Asset
    TMReturnStatus run() override;
    void queued() override;
    void dequeued() override;
    bool valid() override;
    void purge() override;

private:
    // Pass handlers; the tile's mutex is held.
    void start();
    void search(std::unique_lock<std::mutex>& lock);
    void walk(std::unique_lock<std::mutex>& lock);
    TMReturnStatus finish(std::unique_lock<std::mutex>& lock);
    TMReturnStatus report(std::unique_lock<std::mutex>& lock);
    void acquire(int step);
    void releaseSettings();
    void freeLayerImages();
    void freeCLResources();
    void retireCLImage();
    void releaseQueue();
    // A non-blocking copy of the current OpenCL image into `target` (to the
    // device or back to the host) after the work recorded so far; `target`
    // becomes current and the old image is retired.
    void enqueueTransfer(CImage* target, bool upload);
    void releaseEvents();
    quint16 whiteBefore(int step) const;

    PipeSettings* m_pipeSettings = nullptr;
    ProcessingSettings* m_settings = nullptr;
    bool m_ownSettings = false;
    std::mutex m_mutex;
    // Guarded by m_mutex.
    int m_readers = 0;
    // The run is inside a stage with the mutex let go. A renderer that
    // delivers the tile meanwhile (the source stage's own tile, which the
    // stage is waiting for) leaves the settings the stage was handed to the
    // run, which lets go of them once the stage returns.
    bool m_inStage = false;
    bool m_releaseDeferred = false;
    std::condition_variable m_readsEnded;
    const int m_step;
    const int m_column;
    const int m_row;
    const int m_x;
    const int m_y;
    std::atomic<int> m_revision{0};
    std::atomic<int> m_sourceMark{-1};
    std::atomic<bool> m_restart{true};
    BImage* m_image = nullptr;
    BImage* m_tempImage = nullptr;
    BImage* m_mainLayerImage = nullptr;
    std::vector<cl_event> m_events = std::vector<cl_event>(kMaxEvents, nullptr);
    int m_lastEvent = -1;
    int m_queueAttempts = 0;
    CImage* m_clImage = nullptr;
    QList<CImage*> m_retiredCLImages;
    QList<BImage*> m_retiredImages;
    CommandQueue* m_queue = nullptr;
    QVector<BImage*> m_alphaImages = QVector<BImage*>(11, nullptr);
    QList<QPair<int, int>> m_renderedRegions;
    int m_alphaState = 0;
    AutoUser m_inUse;
    bool m_layerResult = false;
    std::atomic<int> m_state{eStart};
    int m_currentStep = 0;
    std::atomic<int> m_status{0};
    bool m_prereqsStarted = false;
    QList<BaseAssetPtr> m_prereqs;
    mutable QMutex m_propertiesLock;
    QMap<QString, QVariant> m_properties;
    QMutex m_proxyLock;
    PluginTileImpl* m_proxy = nullptr;

    friend class TileStack;
};
