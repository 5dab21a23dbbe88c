#include "app/LateInit.h"

#include "ui/frame/CEHandler.h"
#include "autocorrect/PfcNoiseBinding.h"
#include "core/state/Globals.h"
#include "core/state/ModeSettings.h"
#include "ui/dialogs/SystemInfoDialog.h"
#include "exif/ExifList.h"
#include "image/BImagePool.h"
#include "image/TileSize.h"
#include "lens/LensStartup.h"
#include "library/versions/ExifAsset.h"
#include "library/output/Rename.h"
#include "library/output/RenameFormats.h"
#include "options/OptionList.h"
#include "library/output/BatchItem.h"
#include "pipe/engine/CLManager.h"
#include "plugins/PluginManager.h"
#include "regions/RegionKinds.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/ResourceManager.h"
#include "tasks/requests/SettingsRequestor.h"
#include "ui/regions/RegionItemKinds.h"
#include "ui/frame/UberWindow.h"

#include <QDebug>

namespace {

// 512-pixel tiles, 256 when a plug-in outside the host's white list is
// loaded (slow tiles). The OpenCL manager sizes its buffers from that
// choice; without OpenCL the pipe works on 256-pixel tiles.
void chooseTileSize()
{
    const int size = PluginManager::instance() && PluginManager::instance()->slowTiles() ? 256 : 512;
    qDebug() << "tileSize:" << size;
    TileSize::s_width = size;
    TileSize::s_height = size;
    TileSize::s_pad = 4;
    if (!CLManager::instance()->isEnabled()) {
        TileSize::s_width = 256;
        TileSize::s_height = 256;
    }
}

// The naming of outputs, galleries, imports and versions: the rename engine
// with its counters, what it reads of batch items and the named rename
// formats. Needs the option and EXIF tables and the user folder.
void startRenaming(Globals& g)
{
    Rename::installItemReader(&BatchItem::readForRename);
    g.adopt(g.renamer, new Rename);
    g.adopt(g.renameFormats, new RenameFormats);
}

} // namespace

void registerLateInitSteps(Globals& g)
{
    StepList& steps = g.lateInitSteps;
    steps.add(QStringLiteral("Preferences"), [&g] { g.readPreferences(); });
    steps.add(QStringLiteral("Task resources"),
              [&g] { g.adopt(g.resourceManager, new ResourceManager(g.maxCPU, g.maxIO)); });
    steps.add(QStringLiteral("Tile size"), [] { chooseTileSize(); });
    steps.add(QStringLiteral("Memory manager"), [] { MemoryManager::instance(); });
    steps.add(QStringLiteral("Image block pool"), [] { BImagePool::instance(); });
    steps.add(QStringLiteral("Asset hub"), [] { AssetHub::instance(); });
    steps.add(QStringLiteral("Settings requestor"), [] {
        SettingsRequestor::instance();
        qDebug("Allocate Asset manager");
    });
    steps.add(QStringLiteral("Option table"), [&g] { OptionList::buildFactoryDefaults(g.profilerMode); });
    steps.add(QStringLiteral("EXIF table"), [] {
        ExifList::buildFactoryDefaults();
        ExifAsset::registerBrowseLabels();
    });
    steps.add(QStringLiteral("Default settings"), [&g] {
        auto* defaults = new OptionList(false);
        defaults->clearMetaData();
        g.adopt(g.defaultSettings, defaults);
        g.adopt(g.referenceOptions, new OptionList(false));
    });
    steps.add(QStringLiteral("Folders and plug-ins report"), [&g] {
        qDebug("Globals: systemhome %s", g.systemHome.local8Bit());
        qDebug("Globals: userhome %s", g.userHome.local8Bit());
        qDebug("\n%s", qPrintable(SystemInfoDialog::pluginInfo()));
    });
    steps.add(QStringLiteral("Default files"), [&g] { g.createDefaultFiles(); });
    // The panel layouts of the view modes, before any workspace exists.
    steps.add(QStringLiteral("View modes"), [] {
        ModeSettings::installSizeSource(&UberWindow::defaultModeArea);
        ModeSettings::loadAllModes();
    });
    steps.add(QStringLiteral("Rename engine"), [&g] { startRenaming(g); });
    steps.add(QStringLiteral("Lens database"), [&g] { installLensDatabase(g, CEHandler::message); });
    steps.add(QStringLiteral("Noise library"), [] { bindNoiseLibrary(pfcNoiseBinding()); });
    steps.add(QStringLiteral("Region kinds"), [] {
        RegionKinds::install();
        RegionItemKinds::install();
    });
}
