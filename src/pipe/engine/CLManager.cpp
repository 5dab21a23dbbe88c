#include "pipe/engine/CLManager.h"

#include "core/base/BError.h"
#include "core/state/Globals.h"
#include "image/TileSize.h"
#include "pipe/engine/StackTile.h"
#include "tasks/threads/TMMangler.h"
#include "tasks/threads/TMReturnStatus.h"
#include "tasks/threads/TMWaitList.h"
#include "tasks/threads/TmTask.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QHash>
#include <QMetaObject>
#include <QSettings>

#include <algorithm>
#include <atomic>
#include <thread>

// The kernel sources are a resource of this static library.
static void initKernelResources()
{
    Q_INIT_RESOURCE(PipeKernels);
}

namespace {

const QString kEnabledKey = QStringLiteral("/Preferences/OpenCL/Enabled");

std::mutex s_instanceLock;
std::atomic<CLManager*> s_instance{nullptr};

std::mutex s_hooksLock;
CLManager::Hooks s_hooks;
std::atomic<QSettings*> s_fatalStore{nullptr};
std::atomic<bool> s_restartPosted{false};

// The manager that made each wait list: completion callbacks get only the
// list, and tests run managers of their own beside the program's.
std::mutex s_listOwnersLock;
QHash<TMWaitList*, CLManager*> s_listOwners;

CLManager* managerOfList(TMWaitList* list)
{
    std::lock_guard<std::mutex> locker(s_listOwnersLock);
    return s_listOwners.value(list);
}

CLManager::Hooks hooks()
{
    std::lock_guard<std::mutex> locker(s_hooksLock);
    return s_hooks;
}

// A start-up step that cannot go on.
struct StartupFailure
{
    QString message;
};

QString platformText(cl_platform_id platform, cl_platform_info what, size_t size)
{
    QByteArray text(int(size), '\0');
    if (clGetPlatformInfo(platform, what, size, text.data(), nullptr) != CL_SUCCESS)
        return QString();
    return QString::fromLocal8Bit(text.constData());
}

QString deviceText(cl_device_id device, cl_device_info what, size_t size)
{
    QByteArray text(int(size), '\0');
    if (clGetDeviceInfo(device, what, size, text.data(), nullptr) != CL_SUCCESS)
        return QString();
    return QString::fromLocal8Bit(text.constData());
}

template <typename T> bool deviceValue(cl_device_id device, cl_device_info what, T* value)
{
    return clGetDeviceInfo(device, what, sizeof(T), value, nullptr) == CL_SUCCESS;
}

const char* yesNo(bool on)
{
    return on ? "true" : "false";
}

} // namespace

CLManager::Preferences CLManager::Preferences::read(QSettings* store)
{
    Preferences p;
    p.store = store;
    p.acceptCpuDevices = qgetenv("ZANDREL_OPENCL_CPU") == "1";
    p.tileWidth = TileSize::s_width;
    p.pad = TileSize::s_pad;
    if (!store)
        return p;
    p.enabled = store->value(kEnabledKey, false).toBool();
    p.lowMem = store->value(QStringLiteral("/Preferences/OpenCL/LowMem"), true).toBool();
    p.utilization = store->value(QStringLiteral("/Preferences/OpenCL/CLUtilization"), 0).toInt();
    p.preferredPlatform =
        store->value(QStringLiteral("/Preferences/OpenCL/PreferredPlatform"), QStringLiteral("no_platform")).toString();
    p.deviceEnabled = store->value(QStringLiteral("/Preferences/OpenCL/DeviceEnabled"), QString()).toString();
    return p;
}

void CLManager::setHooks(const Hooks& newHooks)
{
    std::lock_guard<std::mutex> locker(s_hooksLock);
    s_hooks = newHooks;
    // One restart is posted per installed set of hooks, however many
    // failures follow.
    s_restartPosted.store(false);
}

CLManager* CLManager::instance()
{
    std::lock_guard<std::mutex> locker(s_instanceLock);
    if (!s_instance.load()) {
        Preferences preferences = Preferences::read(globals ? &globals->settings : nullptr);
        auto* manager = new CLManager(preferences);
        CLBufferManager::install(manager);
        s_instance.store(manager);
    }
    return s_instance.load();
}

