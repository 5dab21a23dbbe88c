#include "PipeTestSupport.h"

#include "core/base/BError.h"
#include "pipe/engine/Darodere.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRandomGenerator>

#include <vector>

namespace {

CLManager::PlatformInfo platform(const char* name, const char* version)
{
    return CLManager::PlatformInfo{QLatin1String(name), QLatin1String(version)};
}

bool machineHasGpu()
{
    cl_uint count = 0;
    if (clGetPlatformIDs(0, nullptr, &count) != CL_SUCCESS || count == 0)
        return false;
    std::vector<cl_platform_id> ids(count);
    clGetPlatformIDs(count, ids.data(), nullptr);
    for (cl_platform_id id : ids) {
        cl_uint devices = 0;
        if (clGetDeviceIDs(id, CL_DEVICE_TYPE_GPU, 0, nullptr, &devices) == CL_SUCCESS && devices > 0)
            return true;
    }
    return false;
}

} // namespace

TEST(CLManagerChoice, PlatformByName)
{
    struct Case
    {
        QList<CLManager::PlatformInfo> platforms;
        const char* preferred;
        int expected;
    };
    const Case cases[] = {
        {{platform("Zeta", "OpenCL 1.2"), platform("Alpha", "OpenCL 3.0")}, "no_platform", 1},
        {{platform("Zeta", "OpenCL 1.2"), platform("Alpha", "OpenCL 3.0")}, "Zeta", 0},
        {{platform("Zeta", "OpenCL 1.2"), platform("Alpha", "OpenCL 1.0 old")}, "Alpha", 0},
        {{platform("Alpha", "OpenCL 1.1"), platform("Alpha", "OpenCL 1.2")}, "", 1}, // the later of one name
        {{platform("Old", "OpenCL 1.0 beta")}, "Old", -1},
        {{}, "no_platform", -1},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_EQ(CLManager::choosePlatform(c.platforms, QLatin1String(c.preferred), &error), c.expected)
            << c.preferred;
        EXPECT_EQ(error, c.expected < 0 ? QStringLiteral("No OpenCL platforms available") : QString());
    }
}

TEST(CLManagerChoice, DeviceByNameAndBufferSize)
{
    const QStringList names = {"gfx", "Radeon", "cpu"};
    EXPECT_EQ(CLManager::chooseDevice(names, QStringLiteral("gfx")), QStringLiteral("gfx"));
    EXPECT_EQ(CLManager::chooseDevice(names, QStringLiteral("missing")), QStringLiteral("Radeon"));
    EXPECT_EQ(CLManager::chooseDevice({}, QStringLiteral("gfx")), QString());
    // (512 + 16)^2 * 12 = 3345408, in whole pages 3346432, plus 16 KB.
    EXPECT_EQ(CLManager::bufferSizeFor(512, 4), 3346432 + 16384);
    EXPECT_EQ(CLManager::bufferSizeFor(256, 4), 888832 + 16384);
}

TEST(CLManager, StartsOnTheCpuDeviceWithTwoQueues)
{
    CLManager* manager = pipetest::sharedManager();
    ASSERT_TRUE(manager->isEnabled());
    ASSERT_NE(manager->context(), nullptr);
    ASSERT_EQ(manager->queues().size(), 2u);
    EXPECT_EQ(manager->queues()[0].deviceName, manager->queues()[1].deviceName);
    EXPECT_NE(manager->queues()[0].clQueue, manager->queues()[1].clQueue);
    EXPECT_EQ(manager->devicesPrivate().size(), 1u);
    EXPECT_EQ(manager->bufferSize(), CLManager::bufferSizeFor(512, 4));
    EXPECT_TRUE(manager->lowMem());
    EXPECT_TRUE(manager->earlyStepsOnly());
    EXPECT_TRUE(manager->noWaitWhenBusy());
    EXPECT_EQ(manager->fallbackThreshold(), 1);
    EXPECT_FALSE(manager->firstQueueZeroCopy());
    EXPECT_GE(manager->queues()[0].computeUnits, 1u);
}

