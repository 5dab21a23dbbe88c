#include "PrintRenderFixture.h"

#include "TaskTestSupport.h"
#include "ui/print/PrintController.h"
#include "ui/print/PrintProgressDialog.h"
#include "ui/print/PrintProgressWidget.h"
#include "image/TileSize.h"
#include "tasks/assets/AssetRequestor.h"
#include "ui/print/PrintPageAsset.h"
#include "SettingsTestSupport.h"
#include "core/base/XQString.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdlib>

#include <string>

namespace {

using printtest::havePoppler;
using printtest::meanColour;
using printtest::pdfInfo;
using printtest::PrintRenderFixture;

class PrintControllerTest : public PrintRenderFixture
{
protected:
    void SetUp() override
    {
        PrintRenderFixture::SetUp();
        if (!havePoppler())
            GTEST_SKIP() << "poppler-utils (pdfinfo, pdftoppm) are needed to read the printed pages";
        m_wide = catalogued(QStringLiteral("wide.jpg"),
                            printtest::twoColourJpeg(600, 300, QColor(220, 40, 40), QColor(40, 40, 220)));
        ASSERT_TRUE(m_wide);
    }

    // Print and resume: what the dialog's Print button does.
    void print(PrintQueue* queue)
    {
        queue->hitPrintButton();
        queue->doPause();
    }
    bool runUntilComplete(PrintQueue* queue)
    {
        const QString done = QStringLiteral("Print batch \"%1\" complete.").arg(queue->name());
        return runUntil([&] { return m_messages.contains(done); }) && runUntilIdle();
    }

    Version m_wide;
};

TEST_F(PrintControllerTest, EveryPageToAPrinterIsAJobOfItsOwnNamedAfterTheQueue)
{
    PrintQueue* queue = nupQueue(QStringLiteral("Proofs"), 1, 1);
    for (int i = 0; i < 3; ++i)
        queueVersion(queue, m_wide, QStringLiteral("wide %1").arg(i));
    print(queue);
    ASSERT_TRUE(runUntilComplete(queue));
    ASSERT_EQ(m_printers.jobs.size(), 3);
    for (const QString& job : qAsConst(m_printers.jobs)) {
        const QMap<QString, QString> info = pdfInfo(job);
        EXPECT_EQ(info.value(QStringLiteral("Title")), QStringLiteral("Proofs")) << job.toStdString();
        EXPECT_EQ(info.value(QStringLiteral("Pages")), QStringLiteral("1"));
        EXPECT_TRUE(info.value(QStringLiteral("Creator")).startsWith(QStringLiteral("Zandrel 2")));
        EXPECT_TRUE(info.value(QStringLiteral("Page size")).startsWith(QStringLiteral("612 x 792 pts")));
    }
    EXPECT_EQ(queue->totalCount(), 0);
    EXPECT_EQ(queue->completedCount(), 3);
    EXPECT_TRUE(queue->isPaused());
    EXPECT_TRUE(m_prompt.messages.isEmpty());
}

TEST_F(PrintControllerTest, ARunIntoAFileIsOnePdfAndTheNextRunTakesAFreeName)
{
    PrintQueue* queue = nupQueue(QStringLiteral("Sheets"), 2, 1, 72);
    queue->fileOutput = true;
    queue->fileName = m_dir.filePath(QStringLiteral("sheets.pdf"));
    for (int i = 0; i < 5; ++i)
        queueVersion(queue, m_wide, QStringLiteral("wide %1").arg(i));
    print(queue);
    ASSERT_TRUE(runUntilComplete(queue));
    EXPECT_TRUE(m_printers.jobs.isEmpty());
    const QMap<QString, QString> info = pdfInfo(queue->fileName);
    EXPECT_EQ(info.value(QStringLiteral("Pages")), QStringLiteral("3"));
    EXPECT_EQ(info.value(QStringLiteral("Title")), QStringLiteral("Sheets"));

    // The last page: one image in the upper cell, the lower one empty.
    QProcess render;
    render.start(QStandardPaths::findExecutable(QStringLiteral("pdftoppm")),
                 {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), QStringLiteral("3"),
                  QStringLiteral("-l"), QStringLiteral("3"), QStringLiteral("-singlefile"), QStringLiteral("-png"),
                  queue->fileName, m_dir.filePath(QStringLiteral("page3"))});
    ASSERT_TRUE(render.waitForFinished(60000));
    const QImage page(m_dir.filePath(QStringLiteral("page3.png")));
    ASSERT_EQ(page.size(), QSize(612, 792));
    const double d = 72 / 25.4;
    const PrintCell upper = queue->layout()->cells().at(0);
    const QRect cell(int(upper.rect.x() * d), int(upper.rect.y() * d), int(upper.rect.width() * d),
                     int(upper.rect.height() * d));
    // A 2:1 image fills the cell's width, centred vertically.
    const int top = cell.y() + (cell.height() - cell.width() / 2) / 2;
    const QColor left = meanColour(page, QRect(cell.x() + 10, top + 10, cell.width() / 2 - 20, cell.width() / 2 - 20));
    const QColor right =
        meanColour(page, QRect(cell.center().x() + 10, top + 10, cell.width() / 2 - 20, cell.width() / 2 - 20));
    EXPECT_GT(left.red(), left.blue() + 100);
    EXPECT_GT(right.blue(), right.red() + 100);
    const QRect lower = cell.translated(0, int(queue->layout()->cells().at(1).rect.y() * d) - cell.y());
    EXPECT_EQ(meanColour(page, lower.adjusted(5, 5, -5, -5)), QColor(Qt::white));
    page.save(QStringLiteral(ZANDREL_SCREENSHOT_DIR) + QStringLiteral("/print-pdftoppm-page3.png"));