CLManager* CLManager::existing()
{
    return s_instance.load();
}

CLManager::CLManager(const Preferences& preferences) : m_preferences(preferences)
{
    initKernelResources();
    qDebug("****\tMaking CLManager");
    if (preferences.store)
        s_fatalStore.store(preferences.store);
    if (!initializeCL())
        qDebug("****\tCLManager not initialized");
    boostRequestor.setBasePriority(1000000);
}

CLManager::~CLManager()
{
    for (CLBuffer* buffer : pooledBuffers.keys())
        delete buffer;
    for (const CommandQueue& queue : m_queues) {
        if (queue.clQueue)
            clReleaseCommandQueue(queue.clQueue);
    }
    if (m_context)
        clReleaseContext(m_context);
    {
        std::lock_guard<std::mutex> locker(s_listOwnersLock);
        for (TMWaitList* list : qAsConst(m_allWaitLists))
            s_listOwners.remove(list);
    }
    qDeleteAll(m_allWaitLists);
    QSettings* store = m_preferences.store;
    s_fatalStore.compare_exchange_strong(store, nullptr);
}

int CLManager::bufferSizeFor(int tileWidth, int pad)
{
    const int edge = tileWidth + 4 * pad;
    return int(CLBuffer::roundedSize(quint32(edge * edge * 12))) + 16384;
}

int CLManager::choosePlatform(const QList<PlatformInfo>& platforms, const QString& preferred, QString* error)
{
    QMap<QString, int> usable;
    for (int i = 0; i < platforms.size(); ++i) {
        if (!platforms[i].version.contains(QLatin1String("OpenCL 1.0")))
            usable.insert(platforms[i].name, i);
    }
    if (usable.contains(preferred))
        return usable.value(preferred);
    if (usable.isEmpty()) {
        if (error)
            *error = QStringLiteral("No OpenCL platforms available");
        return -1;
    }
    return usable.first();
}

QString CLManager::chooseDevice(const QStringList& names, const QString& preferred)
{
    if (names.contains(preferred))
        return preferred;
    if (names.isEmpty())
        return QString();
    return *std::min_element(names.begin(), names.end());
}

bool CLManager::initializeCL()
{
    const Preferences& p = m_preferences;
    m_enabled = p.enabled;
    m_lowMem = p.lowMem;
    m_fallbackThreshold = p.utilization > 4 ? 10 : 1;
    m_earlyStepsOnly = p.utilization < 4;
    m_queuesPerRun = p.utilization >= 5 ? 10 : 1;
    m_noWaitWhenBusy = p.utilization == 0;
    try {
        startUp();
    } catch (const StartupFailure& failure) {
        qDebug().noquote() << QStringLiteral("\"%1\"").arg(failure.message);
        if (m_enabled) {
            if (auto critical = hooks().critical)
                critical(QStringLiteral("OpenCL Initialization Failed"), failure.message);
        }
        m_enabled = false;
        return false;
    }
    if (!m_enabled)
        return false;
    m_bufferSize = bufferSizeFor(p.tileWidth, p.pad);
    return true;
}

