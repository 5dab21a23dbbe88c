// The noise profile measured on one image master, per pyramid level and
// noise preset: one whole, reduced copy of the image as it enters the
// noise-removal stage is handed to the noise detector, and the 960-byte
// profile it returns is kept (all zero when the detector failed) and filed
// with the master's camera reader. A child of the master, on the shared
// asset allocator; every version and tile of the master shares it.
#pragma once

#include "autocorrect/PfcNoise.h"
#include "tasks/assets/Asset.h"
#include "tasks/assets/AssetPtr.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <atomic>
#include <mutex>

class ExifList;
struct NNProfile_tag;
class StackTile;
class TileStack;

// Sets the ISO speed (EXIF "TIFFTAG_ISO", at most 3200, -1 when unset) and
// the camera model (EXIF "TIFFTAG_MODEL" trimmed, in the local 8-bit
// encoding, kept in `model`; null when unset) of the parameters. A null list
// gives -1 and null.
void setNoiseCameraData(ExifList* list, PFCNParams& params, QByteArray& model);

class AutoNoiseProfileAsset : public Asset
{
public:
    // The profile a failed detection leaves: 960 zero bytes.
    static const PFCNProfile m_InvalidPFCProfile;
    // Held while an image is assembled and measured: one detection at a
    // time in the whole program.
    static std::mutex s_SingleThreadNNLock;

    // `master` is an image master (IImageMaster); the version sampled is
    // the master's own entry, chosen here once.
    AutoNoiseProfileAsset(const BaseAssetPtr& master, int mip, int preset);
    ~AutoNoiseProfileAsset() override;

    TMResource* resource() const override;
    TMReturnStatus run() override;
    void dequeued() override;
    bool valid() override { return m_valid.load(); }

    // The parent master (the asset's parent handle is its only reference
    // to the master, so the master can tell when only children hold it).
    BaseAssetPtr imageMaster() const;
    int mip() const { return m_mip; }
    int preset() const { return m_preset; }
    // "AUTO" once a profile was filed with the camera reader.
    QString profileName() const;

    // Files a copy of the profile in the record's slot for the mip level.
    bool getProfile(NNProfile_tag& record);
    // The stored profile; call once the asset is valid.
    bool getPfcProfile(PFCNProfile& out);

    // Copies the W x H image from tiles of `tileSize`, listed row by row
    // (a row of ceil(W / tile width) tiles per tile height), into `out`.
    // 8-bit samples are widened to 16 bits.
    static void assemble(const QList<AssetPtr<StackTile>>& tiles, QSize tileSize, QSize image, _PfcNPixel* out);

private:
    void releaseTiles();

    int m_mip;
    int m_preset;
    std::atomic<bool> m_valid{false};
    QString m_name;
    QByteArray m_profile;
    QList<AssetPtr<StackTile>> m_tiles;
    AssetPtr<TileStack> m_stack;
    BaseAssetPtr m_version;
};
