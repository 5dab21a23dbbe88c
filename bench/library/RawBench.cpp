// A 24 MP DNG (6000 x 4000, 14-bit lossless JPEG tiles of 256 x 256) read
// and decoded through an image master's raw-data and decoded-data assets (io
// worker, then cpu worker), against the same reader's extractRawData and
// decompressRawData called directly on the benchmark thread. Before anything
// is timed, the assets' samples are checked against the direct decode, and
// that against the size of the written image.
//
// Also the cancel latency: a decode under way whose only requestor leaves,
// from the moment the requestor goes to the moment the asset has completed
// (with error 1013).
#include "DngTestWriter.h"
#include "RawDecoderTestSupport.h"

#include "cameras/base/CameraReader.h"
#include "cameras/readers/CameraReaderFactory.h"
#include "cameras/base/UnCompressedRawDataAsset.h"
#include "core/base/BError.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "core/base/BUuid.h"
#include "exif/ExifList.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/RawDataAsset.h"
#include "tasks/assets/AssetRequestor.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/store/PathAllocator.h"
#include "tasks/store/PathNamedAllocator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kRawBenchWidth = 6000;
constexpr int kRawBenchHeight = 4000;

// The file and its master, in a catalog of its own.
struct RawFile
{
    RawFile()
    {
        ExifList::buildFactoryDefaults();
        registerCameraReaders();
        const QString catalogFolder = dir.path() + QStringLiteral("/catalog");
        const QString images = dir.path() + QStringLiteral("/images");
        QDir().mkpath(catalogFolder);
        QDir().mkpath(images);
        const DbIndex index =
            DbManager::instance()->registerCatalog("rawbench", "rawbench", BUuid::createUuid(), catalogFolder, false);
        CatalogTables::instance().createTables(index);

        dngtest::DngOptions options;
        options.width = kRawBenchWidth;
        options.height = kRawBenchHeight;
        options.bits = 14;
        options.compression = 7;
        options.tileSide = 256;
        options.samples = dngtest::testSamples(kRawBenchWidth, kRawBenchHeight, 14, 24);
        path = images + QStringLiteral("/big.dng");
        if (!dngtest::writeDng(path, options))
            return;

        auto* paths = dynamic_cast<PathAllocator*>(MemoryManager::instance()->getAllocatorByName("Path"));
        folder = paths->findAsset(BString(images), index);
        AutoUser user;
        if (!folder || folder->waitBlock(user) != 0)
            return;
        auto* masters = dynamic_cast<PathNamedAllocator*>(MemoryManager::instance()->getAllocatorByName("ImageMaster"));
        master = AssetPtr<ImageMasterAsset>(masters->findAsset(BString(QStringLiteral("big.dng")), folder->id()));
        if (!master || master->waitBlock(user) != 0 || master->exifAsset()->waitBlock(user) != 0)
            master = AssetPtr<ImageMasterAsset>();
    }

    QTemporaryDir dir;
    QString path;
    BaseAssetPtr folder;
    AssetPtr<ImageMasterAsset> master;
};

RawFile& rawFile()
{
    static RawFile* made = new RawFile;
    return *made;
}

// The registry's reader for the file, set up from its own EXIF.
struct DirectReader
{
    explicit DirectReader(const QString& path)
        : reader(CameraReaderFactory::createCameraReader(BString(path)))
        , exif(reader ? reader->readExif() : nullptr)
    {
        if (exif) {
            reader->parseMaker(exif.get());
            reader->setupFromExif(exif.get());
        }
    }
    bool decode(std::vector<quint16>* copy)
    {
        TBufferedPointer<unsigned char> raw;
        TBufferedPointer<unsigned short> out;
        int bits = 0;
        const bool ok = reader->extractRawData(raw) && reader->decompressRawData(out, raw, &bits, &task);
        if (ok && copy)
            *copy = rawtest::contents(out);
        return ok;
    }