void CLManager::startUp()
{
    cl_uint count = 0;
    const cl_int countStatus = clGetPlatformIDs(0, nullptr, &count);
    if (countStatus != CL_SUCCESS)
        count = 0;
    qDebug("Got %u platforms", count);
    qDebug("OpenCL is %s %s", m_enabled ? "enabled" : "disabled", m_lowMem ? "in low mem mode" : "in hi mem mode");

    QList<PlatformInfo> infos;
    std::vector<cl_platform_id> ids(count);
    if (count > 0 && clGetPlatformIDs(count, ids.data(), nullptr) == CL_SUCCESS) {
        for (cl_platform_id id : ids) {
            PlatformInfo info{platformText(id, CL_PLATFORM_NAME, 100), platformText(id, CL_PLATFORM_VERSION, 1024)};
            qDebug().noquote() << "platform" << id << QStringLiteral("\"%1\"").arg(info.name) << "OpenCL Version:"
                               << QStringLiteral("\"%1\"").arg(info.version);
            if (info.version.contains(QLatin1String("OpenCL 1.0")))
                qDebug("\tOpenCL 1.0 is not supported");
            else
                m_platforms.insert(info.name, id);
            infos << info;
        }
    } else {
        ids.clear();
    }
    // Disabled, the report is all: no device is opened that nothing uses.
    if (!m_enabled)
        return;

    QString error;
    const int chosen = choosePlatform(infos, m_preferences.preferredPlatform, &error);
    if (chosen < 0)
        throw StartupFailure{error};
    m_platform = m_platforms.value(infos[chosen].name);
    if (!m_platform)
        throw StartupFailure{QStringLiteral("Could not select an OpenCL platform")};

    const cl_device_type wanted = CL_DEVICE_TYPE_GPU | (m_preferences.acceptCpuDevices ? CL_DEVICE_TYPE_CPU : 0);
    cl_uint deviceCount = 0;
    std::vector<cl_device_id> listed;
    if (clGetDeviceIDs(m_platform, wanted, 0, nullptr, &deviceCount) == CL_SUCCESS && deviceCount > 0) {
        listed.resize(deviceCount);
        if (clGetDeviceIDs(m_platform, wanted, deviceCount, listed.data(), nullptr) != CL_SUCCESS)
            listed.clear();
    }
    for (cl_device_id device : listed) {
        const QString name = deviceText(device, CL_DEVICE_NAME, 100);
        m_devices.insert(name, device);
        qDebug().noquote() << "device:" << device << QStringLiteral("\"%1\"").arg(name);
    }
    if (m_devices.isEmpty())
        throw StartupFailure{QStringLiteral("Could not locate any OpenCL devices")};

    // A device that cannot be opened leaves the program without OpenCL
    // rather than ending it.
    const cl_context_properties properties[] = {CL_CONTEXT_PLATFORM, cl_context_properties(m_platform), 0};
    cl_int status = CL_SUCCESS;
    m_context = clCreateContext(properties, cl_uint(listed.size()), listed.data(), nullptr, nullptr, &status);
    if (status != CL_SUCCESS || !m_context) {
        m_context = nullptr;
        throw StartupFailure{QString::asprintf("Could not create context.  Error %d", status)};
    }

    const QString name = chooseDevice(m_devices.keys(), m_preferences.deviceEnabled);
    for (int pass = 0; pass < 2; ++pass)
        makeQueues(m_devices.value(name), name);
}

