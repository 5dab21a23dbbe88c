#include "LibraryBench.h"

#include "cameras/readers/CameraReaderFactory.h"
#include "catalog/joined/CatalogTables.h"
#include "core/state/Globals.h"
#include "exif/ExifList.h"
#include "library/versions/ExifAsset.h"
#include "library/ProgramStages.h"
#include "options/OptionList.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/threads/GuiRequestor.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/ResourceManager.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

void benchProgramState()
{
    static const bool made = [] {
        if (!OptionList::s_table)
            OptionList::buildFactoryDefaults(true);
        ExifList::buildFactoryDefaults();
        ExifAsset::registerBrowseLabels();
        registerCameraReaders();
        registerProgramStages();
        if (!globals) {
            static Globals state;
            globals = &state;
        }
        return true;
    }();
    (void)made;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    CatalogTables::install();
    // The program's stage creators before any benchmark builds a pipe.
    registerProgramStages();
    // The scheduler's resources, the hub and the GUI requestor, made on this
    // thread as the program's late initialisation does.
    static ResourceManager resources(0, kIoWorkers);
    AssetHub::instance();
    GuiRequestor::instance();
    MemoryManager::instance();
    if (batchExportChildRequested())
        return runBatchExportChild();
    prepareMasterBench();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
