#include "filters/detail/AutoNoiseProfileAsset.h"

#include "autocorrect/PfcNoiseBinding.h"
#include "cameras/base/CameraReader.h"
#include "cameras/base/IImageMaster.h"
#include "cameras/base/NNProfile.h"
#include "core/base/BError.h"
#include "exif/ExifList.h"
#include "filters/base/CameraReaderSource.h"
#include "image/BImage.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "tasks/assets/Allocator.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/ResourceManager.h"
#include "tasks/threads/TMWaitList.h"

#include <QMutexLocker>
#include <QtDebug>

#include <algorithm>
#include <cstring>
#include <vector>

const PFCNProfile AutoNoiseProfileAsset::m_InvalidPFCProfile = {};
std::mutex AutoNoiseProfileAsset::s_SingleThreadNNLock;

namespace {

// A tile abandoned because the settings changed: the asset fetches it again.
constexpr int kProfileBytes = int(sizeof(PFCNProfile));
// The highest ISO speed the detector and the filter are told.
constexpr int kIsoLimit = 3200;

Allocator* sharedAllocator()
{
    if (!Asset::s_allocator)
        MemoryManager::instance();
    return Asset::s_allocator;
}

} // namespace

void setNoiseCameraData(ExifList* list, PFCNParams& params, QByteArray& model)
{
    params.iso = -1;
    params.cameraModel = nullptr;
    model.clear();
    if (!list)
        return;
    bool ok = false;
    const int iso = list->getInt(ExifList::kTIFFTAG_ISO, 0, ok);
    if (ok)
        params.iso = std::min(iso, kIsoLimit);
    const BString name = list->getString(ExifList::kTIFFTAG_MODEL, 0, ok);
    if (ok) {
        model = name.toQString().trimmed().toLocal8Bit();
        params.cameraModel = model.constData();
    }
}

AutoNoiseProfileAsset::AutoNoiseProfileAsset(const BaseAssetPtr& master, int mip, int preset)
    : Asset(master, sharedAllocator()), m_mip(mip), m_preset(preset)
{
    if (auto* imageMaster = dynamic_cast<IImageMaster*>(master.get())) {
        const BaseAssetPtr version = imageMaster->masterVersion();
        if (dynamic_cast<PipeVersion*>(version.get()))
            m_version = version;
    }
}

AutoNoiseProfileAsset::~AutoNoiseProfileAsset()
{
    releaseTiles();
}

TMResource* AutoNoiseProfileAsset::resource() const
{
    return ResourceManager::cpu();
}

BaseAssetPtr AutoNoiseProfileAsset::imageMaster() const
{
    return BaseAssetPtr(parentAsset());
}

QString AutoNoiseProfileAsset::profileName() const
{
    QMutexLocker lock(const_cast<AutoNoiseProfileAsset*>(this)->assetLock());
    return m_name;
}

void AutoNoiseProfileAsset::releaseTiles()
{
    for (const AssetPtr<StackTile>& tile : m_tiles)
        tile->removeDependent(this);
    m_tiles.clear();
}

void AutoNoiseProfileAsset::dequeued()
{
    {
        QMutexLocker lock(assetLock());
        releaseTiles();
        m_stack = AssetPtr<TileStack>();
    }
    Asset::dequeued();
}

void AutoNoiseProfileAsset::assemble(const QList<AssetPtr<StackTile>>& tiles, QSize tileSize, QSize image,
                                     _PfcNPixel* out)
{
    const int tw = tileSize.width(), th = tileSize.height();
    const int W = image.width(), H = image.height();
    const int across = (W + tw - 1) / tw;
    for (int y = 0; y < H; ++y) {
        int index = (y / th) * across;
        const int row = y % th;
        for (int x = 0; x < W; ++index) {
            const int n = x + tw > W ? W % tw : tw;
            BImage* source = index < tiles.size() ? tiles[index]->image() : nullptr;
            _PfcNPixel* dst = out + qint64(y) * W + x;
            if (!source) {
                std::memset(dst, 0, size_t(n) * sizeof(_PfcNPixel));
            } else if (source->bytesPerChannel == 2) {
                for (int k = 0; k < 3; ++k) {
                    const auto* src = reinterpret_cast<const quint16*>(source->origin8 + qint64(row) * source->rowBytes
                                                                       + qint64(k) * source->planeBytes);
                    for (int i = 0; i < n; ++i)
                        (&dst[i].red)[k] = src[i * source->nextPixel];
                }
            } else {
                for (int k = 0; k < 3; ++k) {
                    const quint8* src = source->origin8 + qint64(row) * source->rowBytes + qint64(k) * source->planeBytes;
                    for (int i = 0; i < n; ++i)
                        (&dst[i].red)[k] = quint16(src[i * source->nextPixel] << 8);
                }
            }
            x += n;
        }
    }
}