void CLManager::makeQueues(cl_device_id device, const QString& name)
{
    cl_device_type type = 0;
    deviceValue(device, CL_DEVICE_TYPE, &type);
    cl_int status = CL_SUCCESS;
    cl_command_queue clQueue = clCreateCommandQueue(m_context, device, 0, &status);
    if (status != CL_SUCCESS || !clQueue)
        throw StartupFailure{QString::asprintf("Failed to create command queue for device %.8llx",
                                               static_cast<unsigned long long>(quintptr(device)))};
    m_queues.emplace_back(quint64(type), clQueue);
    CommandQueue& q = m_queues.back();
    q.deviceName = name;
    cl_ulong localMem = 0;
    q.localMemSize = deviceValue(device, CL_DEVICE_LOCAL_MEM_SIZE, &localMem) ? localMem : 0;
    cl_uint units = 0;
    q.computeUnits = deviceValue(device, CL_DEVICE_MAX_COMPUTE_UNITS, &units) ? units : 1;
    cl_uint clock = 0;
    q.clockFrequency = deviceValue(device, CL_DEVICE_MAX_CLOCK_FREQUENCY, &clock) ? clock : 1;
    size_t group = 0;
    q.maxWorkGroupSize = deviceValue(device, CL_DEVICE_MAX_WORK_GROUP_SIZE, &group) ? group : 1;
    size_t items[3] = {0, 0, 0};
    if (clGetDeviceInfo(device, CL_DEVICE_MAX_WORK_ITEM_SIZES, sizeof(items), items, nullptr) == CL_SUCCESS)
        std::copy(items, items + 3, q.maxWorkItemSizes);
    const QString version = deviceText(device, CL_DEVICE_VERSION, 4096);
    const QString cVersion = deviceText(device, CL_DEVICE_OPENCL_C_VERSION, 4096);
    const QString extensions = deviceText(device, CL_DEVICE_EXTENSIONS, 4096);
    q.svm = extensions.contains(QLatin1String("cl_amd_svm"));
    q.deviceMemory = type == CL_DEVICE_TYPE_GPU;
    q.zeroCopy = m_zeroCopy;

    qDebug().noquote() << "****** Device" << QStringLiteral("\"%1\"").arg(name) << "enabled";
    qDebug() << "\tLDS size" << q.localMemSize;
    qDebug() << "\tCompute units:" << q.computeUnits;
    qDebug() << "\tFreqency:" << q.clockFrequency;
    qDebug() << "\tMax work items:" << quint64(q.maxWorkGroupSize);
    qDebug() << "\tMax work item sizes:" << quint64(q.maxWorkItemSizes[0]) << quint64(q.maxWorkItemSizes[1])
             << quint64(q.maxWorkItemSizes[2]);
    qDebug().noquote() << "\tDevice OpenCL Version:" << version;
    qDebug().noquote() << "\tDevice OpenCL C Version:" << cVersion;
    qDebug().noquote() << "\tDevice OpenCL Extensions:" << extensions;
    qDebug() << "\tDevice Memory:" << yesNo(q.deviceMemory);
    qDebug() << "\tZero Copy:" << yesNo(q.zeroCopy);
    qDebug() << "\tSVM:" << yesNo(q.svm);
    qDebug("**************");
}

cl_program CLManager::createProgram(const QString& fileName, const QString& prefix)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString message = QStringLiteral("could not open file \"%1\" to build program").arg(fileName);
        qDebug().noquote() << message;
        THROW_BERROR(message, BError::eGeneric);
    }
    const QByteArray head = prefix.toLocal8Bit();
    const QByteArray body = file.readAll();
    const char* sources[] = {head.constData(), body.constData()};
    const size_t lengths[] = {size_t(head.size()), size_t(body.size())};
    cl_int status = CL_SUCCESS;
    cl_program program = clCreateProgramWithSource(m_context, 2, sources, lengths, &status);
    if (!program)
        return program;
    const std::vector<cl_device_id> devices = devicesPrivate();
    status = clBuildProgram(program, cl_uint(devices.size()), devices.data(), nullptr, nullptr, nullptr);
    if (status != CL_SUCCESS) {
        for (cl_device_id device : devices) {
            QByteArray log(4096, '\0');
            const cl_int logStatus =
                clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, size_t(log.size()), log.data(), nullptr);
            if (logStatus != CL_SUCCESS) {
                qDebug() << "Build info failure:" << logStatus;
                continue;
            }
            qDebug().noquote() << QStringLiteral("Build for device \"%1\":").arg(m_devices.key(device))
                               << QString::fromLocal8Bit(log.constData());
        }
    }
    return program;
}

std::vector<cl_device_id> CLManager::devicesPrivate()
{
    std::vector<cl_device_id> result;
    for (const CommandQueue& queue : m_queues) {
        if (!queue.queueEnabled)
            continue;
        cl_device_id device = m_devices.value(queue.deviceName);
        if (std::find(result.begin(), result.end(), device) == result.end())
            result.push_back(device);
    }
    return result;
}

void CLManager::enableDevice(const QString& name, bool on)
{
    std::lock_guard<std::mutex> locker(managerLock);
    for (CommandQueue& queue : m_queues) {
        if (queue.deviceName == name)
            queue.queueEnabled = on;
    }
}

TMWaitList* CLManager::takeWaitList()
{
    if (!spareWaitLists.isEmpty())
        return spareWaitLists.pop();
    auto* list = new TMWaitList(nullptr);
    m_allWaitLists << list;
    std::lock_guard<std::mutex> locker(s_listOwnersLock);
    s_listOwners.insert(list, this);
    return list;
}