    m_messages.clear();
    for (int i = 0; i < 2; ++i)
        queueVersion(queue, m_wide, QStringLiteral("again %1").arg(i));
    print(queue);
    ASSERT_TRUE(runUntilComplete(queue));
    EXPECT_EQ(pdfInfo(m_dir.filePath(QStringLiteral("sheets_1.pdf"))).value(QStringLiteral("Pages")),
              QStringLiteral("1"));
    EXPECT_EQ(pdfInfo(queue->fileName).value(QStringLiteral("Pages")), QStringLiteral("3"));
}

TEST_F(PrintControllerTest, APostScriptRunIsWrittenFromItsPdfWhenTheRunEnds)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftops")).isEmpty())
        GTEST_SKIP() << "pdftops is needed for PostScript";
    PrintQueue* queue = nupQueue(QStringLiteral("Post"), 1, 1, 72);
    queue->orientation = 1;
    queue->rebuildPrinter(false);
    queue->fileOutput = true;
    queue->fileName = m_dir.filePath(QStringLiteral("-print.ps"));
    for (int i = 0; i < 3; ++i)
        queueVersion(queue, m_wide, QStringLiteral("wide %1").arg(i));
    print(queue);
    ASSERT_TRUE(runUntilComplete(queue));
    QFile file(queue->fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("%!PS-Adobe"));
    EXPECT_TRUE(text.contains("%%Pages: 3"));
    EXPECT_TRUE(text.contains("%%DocumentMedia:") || text.contains("%%BoundingBox:"));
    EXPECT_TRUE(text.contains(" 792 612") || text.contains("792 612")) << "landscape letter";
    // Nothing is left beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("-print.ps*")}, QDir::Files),
              QStringList{QStringLiteral("-print.ps")});
}

TEST_F(PrintControllerTest, AFileThatCannotBeWrittenPausesTheQueueWithTheReason)
{
    PrintQueue* queue = nupQueue(QStringLiteral("Blocked"), 1, 1, 72);
    const QString blocker = m_dir.filePath(QStringLiteral("file"));
    QFile(blocker).open(QIODevice::WriteOnly);
    queue->fileOutput = true;
    queue->fileName = blocker + QStringLiteral("/out.pdf");
    queue->dialog();
    queueVersion(queue, m_wide, QStringLiteral("wide"));
    print(queue);
    ASSERT_TRUE(runUntil([&] { return !m_prompt.messages.isEmpty(); }));
    ASSERT_TRUE(runUntilIdle());
    ASSERT_EQ(m_prompt.messages.size(), 1);
    const QStringList lines = m_prompt.messages.first().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral("A printing error has occurred. Printing cancelled.")));
    EXPECT_EQ(lines.at(1), QStringLiteral("Perhaps you do not have write access to %1?").arg(queue->fileName));
    EXPECT_TRUE(queue->isPaused());
    EXPECT_EQ(queue->clearedToPrintCount(), 0);
    EXPECT_EQ(queue->waitingCount(), 1);
    EXPECT_EQ(queue->existingDialog()->form()->m_listView->topLevelItem(0)->text(1), QStringLiteral("batched"));
    EXPECT_TRUE(queue->existingDialog()->isVisible());
}

