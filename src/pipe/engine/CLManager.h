// The one owner of the program's OpenCL state. At start-up it reads the
// OpenCL preferences, chooses a platform and a device, makes the context and
// two command queues on the device and logs a device report. While rendering
// it hands the command queues to tasks: a task that finds no free queue is
// parked on a wait list and woken in priority order; holders run boosted. It
// also pools OpenCL buffers of one size, builds the filters' programs, and
// switches OpenCL off for the next start when a filter reports a fatal error.
//
// The design uses GPU devices only; with the environment variable
// ZANDREL_OPENCL_CPU=1 CPU devices are accepted too, so the OpenCL code can
// run on a CPU implementation in tests. The program runs without OpenCL when
// it is disabled or fails to start.
//
// Lock order: managerLock, then a wait list's lock. The buffer pool has its
// own lock. No task waits inside the manager: it leaves its run through the
// task protocol, parked on a wait list.
#pragma once

#include "image/CLBuffer.h"
#include "tasks/threads/TMRequestor.h"

#include <CL/cl.h>

#include <QAtomicInt>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStack>
#include <QString>
#include <QStringList>

#include <deque>
#include <list>
#include <functional>
#include <mutex>
#include <vector>

class QSettings;
class TMWaitList;
class TmTask;

// One command queue and the properties of its device that the OpenCL filters
// and stack tiles read.
struct CommandQueue
{
    CommandQueue(quint64 type = 0, cl_command_queue queue = nullptr) : deviceType(type), clQueue(queue) {}

    QString deviceName;
    quint64 deviceType = 0;
    cl_command_queue clQueue = nullptr;
    QAtomicInt pending{0}; // submissions in flight
    bool queueEnabled = true;
    bool busy = false;     // a task holds the queue
    quint64 localMemSize = 0;
    quint32 computeUnits = 1;
    quint32 clockFrequency = 1;
    size_t maxWorkGroupSize = 1;
    size_t maxWorkItemSizes[3] = {1, 1, 1};
    bool deviceMemory = false; // a GPU with its own memory
    bool zeroCopy = false;
    bool svm = false;
};

class CLManager : public CLBufferManager
{
public:
    // What start-up reads; read() takes it from a settings store, tests fill
    // it by hand.
    struct Preferences
    {
        bool enabled = false;        // "/Preferences/OpenCL/Enabled"
        bool lowMem = true;          // "/Preferences/OpenCL/LowMem"
        int utilization = 0;         // "/Preferences/OpenCL/CLUtilization"
        QString preferredPlatform = QStringLiteral("no_platform"); // "/Preferences/OpenCL/PreferredPlatform"
        QString deviceEnabled;       // "/Preferences/OpenCL/DeviceEnabled"
        bool acceptCpuDevices = false; // ZANDREL_OPENCL_CPU=1
        int tileWidth = 512;         // for the pooled buffer size
        int pad = 4;
        // Where the fatal path writes Enabled = false; may be null.
        QSettings* store = nullptr;

        static Preferences read(QSettings* store);
    };

    // How the manager reaches the user. Set at start-up; tests fake them.
    struct Hooks
    {
        // A critical message box (title, text), on the calling thread.
        std::function<void(const QString& title, const QString& text)> critical;
        // Tells the user OpenCL failed and restarts the program; run on the
        // GUI thread.
        std::function<void()> fatalRestart;
    };
    // Installing hooks also re-arms the single restart of clFatal().
    static void setHooks(const Hooks& hooks);

    // The program's manager, made on first use from the global state's
    // settings and installed as the images' buffer manager.
    static CLManager* instance();
    // The program's manager if it has been made, else null.
    static CLManager* existing();

    explicit CLManager(const Preferences& preferences);
    ~CLManager() override;
    CLManager(const CLManager&) = delete;
    CLManager& operator=(const CLManager&) = delete;

    bool initializeCL();

    // Builds a program from a kernel source file (a resource such as
    // ":/FormatConversionKernels.cl") with `prefix` in front of it, for the
    // devices in use. A failed build logs each device's build log and still
    // returns the program. A file that cannot be opened throws BError.
    cl_program createProgram(const QString& fileName, const QString& prefix);

    // A queue for the task: the enabled queue with the fewest submissions in
    // flight, when no task holds it and it has at most one in flight. Else,
    // with allowFallback and utilization 0, null once more than three tasks
    // wait; otherwise the task is parked (TMReturnStatus thrown, wait list
    // locked) and asks again when woken. Callers that are not tasks pass
    // null and no fallback.
    CommandQueue* aquireQueuePrivate(TmTask* task, bool allowFallback);
    void releaseQueue(CommandQueue* queue, TmTask* task);
    // Hands the queue back without work in flight.
    void releaseQueuePrivate(CommandQueue* queue, TmTask* task);
    // Hands the queue back after enqueuing work that `event` signals and
    // parks the task until the work has completed (it runs on when it
    // already has). Without a task the caller waits for the event.
    void releaseAndBlockPrivate(CommandQueue* queue, cl_event event, TmTask* task);
    static void CL_CALLBACK eventCallback(cl_event event, cl_int status, void* waitList);

