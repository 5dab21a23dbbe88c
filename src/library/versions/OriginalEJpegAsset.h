// The JPEG images a camera file carries, as bytes in memory, children of the
// file's image master. Versions without a rendering of their own show these
// while theirs is pending.
//
// The embedded thumbnail (the file's thumbnail, else its preview) is taken
// from the file once and stored in the catalog's Thumb table; later runs read
// it from there. The embedded preview is taken from the file on every run and
// never stored.
#pragma once

#include "image/IoDataAsset.h"

#include <QString>

#include <mutex>

class ImageMasterAsset;

// One complete JPEG stream in the strip buffer, exactly as the reader or the
// catalog gave it; valid while it holds one.
class OriginalEJpegAsset : public IoDataAsset
{
public:
    explicit OriginalEJpegAsset(const AssetPtr<ImageMasterAsset>& master);

    AssetPtr<ImageMasterAsset> imageMaster() const;

protected:
    // Copies the bytes into the buffer and marks the asset valid. The
    // caller holds the data lock or is the only user.
    void takeBytes(const char* bytes, int length);
    TMReturnStatus complete(int error);
};

class OriginalThumbAsset : public OriginalEJpegAsset
{
public:
    explicit OriginalThumbAsset(const AssetPtr<ImageMasterAsset>& master);
    ~OriginalThumbAsset() override;

    TMReturnStatus run() override;
    QString caption() override;
    // The import's synchronous load: 1 when the master has no camera reader,
    // else 0, also when the file has no JPEG (the asset then stays without
    // data). The caller has made the camera reader asset valid before.
    int runInline();

private:
    enum class Source { Held, Catalog, File, None };
    // Reads the stored row or, failing that, the file (storing what it got);
    // `writeMaster` also writes the master's row after a new thumbnail id.
    Source load(bool writeMaster);

    // One load at a time: the task and the import may both ask, and the
    // thumbnail must be stored once.
    std::mutex m_loadLock;
};

class OriginalPreviewAsset : public OriginalEJpegAsset
{
public:
    explicit OriginalPreviewAsset(const AssetPtr<ImageMasterAsset>& master);
    ~OriginalPreviewAsset() override;

    TMReturnStatus run() override;
};
