// Batch export with no stand-in: a catalogued chart DNG queued on a batch
// queue with a JPEG and a 16-bit TIFF output, scheduled by the batch
// controller, rendered by the batch asset through a proxy of the version
// and the program's registered pipes, named by the rename engine; the files
// read back by libjpeg, libtiff, Little CMS and exiftool, and the batch's
// one summary read as the user sees it.
#include "CameraTestSupport.h"
#include "ChartFixture.h"
#include "MakerTestFiles.h"
#include "TaskTestSupport.h"

#include "SettingsTestSupport.h"
#include "common/TestSupport.h"

#include "catalog/tables/AssetDB.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/ImportJobTable.h"
#include "catalog/tables/ImportPreviewTable.h"
#include "catalog/joined/PathTable.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/bulk/SettingsChangedCmd.h"
#include "core/base/BUuid.h"
#include "core/state/Globals.h"
#include "library/output/BatchQueue.h"
#include "library/import/FolderImportAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/base/ImportSettings.h"
#include "library/sidecars/OwnSidecar.h"
#include "library/thumbs/PreviewManager.h"
#include "library/output/Rename.h"
#include "library/versions/SettingsAsset.h"
#include "output/BatchAsset.h"
#include "output/BatchControllerAsset.h"
#include "options/OptionList.h"
#include "output/BuiltinQueues.h"
#include "pipe/engine/Pipe.h"
#include "settings/Settings.h"
#include "tasks/store/AssetManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTransform>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

using namespace charttest;

namespace {

class BatchExport : public ChartFixture
{
protected:
    void SetUp() override
    {
        ChartFixture::SetUp();
        m_renamer = std::make_unique<Rename>();
        globals->renamer = m_renamer.get();
        BatchOutput::install();
        BatchControllerAsset::installSummarySink([this](const QString& text, bool errors) {
            std::lock_guard<std::mutex> locker(m_lock);
            m_summaries.append(text);
            m_errors.append(errors);
        });
        // The hidden queues (previews among them) are registered as at
        // start-up.
        BatchQueue::loadAllQueues();
        m_queue = std::make_unique<BatchQueue>(BString("Chart export"));
        m_queue->setName(QStringLiteral("Chart export"));
        globals->addBatchQueue(m_queue.get());
    }
    void TearDown() override
    {
        // Finished items go back to their queue when the hub lets the last
        // notice about their batch asset go.
        QElapsedTimer clock;
        clock.start();
        while (m_queue->activeCount() != 0 && clock.elapsed() < 10000) {
            tasktest::drainNotifications();
            QThread::msleep(5);
        }
        EXPECT_EQ(m_queue->activeCount(), 0);
        globals->removeBatchQueue(m_queue.get());
        m_queue.reset();
        BatchOutput::shutDown();
        BatchControllerAsset::installSummarySink(nullptr);
        globals->renamer = nullptr;
        m_renamer.reset();
        ChartFixture::TearDown();
    }

