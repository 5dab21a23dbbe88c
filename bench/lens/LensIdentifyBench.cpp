// Identifying camera and lens from EXIF (getSettingsFromEXIF) per image on a
// generated database of 300 cameras, 3,000 lenses and lens-id tables of
// 1,000 rows each, next to the anchor that import pays for every file
// anyway: reading the EXIF of the goexif sample JPEGs (scripts/setup-deps
// installs them) from memory through the TIFF structure parser.
#include "exif/ExifList.h"
#include "exif/Tiffer.h"
#include "lens/LensDB.h"
#include "options/OptionList.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

const char* const kSamples = "/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif/samples";
const int kCameras = 300;
const int kLenses = 3000;
const int kIdRows = 1000;
const int kImages = 64;

// Groups whose names send the lens-id lookup to each maker's table.
const char* const kGroupStems[] = {"canonef", "nikonf", "pentaxk", "minoltaaf", "olympus", "micro43", "sonyemount"};

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<LensDB> db;
    std::vector<std::unique_ptr<ExifList>> images;

    Fixture()
    {
        QRandomGenerator random(42);
        int rowCount = 0;
        const LensDB::ExifNameRow* rows = LensDB::exifNameRows(rowCount);

        // Cameras under the menu names of the EXIF name table.
        QByteArray profile;
        std::vector<int> cameraRows;
        QSet<QByteArray> seen;
        for (int i = 0; i < rowCount && int(cameraRows.size()) < kCameras; ++i) {
            const QByteArray key = QByteArray(rows[i].menuMake) + rows[i].menuModel;
            if (!*rows[i].menuMake || seen.contains(key))
                continue;
            seen.insert(key);
            const int g = int(cameraRows.size()) % 70;
            profile += QByteArray("begin camera\nmenu_make: ") + rows[i].menuMake + "\nmenu_model: " + rows[i].menuModel
                       + "\ngroup: " + kGroupStems[g % 7] + QByteArray::number(g) + "\ngroup: genericSLR\nmultiplier: 1.5\nend\n";
            cameraRows.push_back(i);
        }
        // Lenses spread over the 70 groups and the generic one.
        for (int l = 0; l < kLenses; ++l) {
            const int g = l % 71;
            const QByteArray group = g == 70 ? QByteArray("genericSLR") : kGroupStems[g % 7] + QByteArray::number(g);
            const int wide = 10 + (l / 71) % 40;
            profile += "begin lens\ngroup: " + group + "\nmenu_lens: Lens " + QByteArray::number(l) + "\nmultiplier: 1.5\naperture: " +
                       QByteArray::number(2.8 + (l % 3) * 0.7) + "\ncal_abc: " + QByteArray::number(wide) +
                       " 0.01 -0.02 0.01\ncal_abc: " + QByteArray::number(wide * 2) + " 0.005 -0.01 0.004\ncal_abc: " +
                       QByteArray::number(wide * 3) + " 0.001 -0.002 0.001\nend\n";
        }
        write("lenses.txt", profile);
        write("profile.txt", "file: lenses.txt\n");
        const char* const tables[] = {"canon", "nikon", "pentax", "minolta", "olympus", "panasonic", "sonyemount"};
        for (const char* table : tables) {
            QByteArray lines;
            for (int id = 0; id < kIdRows; ++id) {
                const int l = random.bounded(kLenses);
                lines += QByteArray::number(id) + "|Lens " + QByteArray::number(l) + (id % 10 == 0 ? " or Other" : "") + "\n";
            }
            write(QByteArray("profile_") + table + "lenstable.txt", lines);
        }
        db = std::make_unique<LensDB>();
        BString folder = dir.path() + QLatin1Char('/');
        if (db->LoadLensProfiles(folder) != 0)
            db.reset();

        // Images of the database's cameras, with and without lens ids.
        for (int n = 0; n < kImages; ++n) {
            const LensDB::ExifNameRow& row = rows[cameraRows[size_t(random.bounded(int(cameraRows.size())))]];
            auto exif = std::make_unique<ExifList>();
            const QString key = QString::fromUtf8(row.key);
            const int split = qMax(1, key.size() / 3);
            exif->setString(ExifList::kTIFFTAG_MAKE, 0, key.left(split), false);
            exif->setString(ExifList::kTIFFTAG_MODEL, 0, key.mid(split), false);
            exif->setDouble(ExifList::kTIFFTAG_FOCALLENGTH, 0, 10 + random.bounded(80), false);
            exif->setDouble(ExifList::kTIFFTAG_APERTURE, 0, 4.0, false);
            exif->setDouble(ExifList::kTIFFTAG_MAXAPERTURE, 0, 3.0, false);
            if (n % 2)
                exif->setString(ExifList::kEL_TIFFTAG_LENSID, 0, QString::number(random.bounded(kIdRows)), false);
            images.push_back(std::move(exif));
        }
    }

    void write(const QByteArray& name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The TIFF structures of the samples' EXIF blocks (from the "Exif\0\0" mark on).
QList<QByteArray> sampleStructures()
{
    QList<QByteArray> out;
    for (const QString& name : QDir(QLatin1String(kSamples)).entryList({QStringLiteral("*.jpg")}, QDir::Files)) {
        QFile file(QLatin1String(kSamples) + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        const int mark = bytes.indexOf(QByteArray("Exif\0\0", 6));
        if (mark >= 0)
            out << bytes.mid(mark + 6);
    }
    return out;
}

void BM_IdentifyFromExifPerImage(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.db) {
        state.SkipWithError("generated lens database did not load");
        return;
    }
    for (auto _ : state) {
        for (const auto& exif : f.images) {
            OptionList options(true);
            benchmark::DoNotOptimize(f.db->getSettingsFromEXIF(exif.get(), &options, true));
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(f.images.size()));
}
BENCHMARK(BM_IdentifyFromExifPerImage)->Unit(benchmark::kMicrosecond);

void BM_AnchorReadExifFromMemoryPerImage(benchmark::State& state)
{
    static const QList<QByteArray> structures = sampleStructures();
    if (structures.isEmpty()) {
        state.SkipWithError("goexif samples missing");
        return;
    }
    for (auto _ : state) {
        for (const QByteArray& structure : structures) {
            QBuffer device;
            device.setData(structure);
            device.open(QIODevice::ReadOnly);
            Tiffer tiffer(device, 0);
            ExifList list;
            list.loadExif(tiffer);
            benchmark::DoNotOptimize(list.count());
        }
    }
    state.SetItemsProcessed(state.iterations() * structures.size());
}
BENCHMARK(BM_AnchorReadExifFromMemoryPerImage)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    OptionList::buildFactoryDefaults(true);
    ExifList::buildFactoryDefaults();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