int CLManager::waiterCount()
{
    std::lock_guard<std::mutex> locker(managerLock);
    return int(queueWaiters.size());
}

CommandQueue* CLManager::aquireQueuePrivate(TmTask* task, bool allowFallback)
{
    std::lock_guard<std::mutex> locker(managerLock);
    CommandQueue* best = nullptr;
    for (CommandQueue& queue : m_queues) {
        if (queue.queueEnabled && (!best || queue.pending.loadAcquire() < best->pending.loadAcquire()))
            best = &queue;
    }
    if (!best)
        qFatal("Could not find a command queue to use.  Did you disable them all?");
    if (!best->busy && best->pending.loadAcquire() <= 1) {
        best->busy = true;
        boost(task);
        return best;
    }
    if (m_noWaitWhenBusy && allowFallback && queueWaiters.size() > 3)
        return nullptr;
    TMWaitList* list = takeWaitList();
    list->setComplete(false);
    queueWaiters.push_back(list);
    waiterTasks.insert(list, task);
    list->lock();
    throw TMReturnStatus(TMReturnStatus::Wait, list);
}

void CLManager::releaseQueue(CommandQueue* queue, TmTask* task)
{
    std::lock_guard<std::mutex> locker(managerLock);
    releaseQueuePrivate(queue, task);
}

void CLManager::releaseQueuePrivate(CommandQueue* queue, TmTask* task)
{
    queue->busy = false;
    unboost(task);
    releaseWaiter();
}

void CLManager::releaseAndBlockPrivate(CommandQueue* queue, cl_event event, TmTask* task)
{
    TMWaitList* list = nullptr;
    {
        std::lock_guard<std::mutex> locker(managerLock);
        list = takeWaitList();
        list->setComplete(false);
        queue->pending.ref();
        eventQueues.insert(list, queue);
        eventTasks.insert(list, task);
    }
    // Registered without the manager's lock: the implementation may call
    // back at once on this thread, and the callback takes that lock.
    const cl_int status = clSetEventCallback(event, CL_COMPLETE, &CLManager::eventCallback, list);
    clFlush(queue->clQueue);
    std::unique_lock<std::mutex> locker(managerLock);
    if (status != CL_SUCCESS) {
        // No callback will come: undo the bookkeeping and wait here.
        eventQueues.remove(list);
        eventTasks.remove(list);
        queue->pending.deref();
        spareWaitLists.push(list);
        releaseQueuePrivate(queue, task);
        locker.unlock();
        clWaitForEvents(1, &event);
        clFatal(status, QStringLiteral("clSetEventCallback failed"));
        return;
    }
    releaseQueuePrivate(queue, task);
    if (!eventQueues.contains(list)) {
        // Completed already; the list is ours to put back.
        spareWaitLists.push(list);
        return;
    }
    // From here the callback puts the list back once it has woken it.
    checkedLists.insert(list);
    if (!task) {
        // Not a task: wait here, for the work and for the callback's
        // bookkeeping, so the caller finds the queue's count settled.
        locker.unlock();
        clWaitForEvents(1, &event);
        for (;;) {
            locker.lock();
            const bool inFlight = eventQueues.contains(list);
            locker.unlock();
            if (!inFlight)
                return;
            std::this_thread::yield();
        }
    }
    list->lock();
    throw TMReturnStatus(TMReturnStatus::Wait, list);
}

void CL_CALLBACK CLManager::eventCallback(cl_event event, cl_int status, void* userData)
{
    auto* list = static_cast<TMWaitList*>(userData);
    CLManager* self = managerOfList(list);
    if (!self)
        return;
    std::lock_guard<std::mutex> locker(self->managerLock);
    if (status != CL_SUCCESS)
        qDebug() << "Event: " << event << "Status: " << status << "Waitlist: " << list;
    if (self->eventTasks.contains(list)) {
        if (auto* tile = dynamic_cast<StackTile*>(self->eventTasks.value(list)))
            tile->clCompleteCallback();
        self->eventTasks.remove(list);
    }
    self->releaseWaiter();
    if (CommandQueue* queue = self->eventQueues.value(list)) {
        queue->pending.deref();
        self->eventQueues.remove(list);
    }
    list->lock();
    TMMangler::instance()->wake(list);
    // Until the submitter has looked, it still holds the list: only then may
    // another submission reuse it.
    if (self->checkedLists.remove(list))
        self->spareWaitLists.push(list);
}