    BatchItem* itemFor(const DbID& version, const QString& job)
    {
        auto* item = new BatchItem;
        item->versionID = version;
        item->destinationFolder = BString(outputFolder());
        item->jobName = BString(job);
        item->queue = m_queue.get();
        return item;
    }
    // Runs the event loop until `count` summaries arrived; false on timeout.
    bool waitForSummaries(int count, int milliseconds)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds) {
            {
                std::lock_guard<std::mutex> locker(m_lock);
                if (m_summaries.size() >= count)
                    return true;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return false;
    }

    std::unique_ptr<Rename> m_renamer;
    std::unique_ptr<BatchQueue> m_queue;
    std::mutex m_lock;
    QStringList m_summaries;
    QList<bool> m_errors;
};

TEST_F(BatchExport, ChartVersionToJpegAndSixteenBitTiff)
{
    const Version v = chartVersion(QStringLiteral("chart.dng"), {1200, 800, false, false}, true);
    ASSERT_TRUE(v);
    auto* jpeg = new FileOutputFormat;
    jpeg->renameTemplate = BString(QStringLiteral("[vname]_web"));
    jpeg->quality = 90;
    jpeg->outputProfilePath = BString(QStringLiteral("srgb.icm"));
    auto* tiff = new FileOutputFormat;
    tiff->renameTemplate = BString(QStringLiteral("[vname]_print[oext]"));
    tiff->fileFormat = OutputFormat::eTif16;
    tiff->outputProfilePath = BString(QStringLiteral("Adobe.icm"));
    tiff->resizeMode = OutputFormat::eFitLongShort;
    tiff->size = QSize(900, 600); // long side 900, short side 600
    m_queue->outputs << jpeg << tiff;

    m_queue->queueItem(itemFor(v->id(), QStringLiteral("Chart")));
    ASSERT_TRUE(waitForSummaries(1, 120000)) << "no summary";
    EXPECT_TRUE(m_summaries.first().startsWith(QStringLiteral("Batch Chart complete: 1 items in ")))
        << m_summaries.first().toStdString();
    EXPECT_FALSE(m_errors.first()) << m_summaries.first().toStdString();
    EXPECT_FALSE(m_summaries.first().contains(QStringLiteral("Error")));
    // The item goes back to its queue once its last holder (the writer
    // that may still be finishing the file) lets the batch asset go.
    QElapsedTimer clock;
    clock.start();
    while (m_queue->activeCount() != 0 && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(m_queue->totalCount() + m_queue->activeCount(), 0) << "the item went back to its queue";
    EXPECT_EQ(m_queue->completedCount(), 1);

    QStringList written = QDir(outputFolder()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(written.size(), 2) << written.join(QLatin1Char(' ')).toStdString();
    const QString jpegPath = QDir(outputFolder()).filePath(written.filter(QStringLiteral("_web")).value(0));
    const QString tiffPath = QDir(outputFolder()).filePath(written.filter(QStringLiteral("_print")).value(0));
    EXPECT_TRUE(jpegPath.endsWith(QStringLiteral(".jpg"))) << jpegPath.toStdString();
    EXPECT_TRUE(tiffPath.endsWith(QStringLiteral(".tif"))) << "a rendered file takes the encoder's extension";

    const Decoded decodedJpeg = readJpegFile(jpegPath);
    EXPECT_EQ(decodedJpeg.errors, 0);
    EXPECT_EQ(decodedJpeg.warnings, 0) << decodedJpeg.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(decodedJpeg.width, 1200);
    EXPECT_EQ(decodedJpeg.height, 800);
    const QVector<double> jpegDelta = patchDeltaE(decodedJpeg);
    ASSERT_FALSE(jpegDelta.isEmpty());
    for (double d : jpegDelta)
        EXPECT_LE(d, 1.0);

    const Decoded decodedTiff = readTiffFile(tiffPath);
    EXPECT_EQ(decodedTiff.errors, 0);
    EXPECT_EQ(decodedTiff.warnings, 0) << decodedTiff.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(decodedTiff.bits, 16);
    EXPECT_EQ(decodedTiff.width, 900);
    EXPECT_EQ(decodedTiff.height, 600);
    const QVector<double> tiffDelta = patchDeltaE(decodedTiff);
    ASSERT_FALSE(tiffDelta.isEmpty());
    for (double d : tiffDelta)
        EXPECT_LE(d, 1.0);

    const QJsonObject report = exiftoolReport(jpegPath, false);
    EXPECT_FALSE(report.value(QStringLiteral("IFD0:Make")).toString().isEmpty());
    EXPECT_EQ(report.value(QStringLiteral("ExifIFD:SubSecTimeOriginal")).toVariant().toString(), QStringLiteral("123"));
    EXPECT_FALSE(report.value(QStringLiteral("ICC_Profile:ProfileDescription")).toString().isEmpty());
}

// An sRGB JPEG with default settings (outside the chart-measuring mode)
// exported by the batch queue to an sRGB JPEG and an sRGB 16-bit TIFF keeps
// its colour, whether the master embeds an sRGB profile or none.
TEST_F(BatchExport, DefaultSettingsExportOfAnSrgbJpegKeepsItsColour)
{
    // The pipes are built for the mode they are made in; the next test gets
    // the measuring mode's pipes back even when this one stops early.
    struct DefaultMode {
        DefaultMode()
        {
            globals->profilerMode = false;
            Pipe::discardInstances();
        }
        ~DefaultMode()
        {
            globals->profilerMode = true;
            Pipe::discardInstances();
        }
    } defaultMode;
    auto* jpeg = new FileOutputFormat;
    jpeg->renameTemplate = BString(QStringLiteral("[vname]_web"));
    jpeg->quality = 100;
    jpeg->outputProfilePath = BString(QStringLiteral("srgb.icm"));
    auto* tiff = new FileOutputFormat;
    tiff->renameTemplate = BString(QStringLiteral("[vname]_print[oext]"));
    tiff->fileFormat = OutputFormat::eTif16;
    tiff->outputProfilePath = BString(QStringLiteral("srgb.icm"));
    m_queue->outputs << jpeg << tiff;
    const std::array<int, 3> red = {220, 40, 40};
    const QByteArray srgb = srgbProfileBytes();
    for (const bool tagged : {false, true}) {
        SCOPED_TRACE(tagged ? "tagged sRGB" : "untagged");
        const QString name = tagged ? QStringLiteral("tagged") : QStringLiteral("untagged");
        const QByteArray bytes = flatJpeg(96, 64, red, tagged ? srgb : QByteArray());
        const QString reference = writeFile(name + QStringLiteral("-reference.jpg"), bytes);
        const std::array<double, 3> source = centreMean(readJpegFile(reference));
        const Version v = catalogued(name + QStringLiteral(".jpg"), bytes);
        ASSERT_TRUE(v);
        m_queue->queueItem(itemFor(v->id(), QStringLiteral("Red ") + name));
        ASSERT_TRUE(waitForSummaries(tagged ? 2 : 1, 120000)) << "no summary";
        EXPECT_FALSE(m_errors.last()) << m_summaries.last().toStdString();
        // Each item's two files, read and removed before the next item.
        const QStringList files = QDir(outputFolder()).entryList(QDir::Files, QDir::Name);
        ASSERT_EQ(files.size(), 2) << files.join(QLatin1Char(' ')).toStdString();
        for (const QString& file : files) {
            const QString path = QDir(outputFolder()).filePath(file);
            const Decoded written = file.endsWith(QLatin1String("_web.jpg")) ? readJpegFile(path) : readTiffFile(path);
            ASSERT_EQ(written.errors, 0) << file.toStdString();
            ASSERT_EQ(written.width, 96) << file.toStdString();
            EXPECT_EQ(written.bits, file.endsWith(QLatin1String("_print.tif")) ? 16 : 8) << file.toStdString();
            ASSERT_TRUE(QFile::remove(path));
            const std::array<double, 3> out = centreMean(written);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(out[size_t(k)], source[size_t(k)], 3.0)
                    << file.toStdString() << " channel " << k << ": source " << source[0] << "," << source[1] << ","
                    << source[2] << " written " << out[0] << "," << out[1] << "," << out[2];
        }
    }
}

TEST_F(BatchExport, ItemsThatCannotBeMadeCountAsErrorsInOneSummary)
{
    auto* jpeg = new FileOutputFormat;
    m_queue->outputs << jpeg;
    // A catalogued RAW whose image LibRaw refuses: it has a version and its
    // EXIF, yet no picture to write.
    makerfiles::Options refused;
    refused.claimedWidth = 16;
    refused.claimedHeight = 16;
    const Version undecodable =
        catalogued(QStringLiteral("refused.RAF"), makerfiles::build(makerfiles::Kind::FujiRaf, refused).bytes);
    ASSERT_TRUE(undecodable);
    // Sent together: all are waiting before the controller looks.
    m_queue->setPaused(true);
    m_queue->queueItem(itemFor(DbID(m_catalog, 987654), QStringLiteral("Ghosts")));
    m_queue->queueItem(itemFor(DbID(m_catalog, 987655), QStringLiteral("Ghosts")));
    m_queue->queueItem(itemFor(undecodable->id(), QStringLiteral("Ghosts")));
    m_queue->setPaused(false);
    BatchControllerAsset::instance()->queueChanged();
    ASSERT_TRUE(waitForSummaries(1, 30000));
    EXPECT_TRUE(m_summaries.first().startsWith(QStringLiteral("Batch Ghosts complete: 3 items in ")))
        << m_summaries.first().toStdString();
    EXPECT_TRUE(m_summaries.first().endsWith(QStringLiteral(" (3 Errors)"))) << m_summaries.first().toStdString();
    EXPECT_TRUE(m_errors.first());
    EXPECT_TRUE(QDir(outputFolder()).entryList(QDir::Files).isEmpty());
}

} // namespace

namespace {

std::atomic<int> s_tracedItemsDeleted{0};

// Placed in an item before it is queued: it goes when the item goes.
class ItemTracer : public OutputFormat
{
public:
    ~ItemTracer() override { s_tracedItemsDeleted.fetch_add(1); }
};

// Counts the items batch assets hand back (the active ones), and among them
// those whose version does not exist.
class CountingQueue : public BatchQueue
{
public:
    explicit CountingQueue(const QString& name) : BatchQueue(BString(name)) { setName(name); }
    void removeItem(BatchItem* item) override
    {
        std::lock_guard<std::recursive_mutex> locker(itemLock());
        if (item && !m_cancelling) {
            handedBack.fetch_add(1);
            if (item->versionID.row() >= kGhostRows)
                ghostsHandedBack.fetch_add(1);
        }
        BatchQueue::removeItem(item);
    }
    // A cancel removes the waiting items itself: those never ran.
    void cancelWaiting()
    {
        std::lock_guard<std::recursive_mutex> locker(itemLock());
        m_cancelling = true;
        doCancel();
        m_cancelling = false;
    }
    static constexpr quint64 kGhostRows = 900000;
    std::atomic<int> handedBack{0};
    std::atomic<int> ghostsHandedBack{0};

private:
    bool m_cancelling = false;
};

class BatchScheduling : public ChartFixture
{
protected:
    void SetUp() override
    {
        ChartFixture::SetUp();
        // Counted per run: a repeated run must not start from the last one's.
        s_tracedItemsDeleted.store(0);
        m_renamer = std::make_unique<Rename>();
        globals->renamer = m_renamer.get();
        BatchOutput::install();
        BatchControllerAsset::installSummarySink([this](const QString& text, bool) {
            std::lock_guard<std::mutex> locker(m_lock);
            m_summaries.append(text);
        });
    }
    void TearDown() override
    {
        for (auto& queue : m_queues)
            globals->removeBatchQueue(queue.get());
        BatchOutput::shutDown();
        BatchControllerAsset::installSummarySink(nullptr);
        globals->renamer = nullptr;
        m_renamer.reset();
        ChartFixture::TearDown();
    }

    std::unique_ptr<Rename> m_renamer;
    std::mutex m_lock;
    QStringList m_summaries;
    std::vector<std::unique_ptr<CountingQueue>> m_queues;
};

// Three queues, items of real versions (a PNG output: the item runs through
// every phase and writes nothing) and of versions that do not exist, queued,
// paused, resumed and cancelled at seeded moments while the controller runs
// them in flight: every item goes exactly once, the items handed back are
// those the summaries count, their failures are the summaries' errors, and
// nothing hangs.
TEST_F(BatchScheduling, SeededQueuesPausesAndCancelsKeepEveryCount)
{
    QList<Version> versions;
    for (int i = 0; i < 3; ++i) {
        versions.append(chartVersion(QStringLiteral("v%1.dng").arg(i), {96, 64, false, false}));
        ASSERT_TRUE(versions.last());
    }
    std::vector<std::unique_ptr<CountingQueue>>& queues = m_queues;
    for (int q = 0; q < 3; ++q) {
        queues.push_back(std::make_unique<CountingQueue>(QStringLiteral("Q%1").arg(q)));
        auto* png = new FileOutputFormat;
        png->fileFormat = OutputFormat::ePng8;
        queues.back()->outputs << png;
        globals->addBatchQueue(queues.back().get());
    }

    std::mt19937 random(20261219);
    int queued = 0;
    quint64 ghostRow = CountingQueue::kGhostRows;
    for (int step = 0; step < 60; ++step) {
        CountingQueue* queue = queues[random() % 3].get();
        switch (random() % 6) {
        case 0:
            queue->setPaused(true);
            break;
        case 1:
            queue->setPaused(false);
            BatchControllerAsset::instance()->queueChanged();
            break;
        case 2:
            queue->cancelWaiting();
            break;
        default: {
            auto* item = new BatchItem;
            item->outputs.append(new ItemTracer);
            const bool ghost = random() % 4 == 0;
            item->versionID = ghost ? DbID(m_catalog, ghostRow++) : versions[random() % 3]->id();
            item->destinationFolder = BString(outputFolder());
            item->jobName = BString(QStringLiteral("Run"));
            item->queue = queue;
            queue->queueItem(item);
            ++queued;
            break;
        }
        }
        if (random() % 3 == 0)
            QThread::msleep(random() % 4);
        QCoreApplication::processEvents();
    }
    for (auto& queue : queues)
        queue->setPaused(false);
    BatchControllerAsset::instance()->queueChanged();

    QElapsedTimer clock;
    clock.start();
    while (s_tracedItemsDeleted.load() < queued && clock.elapsed() < 60000) {
        tasktest::drainNotifications();
        QThread::msleep(5);
    }
    ASSERT_EQ(s_tracedItemsDeleted.load(), queued) << "every item goes exactly once, and nothing hangs";
    EXPECT_EQ(BatchControllerAsset::instance()->stagedCount(), 0);
    EXPECT_TRUE(QDir(outputFolder()).entryList(QDir::Files).isEmpty()) << "PNG outputs write nothing";

    int handedBack = 0;
    int ghosts = 0;
    for (auto& queue : queues) {
        handedBack += queue->handedBack.load();
        ghosts += queue->ghostsHandedBack.load();
        EXPECT_EQ(queue->totalCount() + queue->activeCount(), 0);
    }
    // Each summary counts the items of one batch and the failed ones; the
    // last comes at the end of the pass that let the last item go.
    int summarised = 0;
    int errors = 0;
    const QRegularExpression shape(QStringLiteral("^Batch Run complete: (\\d+) items in .*?(?: \\((\\d+) Errors?\\))?$"));
    clock.restart();
    for (;;) {
        summarised = 0;
        errors = 0;
        {
            std::lock_guard<std::mutex> locker(m_lock);
            for (const QString& summary : qAsConst(m_summaries)) {
                const QRegularExpressionMatch match = shape.match(summary);
                ASSERT_TRUE(match.hasMatch()) << summary.toStdString();
                summarised += match.captured(1).toInt();
                errors += match.captured(2).toInt();
            }
        }
        if (summarised >= handedBack || clock.elapsed() > 10000)
            break;
        QThread::msleep(5);
    }
    std::lock_guard<std::mutex> locker(m_lock);
    EXPECT_EQ(summarised, handedBack) << m_summaries.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(errors, ghosts);
    EXPECT_GT(handedBack, 0);
}

} // namespace

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A copy output: the master's file copied once for its two versions under
// the output's name, its own sidecar (versions renamed after the copy), its
// standard sidecar and sound note beside it; a second run of the same
// output takes the next free name and names the versions after that.
// The name and subfolder templates are the user's text: parent steps, an
// absolute folder and a name that climbs still write every file inside the
// item's destination folder.
TEST_F(BatchExport, HostileNameAndFolderTemplatesStayInTheDestination)
{
    const Version v = chartVersion(QStringLiteral("chart.dng"), {240, 160, false, false});
    ASSERT_TRUE(v);
    const QString escaped = m_dir.filePath(QStringLiteral("escaped"));
    const struct
    {
        const char* name;
        QString subfolder;
    } outputs[] = {
        {"[vname]_up", QStringLiteral("../../x")},
        {"../../climb_[vname]", QStringLiteral("web/../../..")},
        {"[vname]_abs", escaped},
    };
    for (const auto& o : outputs) {
        auto* jpeg = new FileOutputFormat;
        jpeg->renameTemplate = BString(QString::fromLatin1(o.name));
        jpeg->subfolder = BString(o.subfolder);
        jpeg->quality = 80;
        m_queue->outputs << jpeg;
    }
    const auto imagesOutside = [&]() {
        QStringList found;
        QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.startsWith(outputFolder() + QLatin1Char('/')) && path.endsWith(QLatin1String(".jpg")))
                found << path;
        }
        return found;
    };
    const QStringList before = imagesOutside();
    m_queue->queueItem(itemFor(v->id(), QStringLiteral("Hostile")));
    ASSERT_TRUE(waitForSummaries(1, 120000)) << "no summary";
    EXPECT_EQ(imagesOutside(), before);
    EXPECT_FALSE(QFileInfo::exists(escaped));
    QStringList written;
    QDirIterator it(outputFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        written << it.next();
    EXPECT_EQ(written.size(), 3) << written.join(QLatin1Char(' ')).toStdString();
    // The climbing name keeps what is left of it, as a visible file.
    QStringList names;
    for (const QString& path : written)
        names << QFileInfo(path).fileName();
    const QStringList up = names.filter(QStringLiteral("_up.jpg"));
    ASSERT_EQ(up.size(), 1) << names.join(QLatin1Char(' ')).toStdString();
    const QString versionName = up.first().chopped(int(qstrlen("_up.jpg")));
    EXPECT_TRUE(names.contains(QStringLiteral("climb_") + versionName + QStringLiteral(".jpg")))
        << names.join(QLatin1Char(' ')).toStdString();
    for (const QString& name : names)
        EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
}

TEST_F(BatchExport, CopiesTheMasterOnceWithItsCompanionsAndRenamedVersions)
{
    const QByteArray jpeg = cameratest::makeJpeg(96, 64);
    const Version first = catalogued(QStringLiteral("IMG_7.jpg"), jpeg);
    ASSERT_TRUE(first);
    const Master m(first->imageMaster());
    const Version second = find(addVersionRow(m));
    ASSERT_TRUE(second);
    ASSERT_EQ(wait(second), 0);
    ASSERT_TRUE(OwnSidecar::write(m.get()));
    const QString original = m->filePathName().toQString();
    const QString base = QFileInfo(original).absolutePath() + QStringLiteral("/IMG_7");
    writeFile(QStringLiteral("IMG_7.XMP"), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
    writeFile(QStringLiteral("IMG_7.wav"), "RIFF....WAVE");

    auto* copy = new CopyOutputFormat;
    copy->renameTemplate = BString(QStringLiteral("Holiday"));
    m_queue->outputs << copy;
    m_queue->setPaused(true);
    m_queue->queueItem(itemFor(first->id(), QStringLiteral("Copies")));
    m_queue->queueItem(itemFor(second->id(), QStringLiteral("Copies")));
    m_queue->setPaused(false);
    BatchControllerAsset::instance()->queueChanged();
    ASSERT_TRUE(waitForSummaries(1, 30000));
    EXPECT_FALSE(m_errors.first()) << m_summaries.first().toStdString();

    const QDir out(outputFolder());
    EXPECT_EQ(out.entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("Holiday.XMP"), QStringLiteral("Holiday.jpg"),
                           QStringLiteral("Holiday.jpg.xmp"), QStringLiteral("Holiday.wav")}))
        << "one copy for the master's two versions";
    EXPECT_EQ(fileBytes(out.filePath(QStringLiteral("Holiday.jpg"))), jpeg);
    EXPECT_TRUE(QFileInfo::exists(original)) << "the original stays";
    const QByteArray sidecar = fileBytes(out.filePath(QStringLiteral("Holiday.jpg.xmp")));
    EXPECT_TRUE(sidecar.contains("Holiday.jpg")) << sidecar.constData();
    EXPECT_TRUE(sidecar.contains("Holiday_v2")) << sidecar.constData();
    EXPECT_FALSE(sidecar.contains("IMG_7")) << "no version keeps the old name";