TEST_F(PrintControllerTest, AVersionThatCannotBeReadLeavesItsCellEmptyAndWaitsAgain)
{
    const Version doomed = catalogued(QStringLiteral("doomed.jpg"),
                                      printtest::twoColourJpeg(300, 300, QColor(40, 200, 40), QColor(40, 200, 40)));
    ASSERT_TRUE(doomed);
    PrintQueue* queue = nupQueue(QStringLiteral("Mixed"), 2, 1, 72);
    queue->fileOutput = true;
    queue->fileName = m_dir.filePath(QStringLiteral("mixed.pdf"));
    queueVersion(queue, m_wide, QStringLiteral("good"));
    PrintItem* bad = queueVersion(queue, doomed, QStringLiteral("bad"));
    bad->version = DbID(doomed->id().catalog(), doomed->id().row() + 1000);
    print(queue);
    ASSERT_TRUE(runUntil([&] { return !m_prompt.messages.isEmpty(); }));
    ASSERT_TRUE(runUntilIdle());
    EXPECT_TRUE(m_prompt.messages.first().contains(QStringLiteral("\nbad")));
    ASSERT_EQ(queue->waitingCount(), 1);
    EXPECT_EQ(queue->waitingItems().first(), bad);
    EXPECT_FALSE(bad->clearedToPrint);
    EXPECT_EQ(queue->completedCount(), 1);
    EXPECT_TRUE(queue->printingItems().isEmpty());
}

TEST_F(PrintControllerTest, ARenameOrADeleteDuringARunNeitherPrintsTwiceNorCrashes)
{
    PrintQueue* renamed = nupQueue(QStringLiteral("Print"), 1, 1, 72);
    for (int i = 0; i < 3; ++i)
        queueVersion(renamed, m_wide, QStringLiteral("wide %1").arg(i));
    print(renamed);
    ASSERT_TRUE(runUntil([&] { return m_printers.jobs.size() >= 1; }));
    renamed->setName(QStringLiteral("Renamed"));
    ASSERT_TRUE(runUntilComplete(renamed));
    EXPECT_EQ(m_printers.jobs.size(), 3);
    EXPECT_EQ(renamed->completedCount(), 3);

    PrintQueue* deleted = nupQueue(QStringLiteral("Doomed"), 1, 1, 72);
    for (int i = 0; i < 3; ++i)
        queueVersion(deleted, m_wide, QStringLiteral("wide %1").arg(i));
    print(deleted);
    ASSERT_TRUE(runUntil([&] { return m_printers.jobs.size() >= 4; }));
    m_queues.removeAll(deleted);
    delete deleted;
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(PrintControllerAsset::existing()->currentQueue(), nullptr);
    EXPECT_EQ(PrintControllerAsset::existing()->lastQueue(), nullptr);
    EXPECT_FALSE(PrintControllerAsset::existing()->jobOpen());
}

