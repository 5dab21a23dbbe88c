#include "PrintTestSupport.h"

#include "core/base/BSettings.h"
#include "ui/print/PrintQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QVector>

#include <gtest/gtest.h>

#include <memory>

namespace {

using printtest::PrintFixture;

class PrintQueueFileTest : public PrintFixture
{
protected:
    QString queueFile(const char* name) const { return layoutsFolder() + QLatin1Char('/') + QLatin1String(name); }
    std::unique_ptr<PrintQueue> load(const QByteArray& text)
    {
        const QString path = queueFile("read.queue");
        writeText(path, text);
        return std::unique_ptr<PrintQueue>(PrintQueue::loadQueue(path));
    }
    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(PrintQueueFileTest, EverySettingSurvivesASaveAndALoad)
{
    PrintQueue queue(BString("Proofs"));
    queue.setName(QStringLiteral("Proofs"));
    queue.setHotkey(QKeySequence(QStringLiteral("Ctrl+Shift+P")));
    queue.changeFormat(PrintQueue::eContact);
    queue.settingsMode = 3;
    queue.settingsFile = QStringLiteral("/pictures/look.xmp");
    const QString profile = m_dir.filePath(QStringLiteral("system/Profiles/print.icc"));
    writeText(profile, "icc");
    queue.profileFile = profile;
    queue.ignoreCrop = true;
    queue.preserveCrop = true;
    queue.setContinuousPrinting(true);
    queue.dpi = 72;
    queue.presets = QStringLiteral("presets/a,presets/b");
    queue.printerName = QStringLiteral("Photo R3000");
    queue.copies = 3;
    queue.colorMode = 0;
    queue.paperSource = 4;
    queue.orientation = 1;
    queue.pageSize = 2;
    queue.paperWidth = 8.5;
    queue.paperHeight = 11;
    queue.setMargins(0.25, 0.5, 0.75, 1);
    queue.fileOutput = true;
    queue.fileName = m_dir.filePath(QStringLiteral("out.pdf"));
    static_cast<ContactPrintFormat*>(queue.format(PrintQueue::eContact))->caption = QStringLiteral("[Title]");
    static_cast<NxMPrintFormat*>(queue.format(PrintQueue::eNxM))->rows = 3;
    ASSERT_TRUE(queue.saveQueue());
    const QString path = queueFile("Proofs.queue");
    ASSERT_EQ(queue.queueFilePath(), path);
    EXPECT_TRUE(readAll(path).contains("margins=0.25, 0.5, 0.75, 1\n"));
    EXPECT_TRUE(readAll(path).contains("papersize=8.5, 11\n"));

    std::unique_ptr<PrintQueue> back(PrintQueue::loadQueue(path));
    EXPECT_EQ(back->name(), QStringLiteral("Proofs"));
    EXPECT_EQ(back->names(), QVector<QString>(6, QStringLiteral("Proofs")).toList());
    EXPECT_EQ(back->hotkey(), QKeySequence(QStringLiteral("Ctrl+Shift+P")));
    EXPECT_EQ(back->formatIndex(), PrintQueue::eContact);
    EXPECT_EQ(back->settingsMode, 3);
    EXPECT_EQ(back->settingsFile, queue.settingsFile);
    EXPECT_EQ(back->profileFile, profile);
    EXPECT_TRUE(back->ignoreCrop);
    EXPECT_FALSE(back->preserveRotation);
    EXPECT_TRUE(back->preserveCrop);
    EXPECT_TRUE(back->continuousPrinting());
    EXPECT_FALSE(back->partialPage());
    EXPECT_EQ(back->dpi, 72);
    EXPECT_EQ(back->presets, queue.presets);
    EXPECT_EQ(back->printerName, queue.printerName);
    EXPECT_EQ(back->copies, 3);
    EXPECT_EQ(back->colorMode, 0);
    EXPECT_EQ(back->paperSource, 4);
    EXPECT_EQ(back->orientation, 1);
    EXPECT_EQ(back->pageSize, 2);
    EXPECT_DOUBLE_EQ(back->paperWidth, 8.5);
    EXPECT_DOUBLE_EQ(back->paperHeight, 11);
    double l, t, r, b;
    back->getMargins(l, t, r, b);
    EXPECT_DOUBLE_EQ(l, 0.25);
    EXPECT_DOUBLE_EQ(t, 0.5);
    EXPECT_DOUBLE_EQ(r, 0.75);
    EXPECT_DOUBLE_EQ(b, 1);
    EXPECT_TRUE(back->fileOutput);
    EXPECT_EQ(back->fileName, queue.fileName);
    EXPECT_EQ(static_cast<ContactPrintFormat*>(back->format(PrintQueue::eContact))->caption, QStringLiteral("[Title]"));
    EXPECT_EQ(static_cast<NxMPrintFormat*>(back->format(PrintQueue::eNxM))->rows, 3);

    // A second save writes the same text.
    const QByteArray first = readAll(path);
    ASSERT_TRUE(back->saveQueue());
    EXPECT_EQ(readAll(path).toStdString(), first.toStdString());
}

TEST_F(PrintQueueFileTest, ValuesOutOfRangeAndMissingKeysAreReplacedOnLoad)
{
    struct Case
    {
        const char* what;
        QByteArray text;
        std::function<void(PrintQueue&)> check;
    } cases[] = {
        {"no formattype: fixed size", "[queue]\ndpi=300\n",
         [](PrintQueue& q) { EXPECT_EQ(q.formatIndex(), PrintQueue::eFixed); }},
        {"an unknown formattype: custom", "[queue]\nformattype=grid\n",
         [](PrintQueue& q) { EXPECT_EQ(q.formatIndex(), PrintQueue::eCustom); }},
        {"copies 0", "[printer]\ncopies=0\n", [](PrintQueue& q) { EXPECT_EQ(q.copies, 1); }},
        {"colormode 5", "[printer]\ncolormode=5\n", [](PrintQueue& q) { EXPECT_EQ(q.colorMode, 1); }},
        {"papersource 13", "[printer]\npapersource=13\n", [](PrintQueue& q) { EXPECT_EQ(q.paperSource, 6); }},
        {"orientation -1", "[printer]\norientation=-1\n", [](PrintQueue& q) { EXPECT_EQ(q.orientation, 0); }},
        {"pagesize 31", "[printer]\npagesize=31\n", [](PrintQueue& q) { EXPECT_EQ(q.pageSize, 30); }},
        {"dpi 72 stays", "[queue]\ndpi=72\n", [](PrintQueue& q) { EXPECT_EQ(q.dpi, 72); }},
        {"dpi 71", "[queue]\ndpi=71\n", [](PrintQueue& q) { EXPECT_EQ(q.dpi, 300); }},
        {"dpi not a number", "[queue]\ndpi=many\n", [](PrintQueue& q) { EXPECT_EQ(q.dpi, 300); }},
        {"papersize with one number", "[printer]\npapersize=8.5\n",
         [](PrintQueue& q) {
             EXPECT_EQ(q.paperWidth, -1);
             EXPECT_EQ(q.paperHeight, -1);
         }},
        {"papersize with spaces and a word", "[printer]\npapersize= 8.5 , wide\n",
         [](PrintQueue& q) {
             EXPECT_EQ(q.paperWidth, 8.5);
             EXPECT_EQ(q.paperHeight, 0);
         }},
        {"margins with three numbers", "[printer]\nmargins=1, 2, 3\n",
         [](PrintQueue& q) {
             double l, t, r, b;
             q.getMargins(l, t, r, b);
             EXPECT_EQ(l + t + r + b, 0);
         }},
        {"settings file", "[queue]\nsettings=file\n", [](PrintQueue& q) { EXPECT_EQ(q.settingsMode, 3); }},
        {"settings unknown", "[queue]\nsettings=other\n", [](PrintQueue& q) { EXPECT_EQ(q.settingsMode, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<PrintQueue> queue = load(c.text);
        c.check(*queue);
    }
}

TEST_F(PrintQueueFileTest, ProfilesFallBackToTheShippedSRGB)
{
    const QString srgb = m_dir.filePath(QStringLiteral("system/Profiles/srgb.icm"));
    for (const char* value : {"", "sRGB", " sRGB ", "/no/such/profile.icc"}) {
        std::unique_ptr<PrintQueue> queue = load(QByteArray("[queue]\nprofilefile=") + value + "\n");
        EXPECT_EQ(queue->profileFile, srgb) << value;
    }
}

TEST_F(PrintQueueFileTest, TheNameIsTheCurrentLanguagesOnly)
{
    const QByteArray text = "[queue]\nname-en=Proofs\n";
    globals->language = 1;
    EXPECT_EQ(load(text)->name(), QString(""));
    globals->language = 0;
    EXPECT_EQ(load(text)->name(), QStringLiteral("Proofs"));
    // A file that cannot be read leaves the construction values.
    std::unique_ptr<PrintQueue> missing(PrintQueue::loadQueue(queueFile("missing.queue")));
    EXPECT_EQ(missing->name(), QStringLiteral("default"));
    EXPECT_EQ(missing->formatIndex(), PrintQueue::eFixed);
    EXPECT_EQ(missing->dpi, 300);
}

TEST_F(PrintQueueFileTest, ASaveHoldsExactlyItsKeysAndAFailedSaveKeepsWhatWasThere)
{
    const QString path = queueFile("Hand.queue");
    writeText(path, "[queue]\nname-en=Hand\nhandmade=yes\n[extra]\nkey=1\n");
    std::unique_ptr<PrintQueue> queue(PrintQueue::loadQueue(path));
    ASSERT_TRUE(queue->saveQueue());
    const QByteArray text = readAll(path);
    EXPECT_FALSE(text.contains("handmade"));
    EXPECT_FALSE(text.contains("[extra]"));
    EXPECT_TRUE(text.contains("[nxm]"));

    // A rename moves the file once the new one is written.
    queue->setName(QStringLiteral("Renamed"));
    ASSERT_TRUE(queue->saveQueue());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(queueFile("Renamed.queue")));

    // The new name's folder cannot be made (its parent is a file): false,
    // and the old file stays.
    globals->userHome = BString(queueFile("Renamed.queue"));
    queue->setName(QStringLiteral("Third"));
    EXPECT_FALSE(queue->saveQueue());
    globals->userHome = BString(userFolder());
    EXPECT_TRUE(QFileInfo::exists(queueFile("Renamed.queue")));
    EXPECT_EQ(readAll(queueFile("Renamed.queue")).count("Renamed"), 6);
}

TEST_F(PrintQueueFileTest, QueueNamesStayOneFileInsideTheLayoutsFolder)
{
    for (const char* name : {"../x", "a/b", "..", ".", "/etc/passwd", "a\\b"}) {
        const QString path = PrintQueue::buildFilename(QString::fromUtf8(name));
        ASSERT_FALSE(path.isEmpty()) << name;
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(layoutsFolder()).absoluteFilePath()) << name;
        EXPECT_TRUE(path.endsWith(QStringLiteral(".queue"))) << name;
    }
    EXPECT_TRUE(PrintQueue::buildFilename(QString()).isEmpty());
    PrintQueue unnamed{BString(QString())};
    EXPECT_FALSE(unnamed.saveQueue());
}

TEST_F(PrintQueueFileTest, CorruptTruncatedAndOversizedFilesLoadWithinTheirRanges)
{
    PrintQueue queue(BString("Full"));
    queue.paperWidth = 8.5;
    queue.paperHeight = 11;
    queue.fileOutput = true;
    queue.fileName = m_dir.filePath(QStringLiteral("o.pdf"));
    ASSERT_TRUE(queue.saveQueue());
    const QByteArray good = readAll(queueFile("Full.queue"));
    QRandomGenerator random(163);
    for (int round = 0; round < 200; ++round) {
        QByteArray text = good.left(int(random.bounded(good.size() + 1)));
        const int flips = int(random.bounded(8));
        for (int f = 0; f < flips && !text.isEmpty(); ++f)
            text[int(random.bounded(text.size()))] = char(random.bounded(256));
        std::unique_ptr<PrintQueue> back = load(text);
        EXPECT_GE(back->copies, 1) << round;
        EXPECT_GE(back->dpi, 72) << round;
        EXPECT_GE(back->formatIndex(), 0) << round;
        EXPECT_LE(back->formatIndex(), 3) << round;
        EXPECT_TRUE(back->colorMode == 0 || back->colorMode == 1) << round;
        EXPECT_TRUE(back->orientation == 0 || back->orientation == 1) << round;
        EXPECT_LE(back->paperSource, 12) << round;
        EXPECT_LE(back->pageSize, 30) << round;
    }
    // A file far beyond any queue file's size is not read.
    QByteArray huge = "[queue]\nname-en=Huge\n";
    huge += QByteArray(2 << 20, 'x');
    std::unique_ptr<PrintQueue> big = load(huge);
    EXPECT_EQ(big->name(), QStringLiteral("default"));
}

TEST_F(PrintQueueFileTest, StartUpListsTheFolderByNameThenTheBuiltInQueue)
{
    PrintQueue::queues().clear();
    PrintQueue::loadAllQueues();
    ASSERT_EQ(PrintQueue::queues().size(), 1);
    FilePrintBatch* builtin = FilePrintBatch::instance();
    EXPECT_EQ(PrintQueue::queues().last(), builtin);
    EXPECT_EQ(builtin->name(), QStringLiteral("Print"));
    EXPECT_TRUE(builtin->hotkey().isEmpty());
    EXPECT_FALSE(builtin->isOnHeap());
    EXPECT_EQ(builtin->queueFilePath(), userFolder() + QStringLiteral("/Print.queue"));

    writeText(queueFile("b.queue"), "[queue]\nname-en=Bee\n");
    writeText(queueFile("A.queue"), "[queue]\nname-en=Ay\n");
    writeText(queueFile("c.txt"), "[queue]\nname-en=Not\n");
    PrintQueue::queues().clear();
    PrintQueue::loadAllQueues();
    QList<PrintQueue*> list = PrintQueue::queues();
    // The hotkey lists leave the built-in queue out.
    EXPECT_EQ(PrintQueue::userQueues(), (QList<Queue*>{list.at(0), list.at(1)}));
    PrintQueue::queues().clear();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.at(0)->name(), QStringLiteral("Ay"));
    EXPECT_EQ(list.at(1)->name(), QStringLiteral("Bee"));
    EXPECT_TRUE(list.at(0)->isOnHeap());
    EXPECT_EQ(list.at(2), builtin);
    delete list.at(0);
    delete list.at(1);
}

} // namespace
