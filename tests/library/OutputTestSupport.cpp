#include "OutputTestSupport.h"

#include "SettingsTestSupport.h"

#include "image/TileSize.h"
#include "options/OptionList.h"
#include "pipe/engine/PipeSettings.h"
#include "settings/Settings.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/MemoryManager.h"

#include <mutex>

namespace outputtest {

void prepare()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TileSize::s_width = 64;
        TileSize::s_height = 64;
        ExifList::buildFactoryDefaults();
        settingstest::ensureEnvironment();
        MemoryManager::instance();
    });
}

quint16 PatternStage::valueAt(int x, int y, int k) const
{
    if (smooth) {
        const int v = k == 0 ? x * 300 : k == 1 ? y * 200 : (x + y) * 100;
        return quint16(std::min(v, 65535));
    }
    const quint16 v = quint16(x * 131 + y * 257 + k * 4099 + 17);
    return bytesPerChannel == 2 ? v : quint16(v & 0xff);
}

void PatternStage::run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile)
{
    if (before)
        before(tile);
    auto* image = new BImage(1, pipe.tileSize.width(), pipe.tileSize.height(), channels, bytesPerChannel, planar,
                             pipe.pad);
    for (int k = 0; k < channels; ++k)
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                quint8* p = image->origin8 + qint64(y) * image->rowBytes + qint64(k) * image->planeBytes
                    + qint64(x) * image->nextPixel * image->bytesPerChannel;
                const quint16 v = valueAt(tile.x() + x, tile.y() + y, k);
                if (bytesPerChannel == 2)
                    *reinterpret_cast<quint16*>(p) = v;
                else
                    *p = quint8(v);
            }
    tile.setImage(image, true);
}

PatternImage::PatternImage(QSize size) : stage(size)
{
    prepare();
    pipeline.addFilter(&stage, ImagePipeline::eEnd, QString());
    pipeline.numberSteps();
    stack = AssetPtr<TileStack>(new TileStack(pipeline, nullptr, nullptr, 0, false));
}

PatternImage::~PatternImage()
{
    // Tiles still queued run this stage: wait until none is.
    tasktest::waitUntil([this] {
        for (const AssetPtr<StackTile>& tile : stack->tilesIn(QRect(QPoint(), stack->size())))
            if (tile->isQueued())
                return false;
        return true;
    });
}

FakeExifAsset::FakeExifAsset() : Asset(BaseAssetPtr(), tasktest::plainAllocator()) {}

TMReturnStatus FakeExifAsset::run()
{
    waitList()->lock();
    waitList()->setError(0);
    return TMReturnStatus(TMReturnStatus::Done, waitList());
}

AssetPtr<SettingsAsset> settingsAsset()
{
    prepare();
    AssetPtr<SettingsAsset> asset(new SettingsAsset(BaseAssetPtr()));
    asset->settings = Settings(true);
    asset->loaded = true;
    return asset;
}

OptionList* baseOptions(const AssetPtr<SettingsAsset>& asset)
{
    SettingsLayer* base = asset->settings.layerByID(-1);
    return base ? base->options : nullptr;
}

int runToEnd(Asset* asset)
{
    AutoUser user;
    return asset->waitBlock(user);
}

} // namespace outputtest