    std::unique_ptr<CameraReader> reader;
    std::unique_ptr<ExifList> exif;
    rawtest::TestTask task;
};

// The direct decode's samples, made once; empty when it fails or gives
// another number of samples than the image has.
const std::vector<quint16>& directSamples()
{
    static const std::vector<quint16> samples = [] {
        std::vector<quint16> out;
        DirectReader direct(rawFile().path);
        if (!direct.exif || !direct.decode(&out) || out.size() != size_t(kRawBenchWidth) * kRawBenchHeight)
            out.clear();
        return out;
    }();
    return samples;
}

// A fresh decode of the master's data through its assets; 0 or the error.
int decodeThroughAssets(const AssetPtr<ImageMasterAsset>& master, std::vector<quint16>* copy)
{
    const AssetPtr<UnCompressedRawDataAsset> decoded = master->unCompressedRawDataAsset();
    AutoUser user;
    const int error = decoded->waitBlock(user);
    if (error == 0 && copy)
        *copy = rawtest::contents(decoded->samples);
    user.clear();
    // The next round reads and decodes the file again.
    decoded->invalidate();
    return error;
}

void BM_RawAssetsReadAndDecode(benchmark::State& state)
{
    RawFile& file = rawFile();
    if (!file.master) {
        state.SkipWithError("no master for the DNG");
        return;
    }
    std::vector<quint16> copy;
    if (decodeThroughAssets(file.master, &copy) != 0 || directSamples().empty() || copy != directSamples()) {
        state.SkipWithError("the assets' samples differ from the reader's");
        return;
    }
    for (auto _ : state) {
        if (decodeThroughAssets(file.master, nullptr) != 0) {
            state.SkipWithError("decode failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * qint64(kRawBenchWidth) * kRawBenchHeight);
}

// The anchor: the registry's reader, set up from its own EXIF once, reading
// and decoding on the benchmark thread.
void BM_ReaderExtractAndDecompressDirectly(benchmark::State& state)
{
    DirectReader direct(rawFile().path);
    std::vector<quint16> copy;
    if (!direct.exif || !direct.decode(&copy) || directSamples().empty() || copy != directSamples()) {
        state.SkipWithError("the reader gives no or other samples");
        return;
    }
    for (auto _ : state) {
        if (!direct.decode(nullptr)) {
            state.SkipWithError("decode failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * qint64(kRawBenchWidth) * kRawBenchHeight);
}

// From the requestor leaving a running decode to the asset's completion.
void BM_CancelLatency(benchmark::State& state)
{
    RawFile& file = rawFile();
    if (!file.master) {
        state.SkipWithError("no master for the DNG");
        return;
    }
    // Held, so every round decodes the same bytes without reading again.
    const AssetPtr<RawDataAsset> raw = file.master->rawDataAsset();
    AutoUser holding;
    if (raw->waitBlock(holding) != 0) {
        state.SkipWithError("no raw data");
        return;
    }
    holding.clear();
    int cancelled = 0;
    for (auto _ : state) {
        const AssetPtr<UnCompressedRawDataAsset> decoded = file.master->unCompressedRawDataAsset();
        decoded->invalidate();
        AssetRequestor requestor;
        requestor.addAsset(decoded, 0);
        requestor.startAsset(decoded);
        // Under way: the decoder has had a moment (a whole decode takes
        // several times as long; rounds that finished count as not
        // cancelled).
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const auto left = std::chrono::steady_clock::now();
        requestor.removeAsset(decoded);
        while (decoded->isQueued())
            std::this_thread::yield();
        const auto done = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(done - left).count());
        if (decoded->waitList()->error() == int(BError::eCancelled))
            ++cancelled;
    }
    state.counters["cancelled"] = cancelled;
}

} // namespace

BENCHMARK(BM_RawAssetsReadAndDecode)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_ReaderExtractAndDecompressDirectly)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_CancelLatency)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