void CLManager::boost(TmTask* task)
{
    if (!task || boostedTasks.contains(task))
        return;
    boostedTasks.insert(task, true);
    boostRequestor.addTask(task, 0);
}

void CLManager::unboost(TmTask* task)
{
    if (!task)
        return;
    boostedTasks.remove(task);
    if (boostRequestor.hasTask(task))
        boostRequestor.removeTask(task, true);
}

void CLManager::boost(TMWaitList* waitList)
{
    if (!waiterTasks.contains(waitList))
        return;
    boost(waiterTasks.take(waitList));
}

void CLManager::releaseWaiter()
{
    if (queueWaiters.empty())
        return;
    // The highest priority; among equals the latest arrival.
    auto picked = queueWaiters.begin();
    for (auto it = queueWaiters.begin(); it != queueWaiters.end(); ++it) {
        if (unsigned((*it)->priority()) >= unsigned((*picked)->priority()))
            picked = it;
    }
    TMWaitList* list = *picked;
    queueWaiters.erase(picked);
    boost(list);
    list->lock();
    TMMangler::instance()->wake(list);
    spareWaitLists.push(list);
}

CLBuffer* CLManager::getBufferPrivate(BufferLocation location, unsigned size)
{
    // Every pooled buffer has one size; a larger request would overrun it.
    if (size > unsigned(m_bufferSize) || !m_context) {
        qDebug("CLManager::getBufferPrivate: refused %u bytes (buffer size %d)", size, m_bufferSize);
        return nullptr;
    }
    CLBuffer* buffer = nullptr;
    {
        std::lock_guard<std::mutex> locker(bufferLock);
        QList<CLBuffer*>& free = location == DeviceBuffer ? freeDeviceBuffers : freeHostBuffers;
        if (!free.isEmpty())
            return free.takeFirst();
        buffer = new CLBuffer(quint32(m_bufferSize), location, m_context);
        if (!buffer->memObject) {
            delete buffer;
            return nullptr;
        }
        pooledBuffers.insert(buffer, location);
    }
    if (location == HostBuffer && !m_queues.empty())
        buffer->map(m_queues.front().clQueue, nullptr, CL_MAP_READ | CL_MAP_WRITE);
    return buffer;
}

void CLManager::freeBufferPrivate(CLBuffer* buffer)
{
    std::lock_guard<std::mutex> locker(bufferLock);
    if (!pooledBuffers.contains(buffer))
        return;
    QList<CLBuffer*>& free = pooledBuffers.value(buffer) == DeviceBuffer ? freeDeviceBuffers : freeHostBuffers;
    free.prepend(buffer);
}

bool CLManager::firstQueueZeroCopy()
{
    // Read under the lock rather than by taking the queue: a caller that is
    // not a task cannot be parked when every queue happens to be busy.
    std::lock_guard<std::mutex> locker(managerLock);
    return !m_queues.empty() && m_queues.front().zeroCopy;
}

void CLManager::clFatal(int status, const QString& message)
{
    qDebug().noquote() << "clFatal: status =" << status << "  " << QStringLiteral("\"%1\"").arg(message);
    if (QSettings* store = s_fatalStore.load()) {
        store->setValue(kEnabledKey, false);
        store->sync();
    }
    // The GUI thread may itself be waiting for the tile whose filter failed:
    // the message and the restart are posted to it, never waited for.
    if (s_restartPosted.exchange(true))
        return;
    auto restart = hooks().fatalRestart;
    QCoreApplication* app = QCoreApplication::instance();
    if (!restart || !app)
        return;
    QMetaObject::invokeMethod(app, [restart] { restart(); }, Qt::QueuedConnection);
}
