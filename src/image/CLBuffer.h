// OpenCL buffers as the image code sees them. The OpenCL manager of the pipe
// creates, maps and recycles the buffers; the image block pool and CImage only
// ask it for buffers and give them back. The manager derives from
// CLBufferManager and installs itself when it is created, so the code here
// reaches it without depending on the pipe. Until a manager is installed
// OpenCL is off for images.
#pragma once

#include <CL/cl.h>

#include <QString>
#include <QtGlobal>

// One OpenCL memory object and, while it is mapped, its host address. Held by
// pointer and never copied; the destructor releases the memory object.
struct CLBuffer
{
    // A buffer without a memory object, for stand-ins that keep plain host
    // memory in hostPtr.
    CLBuffer() = default;
    // Creates the memory object: byteSize is raised to the next multiple of
    // 4096; host locations are allocated by OpenCL in host memory. A failure
    // goes to the manager's fatal path with "Could not allocate a buffer" and
    // leaves memObject null.
    CLBuffer(quint32 byteSize, int location, cl_context context);
    ~CLBuffer();
    CLBuffer(const CLBuffer&) = delete;
    CLBuffer& operator=(const CLBuffer&) = delete;

    // Blocking map of the whole buffer once `waitFor` (may be null) has
    // completed; false after an error, which goes to the fatal path as
    // "map failed".
    bool map(cl_command_queue queue, cl_event waitFor, cl_map_flags flags);
    // Enqueues the unmap and returns its event (the caller releases it); null
    // after an error, which goes to the fatal path as "unmap failed".
    cl_event unmap(cl_command_queue queue);

    static quint32 roundedSize(quint32 byteSize) { return (byteSize + 4095u) & ~4095u; }

    quint32 byteSize = 0;        // a multiple of 4096
    cl_mem memObject = nullptr;  // null for stand-ins and failed creations
    void* hostPtr = nullptr;     // host address while mapped, else null
    int location = 0;            // a CLBufferManager::BufferLocation
    bool mapped = false;
};

class CLBufferManager
{
public:
    enum BufferLocation {
        HostBuffer = 0,   // in memory the host reaches; mapped, so `hostPtr` is set
        DeviceBuffer = 1, // in device memory
    };

    virtual ~CLBufferManager() = default;

    // Whether OpenCL is in use.
    virtual bool enabled() = 0;
    // Whether the device of the first command queue works on host memory
    // without copies (the queue is taken and given back at once).
    virtual bool firstQueueZeroCopy() = 0;
    // A buffer of the manager's single buffer size in `location`; `size` is
    // what the caller needs and must not exceed that size.
    virtual CLBuffer* getBufferPrivate(BufferLocation location, unsigned size) = 0;
    // Takes back a buffer it handed out, for reuse; unknown buffers are ignored.
    virtual void freeBufferPrivate(CLBuffer* buffer) = 0;
    // The OpenCL context of the device in use; null without one. Colour code
    // creates its own buffers (lookup tables) in it.
    virtual cl_context context() { return nullptr; }
    // An OpenCL call failed where the program cannot go on with OpenCL.
    virtual void fatal(int status, const QString& message);

    // The installed manager, or null.
    static CLBufferManager* installed();
    static void install(CLBufferManager* manager);
    // Hands a failure to the installed manager's fatal path (or the log when
    // none is installed).
    static void reportFatal(int status, const QString& message);
};
