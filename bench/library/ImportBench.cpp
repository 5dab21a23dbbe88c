// A card copy-imported into a new catalog: 1,000 JPEGs of 2.5 MP around
// real camera EXIF blocks (with their thumbnails and dates) and 300 small
// DNGs from the camera tests' writer, previews off, by the real job on the
// io workers. Against, in the same run: a plain copy of the same files into
// a new folder plus `exiftool -fast -j` over the copies (the least any
// import must do: move the bytes and read the metadata). Ours and the
// anchor alternate; medians of wall and CPU time (the anchor's CPU includes
// exiftool's), then a loaded set beside stress-ng on every core. Also
// reported: files per second, catalog commits, the time to the first folder
// entry the GUI thread hears of, and how long a cancel takes to end a job.
//
// A second card is what phones and cards with sidecars give: 1,670 camera
// JPEGs of 10 to 50 KB in four folders with 383 buddy files (standard
// sidecars with a rating and keywords, camera thumbnails, sound notes),
// against `cp -r` of the card plus `exiftool -fast -j -r` over the copy.
// There the cost per file is what counts: reported are the time per file
// spent moving bytes (the job's transfers, timed through its transfer
// hook) and the rest of the job's time per file (the catalog's work), beside
// the anchor's time per file.
//
// A third case is bounded rather than fast: one camera JPEG beside a 43 MB
// standard sidecar of 600,000 keywords, against the same JPEG alone (the
// floor) and exiftool reading the sidecar.
#include "DngTestWriter.h"
#include "LibraryBench.h"

#include "CameraTestSupport.h"

#include "BenchAnchor.h"
#include "BenchLoad.h"

#include "catalog/tables/AssetDB.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/ImportJobTable.h"
#include "core/base/BUuid.h"
#include "core/base/ChangeHub.h"
#include "core/state/Globals.h"
#include "library/import/FolderImportAsset.h"
#include "library/base/ImportSettings.h"
#include "tasks/threads/AutoUser.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <functional>
#include <vector>