// Queueing, Print, pause, Remove, Clear, continuous printing, format
// changes and renames in a random order on a queue printing into files and
// one printing to the printer: every item is printed, still waits or was
// removed; no item is in two lists; the pages written are the pages drawn.
TEST_F(PrintControllerTest, RandomUseKeepsEveryItemAccountedFor)
{
    PrintQueue* files = nupQueue(QStringLiteral("Files"), 2, 1, 36);
    files->fileOutput = true;
    files->fileName = m_dir.filePath(QStringLiteral("random.pdf"));
    PrintQueue* printer = nupQueue(QStringLiteral("Printer"), 1, 1, 36);
    printer->setContinuousPrinting(true);
    m_runner.onExec = [](QDialog& dialog) { dialog.setResult(QDialog::Accepted); };
    ASSERT_TRUE(printer->doShowPrintDialog());
    const QList<PrintQueue*> both{files, printer};
    QRandomGenerator random(16301);
    int created = 0;
    int removed = 0;
    auto checkLists = [&](const char* when) {
        for (PrintQueue* queue : both)
            for (PrintItem* item : queue->printingItems())
                ASSERT_FALSE(queue->waitingItems().contains(item)) << when;
    };
    for (int step = 0; step < 80; ++step) {
        PrintQueue* queue = both.at(int(random.bounded(2)));
        const int op = int(random.bounded(100));
        if (op < 40) {
            const int count = 1 + int(random.bounded(3));
            for (int i = 0; i < count; ++i)
                queueVersion(queue, m_wide, QStringLiteral("item %1").arg(created++));
            queue->checkShowPrintDialog();
            PrintControllerAsset::instance()->queueChanged();
        } else if (op < 60) {
            if (queue->isPaused())
                print(queue);
        } else if (op < 70) {
            // The pause of a running queue (the dialog's button resumes
            // only together with the Print command).
            if (!queue->isPaused())
                queue->doPause();
        } else if (op < 80) {
            if (queue->waitingCount() > 0) {
                queue->removeItem(queue->waitingItems().at(int(random.bounded(queue->waitingCount()))), false);
                ++removed;
            }
        } else if (op < 85) {
            removed += queue->waitingCount();
            queue->doCancel();
        } else if (op < 90) {
            queue->setContinuousPrinting(!queue->continuousPrinting());
        } else if (op < 95) {
            auto* nup = static_cast<NxMPrintFormat*>(queue->format(PrintQueue::eNxM));
            nup->rows = 1 + int(random.bounded(2));
            queue->changeFormat(PrintQueue::eNxM);
        } else {
            queue->setName(queue->name() + QLatin1Char('+'));
        }
        checkLists("after an operation");
        for (int spin = int(random.bounded(6)); spin > 0; --spin) {
            tasktest::drainNotifications();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        checkLists("while printing");
    }
    // Whatever waits is printed at the end.
    for (PrintQueue* queue : both) {
        queue->setContinuousPrinting(false);
        PrintControllerAsset::instance()->queueChanged();
        ASSERT_TRUE(runUntil([&] { return queue->isPaused() || queue->totalCount() == 0; })) << "a queue stuck running";
        print(queue);
    }
    const bool drained = runUntil([&] { return files->totalCount() + printer->totalCount() == 0; });
    std::string state;
    for (PrintQueue* queue : both)
        state += queue->name().toStdString() + " waiting " + std::to_string(queue->waitingCount()) + " printing "
                 + std::to_string(queue->activeCount()) + " paused " + std::to_string(queue->isPaused()) + "; ";
    ASSERT_TRUE(drained) << state;
    ASSERT_TRUE(runUntilIdle());
    EXPECT_TRUE(m_prompt.messages.isEmpty()) << m_prompt.messages.join(QLatin1Char('|')).toStdString();

    // The pages in the files and the printer's jobs.
    int filePages = 0;
    const QStringList written = QDir(m_dir.path()).entryList({QStringLiteral("random*.pdf")}, QDir::Files);
    for (const QString& name : written)
        filePages += pdfInfo(m_dir.filePath(name)).value(QStringLiteral("Pages")).toInt();
    for (const QString& job : qAsConst(m_printers.jobs))
        EXPECT_EQ(pdfInfo(job).value(QStringLiteral("Pages")), QStringLiteral("1"));
    const int printed = created - removed;
    // One item a page on the printer, one or two in the files.
    EXPECT_GE(int(m_printers.jobs.size()) + filePages, (printed + 1) / 2);
    EXPECT_LE(int(m_printers.jobs.size()) + filePages, printed);
    EXPECT_GT(printed, 0);
}

// The catalog's content as sqlite3 dumps it, every database file of the
// catalog folder.
QString catalogDump(const QString& folder)
{
    QString dump;
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString& name : files) {
        if (name.endsWith(QLatin1String("-wal")) || name.endsWith(QLatin1String("-shm"))
            || name.endsWith(QLatin1String("-journal")))
            continue;
        const testsupport::SqliteAnswer answer =
            testsupport::sqliteTool(QDir(folder).filePath(name), QStringLiteral(".dump"), {QStringLiteral("-readonly")});
        EXPECT_TRUE(answer.ok) << name.toStdString() << ": " << answer.error.toStdString();
        dump += name + QLatin1Char('\n') + answer.output;
    }
    return dump;
}

