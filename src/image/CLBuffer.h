// OpenCL buffers as the image code sees them. The OpenCL manager of the pipe
// creates, maps and recycles the buffers; the image block pool and CImage only
// ask it for buffers and give them back. The manager derives from
// CLBufferManager and installs itself when it is created, so the code here
// reaches it without depending on the pipe. Until a manager is installed
// OpenCL is off for images.
#pragma once

#include <QtGlobal>

struct CLBuffer
{
    quint64 size = 0;       // bytes, a multiple of 4096
    void* memory = nullptr; // the OpenCL memory object (cl_mem)
    void* host = nullptr;   // host address of a mapped buffer, else null
    int location = 0;       // a CLBufferManager::BufferLocation
};

class CLBufferManager
{
public:
    enum BufferLocation {
        HostBuffer = 0,   // in memory the host reaches; mapped, so `host` is set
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

    // The installed manager, or null.
    static CLBufferManager* installed();
    static void install(CLBufferManager* manager);
};
