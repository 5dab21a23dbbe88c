#include "filters/base/RawOpenCL.h"

#include <algorithm>

#include "core/base/BError.h"
#include "pipe/engine/CLManager.h"
#include "pipe/engine/StackTile.h"

#include <QDebug>

// The kernel sources are a resource of this static library.
static void initRawKernelResources()
{
    Q_INIT_RESOURCE(RawKernels);
}

namespace RawOpenCL {

CLManager* manager()
{
    auto* m = dynamic_cast<CLManager*>(CLBufferManager::installed());
    return m && m->isEnabled() ? m : nullptr;
}

bool deviceLimits(quint64& localMemory, size_t& workGroup)
{
    CLManager* m = manager();
    if (!m)
        return false;
    // The limits every enabled device allows (a kernel is built once for
    // all of them), read from the queues without taking one from a tile
    // that may hold it.
    bool found = false;
    for (const CommandQueue& queue : m->queues()) {
        if (!queue.queueEnabled)
            continue;
        localMemory = found ? std::min(localMemory, queue.localMemSize) : queue.localMemSize;
        workGroup = found ? std::min(workGroup, queue.maxWorkGroupSize) : queue.maxWorkGroupSize;
        found = true;
    }
    return found;
}

SharedKernel::~SharedKernel()
{
    if (m_kernel)
        clReleaseKernel(m_kernel);
    if (m_program)
        clReleaseProgram(m_program);
}

void SharedKernel::build(const QString& file, const QString& prefix, const char* kernelName,
                         const QString& builtLog, const QString& failure, const QString& notLoaded)
{
    initRawKernelResources();
    CLManager* m = manager();
    if (!m)
        return;
    try {
        m_program = m->createProgram(file, prefix);
        cl_int status = CL_INVALID_PROGRAM;
        if (m_program)
            m_kernel = clCreateKernel(m_program, kernelName, &status);
        qDebug().noquote() << builtLog << status;
        if (status != CL_SUCCESS) {
            m_kernel = nullptr;
            CLManager::clFatal(status, failure);
        }
    } catch (const BError& error) {
        qDebug().noquote() << "exception" << error.errorMessage();
        if (!notLoaded.isEmpty())
            qDebug().noquote() << notLoaded;
    }
}

void SharedKernel::enqueue(StackTile& tile, cl_uint dimensions, const size_t* global, const size_t* local,
                           const std::function<cl_int(cl_kernel)>& setArguments, const QString& failure,
                           const QString& sourceFile)
{
    cl_int status = CL_INVALID_KERNEL;
    cl_event event = nullptr;
    CommandQueue* queue = tile.commandQueue();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_kernel && queue) {
            status = setArguments(m_kernel);
            cl_event waitFor = tile.lastEvent();
            if (status == CL_SUCCESS)
                status = clEnqueueNDRangeKernel(queue->clQueue, m_kernel, dimensions, nullptr, global, local,
                                                waitFor ? 1 : 0, waitFor ? &waitFor : nullptr, &event);
        }
    }
    if (status != CL_SUCCESS) {
        CLManager::clFatal(status, failure);
        throw BError(failure, BError::eGeneric, sourceFile, __LINE__);
    }
    tile.recordEvent(event);
}

} // namespace RawOpenCL
