#include "ui/print/PrintPageAsset.h"

#include "core/base/BError.h"
#include "core/files/ConfinedPath.h"
#include "core/state/Globals.h"
#include "color/ICCManager.h"
#include "image/BImage.h"
#include "library/base/PresetsHome.h"
#include "library/output/Rename.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/PipeSettings.h"
#include "settings/LegacySidecar.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/ResourceManager.h"
#include "tasks/threads/TMReturnStatus.h"
#include "tasks/threads/TMWaitList.h"
#include "ui/print/PrintController.h"
#include "ui/print/PrintQueue.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace {

// Thrown by a step that has finished its part and wants the next run.
struct PrintPageRequeue
{
};

bool isLandscapeSize(double width, double height)
{
    return width > height;
}

} // namespace

PrintPageAsset::PrintPageAsset(PrintQueue* queue, QPainter* painter, QImage* previewImage)
    : Asset(BaseAssetPtr(), Asset::s_allocator), m_queue(queue), m_painter(painter), m_previewImage(previewImage)
{
    PrintLayout* layout = queue ? queue->layout() : nullptr;
    if (layout) {
        m_cells = layout->cells();
        // Every image before every caption, each kind by image number.
        std::stable_sort(m_cells.begin(), m_cells.end());
        const int wanted = layout->numImages();
        const QList<PrintItem*>& items = previewImage ? queue->previewItems() : queue->printingItems();
        for (int i = 0; i < items.size() && i < wanted; ++i)
            m_versions.append(items.at(i)->version);
    }
    if (queue && queue->printer())
        m_resolution = queue->printer()->resolution();
    qDebug("#### Setup: %d cells, %d versions", int(m_cells.size()), int(m_versions.size()));
}

PrintPageAsset::~PrintPageAsset()
{
    releaseTiles();
    m_tileStack = AssetPtr<TileStack>();
    m_version = AssetPtr<ProxyVersionAsset>();
}

TMResource* PrintPageAsset::resource() const
{
    return ResourceManager::gui();
}

void PrintPageAsset::releaseTiles()
{
    for (const AssetPtr<StackTile>& tile : qAsConst(m_tiles))
        tile->removeDependent(this);
    m_tiles.clear();
}

void PrintPageAsset::waitFor(Asset* asset)
{
    if (!asset)
        THROW_BERROR(QStringLiteral("PrintPageAsset: a version's data is missing"), BError::eGeneric);
    m_user->add(asset);
    TMWaitList* list = asset->waitRedispatch();
    if (!asset->valid()) {
        m_waiting = true;
        throw TMReturnStatus(TMReturnStatus::Wait, list);
    }
    list->unlock();
}

TMReturnStatus PrintPageAsset::run()
{
    AutoUser user;
    m_user = &user;
    const auto forget = qScopeGuard([this] { m_user = nullptr; });
    try {
        // What the last run waited for failed: this cell stays empty.
        if (m_waiting && lastWaitError() != 0 && m_state >= ePrepare && m_state <= ePaint)
            failCell(QStringLiteral("a prerequisite failed with %1 in step %2").arg(lastWaitError()).arg(m_state));
        m_waiting = false;
        return step();
    } catch (const TMReturnStatus& status) {
        return status;
    } catch (const PrintPageRequeue&) {
        return TMReturnStatus(TMReturnStatus::Again);
    }
}

