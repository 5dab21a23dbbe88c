#include "PrintRenderFixture.h"

#include "TaskTestSupport.h"
#include "tasks/threads/TMMangler.h"
#include "ui/print/PrintController.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace printtest {

QByteArray twoColourJpeg(int width, int height, const QColor& left, const QColor& right)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(right);
    {
        QPainter painter(&image);
        painter.fillRect(QRect(0, 0, width / 2, height), left);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 100);
    return bytes;
}

void SpoolingPrinters::prepareJob(QPrinter& printer)
{
    const QString path = QDir(folder).filePath(QStringLiteral("job-%1.pdf").arg(jobs.size() + 1));
    jobs.append(path);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
}

void PrintRenderFixture::SetUp()
{
    ViewerFixture::SetUp();
    m_printers.names = QStringList{QStringLiteral("Photo")};
    m_printers.folder = m_dir.filePath(QStringLiteral("spool"));
    QDir().mkpath(m_printers.folder);
    m_renamer = std::make_unique<Rename>(m_dir.filePath(QStringLiteral("sequences.txt")));
    globals->renamer = m_renamer.get();
    PrintControllerAsset::installMessageSink([this](const QString& text) { m_messages << text; });
    PrintControllerAsset::instance();
}

void PrintRenderFixture::TearDown()
{
    runUntilIdle();
    for (PrintQueue* queue : qAsConst(m_queues))
        delete queue;
    m_queues.clear();
    // Page and preview tiles still on the workers read the program state
    // that the fixtures below take down: they end first.
    int quiet = 0;
    runUntil([&] {
        quiet = TMMangler::instance()->busyWorkers() == 0 ? quiet + 1 : 0;
        return quiet > 20;
    });
    tasktest::drainNotifications();
    PrintControllerAsset::installMessageSink(nullptr);
    globals->renamer = nullptr;
    m_renamer.reset();
    ViewerFixture::TearDown();
}

PrintQueue* PrintRenderFixture::nupQueue(const QString& name, int rows, int cols, int dpi)
{
    auto* queue = new PrintQueue(BString(name));
    queue->setName(name);
    queue->paperWidth = 8.5;
    queue->paperHeight = 11;
    queue->setMargins(0, 0, 0, 0);
    queue->dpi = dpi;
    queue->profileFile = programpipes::profilePath(m_dir.path(), QStringLiteral("srgb.icm"));
    auto* nup = static_cast<NxMPrintFormat*>(queue->format(PrintQueue::eNxM));
    nup->rows = rows;
    nup->cols = cols;
    nup->insets = 10;
    queue->changeFormat(PrintQueue::eNxM);
    queue->rebuildPrinter(true);
    PrintQueue::queues().append(queue);
    m_queues.append(queue);
    return queue;
}

PrintItem* PrintRenderFixture::queueVersion(PrintQueue* queue, const Version& version, const QString& name)
{
    auto* item = new PrintItem;
    item->name = BString(name);
    item->version = version->id();
    item->batch = queue->nextSubmission();
    queue->queueItem(item);
    return item;
}

bool PrintRenderFixture::runUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60000)
            return false;
        tasktest::drainNotifications();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

bool PrintRenderFixture::runUntilIdle()
{
    PrintControllerAsset* controller = PrintControllerAsset::existing();
    int quiet = 0;
    return runUntil([&] {
        const bool idle = !controller || (!controller->currentQueue() && !controller->isQueued());
        quiet = idle ? quiet + 1 : 0;
        return quiet > 20;
    });
}

QColor meanColour(const QImage& image, const QRect& rect)
{
    double r = 0, g = 0, b = 0;
    int n = 0;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
            ++n;
        }
    if (n == 0)
        return QColor();
    return QColor(int(r / n + 0.5), int(g / n + 0.5), int(b / n + 0.5));
}

QMap<QString, QString> pdfInfo(const QString& path)
{
    QMap<QString, QString> fields;
    QProcess info;
    info.start(QStandardPaths::findExecutable(QStringLiteral("pdfinfo")), {path});
    info.waitForFinished(30000);
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0)
            fields.insert(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return fields;
}

bool havePoppler()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
}

QImage renderPdfPage(const QString& pdf, int page, int dpi, const QString& scratchBase)
{
    QProcess render;
    render.start(QStandardPaths::findExecutable(QStringLiteral("pdftoppm")),
                 {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QString::number(page),
                  QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"), QStringLiteral("-png"),
                  pdf, scratchBase});
    if (!render.waitForFinished(60000) || render.exitCode() != 0)
        return QImage();
    return QImage(scratchBase + QStringLiteral(".png"));
}

} // namespace printtest
