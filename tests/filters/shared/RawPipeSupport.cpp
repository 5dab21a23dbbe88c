#include "RawPipeSupport.h"

#include "TaskTestSupport.h"

#include "options/OptionList.h"
#include "settings/Settings.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/requests/BackgroundRequestor.h"
#include "tasks/threads/TMRequestor.h"
#include "tasks/memory/MemoryManager.h"

#include "filters/raw/RawStages.h"

#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <mutex>

namespace filtertest {

ReadyAsset::ReadyAsset() : Asset(BaseAssetPtr(), tasktest::plainAllocator()) {}

ProcessingSettings* acquireSettings(const std::function<void(Settings&)>& configure)
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!OptionList::s_table)
            OptionList::buildFactoryDefaults(true);
    });
    Settings source(true);
    if (configure)
        configure(source);
    return new ProcessingSettings(&source);
}

ProcessingSettings* RawVersion::processingSettingsAcquire()
{
    return acquireSettings(configure);
}

quint16 sample(BImage* image, int k, int x, int y)
{
    return *reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes + qint64(k) * image->planeBytes
                                       + qint64(x) * 2 * image->nextPixel);
}

RawPipe::RawPipe(int dataFormat, int width, int height, int runLength)
{
    MemoryManager::instance();
    registerRawStages();
    reader.rawWidth = width;
    reader.rawHeight = height;
    reader.dataFormat = dataFormat;
    data = AssetPtr<UnCompressedRawDataAsset>(new UnCompressedRawDataAsset(BaseAssetPtr(), tasktest::plainAllocator()));
    data->rowLength = runLength;
    std::vector<quint16> samples(size_t(runLength) * height);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = quint16(i);
    data->samples.allocate(samples.size(), runLength);
    fill(samples);
    data->decoded = true;
    RawStageSources::setProvider([this](PipeSettings const&, RawStageSource& out) {
        out.reader = otherReader ? otherReader : &reader;
        out.data = data;
        out.fullSize = QSize(out.reader->rawWidth, out.reader->rawHeight);
        if (iso >= 0) {
            out.exif = BaseAssetPtr(new ReadyAsset);
            const int value = iso;
            out.exifIso = [value] { return value; };
        }
        return true;
    });
    pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
}

RawPipe::~RawPipe()
{
    stack = AssetPtr<TileStack>();
    RawStageSources::setProvider({});
}

void RawPipe::add(PipeFilter* stage)
{
    pipeline.addFilter(stage, ImagePipeline::eEnd, QString());
}

void RawPipe::fill(const std::vector<quint16>& samples)
{
    data->samples.copy(samples.data(), samples.size());
}

namespace {

void waitFor(const AssetPtr<StackTile>& tile)
{
    for (int round = 0; round < 20; ++round) {
        AutoUser user;
        if (tile->waitBlock(user) != StackTile::eStale)
            break;
    }
}

} // namespace

AssetPtr<StackTile> RawPipe::run(int mip)
{
    return runAll(mip).value(0);
}

QList<AssetPtr<StackTile>> RawPipe::runAll(int mip)
{
    if (!m_numbered) {
        pipeline.numberSteps();
        m_numbered = true;
    }
    stack = AssetPtr<TileStack>(new TileStack(pipeline, nullptr, &version, mip, false));
    QList<AssetPtr<StackTile>> tiles = stack->tilesIn(QRect(QPoint(0, 0), stack->size()));
    renderTiles(tiles);
    return tiles;
}

void renderTiles(const QList<AssetPtr<StackTile>>& tiles)
{
    // Wanted by a requestor before they are queued: a tile nobody wants is
    // abandoned by the worker that picks it up.
    TMRequestor requestor;
    requestor.setBasePriority(BackgroundRequestor::kBasePriority);
    for (const AssetPtr<StackTile>& tile : tiles) {
        requestor.addTask(tile.get(), 0);
        tile->validate();
    }
    for (const AssetPtr<StackTile>& tile : tiles) {
        waitFor(tile);
        requestor.removeTask(tile.get(), true);
    }
}

CLManager* openCLManager()
{
    static QTemporaryDir folder;
    static std::unique_ptr<QSettings> store;
    static CLManager* manager = [] {
        store = std::make_unique<QSettings>(folder.filePath(QStringLiteral("opencl.ini")), QSettings::IniFormat);
        store->setValue(QStringLiteral("/Preferences/OpenCL/Enabled"), true);
        // Every step may take a queue, not only the first two.
        store->setValue(QStringLiteral("/Preferences/OpenCL/CLUtilization"), 4);
        store->sync();
        return new CLManager(CLManager::Preferences::read(store.get()));
    }();
    return manager;
}

ManagerScope::ManagerScope(bool openCL) : m_previous(CLBufferManager::installed())
{
    MemoryManager::instance();
    CLBufferManager::install(openCL ? static_cast<CLBufferManager*>(openCLManager()) : nullptr);
}

ManagerScope::~ManagerScope()
{
    CLBufferManager::install(m_previous);
}

QString firstTileDifference(const QList<AssetPtr<StackTile>>& tiles, int pad,
                            const std::function<quint16(int, int, int)>& want)
{
    for (const AssetPtr<StackTile>& tile : tiles) {
        if (tile->status() != 0 || !tile->image())
            return QStringLiteral("tile %1,%2 failed").arg(tile->x()).arg(tile->y());
        const QSize active = tile->activeSize();
        for (int k = 0; k < 3; ++k)
            for (int y = -pad; y < active.height() + pad; ++y)
                for (int x = -pad; x < active.width() + pad; ++x) {
                    const quint16 got = sample(tile->image(), k, x, y);
                    const quint16 expected = want(k, tile->x() + x, tile->y() + y);
                    if (got != expected)
                        return QStringLiteral("tile %1,%2 pixel %3,%4 channel %5: %6, want %7")
                            .arg(tile->x()).arg(tile->y()).arg(x).arg(y).arg(k).arg(got).arg(expected);
                }
    }
    return QString();
}

} // namespace filtertest