TMReturnStatus PrintPageAsset::step()
{
    if (!m_queue || !m_painter || !m_painter->isActive()) {
        // The queue or its job went while the page was drawn.
        m_state = eDone;
        releaseTiles();
        m_tileStack = AssetPtr<TileStack>();
        TMWaitList* list = waitList();
        list->lock();
        list->setError(1);
        return TMReturnStatus(TMReturnStatus::Done, list);
    }
    try {
        switch (m_state) {
        case eSetup:
            setup();
            break;
        case eNextCell:
            nextCell();
            break;
        case ePrepare:
            prepare();
            break;
        case eRequestTiles:
            requestTiles();
            break;
        case ePaint:
            paint();
            break;
        default:
            break;
        }
    } catch (const BError& error) {
        failCell(error.message());
    }
    if (m_state != eDone)
        return TMReturnStatus(TMReturnStatus::Again);
    qDebug("#### Done");
    if (!m_previewImage)
        PrintControllerAsset::instance()->assetDone(m_queue);
    TMWaitList* list = waitList();
    list->lock();
    list->setError(0);
    return TMReturnStatus(TMReturnStatus::Done, list);
}

void PrintPageAsset::setup()
{
    QPrinter* printer = m_queue->printer();
    if (!printer) {
        m_state = eDone;
        return;
    }
    if (m_previewImage) {
        const QRectF paper = printer->paperRect(QPrinter::DevicePixel);
        const QRectF page = printer->pageRect(QPrinter::DevicePixel);
        const double s = paper.width() > 0 ? m_previewImage->width() / paper.width() : 1.0;
        m_pageRect = QRectF(page.x() * s, page.y() * s, page.width() * s, page.height() * s);
        const double paperInches = printer->paperRect(QPrinter::Inch).width();
        m_resolution = paperInches > 0 ? m_previewImage->width() / paperInches : m_resolution;
        m_painter->setTransform(QTransform::fromTranslate(m_pageRect.x(), m_pageRect.y()));
        qDebug() << "PrintPageAsset: preview page" << m_pageRect << "paper" << paper << "image"
                 << m_previewImage->size() << "resolution" << m_resolution;
    } else {
        m_pageRect = QRectF(0, 0, printer->width(), printer->height());
        m_resolution = printer->resolution();
        qDebug() << "PrintPageAsset: page" << m_pageRect << "resolution" << m_resolution;
    }
    m_state = eNextCell;
}

void PrintPageAsset::nextCell()
{
    if (m_currentCell >= m_cells.size()) {
        m_state = eDone;
        return;
    }
    const PrintCell& cell = m_cells.at(m_currentCell);
    if (cell.image < 0 || cell.image >= m_versions.size()) {
        ++m_currentCell;
        return;
    }
    if (cell.absolute) {
        const double d = m_resolution / 25.4;
        m_cellRect = QRect(int(cell.rect.x() * d), int(cell.rect.y() * d), int(cell.rect.width() * d),
                           int(cell.rect.height() * d));
    } else {
        const double w = m_pageRect.width();
        const double h = m_pageRect.height();
        m_cellRect = QRect(int(cell.rect.x() / 1000.0 * w), int(cell.rect.y() / 1000.0 * h),
                           int(cell.rect.width() / 1000.0 * w), int(cell.rect.height() / 1000.0 * h));
    }
    m_state = ePrepare;
    m_presetsMerged = false;
    const AssetRef found = AssetManager::instance()->getAsset(m_versions.at(cell.image), "", false);
    const AssetPtr<VersionAsset> version(dynamic_cast<VersionAsset*>(found.get()));
    if (!version) {
        failCell(QStringLiteral("the version is not in the catalog"));
        return;
    }
    m_version = AssetPtr<ProxyVersionAsset>(new ProxyVersionAsset(version));
    m_version->copyRowFrom(version);
}

QString PrintPageAsset::outputProfile() const
{
    if (m_previewImage) {
        const QString monitor = globals ? globals->monitorProfile.toQString() : QString();
        return monitor.isEmpty() ? ICCManager::getDefaultMonitorProfileName(QString()).toQString() : monitor;
    }
    if (!m_queue->profileFile.isEmpty() && QFileInfo(m_queue->profileFile).isFile())
        return m_queue->profileFile;
    qDebug().noquote() << QStringLiteral("PrintPageAsset: the print profile \"%1\" is missing; printing in sRGB")
                              .arg(m_queue->profileFile);
    return QStringLiteral("srgb.icm");
}

