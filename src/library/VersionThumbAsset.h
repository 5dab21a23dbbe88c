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

#include "library/VersionAsset.h"
#include "tasks/Asset.h"

#include <QSize>

#include <atomic>
#include <functional>

class TileStack;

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

    // As the thumbnail's; takes the wait-list lock itself.
    AssetPtr<TileStack> tileStack();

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
