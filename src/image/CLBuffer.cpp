#include "image/CLBuffer.h"

#include <QDebug>

#include <atomic>

namespace {
std::atomic<CLBufferManager*> s_manager{nullptr};
}

CLBuffer::CLBuffer(quint32 size, int where, cl_context context)
    : byteSize(roundedSize(size)), location(where)
{
    const cl_mem_flags flags = CL_MEM_READ_WRITE | (where == CLBufferManager::DeviceBuffer ? 0 : CL_MEM_ALLOC_HOST_PTR);
    cl_int status = CL_SUCCESS;
    memObject = clCreateBuffer(context, flags, byteSize, nullptr, &status);
    if (status != CL_SUCCESS || !memObject) {
        memObject = nullptr;
        CLBufferManager::reportFatal(status, QStringLiteral("Could not allocate a buffer"));
    }
}

CLBuffer::~CLBuffer()
{
    if (memObject)
        clReleaseMemObject(memObject);
}

bool CLBuffer::map(cl_command_queue queue, cl_event waitFor, cl_map_flags flags)
{
    cl_event done = nullptr;
    cl_int status = CL_INVALID_MEM_OBJECT;
    void* host = nullptr;
    if (memObject)
        host = clEnqueueMapBuffer(queue, memObject, CL_TRUE, flags, 0, byteSize, waitFor ? 1 : 0,
                                  waitFor ? &waitFor : nullptr, &done, &status);
    if (done)
        clReleaseEvent(done);
    if (status != CL_SUCCESS || !host) {
        CLBufferManager::reportFatal(status, QStringLiteral("map failed"));
        return false;
    }
    hostPtr = host;
    mapped = true;
    return true;
}

cl_event CLBuffer::unmap(cl_command_queue queue)
{
    cl_event done = nullptr;
    const cl_int status = memObject && hostPtr
                              ? clEnqueueUnmapMemObject(queue, memObject, hostPtr, 0, nullptr, &done)
                              : CL_INVALID_VALUE;
    mapped = false;
    hostPtr = nullptr;
    if (status != CL_SUCCESS) {
        CLBufferManager::reportFatal(status, QStringLiteral("unmap failed"));
        return nullptr;
    }
    return done;
}

void CLBufferManager::fatal(int status, const QString& message)
{
    qDebug().noquote() << QStringLiteral("OpenCL failure: status = %1 \"%2\"").arg(status).arg(message);
}

CLBufferManager* CLBufferManager::installed()
{
    return s_manager.load();
}

void CLBufferManager::install(CLBufferManager* manager)
{
    s_manager.store(manager);
}

void CLBufferManager::reportFatal(int status, const QString& message)
{
    if (CLBufferManager* manager = installed())
        manager->fatal(status, message);
    else
        qDebug().noquote() << QStringLiteral("OpenCL failure without a manager: status = %1 \"%2\"").arg(status).arg(message);
}