void PrintPageAsset::prepare()
{
    const PrintCell& cell = m_cells.at(m_currentCell);
    waitFor(m_version.get());
    const AssetPtr<SettingsAsset> settings = m_version->settingsAsset();
    waitFor(settings.get());
    const AssetPtr<ImageMasterAsset> master(BaseAssetPtr(m_version->imageMaster()));
    waitFor(master.get());
    waitFor(master->cameraReaderAsset().get());
    waitFor(master->exifAsset().get());
    if (cell.isCaption) {
        m_state = eRequestTiles;
        return;
    }
    if (!m_presetsMerged) {
        m_presetsMerged = true;
        bool merged = false;
        {
            SettingsDataLocker locker(settings.get());
            merged = addPresets(m_queue->presets, &settings->settings);
        }
        if (merged) {
            m_version->pushSettings();
            throw PrintPageRequeue();
        }
    }
    const AssetPtr<TileStack> full = m_version->tileStack(0);
    waitFor(full.get());
    const QSize size = full->size();
    int rotation = 0;
    bool linear = true;
    {
        SettingsDataLocker locker(settings.get());
        const SettingsLayer* base = settings->settings.layerByID(-1);
        bool ok = false;
        if (base && base->options) {
            rotation = base->options->getInt(QStringLiteral("autorotate"), 0, ok);
            rotation = ok ? ((rotation % 4) + 4) % 4 : 0;
            const int mode = base->options->getInt(QStringLiteral("colormode"), 0, ok);
            linear = !ok || mode != 0;
        }
    }
    if (size.width() <= 0 || size.height() <= 0)
        THROW_BERROR(QStringLiteral("PrintPageAsset: the version has no size"), BError::eInvalidImageSize);
    Fitment fit = calculateFitment(cell, m_cellRect.size(), QRect(QPoint(0, 0), size), rotation);
    m_rotation = fit.rotation;
    m_offsetX = fit.offsetX;
    m_offsetY = fit.offsetY;
    const int level = pyramidLevel(fit.scale);
    QRect source = fit.source;
    if (level > 0)
        source = QRect(source.x() >> level, source.y() >> level, source.width() >> level, source.height() >> level);
    if (source.width() < 1 || source.height() < 1)
        THROW_BERROR(QStringLiteral("PrintPageAsset: nothing of the image fits its cell"), BError::eInvalidImageSize);

    auto* extra = new PostImageExtraPipeSettings;
    extra->left = source.left();
    extra->top = source.top();
    extra->right = source.right();
    extra->bottom = source.bottom();
    extra->scale = fit.scale;
    if (linear)
        extra->sourceProfile = BString(QStringLiteral("Zandrel Linear RGB.icc"));
    extra->outputProfile = BString(outputProfile());
    extra->version = BaseAssetPtr(m_version.get());
    m_tileStack = AssetPtr<TileStack>(new TileStack(*PostPipe::instance(), extra, m_version.get(), level, true));
    m_state = eRequestTiles;
}

void PrintPageAsset::requestTiles()
{
    if (!m_tileStack) {
        m_painter->setClipRect(m_cellRect, Qt::ReplaceClip);
        m_state = ePaint;
        return;
    }
    waitFor(m_tileStack.get());
    const QSize size = m_tileStack->size();
    m_tiles = m_tileStack->tilesIn(QRect(QPoint(0, 0), size));
    for (int i = 0; i < m_tiles.size(); ++i) {
        m_tiles.at(i)->addDependent(this, -i);
        m_tiles.at(i)->waitRedispatch()->unlock();
    }
    m_imageRect = QRect(m_cellRect.x() + m_offsetX, m_cellRect.y() + m_offsetY, size.width(), size.height());
    m_transform = QTransform();
    if (m_rotation != 0) {
        m_transform.rotate(-90.0 * m_rotation);
        const QRect turned = m_transform.mapRect(m_imageRect);
        m_transform *= QTransform::fromTranslate(m_imageRect.x() - turned.x(), m_imageRect.y() - turned.y());
    }
    m_painter->setClipRect(m_transform.mapRect(m_imageRect), Qt::ReplaceClip);
    m_state = ePaint;
}