    // Again: the copy and its companions take the next free name.
    m_queue->queueItem(itemFor(first->id(), QStringLiteral("Copies")));
    ASSERT_TRUE(waitForSummaries(2, 30000));
    EXPECT_TRUE(QFileInfo::exists(out.filePath(QStringLiteral("Holiday_1.jpg"))))
        << out.entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    const QByteArray again = fileBytes(out.filePath(QStringLiteral("Holiday_1.jpg.xmp")));
    EXPECT_TRUE(again.contains("Holiday_1.jpg")) << again.constData();
    EXPECT_TRUE(again.contains("Holiday_1_v2")) << again.constData();
}

// A copy that cannot be made (its original has gone) is the item's error in
// the batch's one summary; the other item is copied.
TEST_F(BatchExport, ACopyWhoseOriginalHasGoneCountsAsAnError)
{
    const Version kept = catalogued(QStringLiteral("kept.jpg"), cameratest::makeJpeg(96, 64));
    const Version gone = catalogued(QStringLiteral("gone.jpg"), cameratest::makeJpeg(96, 64));
    ASSERT_TRUE(kept && gone);
    ASSERT_EQ(wait(gone), 0);
    const Master master(gone->imageMaster());
    ASSERT_TRUE(QFile::remove(master->filePathName().toQString()));

    auto* copy = new CopyOutputFormat;
    copy->renameTemplate = BString(QStringLiteral("[oname]_copy[oext]"));
    m_queue->outputs << copy;
    m_queue->setPaused(true);
    m_queue->queueItem(itemFor(kept->id(), QStringLiteral("Copies")));
    m_queue->queueItem(itemFor(gone->id(), QStringLiteral("Copies")));
    m_queue->setPaused(false);
    BatchControllerAsset::instance()->queueChanged();
    ASSERT_TRUE(waitForSummaries(1, 60000));
    EXPECT_TRUE(m_summaries.first().contains(QStringLiteral(" complete: 2 items in "))) << m_summaries.first().toStdString();
    EXPECT_TRUE(m_summaries.first().endsWith(QStringLiteral(" (1 Error)"))) << m_summaries.first().toStdString();
    EXPECT_TRUE(m_errors.first());
    const QDir out(outputFolder());
    EXPECT_TRUE(out.exists(QStringLiteral("kept_copy.jpg"))) << out.entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(out.exists(QStringLiteral("gone_copy.jpg")));
}

} // namespace