TEST(CLManager, DisabledOrFailedStartLeavesOpenCLOff)
{
    auto disabledStore = pipetest::openCLSettings(false);
    int prompts = 0;
    QString shown;
    CLManager::Hooks hooks;
    hooks.critical = [&](const QString& title, const QString& text) {
        ++prompts;
        shown = title + QLatin1Char('|') + text;
    };
    CLManager::setHooks(hooks);
    {
        CLManager disabled(pipetest::preferences(disabledStore.get()));
        EXPECT_FALSE(disabled.isEnabled());
        EXPECT_EQ(disabled.context(), nullptr);
        EXPECT_TRUE(disabled.queues().empty());
        EXPECT_EQ(disabled.bufferSize(), 0);
        EXPECT_EQ(disabled.getBufferPrivate(CLBufferManager::HostBuffer, 16), nullptr);
        EXPECT_EQ(prompts, 0);
    }
    if (machineHasGpu()) {
        CLManager::setHooks({});
        GTEST_SKIP() << "a GPU is present: the GPU-only start cannot fail here";
    }
    auto enabledStore = pipetest::openCLSettings(true);
    CLManager::Preferences gpuOnly = pipetest::preferences(enabledStore.get());
    gpuOnly.acceptCpuDevices = false;
    pipetest::MessageCatcher catcher;
    CLManager failed(gpuOnly);
    CLManager::setHooks({});
    EXPECT_FALSE(failed.isEnabled());
    EXPECT_EQ(failed.context(), nullptr);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(shown, QStringLiteral("OpenCL Initialization Failed|Could not locate any OpenCL devices"));
    EXPECT_EQ(catcher.count(QStringLiteral("\"Could not locate any OpenCL devices\"")), 1);
    EXPECT_EQ(catcher.count(QStringLiteral("CLManager not initialized")), 1);
}

TEST(CLManager, BuffersAreReusedLastFreedFirst)
{
    CLManager* manager = pipetest::sharedManager();
    const unsigned size = unsigned(manager->bufferSize());
    CLBuffer* a = manager->getBufferPrivate(CLBufferManager::HostBuffer, size);
    CLBuffer* b = manager->getBufferPrivate(CLBufferManager::HostBuffer, 100);
    CLBuffer* d = manager->getBufferPrivate(CLBufferManager::DeviceBuffer, 100);
    ASSERT_TRUE(a && b && d);
    EXPECT_NE(a, b);
    for (CLBuffer* host : {a, b}) {
        EXPECT_TRUE(host->mapped);
        ASSERT_NE(host->hostPtr, nullptr);
        EXPECT_EQ(host->byteSize, quint32(size));
        static_cast<char*>(host->hostPtr)[size - 1] = 1; // the whole buffer is the caller's
    }
    EXPECT_FALSE(d->mapped);
    EXPECT_EQ(d->hostPtr, nullptr);
    EXPECT_EQ(manager->getBufferPrivate(CLBufferManager::HostBuffer, size + 1), nullptr);

    manager->freeBufferPrivate(a);
    manager->freeBufferPrivate(b);
    manager->freeBufferPrivate(d);
    CLBuffer unknown;
    manager->freeBufferPrivate(&unknown);
    EXPECT_EQ(manager->getBufferPrivate(CLBufferManager::HostBuffer, 1), b);
    EXPECT_EQ(manager->getBufferPrivate(CLBufferManager::HostBuffer, 1), a);
    EXPECT_EQ(manager->getBufferPrivate(CLBufferManager::DeviceBuffer, 1), d);
    manager->freeBufferPrivate(a);
    manager->freeBufferPrivate(b);
    manager->freeBufferPrivate(d);
}

