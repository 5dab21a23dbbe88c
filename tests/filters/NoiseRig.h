// The noise-removal stage in a real tile stack: a source of a noisy gradient
// (samples from their absolute place, so every tiling and pyramid level
// agrees), the stage behind it, an image master that makes its automatic
// noise profiles and a version that hands out the stacks, the EXIF list and
// the noise engines of the "NoiseEngine" allocator.
#pragma once

#include "FilterTestSupport.h"
#include "GeometryRig.h"
#include "RegionTestSupport.h"

#include "autocorrect/PfcNoiseBinding.h"
#include "cameras/base/IImageMaster.h"
#include "exif/ExifList.h"
#include "filters/detail/AutoNoiseProfileAsset.h"
#include "filters/detail/NoiseEngineAsset.h"
#include "filters/detail/PfcNoiseFilter.h"

#include <QMap>
#include <QPair>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace noisetest {

// A gradient with seeded noise of about 1 % of white, any position; and
// the gradient alone.
quint16 noisySample(int k, int x, int y);
int cleanSample(int k, int x, int y);
// The source's image of that size, as the stage's input.
filtertest::Planes noisyPlanes(QSize size);

class NoisySource : public filtertest::FunctionSource
{
public:
    explicit NoisySource(QSize size)
    {
        full = size;
        value = noisySample;
    }
    QString name() override { return QStringLiteral("Noisy"); }
};

class FakeMaster : public Asset, public IImageMaster
{
public:
    FakeMaster();
    bool valid() override { return m_valid.load(); }
    TMReturnStatus run() override;
    BString filePathName() override { return BString(); }
    BString& getCamera() override { return m_camera; }
    QSize mipSize(int) override { return QSize(); }
    int updateProperties() override { return 0; }
    void fileExistsHint(bool) override {}
    BaseAssetPtr masterVersion() override { return version; }
    BaseAssetPtr autoNoiseProfile(int mip, int preset) override;

    BaseAssetPtr version;
    std::atomic<int> profilesMade{0};
    // The next `failures` runs complete with `failCode` and leave the
    // master not valid; then it becomes valid.
    std::atomic<int> failures{0};
    int failCode = 0;
    void setValid(bool valid) { m_valid.store(valid); }

protected:
    BaseAssetPtr childAsset(ChildSlot, const MakeChild&) override { return BaseAssetPtr(); }

private:
    std::atomic<bool> m_valid{true};
    BString m_camera;
    std::mutex m_lock;
    QMap<QPair<int, int>, BaseAssetPtr> m_profiles;
};

class FakeVersion : public Asset, public PipeVersion
{
public:
    FakeVersion();
    bool valid() override { return true; }
    TMReturnStatus run() override { return TMReturnStatus(TMReturnStatus::Done, nullptr); }

    QString cameraName() const override { return QStringLiteral("Other"); }
    BaseAssetPtr cameraReader() const override { return readerAsset; }
    BaseAssetPtr asset() const override { return BaseAssetPtr(const_cast<FakeVersion*>(this)); }
    BaseAssetPtr masterAsset() const override { return master; }
    ProcessingSettings* processingSettingsAcquire() override;
    void processingSettingsRelease(ProcessingSettings* settings) override { delete settings; }
    BaseAssetPtr tileStack(int mip, bool crop) override;
    BaseAssetPtr exifAsset() const override { return exif; }
    ExifList* exifList() const override { return list.get(); }
    BaseAssetPtr noiseEngineAsset(ProcessingSettings const* settings, int mip, int preset, int extra) override;

    // A stack per level, made on first request over `pipeline`.
    void dropStacks();
    ImagePipeline* pipeline = nullptr;
    BaseAssetPtr master;
    DbID masterId;
    BaseAssetPtr readerAsset;
    BaseAssetPtr exif;
    std::unique_ptr<ExifList> list;
    std::function<void(Settings&)> configure;

private:
    std::mutex m_lock;
    QMap<int, BaseAssetPtr> m_stacks;
};

NoiseEngineAllocator* engines();

// Asks for the asset at background priority and waits; its error code.
int settle(Asset* asset);

// Binds the built-in noise functions once (the library name never loads,
// so the handle is set).
void bindBuiltIns();

// Swaps the binding's detector for the test's and puts the old one back.
class DetectorScope
{
public:
    using Detect = decltype(PfcNoiseBinding::noiseDetect);
    explicit DetectorScope(Detect detect);
    ~DetectorScope();

private:
    Detect m_previous;
};

// The stage behind the noisy source, for one master of a fresh catalog id.
struct NoiseRig
{
    explicit NoiseRig(QSize size);
    ~NoiseRig();
    // Sets an EXIF list (ISO < 0 and an empty model leave the field unset).
    void setExif(int iso, const QString& model);
    // Renders every tile of a new level-0 stack, all at once or one tile
    // after the other, and gathers the result.
    filtertest::Planes render(bool oneByOne = false);
    AssetPtr<AutoNoiseProfileAsset> profile(int preset = 0);

    filtertest::MosaicReader reader;
    NoisySource source;
    PfcNoiseFilter noise;
    ImagePipeline pipeline;
    // Never deleted: stacks and engines kept by their allocators may
    // outlive the rig and still refer to them.
    FakeMaster& master = *new FakeMaster;
    FakeVersion& version = *new FakeVersion;
    QList<AssetPtr<StackTile>> tiles;
};

} // namespace noisetest