TMReturnStatus AutoNoiseProfileAsset::run()
{
    auto finish = [this](int error) {
        TMWaitList* own = waitList();
        own->lock();
        own->setError(error);
        return TMReturnStatus(TMReturnStatus::Done, own);
    };
    if (!pfcNoiseBinding().library) {
        qDebug("AutoNoiseProfileAsset::run() - Perfectly Clear Noise library not loaded");
        return finish(1);
    }
    if (!parentAsset()) {
        qDebug("AutoNoiseProfileAsset::run() - no image master");
        return finish(1);
    }
    if (m_mip < 0) {
        qDebug("AutoNoiseProfileAsset::run() - bad mip %d", m_mip);
        return finish(1);
    }
    const int woken = lastWaitError();
    if (woken != 0 && woken != StackTile::eStale) {
        qDebug("AutoNoiseProfileAsset - cleaning up");
        QMutexLocker lock(assetLock());
        releaseTiles();
        return finish(woken);
    }

    QMutexLocker lock(assetLock());
    AutoUser user;
    StackTile::waitValid(parentAsset(), user);
    auto* version = dynamic_cast<PipeVersion*>(m_version.get());
    const BaseAssetPtr readerAsset = version ? version->cameraReader() : BaseAssetPtr();
    if (readerAsset)
        StackTile::waitValid(readerAsset.get(), user);
    if (version)
        StackTile::waitValid(m_version.get(), user);

    m_stack = AssetPtr<TileStack>(version ? version->tileStack(1, true) : BaseAssetPtr());
    auto* source = dynamic_cast<CameraReaderSource*>(readerAsset.get());
    CameraReader* reader = source ? source->cameraReader() : nullptr;
    if (!m_stack) {
        qDebug("AutoNoiseProfileAsset has no stack");
        return finish(BError::eNullImage);
    }
    const int noiseStep = m_stack->pipeline().step(QStringLiteral("AthentechPFCNoise"));
    if (noiseStep < 0) {
        qDebug("No Athentech PfcNoise filter loaded");
        return finish(BError::eMissingStatistics);
    }
    const int sampled = noiseStep - 1;
    const QVector<QSize>& sizes = m_stack->steps().stepSizes;
    const QSize size = sampled >= 0 && sampled < sizes.size() ? sizes[sampled] : QSize();
    const QRect region(0, 0, size.width(), size.height());

    if (m_tiles.isEmpty()) {
        m_tiles = region.isEmpty() ? QList<AssetPtr<StackTile>>() : m_stack->tilesIn(region, sampled);
        if (m_tiles.isEmpty()) {
            qDebug().nospace() << "No tiles in ROI " << region;
            return finish(BError::eMissingStatistics);
        }
        for (const AssetPtr<StackTile>& tile : m_tiles) {
            tile->addDependent(this, 1000);
            tile->waitRedispatch()->unlock();
        }
    }
    for (const AssetPtr<StackTile>& tile : m_tiles)
        StackTile::waitValid(tile.get(), user);

    // The camera data before the detection lock: waiting for the EXIF list
    // may end the run, and the lock is never held across a wait.
    const BaseAssetPtr exif = version->exifAsset();
    if (exif)
        StackTile::waitValid(exif.get(), user);
    PFCNParams params;
    QByteArray model;
    setNoiseCameraData(exif ? version->exifList() : nullptr, params, model);

    m_profile.clear();
    PFCNProfile measured;
    int detected = 0;
    {
        std::lock_guard<std::mutex> single(s_SingleThreadNNLock);
        std::vector<_PfcNPixel> image(size_t(size.width()) * size_t(size.height()));
        const PipeSettings& pipe = m_stack->pipeSettings();
        assemble(m_tiles, pipe.tileSize, size, image.data());
        PfcNoiseBinding& binding = pfcNoiseBinding();
        binding.prefillParams(&params, m_preset);
        detected = binding.noiseDetect(&params, reinterpret_cast<unsigned char*>(image.data()), PFCN_FORMAT_RGB16,
                                       size.width(), size.height(), size.width() * 6, nullptr, nullptr, &measured);
        const PFCNProfile& kept = detected == 0 ? measured : m_InvalidPFCProfile;
        m_profile = QByteArray(reinterpret_cast<const char*>(kept.data), kProfileBytes);
    }
    releaseTiles();

    if (detected == 0 && reader) {
        QMutexLocker readerLock(&reader->nnProfileMutex);
        getProfile(reader->nnProfile);
    }
    m_valid.store(true);
    allocator()->touchAsset(this);
    return finish(0);
}

bool AutoNoiseProfileAsset::getProfile(NNProfile_tag& record)
{
    QMutexLocker lock(assetLock());
    // A level without a slot files nothing (the record logs it) and does not
    // mark the record as holding an automatic profile.
    if (!record.file(m_mip, reinterpret_cast<const unsigned char*>(m_profile.constData()), m_profile.size()))
        return true;
    if (m_name.isEmpty()) {
        m_name = QStringLiteral("AUTO");
        record.automatic = true;
    }
    return true;
}

bool AutoNoiseProfileAsset::getPfcProfile(PFCNProfile& out)
{
    QMutexLocker lock(assetLock());
    std::memset(out.data, 0, sizeof out.data);
    std::memcpy(out.data, m_profile.constData(), size_t(std::min(m_profile.size(), kProfileBytes)));
    return true;
}
