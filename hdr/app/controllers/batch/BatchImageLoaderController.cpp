#include "app/controllers/batch/BatchImageLoaderController.h"

#include "app/base/HDRException.h"
#include "app/base/SettingArchive.h"
#include "app/images/CancellableFile.h"
#include "app/images/HDRImageReader.h"
#include "app/images/HDRPreviewImage.h"
#include "app/tasks/DefaultProgressDelegate.h"
#include "app/tasks/ProgressDelegate.h"
#include "app/tasks/RunnableTask.h"
#include "app/tasks/TaskNotifieeEvent.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include <memory>

namespace {

QString const kBatchOpenCurrentDirKey = QStringLiteral("OpenCurrentDir");

QString batchLoaderText(char const* text)
{
    return QCoreApplication::translate("BatchImageLoaderControllerImpl", text);
}

} // namespace

BatchImageLoaderController::~BatchImageLoaderController() = default;

BatchImageLoaderControllerImpl::BatchImageLoaderControllerImpl(QWeakPointer<TaskNotifiee> const& notifiee)
    : m_notifiee(notifiee)
{
}

QString const& BatchImageLoaderControllerImpl::fileFilter()
{
    // "All Files" comes first and is therefore the filter in force; which
    // files really load is the image reader's decision. The texts stand as
    // the dialog has always shown them. Rows for the house's own catalogue
    // and sidecar formats are not listed: the reader cannot open them.
    static QString const filter = QStringList({
        QStringLiteral("All Files (*.*)"),
        QStringLiteral("BMP Windows or OS/2 Bitmap (*.bmp)"),
        QStringLiteral("CAL CALS Raster (*.cal *.cals)"),
        QStringLiteral("CGM Computer Graphics Metafile (*.cgm)"),
        QStringLiteral("CLP Windows Clipboard (*.clp)"),
        QStringLiteral("CRW Canon Raw (*.crw *.cr2)"),
        QStringLiteral("CUR Windows Cursor (*.cur)"),
        QStringLiteral("CUT Dr.Halo (*.cut)"),
        QStringLiteral("DCR Kodak Raw (*.dcr)"),
        QStringLiteral("DCX Zsoft Multipage Paintbrush (*.dcx)"),
        QStringLiteral("DIB Windows or OS/2 DIB (*.dib)"),
        QStringLiteral("DNG Digital Negative (*.dng) EMF Windows Enhanced Meta File (*.emf)"),
        QStringLiteral("EPS Encapsulated PostScript (*.eps *.ai *.ps)"),
        QStringLiteral("GIF Fraphics Interchange Format (*.gif)"),
        QStringLiteral("HDP HD Photo (*.hdp  *.wdp)"),
        QStringLiteral("IFF Amiga (*.iff)"),
        QStringLiteral("IMG GEM Paint (*.img)"),
        QStringLiteral("JP2 JPEG 2000 (*.jp2 *.j2c *.j2k *.jpcm *.jpx)"),
        QStringLiteral("JPG JPEG (*.jpg *.jif *.jpe *.jpeg)"),
        QStringLiteral("KDC Kodak Digital Camera File (*.k25 *.kdc)"),
        QStringLiteral("MAC MacPaint (*.mac)"),
        QStringLiteral("MRW Minolta Raw (*.mrw)"),
        QStringLiteral("MSP Microsoft Paint (*.msp)"),
        QStringLiteral("Multipule Picture Object (*.mpo)"),
        QStringLiteral("NEF Nikon RAW (*.nef *.nrw)"),
        QStringLiteral("ORF Olympus Raw (*.orf)"),
        QStringLiteral("PBM Portable Bitmap (*.bpm)"),
        QStringLiteral("PCD Kodak Photo CD (*.pcd)"),
        QStringLiteral("PCT Macintosh PICT (*.pct *.pict)"),
        QStringLiteral("PCX Zsoft Paintbrush (*.pcx)"),
        QStringLiteral("PDF Portable Document File (*.pdf)"),
        QStringLiteral("PEFPentax Raw (*.pef)"),
        QStringLiteral(" PGM Portable Greymap (*.pgm)"),
        QStringLiteral("PIC Lotus PIC (*.pic)"),
        QStringLiteral("PIC PC Paint (*.pic)"),
        QStringLiteral("PNG Portable Network Graphics (*.png)"),
        QStringLiteral("PPM Portable Pixelmap (*.ppm)"),
        QStringLiteral("PSD Photoshop (*.psd)"),
        QStringLiteral("RAF Fuji Raw (*.raf)"),
        QStringLiteral("RAS Sun Raster Image (*.ras)"),
        QStringLiteral("RAW Camera Data"),
        QStringLiteral("RAW RAW(graphics)File Formatb (*.raw *.*)"),
        QStringLiteral("RLE Windows or CompuServe RLE (*.rle)"),
        QStringLiteral("SCT SciTex Continuous Tone (*.sct *.ct)"),
        QStringLiteral("SRF Sony Raw (*.arw *.sr2 *.srf)"),
        QStringLiteral("Stereo JPEG (*.jps)"),
        QStringLiteral("Stereo PNG (*.pns)"),
        QStringLiteral("SVG Scalable Vector Graphics (*.svgm *.svgz)"),
        QStringLiteral("TGA Truevision Targe (*.tga)"),
        QStringLiteral(" TIF Tagged Image File Format (*.tif *.tiff)"),
        QStringLiteral("WBMP Wireless Bitmap (*.wbmp *.wbm)"),
        QStringLiteral("WebP (*.webp)"),
        QStringLiteral("WMF Windows Meta File (*.wmf)"),
        QStringLiteral("X3F sigma Raw (*.x3f)"),
    }).join(QStringLiteral(";;"));
    return filter;
}

