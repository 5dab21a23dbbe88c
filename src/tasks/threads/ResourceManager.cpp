#include "tasks/threads/ResourceManager.h"

#include "core/base/Processors.h"
#include "tasks/threads/GuiMangler.h"
#include "tasks/threads/TMResource.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstdlib>


namespace {
// Workers of one resource that may be blocked synchronously at once.
constexpr int kMaxBlocked = 80;

// The processors the process may run on: Qt's ideal count is every online
// processor, also those the process's affinity leaves out, and workers
// beyond the ones it may use only wait for them.
int ideal()
{
    return processors::usable();
}
} // namespace

TMResource* ResourceManager::s_cpu = nullptr;
TMResource* ResourceManager::s_io = nullptr;
TMResource* ResourceManager::s_gui = nullptr;
GuiMangler* ResourceManager::s_guiMangler = nullptr;

ResourceManager::ResourceManager(int maxCpuPreference, int maxIoPreference)
{
    if (s_cpu) {
        qWarning("ResourceManager: the resources exist already");
        return;
    }
    const bool coresSet = qEnvironmentVariableIsSet("CORES");
    const QByteArray cores = qgetenv("CORES");
    const int cpuThreads = cpuThreadsFor(ideal(), maxCpuPreference, coresSet ? &cores : nullptr);
    if (coresSet)
        qDebug("cores set to %d", cpuThreads);
    s_cpu = new TMResource(cpuThreads, kMaxBlocked, nullptr);
    qDebug("Cpu Manager init: %d", cpuThreads);
    s_io = new TMResource(ioThreadsFor(ideal(), maxIoPreference), kMaxBlocked, nullptr);
    s_guiMangler = new GuiMangler;
    s_gui = s_guiMangler->resource();
}

TMResource* ResourceManager::io(const QString&)
{
    return s_io;
}

int ResourceManager::cpuThreadsFor(int ideal, int maxCpuPreference, const QByteArray* coresEnv)
{
    int cpu = defaultCpuThreadsFor(ideal);
    if (maxCpuPreference > 0)
        cpu = std::min(maxCpuPreference, cpu);
    if (coresEnv) {
        // Read like atoi: leading digits count, anything else reads as 0.
        const long value = std::strtol(coresEnv->constData(), nullptr, 10);
        cpu = int(std::clamp<long>(value, 1, 64));
    }
    return cpu;
}

int ResourceManager::ioThreadsFor(int ideal, int maxIoPreference)
{
    return maxIoPreference > 0 ? std::min(maxIoPreference, maxIoThreadsFor(ideal)) : 1;
}

int ResourceManager::defaultCpuThreadsFor(int ideal)
{
    return std::max(2, ideal);
}

int ResourceManager::maxIoThreadsFor(int ideal)
{
    return std::max(4, ideal >= 2 ? ideal / 2 : 1);
}

int ResourceManager::defaultBatchItemsFor(int ideal)
{
    const int x = int(std::floor(std::log2(double(std::max(ideal, 2))) + 0.5));
    return std::min(4, x);
}

int ResourceManager::maxBatchItemsFor(int ideal)
{
    const int x = int(std::floor(std::log2(double(std::max(ideal, 2))) + 0.5));
    return x < 4 ? x + 2 : 6;
}

int ResourceManager::defaultCpuThreads() { return defaultCpuThreadsFor(ideal()); }
int ResourceManager::maxCpuThreads() { return defaultCpuThreadsFor(ideal()); }
int ResourceManager::maxIoThreads() { return maxIoThreadsFor(ideal()); }
int ResourceManager::defaultBatchItems() { return defaultBatchItemsFor(ideal()); }
int ResourceManager::maxBatchItems() { return maxBatchItemsFor(ideal()); }

bool ResourceManager::haltAll()
{
    return haltAll(s_cpu, s_io, s_gui);
}

bool ResourceManager::haltAll(TMResource* cpu, TMResource* io, TMResource* gui)
{
    if (!cpu || !io || !gui)
        return false;
    // Slots given back after a failed attempt go first to workers waiting to
    // take theirs back, and dispatch what was queued meanwhile.
    if (!cpu->tryTakeRunSlots(cpu->maxConcurrent()))
        return false;
    if (!io->tryTakeRunSlots(io->maxConcurrent())) {
        cpu->releaseRunSlots(cpu->maxConcurrent());
        return false;
    }
    if (!gui->tryTakeRunSlots(gui->maxConcurrent())) {
        io->releaseRunSlots(io->maxConcurrent());
        cpu->releaseRunSlots(cpu->maxConcurrent());
        return false;
    }
    return true;
}
