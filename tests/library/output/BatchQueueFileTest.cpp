// Batch queue files: a queue with every kind of output written and read back,
// the reader's defaults and its tolerance of damaged files, a rewrite that
// drops what the queue no longer has, a failed write that keeps the old file,
// and the registry filled at start-up.
#include "library/output/BatchQueue.h"

#include "common/TestSupport.h"
#include "core/state/Globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

class BatchQueueFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_saved = globals;
        m_globals = std::make_unique<Globals>();
        m_globals->userHome = BString(m_home.path());
        globals = m_globals.get();
    }
    void TearDown() override
    {
        BatchQueue::setBuiltinQueues({});
        globals = m_saved;
    }

    QString batches() const { return m_home.path() + QStringLiteral("/batches"); }
    void writeFile(const QString& name, const QByteArray& text)
    {
        QDir().mkpath(batches());
        QFile file(batches() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_home;
    std::unique_ptr<Globals> m_globals;
    Globals* m_saved = nullptr;
};

TEST_F(BatchQueueFileTest, EveryKindOfOutputReadsBackAsWritten)
{
    BatchQueue queue(BString("Web"));
    queue.setName(QStringLiteral("Web"));
    queue.setHotkey(QKeySequence(QStringLiteral("Ctrl+Shift+W")));
    queue.dstDir = BString(QStringLiteral("/tmp/out dir"));
    queue.dstDirMode = BatchQueue::eAskOnce;
    queue.settingsMode = 3;
    queue.forcedMipLevel = 1;
    queue.preserveCrop = false;

    auto* file = new FileOutputFormat;
    file->renameTemplate = BString(QStringLiteral("[vname]_web[ext]"));
    file->fileFormat = OutputFormat::eTif16;
    file->size = QSize(800, 600);
    file->resizeMode = OutputFormat::eFitLongShort;
    file->outputSharpRad = 1.25f;
    file->presets = QStringList{QStringLiteral("a/b"), QStringLiteral("c")};
    file->outputProfilePath = BString(QStringLiteral("Adobe.icm")); // built in, no file needed
    file->askForJob = true;
    file->embedIPTC = false;
    auto* gallery = new GalleryOutputFormat;
    gallery->fileFormat = OutputFormat::eTif16; // a gallery shows JPEGs whatever it says
    gallery->galleryStyle = GalleryOutputFormat::eGrid;
    gallery->thumbSize = QSize(90, 70);
    gallery->galleryTitle = BString(QStringLiteral("Line\nbreak \\ and slash"));
    auto* copy = new CopyOutputFormat;
    copy->removeOriginal = true;
    copy->importAfterCopy = true;
    copy->importSettings.LibraryUuid = QStringLiteral("{00000000-0000-0000-0000-000000000007}");
    copy->importSettings.FolderTemplate = QStringLiteral("[year]/[month]");
    auto* exif = new ExifOutputFormat;
    exif->exifFormat = 2;
    exif->headers = true;
    queue.outputs << file << gallery << copy << exif;
    ASSERT_TRUE(queue.saveQueue());
    EXPECT_TRUE(queue.askForJob);

    std::unique_ptr<BatchQueue> back(BatchQueue::loadQueue(BatchQueue::buildFilename(QStringLiteral("Web"))));
    EXPECT_EQ(back->name(), QStringLiteral("Web"));
    EXPECT_EQ(back->names, queue.names);
    EXPECT_EQ(back->hotkey(), QKeySequence(QStringLiteral("Ctrl+Shift+W")));
    EXPECT_EQ(back->dstDir.toQString(), queue.dstDir.toQString());
    EXPECT_EQ(back->dstDirMode, quint32(BatchQueue::eAskOnce));
    EXPECT_EQ(back->settingsMode, 3u);
    EXPECT_EQ(back->forcedMipLevel, 1u);
    EXPECT_FALSE(back->preserveCrop);
    EXPECT_TRUE(back->askForJob);
    ASSERT_EQ(back->outputs.size(), 4);

    const auto* f = static_cast<const FileOutputFormat*>(back->outputs[0]);
    ASSERT_EQ(f->getType(), OutputFormat::eFile);
    EXPECT_EQ(f->renameTemplate.toQString(), file->renameTemplate.toQString());
    EXPECT_EQ(f->fileFormat, int(OutputFormat::eTif16));
    EXPECT_EQ(f->size, QSize(800, 600));
    EXPECT_EQ(f->resizeMode, int(OutputFormat::eFitLongShort));
    EXPECT_FLOAT_EQ(f->outputSharpRad, 1.25f);
    EXPECT_EQ(f->presets, file->presets);
    EXPECT_EQ(f->outputProfilePath.toQString(), QStringLiteral("Adobe.icm"));
    EXPECT_TRUE(f->askForJob);
    EXPECT_FALSE(f->embedIPTC);
    EXPECT_TRUE(f->embedXMP);

    const auto* g = static_cast<const GalleryOutputFormat*>(back->outputs[1]);
    ASSERT_EQ(g->getType(), OutputFormat::eGallery);
    EXPECT_EQ(g->fileFormat, int(OutputFormat::eJpeg));
    EXPECT_EQ(g->galleryStyle, int(GalleryOutputFormat::eGrid));
    EXPECT_EQ(g->thumbSize, QSize(90, 70));
    EXPECT_EQ(g->previewSize, QSize(-1, -1));
    EXPECT_EQ(g->galleryTitle.toQString(), gallery->galleryTitle.toQString());
    EXPECT_EQ(g->presets, QStringList{QString()}) << "an empty list reads as one empty name";

    const auto* c = static_cast<const CopyOutputFormat*>(back->outputs[2]);
    ASSERT_EQ(c->getType(), OutputFormat::eCopy);
    EXPECT_TRUE(c->removeOriginal);
    EXPECT_TRUE(c->importAfterCopy);
    EXPECT_EQ(c->importSettings, copy->importSettings);

    const auto* e = static_cast<const ExifOutputFormat*>(back->outputs[3]);
    ASSERT_EQ(e->getType(), OutputFormat::eExif);
    EXPECT_EQ(e->exifFormat, 2);
    EXPECT_TRUE(e->headers);
}

TEST_F(BatchQueueFileTest, DamagedAndSparseFilesReadWithTheReadersDefaults)
{
    writeFile(QStringLiteral("Sparse.batch"),
              "[batch]\nname-en=Sparse\n\n"
              "[output1]\ntype=null\nquality=12\n\n"
              "[output2]\ntype=file\nquality=70\noutputProfilePath=/no/such/profile.icc\nnewscalemode=7\n"
              "enabled=maybe\n\n"
              "[output4]\ntype=file\n\n");
    std::unique_ptr<BatchQueue> queue(BatchQueue::loadQueue(batches() + QStringLiteral("/Sparse.batch")));
    EXPECT_EQ(queue->name(), QStringLiteral("Sparse"));
    EXPECT_EQ(queue->dstDirMode, quint32(BatchQueue::eAsk)) << "no dstdirmode is ask";
    EXPECT_EQ(queue->filterString, QString(""));
    EXPECT_FALSE(queue->preserveCrop);
    EXPECT_FALSE(queue->preserveRotation);
    EXPECT_EQ(queue->forcedMipLevel, 2u);
    // "null" is skipped, section 3 is missing: output 4 is never reached.
    ASSERT_EQ(queue->outputs.size(), 1);
    const auto* file = static_cast<const FileOutputFormat*>(queue->outputs[0]);
    EXPECT_EQ(file->quality, 70);
    EXPECT_EQ(file->dpi, 150);
    EXPECT_EQ(file->resizeMode, int(OutputFormat::eFullSize));
    EXPECT_FALSE(file->enabled);
    EXPECT_EQ(file->externalViewerArgs.toQString(), QStringLiteral("%1"));
    EXPECT_EQ(file->outputProfileName.toQString(), QStringLiteral("sRGB"));
    EXPECT_EQ(file->outputProfilePath.toQString(), QStringLiteral("srgb.icm"));

    std::unique_ptr<BatchQueue> missing(BatchQueue::loadQueue(batches() + QStringLiteral("/None.batch")));
    EXPECT_EQ(missing->name(), QStringLiteral("default"));
    EXPECT_TRUE(missing->outputs.isEmpty());
}

TEST_F(BatchQueueFileTest, ARewriteDropsOldSectionsAndAFailedOneKeepsTheFile)
{
    BatchQueue queue(BString("Two"));
    queue.setName(QStringLiteral("Two"));
    auto* copy = new CopyOutputFormat;
    copy->promptForLibrary = true;
    copy->importSettings.LibraryUuid = QStringLiteral("{00000000-0000-0000-0000-000000000009}");
    copy->importSettings.LibraryID = 5;
    queue.outputs << new FileOutputFormat << copy;
    ASSERT_TRUE(queue.saveQueue());
    EXPECT_TRUE(copy->importSettings.LibraryUuid.isEmpty()) << "asked at each send, so not remembered";
    EXPECT_EQ(copy->importSettings.LibraryID, 0u);

    delete queue.outputs.takeLast();
    ASSERT_TRUE(queue.saveQueue());
    const QString path = BatchQueue::buildFilename(QStringLiteral("Two"));
    const QByteArray text = readAll(path);
    EXPECT_TRUE(text.contains("[output1]"));
    EXPECT_FALSE(text.contains("[output2]"));

    // A queue whose file cannot be replaced (a folder holds its name, which
    // even root cannot overwrite with a file) reports it and loses nothing.
    BatchQueue blocked(BString("Blocked"));
    blocked.setName(QStringLiteral("Blocked"));
    const QString blockedPath = BatchQueue::buildFilename(QStringLiteral("Blocked"));
    ASSERT_TRUE(QDir().mkpath(blockedPath));
    writeFile(QStringLiteral("Blocked.batch/kept"), "kept");
    EXPECT_FALSE(blocked.saveQueue());
    EXPECT_EQ(readAll(blockedPath + QStringLiteral("/kept")), QByteArray("kept"));
    EXPECT_EQ(readAll(path), text);
}

// Names typed by a user or carried by another queue file: each is saved to
// one file directly in the queue folder and reads back as itself, or the
// save fails; nothing is ever written or removed outside the folder.
TEST_F(BatchQueueFileTest, HostileNamesStayOneFileInTheQueueFolder)
{
    const struct
    {
        const char* name;
        QString text;
        bool saved;
    } cases[] = {
        {"plain", QStringLiteral("Web"), true},
        {"parent steps", QStringLiteral("../../escaped"), true},
        {"absolute", QStringLiteral("/tmp/abs"), true},
        {"dot", QStringLiteral("."), true},
        {"dot dot", QStringLiteral(".."), true},
        {"hidden", QStringLiteral(".hidden"), true},
        {"the store's reserved", QStringLiteral("a=b\\c%41"), true},
        {"control characters", QStringLiteral("line\nfeed\r\ttab\x01"), true},
        {"non-ASCII", QString::fromUtf8("Grüße 日本"), true},
        {"255 bytes with the suffix", QString(255 - 6, QLatin1Char('x')), true},
        {"one byte more", QString(255 - 5, QLatin1Char('x')), false},
        {"a lone surrogate", QString(QChar(0xd800)), false},
        {"empty", QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(batches()).removeRecursively();
        BatchQueue queue(BString("Q"));
        queue.names = {c.text};
        queue.outputs.append(new FileOutputFormat);
        EXPECT_EQ(queue.saveQueue(), c.saved);
        const QStringList inside = QDir(batches()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // Nothing beside the queue folder in the user folder.
        EXPECT_EQ(QDir(m_home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  c.saved ? QStringList{QStringLiteral("batches")} : QStringList{});
        if (!c.saved) {
            EXPECT_TRUE(inside.isEmpty());
            continue;
        }
        ASSERT_EQ(inside.size(), 1);
        const QString path = batches() + QLatin1Char('/') + inside.first();
        EXPECT_EQ(path, queue.queueFilePath());
        EXPECT_TRUE(inside.first().endsWith(QStringLiteral(".batch")));
        BatchQueue back(BString("B"));
        BatchQueue::loadQueue(path, &back);
        EXPECT_EQ(back.names.value(0), c.text);
        EXPECT_EQ(back.outputs.size(), 1);
        queue.deleteQueue();
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

TEST_F(BatchQueueFileTest, StartUpRegistersTheFilesByNameThenTheBuiltInQueues)
{
    BatchQueue preview(BString("Preview"));
    BatchQueue exportQueue(BString("Export"));
    BatchQueue::setBuiltinQueues({&preview, &exportQueue});
    BatchQueue::loadAllQueues();
    EXPECT_EQ(globals->batchQueues(), (QList<BatchQueue*>{&preview, &exportQueue})) << "no batches folder";

    Globals fresh;
    fresh.userHome = BString(m_home.path());
    globals = &fresh;
    writeFile(QStringLiteral("b.batch"), "[batch]\nname-en=Bee\n\n");
    writeFile(QStringLiteral("A.batch"), "[batch]\nname-en=Ay\n\n");
    writeFile(QStringLiteral("c.batch"), "[batch]\nname-de=Nur deutsch\n\n");
    writeFile(QStringLiteral("d.txt"), "[batch]\nname-en=Not a queue\n\n");
    BatchQueue::loadAllQueues();
    const QList<BatchQueue*> queues = fresh.batchQueues();
    ASSERT_EQ(queues.size(), 4);
    EXPECT_EQ(queues[0]->name(), QStringLiteral("Ay"));
    EXPECT_EQ(queues[1]->name(), QStringLiteral("Bee"));
    EXPECT_EQ(queues[2], &preview);
    EXPECT_EQ(queues[3], &exportQueue);
    EXPECT_TRUE(BatchQueue::isExcluded(&preview));
    EXPECT_FALSE(BatchQueue::isExcluded(queues[0]));
    EXPECT_FALSE(BatchQueue::isExcluded(nullptr));
    delete queues[0];
    delete queues[1];
    globals = m_globals.get();
}

// The settings files of the menu's export, copy, gallery and download
// commands that a new user folder starts with.
TEST_F(BatchQueueFileTest, ShippedBuiltinQueueFilesReadAsMeant)
{
    const QString shipped = testsupport::sourceDir() + QStringLiteral("/resources/defaults/");
    struct Case
    {
        const char* file;
        const char* name;
        int type;
        const char* rename;
        quint32 dstDirMode;
        const char* dstDir;
    } cases[] = {
        {"ExportFiles.batch", "Export Files", OutputFormat::eFile, "[oname]", BatchQueue::eRelative, "Exported"},
        {"MakeCopy.batch", "Make a Copy", OutputFormat::eCopy, "[oname][oext]", BatchQueue::eRelative, "Copies"},
        {"CreateGallery.batch", "Create a Web Gallery", OutputFormat::eGallery, "[oname]", BatchQueue::eRelative, "Gallery"},
        {"Download.batch", "Download", OutputFormat::eCopy, "[oname][oext]", BatchQueue::eAsk, ""},
    };
    for (const Case& c : cases) {
        std::unique_ptr<BatchQueue> queue(BatchQueue::loadQueue(shipped + QLatin1String(c.file)));
        EXPECT_EQ(queue->name(), QLatin1String(c.name)) << c.file;
        EXPECT_EQ(queue->dstDirMode, c.dstDirMode) << c.file;
        EXPECT_EQ(queue->dstDir.toQString(), QLatin1String(c.dstDir)) << c.file;
        EXPECT_TRUE(queue->hotkey().isEmpty()) << c.file;
        ASSERT_EQ(queue->outputs.size(), 1) << c.file;
        const OutputFormat* output = queue->outputs.first();
        EXPECT_EQ(output->getType(), c.type) << c.file;
        EXPECT_TRUE(output->enabled) << c.file;
        EXPECT_EQ(output->renameTemplate.toQString(), QLatin1String(c.rename)) << c.file;
        if (c.type == OutputFormat::eCopy) {
            const auto* copy = static_cast<const CopyOutputFormat*>(output);
            const bool download = QLatin1String(c.file) == QLatin1String("Download.batch");
            EXPECT_EQ(copy->importAfterCopy, download) << c.file;
            EXPECT_EQ(copy->promptForLibrary, download) << c.file;
            EXPECT_FALSE(copy->removeOriginal) << c.file;
            continue;
        }
        const auto* file = static_cast<const FileOutputFormat*>(output);
        EXPECT_EQ(file->fileFormat, int(OutputFormat::eJpeg)) << c.file;
        EXPECT_EQ(file->outputProfileName.toQString(), QStringLiteral("sRGB")) << c.file;
        EXPECT_TRUE(file->embedExif && file->embedXMP && file->embedIPTC && file->embedProfile && file->embedCopyright)
            << c.file;
        if (c.type == OutputFormat::eFile) {
            EXPECT_EQ(file->quality, 90);
            EXPECT_EQ(file->resizeMode, int(OutputFormat::eFullSize));
        } else {
            const auto* gallery = static_cast<const GalleryOutputFormat*>(output);
            EXPECT_EQ(gallery->resizeMode, int(OutputFormat::eFitWidthHeight));
            EXPECT_EQ(gallery->size, QSize(640, 480));
            EXPECT_EQ(gallery->thumbSize, QSize(64, 64));
            EXPECT_EQ(gallery->previewSize, QSize(320, 240));
        }
    }
}

} // namespace
