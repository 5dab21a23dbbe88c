// Renders a version's thumbnail and cached preview from its current
// settings and stores them: the thumbnail (JPEG quality 75, the longer side
// halved to at most 512 pixels, at most four times) in the catalog's Thumb
// table, the preview (quality 80, mip level 2 or 1 when at least 512 pixels
// wide, else 0) as the version's cached preview file. Both go through the
// post-processing pipe into Adobe RGB, unsharpened. Then the version's
// thumbnail is told that new renderings exist and the version is clean,
// unless it changed while it was being rendered.
//
// A child of its version, run by the preview requestor and by the batch
// engine's preview items; invalid while the version is dirty.
#pragma once

#include "tasks/store/IoAsset.h"
#include "tasks/assets/VersionWriting.h"

#include <atomic>
#include <functional>

class ContainerAsset;
class JpegOutputAsset;
class VersionAsset;

class VersionWriterAsset : public IoAsset, public PreviewWriter
{
public:
    static constexpr int kThumbQuality = 75;
    static constexpr int kPreviewQuality = 80;
    static constexpr int kMaxThumbSide = 512;

    explicit VersionWriterAsset(AssetPtr<VersionAsset> version);
    ~VersionWriterAsset() override;

    static void install();

    // The mip level at which an image whose level-0 longer side is `side`
    // is at most 512 pixels long, at most 4.
    static int thumbMipLevel(int side);
    // The preview's level from the widths of levels 2 and 1.
    static int previewMipLevel(int widthAt2, int widthAt1);

    AssetPtr<VersionAsset> version() const;
    AssetRef writtenVersion() override;

    // True without a version, else while the version is clean.
    bool valid() override;
    TMReturnStatus run() override;

    // Test seam: called on the io worker right after a run made its
    // encoders, before it waits for them.
    static std::function<void(VersionWriterAsset*)> s_encodersMade;

private:
    // Stores what the encoders made; the run's completion code.
    int store(const AssetPtr<VersionAsset>& version, const BaseAssetPtr& folder);
    void dropEncoders();

    AssetPtr<JpegOutputAsset> thumbOutput;
    AssetPtr<JpegOutputAsset> previewOutput;
    AssetPtr<ContainerAsset> folderContainer;
    // The version's change count when the encoders were made.
    quint64 renderedChange = 0;
};

// Installs the version's writers and substitute-image children (settings
// writer, version writer, thumbnail, preview and their JPEG assets) and the
// thumbnail and preview resets (again over what was installed since).
void installVersionRenderings();
