// Shared set-up of the colour stage tests: a global state whose support
// folder holds the working-space profiles, a camera reader the test fills,
// an asset handing it to the pipe settings, develop settings with a base
// layer, and 16-bit planar tiles.
#pragma once

#include "cameras/base/CameraReader.h"
#include "core/state/Globals.h"
#include "filters/base/CameraReaderSource.h"
#include "image/BImage.h"
#include "pipe/engine/PipeFilter.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "settings/ProcessingSettings.h"
#include "tasks/assets/Asset.h"

#include <QTemporaryDir>
#include <lcms2.h>

#include <memory>

namespace filtertest {

class FakeReader : public CameraReader
{
public:
    FakeReader() : CameraReader(BString("test.raw")) {}
    const CameraEntry* cameras() override { return nullptr; }
    BString getCameraProfileNew(int) override { return cameraProfile; }
    int toneCurve() override { return curve; }
    double exposureBias() override { return bias; }

    BString cameraProfile;
    int curve = 3; // not a registered curve
    double bias = 0.0;
};

class ReaderAsset : public Asset, public CameraReaderSource
{
public:
    explicit ReaderAsset(CameraReader* reader);
    CameraReader* cameraReader() const override { return m_reader; }
    bool valid() override { return true; }
    TMReturnStatus run() override { return TMReturnStatus(TMReturnStatus::Done, nullptr); }

private:
    CameraReader* m_reader;
};

// A global state whose support folder has the working-space profiles; one
// per test, removed with it.
class ColorEnvironment
{
public:
    ColorEnvironment();
    ~ColorEnvironment();
    QString profilesFolder() const;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Globals> m_globals;
};

// Pipe settings of a file type whose camera-reader asset holds `reader`.
struct PipeFor {
    PipeFor(int fileType, CameraReader* reader);
    ~PipeFor();
    PipeSettings pipe{0, false, nullptr, nullptr};
};

// Develop settings with a base layer; colormode < 0 leaves it unset.
std::unique_ptr<ProcessingSettings> developSettings(int colormode = -1);

// A gamma-1 matrix profile with the given primaries (D65 white), saved to
// `path`.
bool writeMatrixProfile(const QString& path, double gamma, const cmsCIExyYTRIPLE& primaries);

// A 16x16 planar 16-bit tile with a pad of 2, filled with seeded random
// samples below `max`.
std::unique_ptr<BImage> randomTile(quint32 seed, int max);
quint16& sample(BImage& image, int x, int y, int c);
std::unique_ptr<BImage> copyOf(const BImage& image);
// The largest difference of two such tiles, pad included.
int maxDifference(BImage& a, BImage& b);

// Waits for a stack's tile to be computed, asking again while the answer is
// that it went stale meanwhile (a few rounds at most): 0, or the last error.
int waitComputed(const AssetPtr<StackTile>& tile);

// Samples from their place in the image, so every tile's are known.
int rampSample(int x, int y, int c);

// A pixel source of `size` whose samples, pad included, are rampSample.
class RampSource : public PipeFilter
{
public:
    explicit RampSource(QSize size) : m_size(size) {}
    QString name() override { return QStringLiteral("Source"); }
    bool needsToRun(ProcessingSettings const&, PipeSettings const&) override { return true; }
    bool isPixelSource(ProcessingSettings const&, PipeSettings const&) override { return true; }
    QSize size(ProcessingSettings const&, PipeSettings const&, QSize) override { return m_size; }
    void run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile) override;

private:
    QSize m_size;
};

} // namespace filtertest
