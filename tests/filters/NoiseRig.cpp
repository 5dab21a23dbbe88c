#include "NoiseRig.h"

#include "TaskTestSupport.h"

#include "autocorrect/PfcNoiseBinding.h"
#include "image/BImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/requests/BackgroundRequestor.h"
#include "tasks/threads/TMRequestor.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/TMWaitList.h"

#include <QMutexLocker>

namespace noisetest {

namespace {

std::atomic<quint64> s_nextRow{1};
constexpr quint64 kCatalog = 77;

} // namespace

int cleanSample(int k, int x, int y)
{
    return (9000 + 37 * x + 23 * y + 4000 * k) % 50000 + 6000;
}

quint16 noisySample(int k, int x, int y)
{
    const int noise = int(filtertest::hashedSample(3, k, x, y) % 2601) - 1300;
    return quint16(std::min(std::max(cleanSample(k, x, y) + noise, 0), 65535));
}

filtertest::Planes noisyPlanes(QSize size)
{
    filtertest::Planes planes;
    planes.size = size;
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                planes.samples.push_back(noisySample(k, x, y));
    return planes;
}

FakeMaster::FakeMaster() : Asset(BaseAssetPtr(), tasktest::plainAllocator()) {}

TMReturnStatus FakeMaster::run()
{
    int error = 0;
    if (failures.load() > 0) {
        failures.fetch_sub(1);
        error = failCode;
    } else {
        m_valid.store(true);
    }
    waitList()->lock();
    waitList()->setError(error);
    return TMReturnStatus(TMReturnStatus::Done, waitList());
}

BaseAssetPtr FakeMaster::autoNoiseProfile(int mip, int preset)
{
    std::lock_guard<std::mutex> locker(m_lock);
    BaseAssetPtr& slot = m_profiles[qMakePair(mip, preset)];
    if (!slot) {
        slot = BaseAssetPtr(new AutoNoiseProfileAsset(BaseAssetPtr(this), mip, preset));
        profilesMade.fetch_add(1);
    }
    return slot;
}

FakeVersion::FakeVersion() : Asset(BaseAssetPtr(), tasktest::plainAllocator()) {}

ProcessingSettings* FakeVersion::processingSettingsAcquire()
{
    return filtertest::acquireSettings(configure);
}

BaseAssetPtr FakeVersion::tileStack(int mip, bool)
{
    std::lock_guard<std::mutex> locker(m_lock);
    BaseAssetPtr& stack = m_stacks[mip];
    if (!stack && pipeline)
        stack = BaseAssetPtr(new TileStack(*pipeline, nullptr, this, mip, true));
    return stack;
}

void FakeVersion::dropStacks()
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_stacks.clear();
}

BaseAssetPtr FakeVersion::noiseEngineAsset(ProcessingSettings const*, int mip, int preset, int extra)
{
    const QString key = QStringLiteral("auto:%1:%2:%3:%4:%5")
                            .arg(masterId.catalog())
                            .arg(masterId.row())
                            .arg(extra)
                            .arg(mip)
                            .arg(preset);
    return engines()->findAsset(key);
}

NoiseEngineAllocator* engines()
{
    return dynamic_cast<NoiseEngineAllocator*>(MemoryManager::instance()->getAllocatorByName(QStringLiteral("NoiseEngine")));
}

int settle(Asset* asset)
{
    TMRequestor requestor;
    requestor.setBasePriority(BackgroundRequestor::kBasePriority);
    requestor.addTask(asset, 0);
    int error = 0;
    {
        AutoUser user;
        error = asset->waitBlock(user);
    }
    requestor.removeTask(asset, true);
    return error;
}

void bindBuiltIns()
{
    static std::once_flag once;
    std::call_once(once, [] { bindNoiseLibrary(pfcNoiseBinding()); });
}

DetectorScope::DetectorScope(Detect detect)
{
    bindBuiltIns();
    m_previous = pfcNoiseBinding().noiseDetect;
    pfcNoiseBinding().noiseDetect = detect;
}

DetectorScope::~DetectorScope()
{
    pfcNoiseBinding().noiseDetect = m_previous;
}

NoiseRig::NoiseRig(QSize size) : source(size)
{
    MemoryManager::instance();
    bindBuiltIns();
    if (!OptionList::s_table)
        OptionList::buildFactoryDefaults(true);
    pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
    pipeline.addFilter(&noise, ImagePipeline::eEnd, QString());
    pipeline.numberSteps();
    // A reference of the rig's own that is never given back, so that the
    // version stays when a case takes it from its master.
    version.addReference();
    version.pipeline = &pipeline;
    version.readerAsset = BaseAssetPtr(new filtertest::ReaderAsset(&reader));
    version.master = BaseAssetPtr(&master);
    version.masterId = DbID(kCatalog, s_nextRow.fetch_add(1));
    version.configure = [](Settings& s) { s.layerByID(0)->options->setBool(FactoryOption::PCNOn, 0, true, false); };
    master.setId(version.masterId);
    master.version = BaseAssetPtr(&version);
    AssetManager::instance()->addToIDList(&master);
}

NoiseRig::~NoiseRig()
{
    tiles.clear();
    version.dropStacks();
}

void NoiseRig::setExif(int iso, const QString& model)
{
    static std::once_flag once;
    std::call_once(once, [] { ExifList::buildFactoryDefaults(); });
    version.list = std::make_unique<ExifList>();
    if (iso >= 0)
        version.list->setInt(ExifList::kTIFFTAG_ISO, 0, iso, false);
    if (!model.isEmpty())
        version.list->setString(ExifList::kTIFFTAG_MODEL, 0, model, false);
    version.exif = BaseAssetPtr(new filtertest::ReadyAsset);
}

filtertest::Planes NoiseRig::render(bool oneByOne)
{
    version.dropStacks();
    const AssetPtr<TileStack> stack(version.tileStack(0, true));
    tiles = stack->tilesIn(QRect(QPoint(0, 0), stack->size()));
    if (oneByOne) {
        for (const AssetPtr<StackTile>& tile : tiles)
            filtertest::renderTiles({tile});
    } else {
        filtertest::renderTiles(tiles);
    }
    return filtertest::gather(tiles, stack->size());
}

AssetPtr<AutoNoiseProfileAsset> NoiseRig::profile(int preset)
{
    return AssetPtr<AutoNoiseProfileAsset>(master.autoNoiseProfile(0, preset));
}

} // namespace noisetest