TEST(CLManager, FloatToUShortKernelAgreesWithTheConverter)
{
    CLManager* manager = pipetest::sharedManager();
    cl_program program = pipetest::conversionProgram();
    ASSERT_NE(program, nullptr);
    cl_int status = CL_SUCCESS;
    cl_kernel kernel = clCreateKernel(program, "floatToUShortKernel", &status);
    ASSERT_EQ(status, CL_SUCCESS);

    const int width = 16, height = 8, planes = 3, sourceRow = 20, sourcePlane = sourceRow * height;
    std::vector<float> source(size_t(sourcePlane * planes));
    QRandomGenerator random(11);
    for (float& v : source)
        v = float(random.bounded(1.0));
    std::vector<quint16> result(size_t(width * height * planes));
    cl_context context = manager->context();
    cl_mem in = clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, source.size() * 4, source.data(),
                               &status);
    ASSERT_EQ(status, CL_SUCCESS);
    cl_mem out = clCreateBuffer(context, CL_MEM_WRITE_ONLY, result.size() * 2, nullptr, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    const cl_int args[] = {sourceRow, sourcePlane, width, width * height, planes};
    clSetKernelArg(kernel, 0, sizeof(cl_mem), &in);
    clSetKernelArg(kernel, 1, sizeof(cl_mem), &out);
    for (int i = 0; i < 5; ++i)
        clSetKernelArg(kernel, cl_uint(2 + i), sizeof(cl_int), &args[i]);
    CommandQueue* queue = manager->aquireQueuePrivate(nullptr, false);
    ASSERT_NE(queue, nullptr);
    const size_t global[2] = {size_t(width / 4), size_t(height / 4)};
    ASSERT_EQ(clEnqueueNDRangeKernel(queue->clQueue, kernel, 2, nullptr, global, nullptr, 0, nullptr, nullptr),
              CL_SUCCESS);
    ASSERT_EQ(clEnqueueReadBuffer(queue->clQueue, out, CL_TRUE, 0, result.size() * 2, result.data(), 0, nullptr,
                                  nullptr),
              CL_SUCCESS);
    manager->releaseQueue(queue, nullptr);

    for (int p = 0; p < planes; ++p) {
        for (int y = 0; y < height; ++y) {
            quint16 expected[width];
            Darodere::convert_FTo16U(expected, &source[size_t(p * sourcePlane + y * sourceRow)], 65535.0f, width);
            for (int x = 0; x < width; ++x)
                EXPECT_LE(std::abs(int(result[size_t(p * width * height + y * width + x)]) - int(expected[x])), 1);
        }
    }
    clReleaseMemObject(in);
    clReleaseMemObject(out);
    clReleaseKernel(kernel);
}

TEST(CLManager, ProgramFailures)
{
    CLManager* manager = pipetest::sharedManager();
    EXPECT_THROW(manager->createProgram(QStringLiteral(":/NoSuchKernels.cl"), QString()), BError);

    // A prefix that breaks the source: the build fails, each device's log is
    // written, and a program object still comes back.
    pipetest::MessageCatcher catcher;
    cl_program broken =
        manager->createProgram(QStringLiteral(":/FormatConversionKernels.cl"), QStringLiteral("this is not C\n"));
    EXPECT_NE(broken, nullptr);
    EXPECT_EQ(catcher.count(QStringLiteral("Build for device \"")), int(manager->devicesPrivate().size()));
    if (broken)
        clReleaseProgram(broken);
}

TEST(CLManager, FatalPathDisablesOpenCLAndPostsOneRestart)
{
    auto store = pipetest::openCLSettings(true);
    CLManager::Preferences disabled = pipetest::preferences(store.get());
    disabled.enabled = false; // no device needed; the store is what matters
    CLManager manager(disabled);
    int restarts = 0;
    CLManager::Hooks hooks;
    hooks.fatalRestart = [&restarts] { ++restarts; };
    CLManager::setHooks(hooks);
    CLManager::clFatal(-5, QStringLiteral("enqueue failed"));
    CLManager::clFatal(-5, QStringLiteral("enqueue failed again"));
    // Posted, not run on the calling thread.
    EXPECT_EQ(restarts, 0);
    EXPECT_FALSE(store->value(QStringLiteral("/Preferences/OpenCL/Enabled")).toBool());
    QCoreApplication::processEvents();
    EXPECT_EQ(restarts, 1);
    CLManager::setHooks({});
}