BatchImageLoaderControllerImpl::FilesQuery& BatchImageLoaderControllerImpl::filesQuery()
{
    static FilesQuery query = [](QWidget* parent, QString const& caption, QString const& folder,
                                 QString const& filter) {
        return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
    };
    return query;
}

void BatchImageLoaderControllerImpl::loadImages(QWidget* parent)
{
    const std::unique_ptr<QSettings> settings =
        openSettingsStore(QSettings::NativeFormat, QStringLiteral("Moxlet"), QStringLiteral("Zandrel HDR"));
    const QString folder = settings->value(kBatchOpenCurrentDirKey).toString();
    const QStringList files = filesQuery()(parent, batchLoaderText("Open"), folder, fileFilter());
    if (files.isEmpty())
        return;
    settings->setValue(kBatchOpenCurrentDirKey, QFileInfo(files.first()).path());
    loadImagesByList(files);
}

void BatchImageLoaderControllerImpl::loadImagesByList(QStringList const& paths)
{
    // An empty list has nothing to count: the notifiee refuses a sequence of
    // none, so nothing is started.
    if (paths.isEmpty())
        return;
    auto* task = new Private::LoadingImageRunningTask(paths);
    RunnableTask::asyncFor(task, m_notifiee, task);
}

namespace Private {

LoadingImageRunningTask::LoadingImageRunningTask(QStringList const& paths)
    : m_paths(paths), m_iterationCount(static_cast<unsigned int>(paths.size()))
{
}

bool LoadingImageRunningTask::next()
{
    if (m_paths.isEmpty())
        return false;
    m_currentPath = m_paths.takeFirst();
    return true;
}

unsigned int LoadingImageRunningTask::iterationCount()
{
    return m_iterationCount;
}

QVariant LoadingImageRunningTask::onRunning(QScopedPointer<ProgressDelegate> const& delegate)
{
    if (delegate && delegate->isCancelled())
        throw CancellationException();
    if (delegate)
        delegate->reportStartedAsync(0, ProgressRange(0, 100), QString());
    CancellableFile file(m_currentPath);
    file.setProgressDelegate(delegate.data());
    const HDRThumbnailImage thumbnail = HDRImageReader().readThumbnail(
        &file, QSize(ThumbnailItemConstants::MaxPreviewImageWidth, ThumbnailItemConstants::MaxPreviewImageHeight));
    if (delegate && delegate->isCancelled())
        throw CancellationException();
    if (delegate)
        delegate->reportFinishedAsync(100, ProgressRange(0, 100), QString());
    return QVariant::fromValue(thumbnail);
}

} // namespace Private

BatchImageLoadNotifiee::BatchImageLoadNotifiee(QWeakPointer<QObject> const& progressReceiver,
                                               QObject* thumbnailReceiver)
    : m_progressReceiver(progressReceiver), m_thumbnailReceiver(thumbnailReceiver)
{
}

void BatchImageLoadNotifiee::setSequenceCount(unsigned int count)
{
    if (count == 0)
        throw InvalidArgumentException(QStringLiteral("count can NOT be 0"));
    m_sequenceCount = count;
}

ProgressDelegate* BatchImageLoadNotifiee::acquireDelegate() const
{
    if (m_sequenceCount == 0)
        throw LogicException(QStringLiteral("0 sequence count"));
    return new SequenceProgressDelegate(m_sequenceCount, m_progressReceiver.toStrongRef(), ProgressRange(0, 100));
}

bool BatchImageLoadNotifiee::event(QEvent* e)
{
    if (e->type() == TaskCompletedNotifieeEvent::PartCompletedType) {
        // A scene deleted while loading simply drops the rest.
        if (m_thumbnailReceiver)
            return m_thumbnailReceiver->event(e);
        return false;
    }
    return TaskNotifiee::event(e);
}

void BatchImageLoadNotifiee::onRanToCompletion(QVariant const&) {}