namespace {

// The viewer of an output gets the written file as one argument, whatever
// its name holds; nothing runs it through a shell.
TEST_F(BatchExport, TheViewerGetsTheWrittenFileAsOneArgument)
{
    const Version v = catalogued(QStringLiteral("IMG_8.jpg"), cameratest::makeJpeg(96, 64));
    ASSERT_TRUE(v);
    const QString record = QDir(outputFolder()).filePath(QStringLiteral("../argv.txt"));
    const QString viewer = QDir(outputFolder()).filePath(QStringLiteral("../viewer.sh"));
    {
        QFile script(viewer);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Written aside and renamed, so the test never reads a half file.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1.part' && mv '%1.part' '%1'\n")
                         .arg(record)
                         .toUtf8());
    }
    QFile::setPermissions(viewer, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    auto* file = new FileOutputFormat;
    file->renameTemplate = BString(QStringLiteral("a b 'c' $(touch x); d"));
    file->openExternal = true;
    file->externalViewer = BString(viewer);
    file->externalViewerArgs = BString(QStringLiteral("--open %1"));
    m_queue->outputs << file;
    m_queue->queueItem(itemFor(v->id(), QStringLiteral("View")));
    ASSERT_TRUE(waitForSummaries(1, 30000));
    EXPECT_FALSE(m_errors.first()) << m_summaries.first().toStdString();
    const QStringList written = QDir(outputFolder()).entryList(QDir::Files);
    ASSERT_EQ(written.size(), 1);

    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(record) && clock.elapsed() < 10000)
        QThread::msleep(10);
    const QStringList lines = QString::fromUtf8(fileBytes(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("2"));
    EXPECT_EQ(lines[1], QStringLiteral("--open"));
    EXPECT_EQ(lines[2], QDir(outputFolder()).filePath(written.first()));
    EXPECT_FALSE(QFileInfo::exists(QDir(outputFolder()).filePath(QStringLiteral("x")))) << "no shell ran the name";
}

} // namespace