namespace {

constexpr int kImportJpegs = 1000;
constexpr int kImportDngs = 300;

double importBenchCpu(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double importBenchMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// The APP1 EXIF segment of a camera JPEG, markers and length included.
QByteArray importBenchExifSegment(const QByteArray& jpeg)
{
    int at = 2;
    while (at + 4 <= jpeg.size() && quint8(jpeg[at]) == 0xFF) {
        const int marker = quint8(jpeg[at + 1]);
        const int length = (quint8(jpeg[at + 2]) << 8) | quint8(jpeg[at + 3]);
        if (marker == 0xE1 && jpeg.mid(at + 4, 6) == QByteArray("Exif\0\0", 6))
            return jpeg.mid(at, length + 2);
        if (marker == 0xDA)
            break;
        at += length + 2;
    }
    return QByteArray();
}

// The card, the root database and the program's state, made once.
struct ImportBenchCard
{
    ImportBenchCard()
    {
        benchProgramState();
        globals->userHome = BString(dir.path() + QStringLiteral("/user"));
        globals->makeImportPreviews = false;
        QDir().mkpath(globals->userHome.toQString());
        card = dir.path() + QStringLiteral("/DCIM");
        QDir().mkpath(card);

        // Real camera EXIF blocks, each with its own camera and date.
        QList<QByteArray> blocks;
        const QDir samples(QStringLiteral("/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif/samples"));
        for (const QString& name : samples.entryList({QStringLiteral("*.jpg")}, QDir::Files)) {
            QFile file(samples.filePath(name));
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray block = importBenchExifSegment(file.readAll());
                if (!block.isEmpty())
                    blocks.append(block);
            }
        }
        if (blocks.isEmpty()) {
            std::fprintf(stderr, "import bench: no camera EXIF samples (scripts/setup-deps installs them)\n");
            return;
        }
        const QList<QByteArray> pictures{cameratest::makeJpeg(1920, 1280), cameratest::makeJpeg(2048, 1360),
                                         cameratest::makeJpeg(1600, 1200)};
        for (int i = 0; i < kImportJpegs; ++i) {
            const QByteArray& picture = pictures.at(i % pictures.size());
            QFile file(card + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
            if (!file.open(QIODevice::WriteOnly))
                return;
            file.write(picture.left(2));
            file.write(blocks.at(i % blocks.size()));
            file.write(picture.mid(2));
            bytes += file.size();
        }
        const dngtest::DngOptions dng = benchCameraDng(320, 240);
        for (int i = 0; i < kImportDngs; ++i) {
            const QString path = card + QStringLiteral("/DSC_%1.DNG").arg(i, 4, 10, QLatin1Char('0'));
            if (!dngtest::writeDng(path, dng))
                return;
            bytes += QFileInfo(path).size();
        }
        AssetDB::s_removeImports = false;
        if (!DbManager::instance()->openRoot(BString(dir.path() + QStringLiteral("/rootdb")))
            || !AssetDB::initializeRootdb(DbManager::instance()->rootConnection()))
            return;
        valid = true;
    }

    QTemporaryDir dir;
    QString card;
    qint64 bytes = 0;
    bool valid = false;
    int catalogs = 0;
};

ImportBenchCard& importBenchCard()
{
    static ImportBenchCard* made = new ImportBenchCard;
    return *made;
}

// Hears the first folder entries the import announces.
class ImportBenchFirstEntry : public ContainerSnooper
{
public:
    void snoopedContainerChildrenAdded(const AssetPtr<ContainerAsset>&, const QList<ContainerChildItem>& children) override
    {
        if (!children.isEmpty() && firstMs < 0)
            firstMs = clock.elapsed();
    }
    QElapsedTimer clock;
    qint64 firstMs = -1;
};

// The card of many small files, made once beside the first one.
struct ImportBenchSmallCard
{
    static constexpr int kImages = 1670;
    static constexpr int kBuddies = 383;

    ImportBenchSmallCard()
    {
        ImportBenchCard& first = importBenchCard();
        if (!first.valid)
            return;
        card = first.dir.path() + QStringLiteral("/PHONE");
        QList<QByteArray> blocks;
        const QDir samples(QStringLiteral("/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif/samples"));
        for (const QString& name : samples.entryList({QStringLiteral("*.jpg")}, QDir::Files)) {
            QFile file(samples.filePath(name));
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray block = importBenchExifSegment(file.readAll());
                // Small blocks only: the files are to stay small.
                if (!block.isEmpty() && block.size() < 8000)
                    blocks.append(block);
            }
        }
        if (blocks.isEmpty())
            return;
        const QList<QByteArray> pictures{cameratest::makeJpeg(160, 120), cameratest::makeJpeg(120, 160),
                                         cameratest::makeJpeg(200, 150)};
        quint32 noise = 12345;
        int buddies = 0;
        for (int i = 0; i < kImages; ++i) {
            const QString folder = card + QStringLiteral("/%1APPLE").arg(100 + i % 4);
            QDir().mkpath(folder);
            const QString base = folder + QStringLiteral("/IMG_%1").arg(i, 4, 10, QLatin1Char('0'));
            QFile file(base + QStringLiteral(".JPG"));
            if (!file.open(QIODevice::WriteOnly))
                return;
            const QByteArray& picture = pictures.at(i % pictures.size());
            QByteArray bytes = picture.left(2) + blocks.at(i % blocks.size()) + picture.mid(2);
            // 10 to 50 KB: the rest after the end marker, as cameras leave.
            const int size = 10 * 1024 + int((quint64(i) * 2654435761u) % (40 * 1024));
            while (bytes.size() < size) {
                noise = noise * 1664525u + 1013904223u;
                bytes.append(char(noise >> 24));
            }
            file.write(bytes);
            this->bytes += bytes.size();
            // Every fourth or so image brings a buddy, in turn a sidecar, a
            // thumbnail and a sound note.
            if (buddies < kBuddies && (i * 383) % 1670 < 383) {
                const int kind = buddies % 3;
                const QString suffix = kind == 0 ? QStringLiteral(".xmp") : kind == 1 ? QStringLiteral(".THM")
                                                                                      : QStringLiteral(".WAV");
                QFile buddy(base + suffix);
                if (!buddy.open(QIODevice::WriteOnly))
                    return;
                if (kind == 0)
                    buddy.write(QStringLiteral("<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/"
                                               "1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' xmlns:xmp='"
                                               "http://ns.adobe.com/xap/1.0/' xmlns:dc='http://purl.org/dc/elements/1.1/' "
                                               "xmp:Rating='%1'><dc:subject><rdf:Bag><rdf:li>trip</rdf:li><rdf:li>day %2"
                                               "</rdf:li></rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>")
                                    .arg(1 + i % 5)
                                    .arg(i % 30)
                                    .toUtf8());
                else if (kind == 1)
                    buddy.write(cameratest::makeJpeg(40, 30));
                else
                    buddy.write(QByteArray("RIFF") + QByteArray(6000, char(i)));
                this->bytes += buddy.size();
                ++buddies;
            }
        }
        valid = buddies == kBuddies;
        if (!valid)
            std::fprintf(stderr, "import bench: the small card has %d buddies\n", buddies);
    }

    QString card;
    qint64 bytes = 0;
    bool valid = false;
};

ImportBenchSmallCard& importBenchSmallCard()
{
    static ImportBenchSmallCard* made = new ImportBenchSmallCard;
    return *made;
}

struct ImportBenchCost
{
    double wall = 0;
    double cpu = 0;
    double first = 0;
    double commits = 0;
    // Seconds inside the job's transfers.
    double transfer = 0;
    bool ok = false;
};

// Sums the time the job spends in its transfers.
std::atomic<qint64> s_importBenchTransferNs{0};

bool importBenchTimedTransfer(const QString& source, const QString& destination, bool move, QString& finalPath,
                              const std::function<bool()>& cancelled)
{
    QElapsedTimer clock;
    clock.start();
    const bool ok = FolderImportAsset::transferFile(source, destination, move, finalPath, cancelled);
    s_importBenchTransferNs.fetch_add(clock.nsecsElapsed());
    return ok;
}

// The GUI thread delivers what the job posts, as the program's does, and
// sleeps in its event loop in between (a tick wakes it to look again); a
// loop that only polls would spin and count as the import's CPU.
void importBenchPump(const std::function<bool()>& done)
{
    QTimer tick;
    tick.start(2);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// A new catalog and a job row importing the card into its root.
QUuid importBenchJob(QString* folder, const QString& cardFolder = QString())
{
    ImportBenchCard& card = importBenchCard();
    *folder = card.dir.path() + QStringLiteral("/catalog%1").arg(++card.catalogs);
    QDir().mkpath(*folder);
    const QUuid guid = BUuid::createUuid();
    const DbIndex index = DbManager::instance()->registerCatalog("bench", "bench", guid, BString(*folder), false);
    if (!AssetDB::initializeDb(index, DbManager::instance()->spec(index)))
        return QUuid();
    BSqlQuery query(DbManager::instance()->rootConnection(), true);
    query.exec(QStringLiteral("insert into DB (localName, name, guid, url, mounted) values ('b', 'b', '%1', "
                              "'/nowhere', 'true')")
                   .arg(guid.toString()));
    ImportSettings settings;
    settings.MoveCopy = 1;
    settings.ImportPath = cardFolder.isEmpty() ? card.card : cardFolder;
    settings.Recurse = true;
    settings.LibraryUuid = guid.toString();
    settings.LibraryID = 1;
    ImportJobTable::ImportJob job;
    job.db = guid;
    job.data = BString(settings.toString());
    return CatalogTables::instance().importJobTable().createJob(job, BUuid::createUuid()).uid;
}

ImportBenchCost importOurs(const QString& cardFolder = QString(), int images = kImportJpegs + kImportDngs)
{
    ImportBenchCost cost;
    QString folder;
    const QUuid uid = importBenchJob(&folder, cardFolder);
    if (uid.isNull())
        return cost;
    const quint64 commits = FolderImportAsset::commitCount();
    s_importBenchTransferNs.store(0);
    FolderImportAsset::installTransfer(&importBenchTimedTransfer);
    ImportBenchFirstEntry first;
    const double cpu = importBenchCpu(RUSAGE_SELF);
    first.clock.start();
    AssetPtr<FolderImportAsset> job(new FolderImportAsset(uid));
    job->waitRedispatch()->unlock();
    importBenchPump([&job] { return job->valid(); });
    AutoUser user;
    const int error = job->waitBlock(user);
    cost.wall = double(first.clock.elapsed()) / 1000.0;
    QCoreApplication::sendPostedEvents();
    cost.cpu = importBenchCpu(RUSAGE_SELF) - cpu;
    cost.first = double(first.firstMs) / 1000.0;
    cost.commits = double(FolderImportAsset::commitCount() - commits);
    FolderImportAsset::installTransfer(nullptr);
    cost.transfer = double(s_importBenchTransferNs.load()) / 1e9;
    BSqlQuery versions(DbManager::indexOf(QUuid(job->settings().LibraryUuid)), false);
    versions.exec(QStringLiteral("select count(*) from Version where remove = 0"));
    const int made = versions.next() ? versions.value(0).toInt() : 0;
    cost.ok = error == 0 && made == images;
    if (!cost.ok)
        std::fprintf(stderr, "import bench: error %d, %d versions\n", error, made);
    QDir(folder + QStringLiteral("/assets")).removeRecursively();
    return cost;
}

// The same for a card of folders: `cp -r` of the card, then exiftool over
// the copy's tree.
ImportBenchCost importTreeAnchor(const QString& cardFolder)
{
    ImportBenchCost cost;
    ImportBenchCard& card = importBenchCard();
    const QString copy = card.dir.path() + QStringLiteral("/plaincopy");
    QDir(copy).removeRecursively();
    QElapsedTimer clock;
    clock.start();
    const double cpu = importBenchCpu(RUSAGE_SELF) + importBenchCpu(RUSAGE_CHILDREN);
    QProcess cp;
    cp.start(QStringLiteral("cp"), {QStringLiteral("-r"), cardFolder, copy});
    bool ok = cp.waitForFinished(600000) && cp.exitCode() == 0;
    const double copied = double(clock.nsecsElapsed()) / 1e9;
    QProcess exiftool;
    exiftool.setStandardOutputFile(QProcess::nullDevice());
    exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-fast"), QStringLiteral("-j"), QStringLiteral("-r"), copy});
    ok = exiftool.waitForFinished(600000) && exiftool.exitCode() == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "import bench: cp ended with %d, exiftool with %d\n", cp.exitCode(), exiftool.exitCode());
    cost.wall = double(clock.elapsed()) / 1000.0;
    cost.cpu = importBenchCpu(RUSAGE_SELF) + importBenchCpu(RUSAGE_CHILDREN) - cpu;
    cost.transfer = copied;
    cost.ok = ok;
    QDir(copy).removeRecursively();
    return cost;
}

ImportBenchCost importAnchor()
{
    ImportBenchCost cost;
    ImportBenchCard& card = importBenchCard();
    const QString copy = card.dir.path() + QStringLiteral("/plaincopy");
    QDir(copy).removeRecursively();
    QDir().mkpath(copy);
    QElapsedTimer clock;
    clock.start();
    const double cpu = importBenchCpu(RUSAGE_SELF) + importBenchCpu(RUSAGE_CHILDREN);
    const QDir source(card.card);
    bool ok = true;
    for (const QString& name : source.entryList(QDir::Files))
        ok = QFile::copy(source.filePath(name), copy + QLatin1Char('/') + name) && ok;
    QProcess exiftool;
    exiftool.setStandardOutputFile(QProcess::nullDevice());
    exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-fast"), QStringLiteral("-j"), copy});
    ok = exiftool.waitForFinished(600000) && exiftool.exitCode() == 0 && ok;
    cost.wall = double(clock.elapsed()) / 1000.0;
    cost.cpu = importBenchCpu(RUSAGE_SELF) + importBenchCpu(RUSAGE_CHILDREN) - cpu;
    cost.ok = ok;
    QDir(copy).removeRecursively();
    return cost;
}

// How long a job takes to end after a cancel, 300 ms into its import.
double importCancelLatency()
{
    QString folder;
    const QUuid uid = importBenchJob(&folder);
    AssetPtr<FolderImportAsset> job(new FolderImportAsset(uid));
    job->waitRedispatch()->unlock();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QElapsedTimer cancel;
    cancel.start();
    job->setCancel();
    while (!job->valid()) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    const double ms = double(cancel.nsecsElapsed()) / 1e6;
    QDir(folder + QStringLiteral("/assets")).removeRecursively();
    return ms;
}

bool importBenchRounds(benchmark::State& state, const std::string& prefix, int rounds)
{
    std::vector<double> ow, oc, of, om, aw, ac;
    for (int i = 0; i < rounds; ++i) {
        const ImportBenchCost o = importOurs();
        const ImportBenchCost a = importAnchor();
        if (!o.ok || !a.ok)
            return false;
        ow.push_back(o.wall);
        oc.push_back(o.cpu);
        of.push_back(o.first);
        om.push_back(o.commits);
        aw.push_back(a.wall);
        ac.push_back(a.cpu);
    }
    const int files = kImportJpegs + kImportDngs;
    state.counters[prefix + "ours_wall_ms"] = importBenchMedian(ow) * 1000;
    state.counters[prefix + "ours_cpu_ms"] = importBenchMedian(oc) * 1000;
    state.counters[prefix + "anchor_wall_ms"] = importBenchMedian(aw) * 1000;
    state.counters[prefix + "anchor_cpu_ms"] = importBenchMedian(ac) * 1000;
    state.counters[prefix + "wall_ratio"] = importBenchMedian(ow) / std::max(importBenchMedian(aw), 1e-9);
    state.counters[prefix + "cpu_ratio"] = importBenchMedian(oc) / std::max(importBenchMedian(ac), 1e-9);
    state.counters[prefix + "ours_files_per_s"] = files / std::max(importBenchMedian(ow), 1e-9);
    state.counters[prefix + "anchor_files_per_s"] = files / std::max(importBenchMedian(aw), 1e-9);
    state.counters[prefix + "first_entry_ms"] = importBenchMedian(of) * 1000;
    state.counters[prefix + "commits"] = importBenchMedian(om);
    return true;
}

void BM_ImportCardAgainstCopyAndExiftool(benchmark::State& state)
{
    if (!importBenchCard().valid) {
        state.SkipWithError("the card or the root database could not be made");
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty()) {
        zandrelbench::failForMissingAnchor(state, "exiftool");
        return;
    }
    for (auto _ : state) {
        state.counters["card_mb"] = double(importBenchCard().bytes) / 1e6;
        std::printf("import bench: load averages %s\n", zandrelbench::loadAverages().constData());
        if (!importBenchRounds(state, "", 3)) {
            state.SkipWithError("a round failed");
            return;
        }
        std::vector<double> cancels;
        for (int i = 0; i < 3; ++i)
            cancels.push_back(importCancelLatency());
        state.counters["cancel_ms"] = importBenchMedian(cancels);
        zandrelbench::CoreLoad load;
        if (!load.running()) {
            state.SkipWithError("stress-ng is missing for the loaded run; run scripts/setup-bench-deps");
            return;
        }
        if (!importBenchRounds(state, "loaded_", 2))
            state.SkipWithError("a loaded round failed");
    }
}
BENCHMARK(BM_ImportCardAgainstCopyAndExiftool)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportSmallFilesWithBuddiesAgainstCpAndExiftool(benchmark::State& state)
{
    ImportBenchSmallCard& card = importBenchSmallCard();
    if (!card.valid) {
        state.SkipWithError("the small card or the root database could not be made");
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty()) {
        zandrelbench::failForMissingAnchor(state, "exiftool");
        return;
    }
    for (auto _ : state) {
        std::printf("import bench (small files): load averages %s\n", zandrelbench::loadAverages().constData());
        std::vector<double> ow, oc, ot, om, aw, ac, at;
        for (int i = 0; i < 5; ++i) {
            const ImportBenchCost o = importOurs(card.card, ImportBenchSmallCard::kImages);
            const ImportBenchCost a = importTreeAnchor(card.card);
            if (!o.ok || !a.ok) {
                state.SkipWithError("a round failed");
                return;
            }
            ow.push_back(o.wall);
            oc.push_back(o.cpu);
            ot.push_back(o.transfer);
            om.push_back(o.commits);
            aw.push_back(a.wall);
            ac.push_back(a.cpu);
            at.push_back(a.transfer);
        }
        std::printf("import bench (small files): load averages after %s\n", zandrelbench::loadAverages().constData());
        const double files = ImportBenchSmallCard::kImages + ImportBenchSmallCard::kBuddies;
        const double images = ImportBenchSmallCard::kImages;
        state.counters["card_mb"] = double(card.bytes) / 1e6;
        state.counters["ours_wall_ms"] = importBenchMedian(ow) * 1000;
        state.counters["ours_cpu_ms"] = importBenchMedian(oc) * 1000;
        state.counters["anchor_wall_ms"] = importBenchMedian(aw) * 1000;
        state.counters["anchor_cpu_ms"] = importBenchMedian(ac) * 1000;
        state.counters["wall_ratio"] = importBenchMedian(ow) / std::max(importBenchMedian(aw), 1e-9);
        state.counters["cpu_ratio"] = importBenchMedian(oc) / std::max(importBenchMedian(ac), 1e-9);
        // Per file of the card (images and buddies).
        state.counters["ours_copy_us_per_file"] = importBenchMedian(ot) * 1e6 / files;
        state.counters["anchor_copy_us_per_file"] = importBenchMedian(at) * 1e6 / files;
        // Per image: the job's time outside its transfers.
        state.counters["ours_catalog_us_per_image"] = (importBenchMedian(ow) - importBenchMedian(ot)) * 1e6 / images;
        state.counters["anchor_metadata_us_per_image"] = (importBenchMedian(aw) - importBenchMedian(at)) * 1e6 / images;
        state.counters["commits"] = importBenchMedian(om);
    }
}
BENCHMARK(BM_ImportSmallFilesWithBuddiesAgainstCpAndExiftool)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One JPEG, with or without a sidecar past the XMP ceilings.
struct ImportBenchHugeSidecar
{
    ImportBenchHugeSidecar()
    {
        ImportBenchCard& first = importBenchCard();
        if (!first.valid)
            return;
        const QByteArray jpeg = cameratest::makeJpeg(1600, 1200);
        for (const QString& name : {QStringLiteral("ALONE"), QStringLiteral("HUGE")}) {
            const QString folder = first.dir.path() + QLatin1Char('/') + name;
            QDir().mkpath(folder);
            QFile image(folder + QStringLiteral("/IMG_0001.JPG"));
            if (!image.open(QIODevice::WriteOnly))
                return;
            image.write(jpeg);
        }
        alone = first.dir.path() + QStringLiteral("/ALONE");
        huge = first.dir.path() + QStringLiteral("/HUGE");
        sidecar = huge + QStringLiteral("/IMG_0001.xmp");
        QFile file(sidecar);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write("<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                   "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:subject><rdf:Bag>");
        for (int i = 0; i < 600000; ++i)
            file.write(QStringLiteral("<rdf:li>keyword number %1 of a sidecar that another program wrote</rdf:li>\n").arg(i).toUtf8());
        file.write("</rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>");
        bytes = file.size();
        valid = true;
    }

    QString alone;
    QString huge;
    QString sidecar;
    qint64 bytes = 0;
    bool valid = false;
};

void BM_ImportAHugeSidecarIsBounded(benchmark::State& state)
{
    static ImportBenchHugeSidecar* made = new ImportBenchHugeSidecar;
    if (!made->valid) {
        state.SkipWithError("the cards could not be made");
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty()) {
        zandrelbench::failForMissingAnchor(state, "exiftool");
        return;
    }
    for (auto _ : state) {
        std::printf("import bench (huge sidecar): load averages %s\n", zandrelbench::loadAverages().constData());
        std::vector<double> hw, hc, aw, ac, tw, tc;
        for (int i = 0; i < 5; ++i) {
            const ImportBenchCost h = importOurs(made->huge, 1);
            const ImportBenchCost a = importOurs(made->alone, 1);
            QElapsedTimer clock;
            clock.start();
            const double cpu = importBenchCpu(RUSAGE_CHILDREN);
            QProcess exiftool;
            exiftool.setStandardOutputFile(QProcess::nullDevice());
            exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-fast"), QStringLiteral("-j"), made->sidecar});
            const bool toolOk = exiftool.waitForFinished(600000) && exiftool.exitCode() == 0;
            if (!h.ok || !a.ok || !toolOk) {
                state.SkipWithError("a round failed");
                return;
            }
            hw.push_back(h.wall);
            hc.push_back(h.cpu);
            aw.push_back(a.wall);
            ac.push_back(a.cpu);
            tw.push_back(double(clock.elapsed()) / 1000.0);
            tc.push_back(importBenchCpu(RUSAGE_CHILDREN) - cpu);
        }
        state.counters["sidecar_mb"] = double(made->bytes) / 1e6;
        state.counters["with_sidecar_wall_ms"] = importBenchMedian(hw) * 1000;
        state.counters["with_sidecar_cpu_ms"] = importBenchMedian(hc) * 1000;
        state.counters["alone_wall_ms"] = importBenchMedian(aw) * 1000;
        state.counters["alone_cpu_ms"] = importBenchMedian(ac) * 1000;
        state.counters["exiftool_wall_ms"] = importBenchMedian(tw) * 1000;
        state.counters["exiftool_cpu_ms"] = importBenchMedian(tc) * 1000;
    }
}
BENCHMARK(BM_ImportAHugeSidecarIsBounded)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
