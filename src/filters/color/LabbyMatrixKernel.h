// The device form of a linear-RGB matrix conversion, shared by the colour
// stages' OpenCL twins: the program of ":/LabbyKernels.cl", its kernel
// matrixLinearRgbToRgb_Planar, and the lock that keeps one thread at a time
// between the first kernel argument and the enqueue (the kernel object is
// shared by every worker thread).
#pragma once

#include "color/ColorTypes.h"

#include <CL/cl.h>

#include <QString>

#include <mutex>

class StackTile;

class LabbyMatrixKernel
{
public:
    // Builds program and kernel with the installed OpenCL manager; never
    // throws. A kernel that cannot be made goes to the manager's fatal path
    // with `buildFailure`; a missing manager or program is logged with
    // `loadFailure` and leaves no kernel.
    LabbyMatrixKernel(const QString& buildFailure, const QString& loadFailure);
    ~LabbyMatrixKernel();
    LabbyMatrixKernel(const LabbyMatrixKernel&) = delete;
    LabbyMatrixKernel& operator=(const LabbyMatrixKernel&) = delete;

    bool ready() const { return m_kernel != nullptr; }

    // Converts the tile's current OpenCL image into a new one in device
    // memory, after the tile's recorded work, and makes it current. `step`
    // is the stage's step: its output format decides float or 16-bit output,
    // its white point scales 16-bit output. `curves` tables of 65536 entries
    // in `table` (0 for none). Any OpenCL failure is logged and fails the
    // tile with BError -1; a failed enqueue also takes the fatal path.
    void run(StackTile& tile, int step, const FMatrixType& m, int curves, cl_mem table);

    // The enqueue call; tests replace it to see a failure.
    using Enqueue = cl_int (*)(cl_command_queue, cl_kernel, cl_uint, const size_t*, const size_t*, const size_t*,
                               cl_uint, const cl_event*, cl_event*);
    static void setEnqueue(Enqueue enqueue);

private:
    std::mutex m_lock;
    cl_program m_program = nullptr;
    cl_kernel m_kernel = nullptr;
};