void PrintPageAsset::paint()
{
    const PrintCell& cell = m_cells.at(m_currentCell);
    if (!cell.isCaption) {
        if (m_tiles.isEmpty()) {
            endCell();
            return;
        }
        const AssetPtr<StackTile> tile = m_tiles.first();
        waitFor(tile.get());
        if (!tile->image())
            THROW_BERROR(QStringLiteral("PrintPageAsset: a tile has no pixels"), BError::eNullImage);
        const QSize edge = m_tileStack->pipeSettings().tileSize;
        QRect rect(m_imageRect.topLeft() + QPoint(tile->x(), tile->y()), edge);
        QImage converted = convertBImage(tile->image());
        const int pad = tile->image()->padColumns;
        if (m_rotation != 0) {
            converted = converted.transformed(QTransform().rotate(-90.0 * m_rotation), Qt::FastTransformation);
            rect = m_transform.mapRect(rect);
        }
        tile->removeDependent(this);
        m_tiles.removeFirst();
        m_painter->drawImage(rect.topLeft() - QPoint(pad, pad), converted);
        if (m_tiles.isEmpty())
            endCell();
        return;
    }
    if (!cell.renameString.isEmpty() && globals && globals->renamer) {
        Rename* renamer = globals->renamer;
        const AssetPtr<ImageMasterAsset> master(BaseAssetPtr(m_version->imageMaster()));
        QString format = cell.renameString;
        QString text;
        if (renamer->sessionStart(false, true)) {
            text = renamer->generateFilename(master, AssetPtr<VersionAsset>(BaseAssetPtr(m_version.get())), &format,
                                             nullptr, false);
            renamer->sessionEnd();
        }
        m_painter->setClipping(false);
        const QFont saved = m_painter->font();
        QFont font = saved;
        if (!cell.fontName.isEmpty())
            font.setFamily(cell.fontName);
        if (cell.fontSize > 0)
            font.setPointSize(cell.fontSize);
        else
            font = fittedFont(font, text, m_cellRect.size());
        m_painter->setFont(font);
        m_painter->drawText(m_cellRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, text);
        m_painter->setFont(saved);
    }
    endCell();
}

void PrintPageAsset::endCell()
{
    ++m_currentCell;
    releaseTiles();
    m_tileStack = AssetPtr<TileStack>();
    m_painter->setClipping(false);
    sendAssetChanged();
    m_state = eNextCell;
}

void PrintPageAsset::failCell(const QString& why)
{
    const int image = m_currentCell < m_cells.size() ? m_cells.at(m_currentCell).image : -1;
    qWarning().noquote() << QStringLiteral("PrintPageAsset: image %1 of the page is left empty: %2").arg(image).arg(why);
    if (image >= 0)
        m_failed.insert(image);
    endCell();
}

