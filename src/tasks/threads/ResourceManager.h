// The three resources of the scheduler and the rules for their sizes: "cpu"
// for computation, "io" for file and database work (one for all devices), and
// "gui" for tasks that must run on the GUI thread. The resources are created
// once and live until the process ends; thread counts are fixed then.
#pragma once

#include <QByteArray>
#include <QString>

class GuiMangler;
class TMResource;

class ResourceManager
{
public:
    // The two preferences are the developer settings for the cpu and io
    // worker counts (0 keeps the default). The environment variable CORES
    // overrides the cpu count. Must run on the GUI thread.
    explicit ResourceManager(int maxCpuPreference = 0, int maxIoPreference = 0);

    static TMResource* cpu() { return s_cpu; }
    static TMResource* io(const QString& name = QString());
    static TMResource* gui() { return s_gui; }
    static GuiMangler* guiMangler() { return s_guiMangler; }


    static int defaultCpuThreads();
    static int maxCpuThreads();
    static int defaultIoThreads() { return 1; }
    static int maxIoThreads();
    static int defaultBatchItems();
    static int maxBatchItems();

    // The same rules for a given ideal thread count; coresEnv is the value of
    // CORES, or null when it is not set.
    static int cpuThreadsFor(int ideal, int maxCpuPreference, const QByteArray* coresEnv);
    static int ioThreadsFor(int ideal, int maxIoPreference);
    static int defaultCpuThreadsFor(int ideal);
    static int maxIoThreadsFor(int ideal);
    static int defaultBatchItemsFor(int ideal);
    static int maxBatchItemsFor(int ideal);

    // Takes every run slot of all three resources at once, or none: true
    // means no task runs now and none will be started.
    static bool haltAll();
    static bool haltAll(TMResource* cpu, TMResource* io, TMResource* gui);
    // Kept for its callers; it has no effect.
    static void snatch() {}

private:
    static TMResource* s_cpu;
    static TMResource* s_io;
    static TMResource* s_gui;
    static GuiMangler* s_guiMangler;
};
