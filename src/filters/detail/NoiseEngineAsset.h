// The noise engine of one image master and noise preset: it loads the
// master's automatic noise profile and filters blocks of pixels with it.
// The "NoiseEngine" allocator maps engines by key, so every tile and every
// version asking with one key gets the same engine.
//
// Keys: "auto:" and five decimal fields separated by ':' - the master's
// catalog index and row id, a value that only distinguishes engines, the
// pyramid level and the preset.
#pragma once

#include "autocorrect/PfcNoise.h"
#include "filters/detail/AutoNoiseProfileAsset.h"
#include "tasks/memory/CachingAllocator.h"
#include "tasks/store/IoAsset.h"

#include <QHash>
#include <QRect>
#include <QString>

#include <atomic>
#include <mutex>

class BImage;
class TileProcessingRect;

// What travels between the noise-removal stage's steps and to the engine.
struct PfcNoiseRecord
{
    BImage* source = nullptr;
    BImage* destination = nullptr;
    int format = PFCN_FORMAT_RGB16;
    TileProcessingRect* tiles = nullptr;
    // The filtered block, inclusive, in the preceding stage's image.
    QRect region;
    // The tile's own active area, inclusive: the only part written back.
    QRect tileRect;
    // The preceding stage's image height: rows below it are mirrored.
    int imageHeight = 0;
};

class NoiseEngineAsset : public IoAsset
{
public:
    static Allocator* s_allocator;

    NoiseEngineAsset(QString key, const AssetPtr<AutoNoiseProfileAsset>& profile);
    ~NoiseEngineAsset() override;

    TMReturnStatus run() override;
    bool valid() override { return m_valid.load(); }

    // Filters the record's region, `pixels` row-major without gaps, in
    // place. 4 without a usable profile (pixels untouched), otherwise what
    // the noise library answers.
    int removeNoise(void* record, PFCNParams* params, unsigned char* pixels);

    QString key() const { return m_key; }
    int mip() const { return m_mip; }
    bool usable();
    AssetPtr<AutoNoiseProfileAsset> profileAsset() const { return m_profileAsset; }

private:
    const QString m_key;
    const int m_mip;
    AssetPtr<AutoNoiseProfileAsset> m_profileAsset;
    // Guards the profile and the usable flag only: the noise library is
    // re-entrant, so the blocks of one engine are filtered in parallel.
    std::mutex m_lock;
    PFCNProfile m_profile{};
    bool m_usable = false;
    std::atomic<bool> m_valid{false};
};

class NoiseEngineAllocator : public CachingAllocator
{
public:
    NoiseEngineAllocator();
    ~NoiseEngineAllocator() override;

    // The engine mapped under the key, made and mapped when there is none;
    // null for a key not of the engine form, or whose master is unknown.
    AssetPtr<NoiseEngineAsset> findAsset(const QString& key);
    NoiseEngineAsset* create(const QString& key);

    bool easyDelete() override { return false; }
    // Unmaps an engine nobody refers to any more; false keeps it.
    bool preDelete(Asset* asset) override;
    void doDelete(Asset* asset) override;

    int mappedCount();

private:
    std::recursive_mutex m_mapLock;
    QHash<QString, NoiseEngineAsset*> m_engines;
};