PrintPageAsset::Fitment PrintPageAsset::calculateFitment(const PrintCell& cell, const QSize& cellSize,
                                                        const QRect& image, int rotation)
{
    Fitment fit;
    fit.rotation = rotation;
    QRect r = image;
    auto swapped = [](const QRect& rect) { return QRect(rect.y(), rect.x(), rect.height(), rect.width()); };
    if (fit.rotation % 2 == 1)
        r = swapped(r);
    if (cell.bestFit
        && isLandscapeSize(r.width(), r.height()) != isLandscapeSize(cellSize.width(), cellSize.height())) {
        fit.rotation = (fit.rotation + 1) % 4;
        r = swapped(r);
    }
    const float ry = float(cellSize.height()) / float(r.height());
    const float rx = float(cellSize.width()) / float(r.width());
    if (cell.scaleMode == 0)
        fit.scale = std::max(rx, ry);
    else if (cell.scaleMode == 1)
        fit.scale = std::min(rx, ry);
    const float my = (float(cellSize.height()) - float(r.height() * fit.scale)) * 0.5f;
    const float mx = (float(cellSize.width()) - float(r.width() * fit.scale)) * 0.5f;
    if (cell.scaleMode == 1) {
        fit.offsetX = int(std::floor(mx + 0.5f));
        fit.offsetY = int(std::floor(my + 0.5f));
    } else if (cell.scaleMode == 0) {
        const int ax = int(std::floor(float(mx / fit.scale) + 0.5f));
        const int ay = int(std::floor(float(my / fit.scale) + 0.5f));
        r = QRect(r.x() - ax, r.y() - ay, r.width() + 2 * ax, r.height() + 2 * ay);
    }
    if (fit.rotation % 2 == 1)
        r = swapped(r);
    fit.source = r;
    return fit;
}

int PrintPageAsset::pyramidLevel(double& scale)
{
    int level = 0;
    while (level <= 3 && scale < 0.5) {
        scale *= 2;
        ++level;
    }
    return level;
}

QImage PrintPageAsset::convertBImage(const BImage* image)
{
    if (!image || image->numChannels < 3 || image->bytesPerChannel != 2)
        return QImage();
    const int padX = image->padColumns;
    const int padY = image->padRows;
    const int width = image->width + 2 * padX;
    const int height = image->height + 2 * padY;
    QImage out(width, height, QImage::Format_RGB32);
    const qint64 step = qint64(image->nextPixel) * 2;
    for (int y = 0; y < height; ++y) {
        const quint8* row = image->origin8 + qint64(y - padY) * image->rowBytes - qint64(padX) * step;
        const auto* red = reinterpret_cast<const quint16*>(row);
        const auto* green = reinterpret_cast<const quint16*>(row + image->planeBytes);
        const auto* blue = reinterpret_cast<const quint16*>(row + 2 * image->planeBytes);
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const int stride = image->nextPixel;
        for (int x = 0; x < width; ++x) {
            const int i = x * stride;
            line[x] = 0xff000000u | (quint32(red[i] >> 8) << 16) | (quint32(green[i] >> 8) << 8) | quint32(blue[i] >> 8);
        }
    }
    return out;
}

bool PrintPageAsset::addPresets(const QString& presets, Settings* settings)
{
    if (presets.isEmpty() || !settings)
        return false;
    const QString home = QFileInfo(QDir(PresetsHome::folder()).absolutePath()).absolutePath();
    bool merged = false;
    for (const QString& id : presets.split(QLatin1Char(','))) {
        const QString path = id.isEmpty() ? QString() : tarvel::joinInside(home, id + QStringLiteral(".xmp"));
        if (!id.isEmpty() && path.isEmpty()) {
            qWarning().noquote() << QStringLiteral("PrintPageAsset::addPresets: the preset \"%1\" is not inside %2")
                                        .arg(id, home);
            continue;
        }
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() == 0) {
            qDebug().noquote() << QStringLiteral(" PrintPageAsset::addPresets() - no data in preset \"%1\"").arg(id);
            break;
        }
        file.close();
        Settings imported(false);
        if (!tarvel::loadSettings(path, &imported)) {
            qDebug().noquote() << QStringLiteral("Error with preset: \"%1\"").arg(path);
            continue;
        }
        settings->update(&imported, false);
        merged = true;
    }
    return merged;
}

QFont PrintPageAsset::fittedFont(const QFont& font, const QString& text, const QSize& cell)
{
    QFont fitted = font;
    const QFontMetricsF metrics(font);
    double widest = 0;
    double heights = 0;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
        heights += metrics.height();
    }
    if (widest > 0 && heights > 0)
        fitted.setPointSizeF(font.pointSizeF() * std::min(cell.height() / heights, cell.width() / widest) * 0.9);
    return fitted;
}
