// Reading the EXIF of the goexif camera files (scripts/setup-deps installs
// them): the file route from disk, the parser route from memory, and for
// scale exiftool -fast over the same files in one run. The files are the
// TIFF structures of the samples' EXIF segments, saved as ".exif" files.
#include "exif/ExifList.h"
#include "exif/Tiffer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const char* const kSamples = "/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif/samples";

// The TIFF structure of a JPEG's EXIF segment (or of a bare "Exif\0\0"
// block); empty when there is none.
QByteArray exifStructure(const QByteArray& file)
{
    static const QByteArray exifId("Exif\0\0", 6);
    if (file.startsWith(exifId))
        return file.mid(6);
    if (file.size() < 4 || uchar(file[0]) != 0xFF || uchar(file[1]) != 0xD8)
        return {};
    int pos = 2;
    while (pos + 4 <= file.size() && uchar(file[pos]) == 0xFF) {
        const uchar marker = uchar(file[pos + 1]);
        if (marker == 0xDA || marker == 0xD9)
            break;
        const int length = qFromBigEndian<quint16>(file.constData() + pos + 2);
        if (marker == 0xE1 && file.mid(pos + 4, 6) == exifId)
            return file.mid(pos + 10, length - 8);
        pos += 2 + length;
    }
    return {};
}

struct SampleSet {
    QTemporaryDir dir;
    QList<QByteArray> structures;
    QStringList paths;

    SampleSet()
    {
        for (const QString& name : QDir(QLatin1String(kSamples)).entryList(QDir::Files, QDir::Name)) {
            QFile in(QLatin1String(kSamples) + QLatin1Char('/') + name);
            if (!in.open(QIODevice::ReadOnly))
                continue;
            const QByteArray structure = exifStructure(in.readAll());
            if (structure.isEmpty())
                continue;
            const QString path = dir.filePath(name + QStringLiteral(".exif"));
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(structure) != structure.size())
                continue;
            structures << structure;
            paths << path;
        }
    }
};

SampleSet& samples()
{
    static SampleSet set;
    return set;
}

void BM_FileRoutePerFile(benchmark::State& state)
{
    const SampleSet& set = samples();
    if (set.paths.isEmpty()) {
        state.SkipWithError("goexif samples missing");
        return;
    }
    for (auto _ : state) {
        for (const QString& path : set.paths) {
            ExifList list;
            benchmark::DoNotOptimize(list.loadExif(BString(path)));
        }
    }
    state.SetItemsProcessed(state.iterations() * set.paths.size());
}
BENCHMARK(BM_FileRoutePerFile)->Unit(benchmark::kMillisecond);

void BM_ParserRouteFromMemoryPerFile(benchmark::State& state)
{
    const SampleSet& set = samples();
    if (set.structures.isEmpty()) {
        state.SkipWithError("goexif samples missing");
        return;
    }
    for (auto _ : state) {
        for (const QByteArray& structure : set.structures) {
            QBuffer device;
            device.setData(structure);
            device.open(QIODevice::ReadOnly);
            Tiffer tiffer(device, 0);
            ExifList list;
            list.loadExif(tiffer);
            benchmark::DoNotOptimize(list.count());
        }
    }
    state.SetItemsProcessed(state.iterations() * set.structures.size());
}
BENCHMARK(BM_ParserRouteFromMemoryPerFile)->Unit(benchmark::kMillisecond);

// One exiftool process over all files per iteration, start-up included;
// the per-file figure is the run's time over the number of files.
void BM_ExiftoolFastAllFiles(benchmark::State& state)
{
    const SampleSet& set = samples();
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty() || set.paths.isEmpty()) {
        state.SkipWithError("exiftool or the goexif samples missing");
        return;
    }
    const QStringList arguments = QStringList{QStringLiteral("-fast"), QStringLiteral("-n"), QStringLiteral("-j")}
        + set.paths;
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral("exiftool"), arguments);
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            state.SkipWithError("exiftool failed");
            return;
        }
        benchmark::DoNotOptimize(process.readAllStandardOutput().size());
    }
    state.SetItemsProcessed(state.iterations() * set.paths.size());
}
BENCHMARK(BM_ExiftoolFastAllFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ExifList::buildFactoryDefaults();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
