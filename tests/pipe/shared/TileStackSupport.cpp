#include "TileStackSupport.h"

#include "PipeTestSupport.h"
#include "TaskTestSupport.h"

#include "image/CLBuffer.h"
#include "options/OptionList.h"
#include "tasks/memory/MemoryManager.h"
#include "settings/Settings.h"
#include "tasks/threads/AutoUser.h"

#include <QThread>

#include <mutex>

namespace pipetest {

BImage* FakeFilter::filled(const PipeSettings& pipe, quint16 value)
{
    auto* image = new BImage(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, 2, true, pipe.pad);
    image->clear(value, value, value);
    return image;
}

void FakeFilter::run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile)
{
    count.fetch_add(1);
    if (before)
        before(tile);
    if (kind == eSource) {
        // A tile that runs again still holds its last image; taking a new
        // one leaves the old to the stage, as the real sources do.
        BImage* old = tile.image();
        tile.setImage(filled(pipe, sourceValue), true);
        delete old;
        return;
    }
    BImage* image = tile.image();
    if (!image)
        return; // the float form: the stage leaves it as it is
    for (int k = 0; k < image->numChannels; ++k)
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                auto* p = reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes
                                                     + qint64(k) * image->planeBytes + qint64(x) * 2);
                *p = quint16(*p + 1);
            }
}

void GradientSource::run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile)
{
    count.fetch_add(1);
    if (before)
        before(tile);
    auto* image = new BImage(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, 2, true, pipe.pad);
    const int p = pipe.pad;
    for (int k = 0; k < 3; ++k)
        for (int y = -p; y < image->height + p; ++y)
            for (int x = -p; x < image->width + p; ++x)
                *reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes + qint64(k) * image->planeBytes
                                            + qint64(x) * 2) = smooth ? smoothAt(tile.x() + x, tile.y() + y, k)
                                                                      : valueAt(tile.x() + x, tile.y() + y, k);
    BImage* old = tile.image();
    tile.setImage(image, true);
    delete old;
}

LevelsVersion::LevelsVersion(QSize full, bool withStacks) : FakeVersion(false)
{
    MemoryManager::instance();
    for (int mip = 0; mip < 4 && withStacks; ++mip) {
        sources.push_back(std::make_unique<GradientSource>(QSize(full.width() >> mip, full.height() >> mip)));
        sources.back()->before = [this](StackTile&) {
            while (held.load())
                QThread::msleep(1);
        };
        pipelines.push_back(std::make_unique<ImagePipeline>());
        pipelines.back()->addFilter(sources.back().get(), ImagePipeline::eEnd, QString());
        pipelines.back()->numberSteps();
        stacks.push_back(AssetPtr<TileStack>(new TileStack(*pipelines.back(), nullptr, nullptr, mip, false)));
    }
}

LevelsVersion::~LevelsVersion()
{
    held = false;
    const bool idle = tasktest::waitUntil([this] {
        for (const AssetPtr<TileStack>& stack : stacks)
            for (const AssetPtr<StackTile>& tile : stack->tilesIn(QRect(QPoint(), stack->size())))
                if (tile->isQueued())
                    return false;
        return true;
    });
    if (!idle)
        qFatal("LevelsVersion: stack tiles still queued after ten seconds");
}

BaseAssetPtr LevelsVersion::tileStack(int mip, bool)
{
    return mip < int(stacks.size()) ? BaseAssetPtr(stacks[size_t(mip)].get()) : BaseAssetPtr();
}

FakePipe::FakePipe(int addStages)
{
    filters.push_back(std::make_unique<FakeFilter>(QStringLiteral("Source"), FakeFilter::eSource));
    for (int i = 0; i < addStages; ++i)
        filters.push_back(std::make_unique<FakeFilter>(QStringLiteral("Add%1").arg(i), FakeFilter::eAddOne));
    for (auto& f : filters)
        pipeline.addFilter(f.get(), ImagePipeline::eEnd, QString());
    pipeline.numberSteps();
}

ProcessingSettings* FakeVersion::processingSettingsAcquire()
{
    held.fetch_add(1);
    if (m_withLayer) {
        // A base layer carries an option list, which needs the factory tables.
        static std::once_flag once;
        std::call_once(once, [] {
            if (!OptionList::s_table)
                OptionList::buildFactoryDefaults(true);
        });
    }
    Settings source(m_withLayer);
    return new ProcessingSettings(&source);
}

void FakeVersion::processingSettingsRelease(ProcessingSettings* settings)
{
    held.fetch_sub(1);
    delete settings;
}

quint16 sampleAt(BImage* image, int k, int x, int y)
{
    return *reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes + qint64(k) * image->planeBytes
                                       + qint64(x) * image->bytesPerChannel * image->nextPixel);
}

bool allSamples(BImage* image, quint16 value)
{
    if (!image)
        return false;
    for (int k = 0; k < image->numChannels; ++k)
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                if (sampleAt(image, k, x, y) != value)
                    return false;
    return true;
}

bool requestTiles(const AssetPtr<TileStack>& stack, Renderer* renderer, const QList<QPoint>& positions, int priority)
{
    for (const QPoint& at : positions) {
        AssetPtr<StackTile> tile = stack->getCachedBuffer(0, at.x(), at.y());
        tile->waitList()->lock();
        tile->waitList()->setPriorityFloor(priority);
        tile->waitList()->unlock();
        tile->updatePriority();
        renderer->queueTile(at.x(), at.y());
    }
    return tasktest::waitUntil([&] { return !renderer->isQueued(); });
}

int waitTile(const AssetPtr<StackTile>& tile)
{
    for (int round = 0; round < 20; ++round) {
        AutoUser user;
        const int error = tile->waitBlock(user);
        if (error != StackTile::eStale)
            return error;
    }
    return StackTile::eStale;
}

int twinDifference(PipeFilter& cpuStage, PipeFilter& openCLStage, quint16 value, quint16 white)
{
    MemoryManager::instance();
    CLBufferManager* previous = CLBufferManager::installed();
    std::unique_ptr<BImage> results[2];
    for (int pass = 0; pass < 2; ++pass) {
        CLBufferManager::install(pass ? static_cast<CLBufferManager*>(sharedManager()) : nullptr);
        FakeFilter source(QStringLiteral("Source"), FakeFilter::eSource);
        source.sourceValue = value;
        source.white = white;
        ImagePipeline pipeline;
        pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
        pipeline.addFilter(pass ? &openCLStage : &cpuStage, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
        AssetPtr<TileStack> stack(new TileStack(pipeline, nullptr, nullptr, 0, false));
        AssetPtr<StackTile> tile = stack->tileAt(0, 0);
        if (waitTile(tile) != 0 || !tile->image()) {
            CLBufferManager::install(previous);
            return -1;
        }
        results[pass].reset(BImage::createCopy(tile->image()));
    }
    CLBufferManager::install(previous);
    int worst = 0;
    BImage* a = results[0].get();
    BImage* b = results[1].get();
    if (a->width != b->width || a->height != b->height || a->numChannels != b->numChannels)
        return -1;
    for (int k = 0; k < a->numChannels; ++k)
        for (int y = 0; y < a->height; ++y)
            for (int x = 0; x < a->width; ++x)
                worst = std::max(worst, std::abs(int(sampleAt(a, k, x, y)) - int(sampleAt(b, k, x, y))));
    return worst;
}

} // namespace pipetest