    // The buffer pool: every buffer has bufferSize() bytes; larger requests
    // are refused with null. Freed buffers are reused most recently freed
    // first and never given back to OpenCL.
    CLBuffer* getBufferPrivate(BufferLocation location, unsigned size) override;
    void freeBufferPrivate(CLBuffer* buffer) override;
    bool enabled() override { return m_enabled; }
    bool firstQueueZeroCopy() override;
    cl_context context() override { return m_context; }
    void fatal(int status, const QString& message) override { clFatal(status, message); }

    // The distinct devices of the enabled queues, in queue order.
    std::vector<cl_device_id> devicesPrivate();
    void enableDevice(const QString& name, bool on);

    // An OpenCL call failed: log, switch OpenCL off for the next start, and
    // have the GUI thread tell the user and restart the program. Returns at
    // once; the restart is posted once per process.
    static void clFatal(int status, const QString& message);

    void boost(TmTask* task);
    void unboost(TmTask* task);
    void boost(TMWaitList* waitList);
    void releaseWaiter();

    // Hooks with no effect.
    static void stopPerfMarkers() {}
    void boostThreadPriority() {}
    static void CL_CALLBACK priorityBoostCallback(cl_event, cl_int, void*) {}

    bool isEnabled() const { return m_enabled; }
    bool lowMem() const { return m_lowMem; }
    bool earlyStepsOnly() const { return m_earlyStepsOnly; }
    // Command queues one tile run may ask for.
    int queuesPerRun() const { return m_queuesPerRun; }
    bool noWaitWhenBusy() const { return m_noWaitWhenBusy; }
    int fallbackThreshold() const { return m_fallbackThreshold; }
    int bufferSize() const { return m_bufferSize; }
    std::deque<CommandQueue>& queues() { return m_queues; }
    QStringList deviceNames() const { return m_devices.keys(); }
    cl_platform_id platform() const { return m_platform; }
    // Tasks waiting for a queue.
    int waiterCount();

    // The pooled buffer size for a tile edge and pad: three float planes of a
    // tile with twice the pad on every side, in whole pages, plus 16 KB.
    static int bufferSizeFor(int tileWidth, int pad);

    // Start-up choices as functions of what the platform reports.
    struct PlatformInfo
    {
        QString name;
        QString version;
    };
    // The index of the platform to use: the preferred name when usable, else
    // the smallest name; platforms of version "OpenCL 1.0" are not usable.
    // -1 with the reason in *error.
    static int choosePlatform(const QList<PlatformInfo>& platforms, const QString& preferred, QString* error);
    // The preferred device when present, else the smallest name; empty for none.
    static QString chooseDevice(const QStringList& names, const QString& preferred);

private:
    void startUp();
    void makeQueues(cl_device_id device, const QString& name);
    TMWaitList* takeWaitList();

    std::mutex managerLock;
    cl_context m_context = nullptr;
    QMap<CLBuffer*, BufferLocation> pooledBuffers;
    QList<CLBuffer*> freeHostBuffers;
    QList<CLBuffer*> freeDeviceBuffers;
    bool m_enabled = false;
    bool m_zeroCopy = false;
    bool m_lowMem = true;
    bool m_earlyStepsOnly = true;
    int m_queuesPerRun = 1;
    bool m_noWaitWhenBusy = true;
    int m_fallbackThreshold = 1;
    int m_bufferSize = 0;
    std::list<TMWaitList*> queueWaiters;
    QStack<TMWaitList*> spareWaitLists;
    QMap<TmTask*, bool> boostedTasks;
    QMap<TMWaitList*, TmTask*> waiterTasks;
    TMRequestor boostRequestor;
    QMap<QString, cl_platform_id> m_platforms;
    QMap<QString, cl_device_id> m_devices;
    std::deque<CommandQueue> m_queues;
    QMap<TMWaitList*, CommandQueue*> eventQueues;
    QMap<TMWaitList*, TmTask*> eventTasks;
    // Submissions whose submitter has seen them still in flight.
    QSet<TMWaitList*> checkedLists;
    cl_platform_id m_platform = nullptr;

    Preferences m_preferences;
    std::mutex bufferLock;
    QList<TMWaitList*> m_allWaitLists; // owned
};
