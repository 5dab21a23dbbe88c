// What the OpenCL twins of the raw stages share: the manager they build
// with, the device limits that choose a kernel variant, one kernel built per
// filter at pipe construction, and enqueueing on a tile's own queue after its
// previous OpenCL work.
#pragma once

#include <CL/cl.h>

#include <QString>

#include <functional>
#include <mutex>

class CLManager;
class StackTile;

namespace RawOpenCL {

// The installed and enabled OpenCL manager, or null.
CLManager* manager();

// The smallest local memory size and largest work-group that every
// enabled device offers; false without a manager or an enabled queue.
bool deviceLimits(quint64& localMemory, size_t& workGroup);

// A program and one of its kernels, shared by every tile of the filter's
// pipe; arguments are set and the kernel enqueued under `lock`.
class SharedKernel
{
public:
    SharedKernel() = default;
    ~SharedKernel();
    SharedKernel(const SharedKernel&) = delete;
    SharedKernel& operator=(const SharedKernel&) = delete;

    // Builds `file` with `prefix` in front and creates `kernelName`. Logs
    // `builtLog` with the code; a non-zero code goes to the manager's fatal
    // handler with `failure`. Exceptions are logged (then `notLoaded`, when
    // given) and the object stays usable (valid() false).
    void build(const QString& file, const QString& prefix, const char* kernelName, const QString& builtLog,
               const QString& failure, const QString& notLoaded = QString());
    bool valid() const { return m_kernel != nullptr; }
    cl_kernel kernel() const { return m_kernel; }
    std::mutex& lock() { return m_lock; }

    // Under the lock: `setArguments` sets the arguments (it returns the
    // first error), then the kernel is enqueued on the tile's queue after the
    // tile's last event and the new event recorded. A failure goes to the
    // fatal handler with `failure` and throws BError `failure`, type -1.
    void enqueue(StackTile& tile, cl_uint dimensions, const size_t* global, const size_t* local,
                 const std::function<cl_int(cl_kernel)>& setArguments, const QString& failure,
                 const QString& sourceFile);

private:
    std::mutex m_lock;
    cl_program m_program = nullptr;
    cl_kernel m_kernel = nullptr;
};

// Sets a kernel's arguments in index order and keeps the first error.
class ArgumentList
{
public:
    explicit ArgumentList(cl_kernel kernel) : m_kernel(kernel) {}
    template <typename T>
    ArgumentList& add(const T& value)
    {
        if (m_status == CL_SUCCESS)
            m_status = clSetKernelArg(m_kernel, m_index, sizeof(T), &value);
        ++m_index;
        return *this;
    }
    cl_int status() const { return m_status; }

private:
    cl_kernel m_kernel;
    cl_uint m_index = 0;
    cl_int m_status = CL_SUCCESS;
};

} // namespace RawOpenCL