namespace {

// The catalog's preview queue is an ordinary batch queue to the controller:
// a version added to the preview table gets its cached preview written by
// the batch engine, and no summary is shown for it.
TEST_F(BatchExport, ThePreviewQueuesItemsWriteTheCachedPreviews)
{
    openRootDatabase();
    ASSERT_FALSE(HasFatalFailure());
    const Version v = catalogued(QStringLiteral("IMG_9.jpg"), cameratest::makeJpeg(160, 120));
    ASSERT_TRUE(v);
    QList<DbID> ids{v->id()};
    ASSERT_TRUE(CatalogTables::instance().importPreviewTable().addVersions(ids, false));
    PreviewManager::instance()->doPreviewAdded();

    QElapsedTimer clock;
    clock.start();
    while (!PreviewManager::instance()->completedVersions().contains(v->id()) && clock.elapsed() < 30000) {
        tasktest::drainNotifications();
        QThread::msleep(10);
    }
    EXPECT_TRUE(PreviewManager::instance()->completedVersions().contains(v->id()));
    // The cached preview lies in the catalog folder's cache beside the image.
    QDirIterator found(m_images, {QStringLiteral("*.prv.noindex")}, QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    ASSERT_TRUE(found.hasNext()) << "no cached preview under " << m_images.toStdString();
    const QString preview = found.next();
    const Decoded decoded = readJpegFile(preview);
    EXPECT_EQ(decoded.errors, 0);
    EXPECT_EQ(decoded.warnings, 0);
    EXPECT_EQ(decoded.width, 160);
    std::lock_guard<std::mutex> locker(m_lock);
    EXPECT_TRUE(m_summaries.isEmpty()) << "previews are neither timed nor summarised";
}

// The files a batch writes do not depend on how many workers make them. In a
// child run (the folder variable set) three chart versions go through one
// queue as JPEG and 16-bit TIFF into that folder; otherwise the test runs
// itself with 1 and with 8 workers, and both runs must write the same
// files: the same pixels, decoded without a warning, and the same bytes
// once the times of writing (EXIF ModifyDate and SubSecTime, the embedded
// profile's date) are set aside.
// A base-layer change of a few options, as the tools make one.
std::unique_ptr<Settings> optionChange(const std::function<void(OptionList&)>& fill)
{
    auto change = std::make_unique<Settings>(false);
    SettingsLayer* layer = settingstest::changeLayer(0, -1);
    fill(settingstest::optionsOf(layer));
    change->addLayer(layer);
    return change;
}

// What a photographer does, end to end with the real parts only: a card of
// a chart DNG and a camera JPEG (four coloured quarters) imported by the
// import job; one bulk change rates both and gives them a keyword, one
// settings change crops the JPEG and turns it a quarter; the controller
// exports each as JPEG q90 in sRGB and as 16-bit TIFF in Adobe RGB. Every
// file decodes without a warning; exiftool finds make, rating, keyword,
// orientation 1 and the profile; the chart's patches keep their colour, the
// JPEG's crop holds its own pixels, turned; the imports' previews are made.
TEST_F(BatchExport, ImportedEditedAndExportedAsTheUserDoesIt)
{
    openRootDatabase();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(AssetDB::initializeDb(m_catalog, DbManager::instance()->spec(m_catalog)));
    // Untagged JPEGs are sRGB, as the preferences read at start-up say.
    const BString savedJpegProfile = globals->defaultJPEGProfile;
    globals->defaultJPEGProfile = BString(QStringLiteral("srgb.icm"));
    struct RestoreJpegProfile {
        BString saved;
        ~RestoreJpegProfile() { globals->defaultJPEGProfile = saved; }
    } restoreJpegProfile{savedJpegProfile};
    const QString card = m_dir.filePath(QStringLiteral("card"));
    ASSERT_TRUE(QDir().mkpath(card));
    testsupport::writeFile(card + QStringLiteral("/chart.dng"), chartDng({1200, 800, false, false}));
    QImage quarters(160, 120, QImage::Format_RGB32);
    const QRgb colours[4] = {qRgb(200, 40, 40), qRgb(40, 180, 60), qRgb(50, 60, 200), qRgb(230, 230, 230)};
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            quarters.setPixel(x, y, colours[(y >= 60 ? 2 : 0) + (x >= 80 ? 1 : 0)]);
    ASSERT_TRUE(quarters.save(card + QStringLiteral("/quarters.jpg"), "JPEG", 98));

    ImportSettings settings;
    settings.MoveCopy = 1;
    settings.ImportPath = card;
    settings.LibraryUuid = DbManager::instance()->guidOf(m_catalog).toString();
    settings.LibraryID = 1;
    ImportJobTable::ImportJob jobRow;
    jobRow.db = DbManager::instance()->guidOf(m_catalog);
    jobRow.data = BString(settings.toString());
    const QUuid uid = BUuid::createUuid();
    ASSERT_EQ(CatalogTables::instance().importJobTable().createJob(jobRow, uid).uid, uid);
    AssetPtr<FolderImportAsset> job(new FolderImportAsset(uid));
    ASSERT_EQ(wait(job), 0);
    tasktest::drainNotifications();

    const QString library =
        DbManager::instance()->expandFilesystemPath(m_catalog, BString(QStringLiteral("__CATALOG_ROOT__/assets")))
            .toQString()
        + QStringLiteral("/card");
    auto versionOf = [&](const QString& name) {
        PathTableItem node;
        const BString folder = DbManager::instance()->compressFilesystemPath(m_catalog, BString(library));
        if (!CatalogTables::instance().pathTable().doesPathExist(node, m_catalog, folder))
            return Version();
        const Master m(AssetManager::instance()->getAsset(BString(name), "Master", node.id));
        if (!m || wait(m) != 0)
            return Version();
        std::lock_guard<std::recursive_mutex> locker(m->dataLock);
        return m->versions.size() == 1 ? find(m->versions.first()) : Version();
    };
    const Version chart = versionOf(QStringLiteral("chart.dng"));
    const Version photo = versionOf(QStringLiteral("quarters.jpg"));
    ASSERT_TRUE(chart && photo);
    ASSERT_EQ(wait(chart), 0);
    ASSERT_EQ(wait(photo), 0);

    QList<DbID> both{chart->id(), photo->id()};
    const std::unique_ptr<Settings> rated = optionChange([](OptionList& options) {
        options.setInt(QStringLiteral("rating"), 0, 4);
        options.setString(QStringLiteral("keywordlist"), 0, QStringLiteral("Harbour"));
    });
    BulkSettingsChangedCmd bulk(both, rated.get(), QStringLiteral("Rating and keyword"), QString());
    ASSERT_TRUE(bulk.applied());
    QList<DbID> one{photo->id()};
    // The middle 80 x 60 pixels: 40 x 30 of each quarter.
    SettingsChangedCmd turned(one, optionChange([](OptionList& options) {
                                       options.setBool(QStringLiteral("cropon"), 0, true);
                                       options.setInt(QStringLiteral("cropstyle"), 0, 1);
                                       options.setDouble(QStringLiteral("cropleft"), 0, 0.25);
                                       options.setDouble(QStringLiteral("croptop"), 0, 0.25);
                                       options.setDouble(QStringLiteral("cropwidth"), 0, 80);
                                       options.setDouble(QStringLiteral("cropheight"), 0, 60);
                                       options.setInt(QStringLiteral("autorotate"), 0, 1);
                                   }).release(),
                              QStringLiteral("Crop and turn"),
                              {QStringLiteral("cropon"), QStringLiteral("autorotate")});
    ASSERT_TRUE(turned.redo());

    auto* jpeg = new FileOutputFormat;
    jpeg->renameTemplate = BString(QStringLiteral("[oname]_web"));
    jpeg->quality = 90;
    jpeg->outputProfilePath = BString(QStringLiteral("srgb.icm"));
    auto* tiff = new FileOutputFormat;
    tiff->renameTemplate = BString(QStringLiteral("[oname]_print"));
    tiff->fileFormat = OutputFormat::eTif16;
    tiff->outputProfilePath = BString(QStringLiteral("Adobe.icm"));
    m_queue->outputs << jpeg << tiff;
    m_queue->setPaused(true);
    for (const DbID& id : both)
        m_queue->queueItem(itemFor(id, QStringLiteral("Harbour")));
    m_queue->setPaused(false);
    BatchControllerAsset::instance()->queueChanged();
    const QDir out(outputFolder());
    ASSERT_TRUE(waitForSummaries(1, 120000))
        << "waiting " << m_queue->totalCount() << ", active " << m_queue->activeCount() << ", written: "
        << out.entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(m_errors.first()) << m_summaries.first().toStdString();

    EXPECT_EQ(out.entryList(QDir::Files, QDir::Name),
              (QStringList{"chart_print.tif", "chart_web.jpg", "quarters_print.tif", "quarters_web.jpg"}));
    for (const QString& name : out.entryList(QDir::Files, QDir::Name)) {
        SCOPED_TRACE(name.toStdString());
        const QString path = out.filePath(name);
        const bool isJpeg = name.endsWith(QLatin1String(".jpg"));
        const Decoded decoded = isJpeg ? readJpegFile(path) : readTiffFile(path);
        EXPECT_EQ(decoded.errors + decoded.warnings, 0) << decoded.messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(decoded.bits, isJpeg ? 8 : 16);
        const QJsonObject report = exiftoolReport(path, false);
        EXPECT_EQ(report.value(QStringLiteral("XMP-xmp:Rating")).toInt(), 4);
        const QString keywords = report.value(QStringLiteral("XMP-dc:Subject")).toVariant().toString();
        EXPECT_TRUE(keywords.contains(QLatin1String("Harbour"))) << keywords.toStdString();
        EXPECT_EQ(report.value(QStringLiteral("IFD0:Orientation")).toInt(1), 1);
        const QString profile = report.value(QStringLiteral("ICC_Profile:ProfileDescription")).toString();
        EXPECT_FALSE(profile.isEmpty());
        if (name.startsWith(QLatin1String("chart"))) {
            EXPECT_FALSE(report.value(QStringLiteral("IFD0:Make")).toString().isEmpty());
            EXPECT_EQ(decoded.width, 1200);
            const QVector<double> delta = patchDeltaE(decoded);
            ASSERT_FALSE(delta.isEmpty());
            for (double d : delta)
                EXPECT_LE(d, 1.0);
            continue;
        }
        // Cropped, then turned a quarter to the left: 60 x 80, the top
        // right quarter's green now top left.
        ASSERT_EQ(decoded.width, 60);
        ASSERT_EQ(decoded.height, 80);
        if (!isJpeg)
            continue; // Adobe RGB numbers differ from the sRGB source
        const QImage expected = quarters.copy(40, 30, 80, 60).transformed(QTransform().rotate(-90));
        ASSERT_EQ(expected.size(), QSize(60, 80));
        int worst = 0;
        for (int y = 4; y < 80; y += 8) {
            for (int x = 4; x < 60; x += 8) {
                if (std::abs(x - 30) < 4 || std::abs(y - 40) < 4)
                    continue; // the JPEG blurs the quarters' borders
                const QRgb want = expected.pixel(x, y);
                const size_t at = (size_t(y) * 60 + size_t(x)) * 3;
                worst = std::max({worst, std::abs(int(decoded.samples[at]) - qRed(want)),
                                  std::abs(int(decoded.samples[at + 1]) - qGreen(want)),
                                  std::abs(int(decoded.samples[at + 2]) - qBlue(want))});
            }
        }
        EXPECT_LE(worst, 12) << "the crop's pixels, turned, are not the master's";
    }

    // The imports asked for previews; the preview queue renders them.
    QElapsedTimer clock;
    clock.start();
    while ((!PreviewManager::instance()->completedVersions().contains(chart->id())
            || !PreviewManager::instance()->completedVersions().contains(photo->id()))
           && clock.elapsed() < 60000) {
        tasktest::drainNotifications();
        QThread::msleep(10);
    }
    EXPECT_TRUE(PreviewManager::instance()->completedVersions().contains(chart->id()));
    EXPECT_TRUE(PreviewManager::instance()->completedVersions().contains(photo->id()));
}

// A written file's bytes with its times of writing blanked: the EXIF
// ModifyDate and SubSecTime values (found as exiftool reports them) and the
// ICC header's creation date (bytes 24..35 of the profile).
QByteArray withoutWriteTimes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    const QJsonObject report = exiftoolReport(path, false);
    for (const char* key : {"IFD0:ModifyDate", "ExifIFD:SubSecTime", "ICC-header:ProfileDateTime"}) {
        QString value = report.value(QLatin1String(key)).toVariant().toString();
        if (value.isEmpty())
            continue;
        if (QLatin1String(key) == QLatin1String("ICC-header:ProfileDateTime")) {
            // Stored as six big-endian 16-bit numbers, not as text.
            const QStringList parts = value.split(QRegularExpression(QStringLiteral("[: ]")));
            QByteArray binary;
            for (const QString& part : parts) {
                const int number = part.toInt();
                binary.append(char(number >> 8)).append(char(number & 0xff));
            }
            const int at = bytes.indexOf(binary);
            if (at >= 0)
                bytes.replace(at, binary.size(), QByteArray(binary.size(), '\0'));
        } else {
            // EXIF text ends with a NUL; its first place is the tag's.
            const QByteArray text = value.toLatin1() + '\0';
            const int at = bytes.indexOf(text);
            if (at >= 0)
                bytes.replace(at, text.size(), QByteArray(text.size(), '#'));
        }
    }
    return bytes;
}

const char* const kBatchChildFolder = "ZANDREL_BATCH_OUT";

TEST_F(BatchExport, WorkerCountNeverChangesAWrittenFile)
{
    const QString childFolder = QString::fromLocal8Bit(qgetenv(kBatchChildFolder));
    if (!childFolder.isEmpty()) {
        auto* jpeg = new FileOutputFormat;
        jpeg->renameTemplate = BString(QStringLiteral("[oname]_web"));
        jpeg->quality = 90;
        jpeg->outputProfilePath = BString(QStringLiteral("srgb.icm"));
        auto* tiff = new FileOutputFormat;
        tiff->renameTemplate = BString(QStringLiteral("[oname]_print"));
        tiff->fileFormat = OutputFormat::eTif16;
        tiff->outputProfilePath = BString(QStringLiteral("Adobe.icm"));
        tiff->resizeMode = OutputFormat::eFitLongShort;
        tiff->size = QSize(700, 500);
        m_queue->outputs << jpeg << tiff;
        const ChartShape shapes[] = {{1200, 800, false, false}, {601, 947, false, true}, {2048, 40, false, false}};
        m_queue->setPaused(true);
        int n = 0;
        for (const ChartShape& shape : shapes) {
            const Version v = chartVersion(QStringLiteral("batch%1.dng").arg(n++), shape);
            ASSERT_TRUE(v);
            BatchItem* item = itemFor(v->id(), QStringLiteral("Workers"));
            item->destinationFolder = BString(childFolder);
            m_queue->queueItem(item);
        }
        m_queue->setPaused(false);
        BatchControllerAsset::instance()->queueChanged();
        ASSERT_TRUE(waitForSummaries(1, 240000));
        EXPECT_FALSE(m_errors.first()) << m_summaries.first().toStdString();
        return;
    }
    QStringList folders;
    for (const char* cores : {"1", "8"}) {
        const QString folder = QDir(outputFolder()).filePath(QStringLiteral("cores%1").arg(QLatin1String(cores)));
        ASSERT_TRUE(QDir().mkpath(folder));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORES"), QString::fromLatin1(cores));
        env.insert(QString::fromLatin1(kBatchChildFolder), folder);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=BatchExport.WorkerCountNeverChangesAWrittenFile")});
        ASSERT_TRUE(child.waitForFinished(300000));
        const QByteArray log = child.readAll();
        ASSERT_EQ(child.exitCode(), 0) << cores << " workers:\n" << log.right(4000).toStdString();
        folders << folder;
    }
    const QStringList names = QDir(folders.first()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 6) << names.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(QDir(folders.last()).entryList(QDir::Files, QDir::Name), names);
    for (const QString& name : names) {
        const QString one = QDir(folders.first()).filePath(name);
        const QString eight = QDir(folders.last()).filePath(name);
        const bool jpeg = name.contains(QLatin1String("_web"));
        const Decoded a = jpeg ? readJpegFile(one) : readTiffFile(one);
        const Decoded b = jpeg ? readJpegFile(eight) : readTiffFile(eight);
        EXPECT_EQ(a.warnings + a.errors + b.warnings + b.errors, 0) << name.toStdString();
        EXPECT_GT(a.width * a.height, 0) << name.toStdString();
        EXPECT_TRUE(a.samples == b.samples) << name.toStdString() << ": pixels differ between 1 and 8 workers";
        EXPECT_FALSE(a.icc.isEmpty()) << name.toStdString();
        EXPECT_TRUE(withoutWriteTimes(one) == withoutWriteTimes(eight))
            << name.toStdString() << ": bytes differ between 1 and 8 workers beyond the times of writing";
    }
}

} // namespace