// Eight versions on a 2 × 4 letter page at 300 pixels an inch, printed
// through the real controller into a PDF and into PostScript with the
// AdobeRGB print profile and an exposure preset: the patches are those of
// the sRGB print converted by Little CMS, the preset brightens them, and
// the catalog is unchanged afterwards.
TEST_F(PrintControllerTest, EightVersionsPrintInThePrintProfileWithThePresetAndTheCatalogStays)
{
    const QString adobe = QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc");
    if (!QFileInfo::exists(adobe) || QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdftops")).isEmpty())
        GTEST_SKIP() << "colord-data, sqlite3 and poppler-utils are needed";
    QList<Version> versions;
    for (int i = 0; i < 8; ++i) {
        versions << catalogued(QStringLiteral("patch%1.jpg").arg(i),
                               printtest::twoColourJpeg(600, 400, QColor(160, 90, 60), QColor(60, 100, 160)));
        ASSERT_TRUE(versions.last());
    }
    // The preset: one stop brighter.
    const QString presets = globals->userHome.toQString() + QStringLiteral("/Presets");
    ASSERT_TRUE(QDir().mkpath(presets));
    {
        Settings preset(true);
        settingstest::optionsOf(preset.layerByID(0)).setDouble(QStringLiteral("exposureval"), 0, 1.0);
        XQString text;
        ASSERT_TRUE(preset.writeToString(text));
        QFile file(presets + QStringLiteral("/Brighter.xmp"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    const QString catalogFolder = m_dir.filePath(QStringLiteral("catalog"));
    const QString before = catalogDump(catalogFolder);
    ASSERT_FALSE(before.isEmpty());

    struct Run
    {
        QString file;
        QString profile;
        QString presets;
    };
    const QString srgb = programpipes::profilePath(m_dir.path(), QStringLiteral("srgb.icm"));
    const QList<Run> runs{{QStringLiteral("srgb.pdf"), srgb, QString()},
                          {QStringLiteral("adobe.pdf"), adobe, QString()},
                          {QStringLiteral("bright.pdf"), srgb, QStringLiteral("Presets/Brighter")},
                          {QStringLiteral("adobe.ps"), adobe, QStringLiteral("Presets/Brighter")}};
    QList<QImage> pages;
    for (const Run& run : runs) {
        PrintQueue* queue = nupQueue(run.file, 4, 2, 300);
        queue->profileFile = run.profile;
        queue->presets = run.presets;
        queue->fileOutput = true;
        queue->fileName = m_dir.filePath(run.file);
        for (int i = 0; i < 8; ++i)
            queueVersion(queue, versions.at(i), QStringLiteral("patch %1").arg(i));
        m_messages.clear();
        print(queue);
        ASSERT_TRUE(runUntilComplete(queue)) << run.file.toStdString();
        if (run.file.endsWith(QLatin1String(".ps"))) {
            QFile file(queue->fileName);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            EXPECT_TRUE(text.contains("%%Pages: 1"));
            EXPECT_TRUE(text.contains("612 792"));
            continue;
        }
        const QMap<QString, QString> info = pdfInfo(queue->fileName);
        EXPECT_EQ(info.value(QStringLiteral("Pages")), QStringLiteral("1"));
        EXPECT_TRUE(info.value(QStringLiteral("Page size")).startsWith(QStringLiteral("612 x 792")));
        QProcess render;
        render.start(QStandardPaths::findExecutable(QStringLiteral("pdftoppm")),
                     {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-singlefile"), QStringLiteral("-png"),
                      queue->fileName, m_dir.filePath(run.file + QStringLiteral(".page"))});
        ASSERT_TRUE(render.waitForFinished(60000));
        pages << QImage(m_dir.filePath(run.file + QStringLiteral(".page.png")));
        ASSERT_EQ(pages.last().size(), QSize(425, 550));
    }
    pages.first().save(QStringLiteral(ZANDREL_SCREENSHOT_DIR) + QStringLiteral("/print-eight-up-srgb.png"));

    // Every cell shows its image: the two halves of each patch in turn.
    PrintQueue* layoutQueue = m_queues.first();
    const double d = 50 / 25.4;
    QList<QPair<QRect, QRect>> halves;
    for (const PrintCell& cell : layoutQueue->layout()->cells()) {
        const QRect r(int(cell.rect.x() * d), int(cell.rect.y() * d), int(cell.rect.width() * d),
                      int(cell.rect.height() * d));
        // A 3:2 image reduced into the cell, centred.
        const int w = std::min(r.width(), r.height() * 3 / 2);
        const int h = w * 2 / 3;
        const int left = r.x() + (r.width() - w) / 2;
        const int top = r.y() + (r.height() - h) / 2;
        halves.append({QRect(left + 4, top + 4, w / 2 - 8, h - 8), QRect(left + w / 2 + 4, top + 4, w / 2 - 8, h - 8)});
    }
    ASSERT_EQ(halves.size(), 8);
    cmsHPROFILE from = cmsOpenProfileFromFile(QFile::encodeName(srgb).constData(), "r");
    cmsHPROFILE to = cmsOpenProfileFromFile(QFile::encodeName(adobe).constData(), "r");
    ASSERT_TRUE(from && to);
    cmsHTRANSFORM transform = cmsCreateTransform(from, TYPE_RGB_8, to, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_TRUE(transform);
    for (int n = 0; n < 8; ++n) {
        for (const QRect& half : {halves.at(n).first, halves.at(n).second}) {
            const QColor inSrgb = meanColour(pages.at(0), half);
            const quint8 source[3] = {quint8(inSrgb.red()), quint8(inSrgb.green()), quint8(inSrgb.blue())};
            quint8 expected[3] = {0, 0, 0};
            cmsDoTransform(transform, source, expected, 1);
            // The two spaces differ enough here for the check to tell them apart.
            int apart = 0;
            for (int k = 0; k < 3; ++k)
                apart = std::max(apart, std::abs(int(expected[k]) - int(source[k])));
            EXPECT_GT(apart, 10) << n;
            const QColor inAdobe = meanColour(pages.at(1), half);
            EXPECT_NEAR(inAdobe.red(), expected[0], 4) << n;
            EXPECT_NEAR(inAdobe.green(), expected[1], 4) << n;
            EXPECT_NEAR(inAdobe.blue(), expected[2], 4) << n;
            const QColor brighter = meanColour(pages.at(2), half);
            EXPECT_GT(brighter.lightness(), inSrgb.lightness() + 20) << n;
        }
        EXPECT_GT(meanColour(pages.at(0), halves.at(n).first).red(), meanColour(pages.at(0), halves.at(n).second).red() + 30);
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(from);
    cmsCloseProfile(to);

    // The page went tile by tile: pdfimages lists images no larger than a
    // tile with its pad, enough of them to cover the eight prints.
    if (!QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty()) {
        QProcess list;
        list.start(QStandardPaths::findExecutable(QStringLiteral("pdfimages")),
                   {QStringLiteral("-list"), m_dir.filePath(QStringLiteral("srgb.pdf"))});
        ASSERT_TRUE(list.waitForFinished(30000));
        const QStringList rows = QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'));
        qint64 area = 0;
        int images = 0;
        const int edge = TileSize::s_width + 2 * TileSize::s_pad;
        for (int i = 2; i < rows.size(); ++i) {
            const QStringList fields = rows.at(i).simplified().split(QLatin1Char(' '));
            if (fields.size() < 5)
                continue;
            const int w = fields.at(3).toInt();
            const int h = fields.at(4).toInt();
            EXPECT_LE(w, edge);
            EXPECT_LE(h, edge);
            area += qint64(w) * h;
            ++images;
        }
        EXPECT_GE(images, 8);
        // Eight prints of about 1100 x 730 pixels at 300 pixels an inch.
        EXPECT_GT(area, qint64(8) * 1000 * 650);
    }

    // The preview draws the same page: with the display in sRGB its cells
    // match the sRGB print.
    globals->monitorProfile = BString(srgb);
    PrintQueue* shown = m_queues.first();
    for (int i = 0; i < 8; ++i)
        shown->queueItem(new PrintItem{BString("again"), versions.at(i)->id(), HID(), nullptr, false, 0});
    for (PrintItem* item : shown->waitingItems())
        shown->previewItems().append(item);
    QImage preview(425, 550, QImage::Format_RGB32);
    preview.fill(Qt::white);
    {
        QPainter painter(&preview);
        const AssetPtr<PrintPageAsset> page(new PrintPageAsset(shown, &painter, &preview));
        AssetRequestor requestor;
        requestor.setBasePriority(110000);
        requestor.addAsset(BaseAssetPtr(page.get()), 0);
        requestor.startAsset(BaseAssetPtr(page.get()));
        ASSERT_TRUE(runUntil([&] { return page->valid(); }));
        requestor.removeAsset(BaseAssetPtr(page.get()));
    }
    for (int n = 0; n < 8; ++n) {
        for (const QRect& half : {halves.at(n).first, halves.at(n).second}) {
            const QColor printed = meanColour(pages.at(0), half);
            const QColor previewed = meanColour(preview, half);
            EXPECT_NEAR(previewed.red(), printed.red(), 3) << n;
            EXPECT_NEAR(previewed.green(), printed.green(), 3) << n;
            EXPECT_NEAR(previewed.blue(), printed.blue(), 3) << n;
        }
    }
    shown->previewItems().clear();

    EXPECT_EQ(catalogDump(catalogFolder), before);
}

} // namespace
