#include "filters/color/LabbyMatrixKernel.h"

#include "core/base/BError.h"
#include "image/CImage.h"
#include "pipe/engine/CLManager.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"

#include <QDebug>

#include <atomic>

// The kernel source is a resource of this static library.
static void initColorKernels()
{
    Q_INIT_RESOURCE(ColorKernels);
}

namespace {

std::atomic<LabbyMatrixKernel::Enqueue> s_enqueue{&clEnqueueNDRangeKernel};

const QString kRunFailure = QStringLiteral("CameraToWs kernel failure");

[[noreturn]] void failRun(cl_int status, const QString& what)
{
    qDebug().noquote() << "OpenCL Error:" << what << "(" << status << ")";
    throw BError(kRunFailure, BError::eGeneric, QStringLiteral(__FILE__), __LINE__);
}

} // namespace

void LabbyMatrixKernel::setEnqueue(Enqueue enqueue)
{
    s_enqueue.store(enqueue ? enqueue : &clEnqueueNDRangeKernel);
}

LabbyMatrixKernel::LabbyMatrixKernel(const QString& buildFailure, const QString& loadFailure)
{
    initColorKernels();
    auto* manager = dynamic_cast<CLManager*>(CLBufferManager::installed());
    if (!manager || !manager->isEnabled() || !manager->context()) {
        qDebug().noquote() << loadFailure;
        return;
    }
    try {
        // A single space: the source compiles without extra definitions.
        m_program = manager->createProgram(QStringLiteral(":/LabbyKernels.cl"), QStringLiteral(" "));
    } catch (const BError& error) {
        qDebug().noquote() << "OpenCL Error:" << error.errorMessage() << "(" << int(error.type()) << ")";
        qDebug().noquote() << loadFailure;
        return;
    }
    if (!m_program) {
        qDebug().noquote() << loadFailure;
        return;
    }
    cl_int status = CL_SUCCESS;
    m_kernel = clCreateKernel(m_program, "matrixLinearRgbToRgb_Planar", &status);
    if (status != CL_SUCCESS) {
        m_kernel = nullptr;
        CLManager::clFatal(status, buildFailure);
    }
}

LabbyMatrixKernel::~LabbyMatrixKernel()
{
    if (m_kernel)
        clReleaseKernel(m_kernel);
    if (m_program)
        clReleaseProgram(m_program);
}

void LabbyMatrixKernel::run(StackTile& tile, int step, const FMatrixType& m, int curves, cl_mem table)
{
    CImage* source = tile.clImage();
    CommandQueue* queue = tile.commandQueue();
    AssetPtr<TileStack> stack = tile.stack();
    if (!m_kernel || !source || !source->buffer || !queue || !stack)
        failRun(CL_INVALID_KERNEL, QStringLiteral("no kernel or no OpenCL image"));
    const TileStack::Steps& steps = stack->steps();
    const bool floatOutput = steps.stepOutputFormats.value(step, StackTile::e16BitFormat) == StackTile::eOpenCLFormat;
    const float white = float(steps.stepWhitePoints.value(step, 0xffff));
    auto* output = new CImage(source->width, source->height, source->numChannels, floatOutput ? 4 : 2, true,
                              CLBufferManager::DeviceBuffer);
    if (!output->buffer || !output->buffer->memObject) {
        delete output;
        failRun(CL_MEM_OBJECT_ALLOCATION_FAILURE, QStringLiteral("no output buffer"));
    }

    const cl_uint rowVectors = cl_uint(source->width / 4);
    const cl_uint planeVectors = cl_uint(qint64(source->width) * source->height / 4);
    const cl_int numCurves = table ? curves : 0;
    const cl_uint destFormat = floatOutput ? 0 : 1;
    const size_t global = size_t(planeVectors);
    cl_event waitFor = tile.lastEvent();
    cl_event done = nullptr;
    cl_int status = CL_SUCCESS;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        cl_uint index = 0;
        auto set = [&](size_t size, const void* value) {
            const cl_int s = clSetKernelArg(m_kernel, index++, size, value);
            if (status == CL_SUCCESS)
                status = s;
        };
        set(sizeof(cl_mem), &output->buffer->memObject);
        set(sizeof(cl_mem), &source->buffer->memObject);
        set(sizeof(cl_uint), &rowVectors);
        set(sizeof(cl_uint), &planeVectors);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                set(sizeof(float), &m[r][c]);
        set(sizeof(cl_int), &numCurves);
        set(sizeof(cl_mem), table ? &table : nullptr);
        set(sizeof(cl_uint), &destFormat);
        set(sizeof(float), &white);
        if (status != CL_SUCCESS) {
            delete output;
            failRun(status, QStringLiteral("kernel arguments"));
        }
        status = s_enqueue.load()(queue->clQueue, m_kernel, 1, nullptr, &global, nullptr, waitFor ? 1 : 0,
                                  waitFor ? &waitFor : nullptr, &done);
        tile.recordEvent(done);
        // The source may still be read by the kernel: the tile retires it.
        tile.setCLImage(output);
    }
    if (status != CL_SUCCESS) {
        CLManager::clFatal(status, kRunFailure);
        failRun(status, kRunFailure);
    }
}
