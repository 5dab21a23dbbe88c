// The substitute images of a version: where its thumbnail and its preview
// come from while its develop settings are not rendered, and tile stacks
// that decode the chosen JPEG on the simple JPEG pipe.
//
// The thumbnail takes the version's stored rendering (its Thumb row), else
// the master's embedded thumbnail; the hot version, once it has settled,
// is rendered live instead. The preview takes the version's cached preview
// file, else the master's embedded preview. A source that fails falls back
// to the next one; without any the state is "none".
//
// Resets come from any thread; they and the end of a run meet under the
// asset's wait-list lock, and a reset that finds the task queued or running
// is finished by the run (which then starts again from the top).
#pragma once

#include "core/base/BString.h"
#include "image/IoDataAsset.h"
#include "library/versions/VersionAsset.h"
#include "tasks/assets/Asset.h"

#include <QSize>

#include <atomic>
#include <functional>

class TileStack;

// A substitute JPEG as its stack decodes it: the bytes, the size in their
// header and the profile their pixels are in.
struct SubstituteJpeg {
    AssetPtr<IoDataAsset> data;
    QSize size{-1, -1};
    BString profile;
    // 1 for a camera's embedded JPEG, 0 for the version's stored rendering.
    int embeddedMark = 1;
    explicit operator bool() const { return bool(data); }
};

class VersionThumbAsset : public Asset
{
public:
    enum SourceState { SourceUnchosen = 0, SourceLive = 1, SourceEmbedded = 2, SourceStored = 3, SourceNone = 4 };

    explicit VersionThumbAsset(AssetPtr<VersionAsset> const& version);
    ~VersionThumbAsset() override;

    // Makes the versions' thumbnails and previews through these classes and
    // installs their resets.
    static void install();
    // The command hub's hot version; until one is installed no version is.
    using HotVersion = std::function<DbID()>;
    static void installHotVersion(HotVersion hot);

    TMResource* resource() const override;
    bool valid() override;
    TMReturnStatus run() override;
    void reset(VersionAsset::ThumbChangeType change);

    // A new stack decoding the chosen JPEG, owned by the caller; null when
    // live, without source or without a readable size. Call once valid,
    // holding the wait-list lock.
    AssetPtr<TileStack> tileStack();
    // What that stack would decode, for readers that decode the JPEG
    // themselves; empty where tileStack() is null. Same conditions.
    SubstituteJpeg substituteJpeg() const;

    SourceState state() const { return sourceState; }
    QSize size() const { return jpegSize; }
    bool isLiveAllowed() const { return liveAllowed; }

private:
    std::atomic<bool> m_valid{false};
    bool resetPending = false;
    bool liveAllowed = false;
    SourceState sourceState = SourceUnchosen;
    BaseAssetPtr source;
    QSize jpegSize{-1, -1};
    int embeddedMark = 1;
    AssetPtr<VersionAsset> runVersion;
};

class VersionPreviewAsset : public Asset
{
public:
    using SourceState = VersionThumbAsset::SourceState;

    explicit VersionPreviewAsset(AssetPtr<VersionAsset> const& version);
    ~VersionPreviewAsset() override;

    TMResource* resource() const override;
    bool valid() override;
    TMReturnStatus run() override;
    void reset();

    // As the thumbnail's; takes the wait-list lock itself. With shrink 2 the
    // stack decodes the JPEG at half its size (each side rounded up).
    AssetPtr<TileStack> tileStack(int shrink = 1);

    SourceState state() const { return sourceState; }
    QSize size() const { return jpegSize; }

private:
    std::atomic<bool> m_valid{false};
    bool resetPending = false;
    SourceState sourceState = VersionThumbAsset::SourceUnchosen;
    BaseAssetPtr source;
    QSize jpegSize{-1, -1};
    int embeddedMark = 1;
    AssetPtr<VersionAsset> runVersion;
};
