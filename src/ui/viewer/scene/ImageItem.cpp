#include "ui/viewer/scene/ImageItem.h"
#include "ui/viewer/scene/ImageItemPrivate.h"

#include "core/state/Globals.h"
#include "library/output/CameraProfiler.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "library/thumbs/VersionThumbAsset.h"
#include "options/OptionList.h"
#include "pipe/engine/TileStack.h"
#include "pipe/view/ViewFrame.h"
#include "pipe/view/ViewImage.h"
#include "pipe/view/ViewTile.h"
#include "pipe/view/ViewTileList.h"
#include "pipe/view/ViewTileSink.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/assets/AssetRequestor.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/assets/ReadyWait.h"
#include "ui/frame/TarvelToolBar.h"
#include "ui/viewer/scene/CroppingItem.h"
#include "ui/viewer/scene/ImageItemRegions.h"
#include "ui/viewer/scene/RedeyeItem.h"
#include "ui/viewer/scene/StraightenTool.h"
#include "ui/viewer/scene/ImageViewportItem.h"
#include "ui/viewer/display/UndecodableMark.h"
#include "ui/viewer/display/TileSinkTarget.h"

#include <QDebug>
#include <QBrush>
#include <QFont>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QPalette>
#include <QWidget>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// How long an animation's step may stand before it is rendered as a zoom
// that is not animated.
constexpr int kImageItemRestMs = 100;

const QString kImageItemHighQualityKey = QStringLiteral("/Preferences/Display/doOnlyShowHighQualityPreviews");

// Base-layer options whose effect only shows in a full-quality frame.
bool imageItemNeedsFullQuality(const OptionList& options)
{
    for (const char* name : {"newsharpen", "bnn_lstrength", "bnn_enabled", "cropon", "cropwidth", "cropheight",
                             "cropleft", "croptop", "rn_enabled", "rn_threshold", "rn_limit"}) {
        if (options.contains(QLatin1String(name), 0))
            return true;
    }
    return false;
}

// The live refresh of layer results: the refresh flag over an empty base
// layer and nothing else.
bool imageItemIsLiveRefresh(const Settings& changes)
{
    if (changes.layers.size() != 1)
        return false;
    const SettingsLayer* base = changes.layerByID(Settings::kBaseLayerId);
    return base && (!base->options || base->options->count() == 0);
}

// The brush of the scene the item's view shows, where the item stands in for
// the background it covers.
QBrush imageItemBackground(const QWidget* widget)
{
    const auto* view = widget ? qobject_cast<const QGraphicsView*>(widget->parentWidget()) : nullptr;
    return view && view->scene() ? view->scene()->backgroundBrush() : QBrush(Qt::black);
}

} // namespace

ImageItem::ImageItem() : d(new Private)
{
    setAcceptHoverEvents(true);
    setFlag(QGraphicsItem::ItemIsFocusable);
    setBasePriority(kBasePriority);
    setupRegions();
    m_profiler = makeProfiler();
    // An animation's steps come one a frame; one that no newer step follows
    // for this long is where the animation rests.
    d->restTimer.setSingleShot(true);
    d->restTimer.setInterval(kImageItemRestMs);
    QObject::connect(&d->restTimer, &QTimer::timeout, this, [this] {
        if (!d->animationMode || d->restingStep)
            return;
        d->restingStep = true;
        update();
    });
}

ImageItem::~ImageItem()
{
    answerPendingWait();
    if (d->version) {
        removeAsset(BaseAssetPtr(d->version.get()));
        if (d->version->hasSettingsAsset())
            removeAsset(BaseAssetPtr(d->version->settingsAsset().get()));
        removeAsset(d->version->imageMaster());
    }
    if (d->viewImage)
        d->viewImage->delayedDelete();
    delete d;
    cleanupRegions();
}

void ImageItem::setExpectedPlace(std::function<QSizeF(double aspect)> place)
{
    d->expectedPlace = std::move(place);
}

void ImageItem::setBackgroundFill(std::function<void(QPainter& painter, const QRect& rect)> fill)
{
    d->backgroundFill = std::move(fill);
}

AssetPtr<VersionAsset> ImageItem::version() const
{
    return d->version;
}

QSize ImageItem::imageSize() const
{
    return d->imageSize;
}

int ImageItem::orientation() const
{
    return d->orientation;
}

bool ImageItem::cropToolActive() const
{
    return d->cropToolActive;
}

bool ImageItem::hasPendingReadyWait() const
{
    return d->pendingReadyWait != nullptr;
}

bool ImageItem::paintedSinceChange() const
{
    return d->paintedSinceChange;
}

ViewImage* ImageItem::viewImage() const
{
    return d->viewImage;
}

bool ImageItem::isWaiting() const
{
    return d->painting || d->setImageWaits > 0;
}

int ImageItem::tilesWrittenDuringLastWait() const
{
    return d->tilesWrittenDuringWait;
}

bool ImageItem::drawsOpaqueFrame() const
{
    return d->drewFrame && d->viewImage && d->version && isVisible();
}

void ImageItem::askForPreview(AssetRequestor& ask, const AssetPtr<VersionAsset>& version)
{
    const BaseAssetPtr preview = version ? version->preview() : BaseAssetPtr();
    if (!preview)
        return;
    ask.setBasePriority(kBasePriority);
    ask.addAsset(preview, 0);
    ask.startAsset(preview);
}

void ImageItem::setImage(const AssetPtr<VersionAsset>& newVersion)
{
    if (startImage(newVersion))
        finishImage();
}

bool ImageItem::startImage(const AssetPtr<VersionAsset>& newVersion)
{
    const quint64 generation = ++d->setImageGeneration;
    d->finishGeneration = 0;
    if (d->version) {
        answerPendingWait();
        removeAsset(BaseAssetPtr(d->version.get()));
        if (d->version->hasSettingsAsset())
            removeAsset(BaseAssetPtr(d->version->settingsAsset().get()));
        removeAsset(d->version->imageMaster());
    }
    if (d->version.get() != newVersion.get()) {
        // The overlays work on the version they were made for.
        delete cropItem;
        cropItem = nullptr;
        delete straightenTool;
        straightenTool = nullptr;
        delete redeyeItem;
        redeyeItem = nullptr;
    }
    d->version = newVersion;
    d->drewFrame = false;
    if (!newVersion)
        return false;

    // Finding the preview's source takes a few task steps of its own: asked
    // for now, they run beside the waits below instead of after them.
    AssetRequestor previewAsk;
    askForPreview(previewAsk, newVersion);

    const AssetPtr<ImageMasterAsset> master(newVersion->imageMaster());
    if (!waitForImage(BaseAssetPtr(newVersion.get()), generation)
        || !waitForImage(BaseAssetPtr(master.get()), generation))
        return false;
    if (master && !waitForImage(master->cameraReaderAsset(), generation))
        return false;
    const AssetPtr<SettingsAsset> settingsAsset = newVersion->settingsAsset();
    if (!waitForImage(BaseAssetPtr(settingsAsset.get()), generation))
        return false;

    startUpdateImageParameters();
    {
        SettingsDataLocker locker(settingsAsset.get());
        const SettingsLayer* base = settingsAsset->settings.layerByID(Settings::kBaseLayerId);
        bool ok = false;
        const int turn = base && base->options ? base->options->getInt(QStringLiteral("autorotate"), 0, ok) : 0;
        d->orientation = ok ? turn : 0;
    }
    if (d->active)
        addAsset(BaseAssetPtr(newVersion.get()), 0);
    addAsset(BaseAssetPtr(settingsAsset.get()), 0);
    addAsset(BaseAssetPtr(master.get()), 0);

    if (!d->viewImage) {
        d->viewImage = new ViewImage;
        d->viewImage->setBasePriority(kBasePriority);
        connect(d->viewImage, &ViewImage::betterFrameAvailable, this, &ImageItem::doRepaint);
    }
    const BaseAssetPtr preview = newVersion->preview();
    AssetPtr<TileStack> previewStack, halfStack;
    if (preview) {
        AutoUser user;
        preview->waitBlock(user);
        if (generation != d->setImageGeneration)
            return false;
        if (preview->valid()) {
            if (auto* asset = dynamic_cast<VersionPreviewAsset*>(preview.get())) {
                previewStack = asset->tileStack();
                if (previewStack && previewShownAtHalf(asset->size()))
                    halfStack = asset->tileStack(2);
            }
        }
    }
    d->viewImage->setAltImage(previewStack, halfStack);
    d->finishGeneration = generation;
    return true;
}

void ImageItem::finishImage()
{
    const quint64 generation = d->finishGeneration;
    d->finishGeneration = 0;
    if (generation == 0 || generation != d->setImageGeneration || !d->version)
        return;
    const AssetPtr<VersionAsset> version = d->version;
    const AssetPtr<SettingsAsset> settingsAsset = version->settingsAsset();
    // The stack is built under the version's data lock, which finding the
    // preview's file takes as well: built once the preview's decode is on
    // its way, the build runs beside it instead of holding the file's
    // look-up, and so the decode's start, behind it.
    createToolOverlays();
    if (generation != d->setImageGeneration)
        return;
    readTileStackSize();
    if (generation != d->setImageGeneration)
        return;
    // The layout's reports may start another setImage.
    updateImageParameters();
    if (generation != d->setImageGeneration)
        return;
    d->viewImage->setVersion(version.get());

    if (!waitForImage(BaseAssetPtr(settingsAsset.get()), generation))
        return;
    updateRegions(version, settingsAsset, &settingsAsset->settings, false);
    updateSurface();
}

bool ImageItem::waitForImage(const BaseAssetPtr& asset, quint64 generation)
{
    if (!asset)
        return false;
    // The wait runs the event loop: stop when another setImage came
    // meanwhile.
    AutoUser user;
    ++d->setImageWaits;
    const int error = asset->waitBlock(user);
    --d->setImageWaits;
    if (generation != d->setImageGeneration)
        return false;
    if (error != 0)
        qWarning() << "ImageItem::setImage: waiting for" << asset.get() << "ended with" << error;
    return true;
}

bool ImageItem::previewShownAtHalf(QSize preview) const
{
    if (!d->expectedPlace || preview.width() <= 0 || preview.height() <= 0)
        return false;
    // The image is fitted to its place turned as it is shown.
    const QSize shown = d->orientation % 2 ? preview.transposed() : preview;
    const QSizeF place = d->expectedPlace(double(shown.width()) / shown.height());
    return place.width() > 0 && place.height() > 0
           && std::min(place.width() / shown.width(), place.height() / shown.height()) <= 0.5;
}

void ImageItem::readTileStackSize()
{
    // The stack build waits for the master and settings on the GUI thread.
    const AssetPtr<TileStack> stack(d->version->tileStack(0, !d->cropToolActive));
    d->imageSize = stack ? stack->size() : QSize(-1, -1);
    d->imageRect = QRect(QPoint(0, 0), d->imageSize.expandedTo(QSize(0, 0)));
}

void ImageItem::startUpdateImageParameters()
{
    d->previousImageSize = d->imageSize;
    d->previousOrientation = d->orientation;
    d->previousRotateAngle = d->rotateAngle;
    d->previousCropToolActive = d->cropToolActive;
}

void ImageItem::updateImageParameters()
{
    const QSize shown = d->imageSize.expandedTo(QSize(0, 0));
    if (qRound(d->bounds.width()) != shown.width() || qRound(d->bounds.height()) != shown.height()) {
        prepareGeometryChange();
        d->bounds = QRectF(QPointF(0, 0), QSizeF(shown));
        if (d->viewportItem)
            d->viewportItem->imageGeometryChanged();
        update();
    }
    if (d->orientation != d->previousOrientation) {
        if (d->viewportItem)
            d->viewportItem->imageOrientationChanged(d->orientation);
        if (d->viewImage)
            d->viewImage->orientation = d->orientation;
        update();
    }
    if (d->rotateAngle != d->previousRotateAngle)
        update();
    if (d->cropToolActive != d->previousCropToolActive) {
        if (d->viewImage)
            d->viewImage->uncropped = d->cropToolActive;
        update();
    }
}

QRectF ImageItem::boundingRect() const
{
    return d->bounds;
}

void ImageItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // A paint that draws nothing will not show the held change either: let
    // it go rather than hold the version until a paint that may never come.
    if (!widget || !d->viewImage || !d->version) {
        answerPendingWait();
        return;
    }
    if (d->painting)
        return;

    painter->save();
    const QTransform world = painter->worldTransform();
    const QPointF corner = world.mapRect(d->bounds).topLeft();
    const QRectF exposed = world.mapRect(option->exposedRect).translated(-corner);
    const double zoom = std::sqrt(world.m11() * world.m11() + world.m12() * world.m12());
    const QPoint origin(qRound(corner.x()), qRound(corner.y()));
    painter->setWorldTransform(QTransform::fromTranslate(origin.x(), origin.y()));
    if (exposed.width() < 1.0 || exposed.height() < 1.0) {
        painter->restore();
        answerPendingWait();
        return;
    }
    const QRect exposedRect = exposed.toAlignedRect();
    painter->setClipRect(exposedRect);
    const QPoint imageCorner = world.mapRect(QRectF(d->imageRect)).translated(-corner).toAlignedRect().topLeft();
    const QRect frameRect = exposedRect.translated(-imageCorner);

    // A step of an animation is superseded before a frame of its own would
    // be done: it shows a complete frame at hand, resampled, where one
    // covers the view. It starts no work.
    const bool stepping = d->animationMode && !d->restingStep;
    const bool prepareOnly = d->viewportItem && d->viewportItem->m_prepareOnly;
    if (stepping && paintFrameAtHand(prepareOnly ? nullptr : painter, exposedRect, imageCorner, zoom)) {
        painter->restore();
        if (prepareOnly)
            return;
        d->animationRenders = false;
        d->drewFrame = true;
        d->tilesWrittenDuringWait = 0;
        d->paintedSinceChange = true;
        answerPendingWait();
        return;
    }
    d->animationRenders = stepping;

    if (prepareOnly) {
        d->viewImage->prepareFrame(frameRect, zoom, false);
        painter->restore();
        return;
    }

    d->painting = true;
    AutoUser user;
    d->version->waitBlock(user);
    ViewImage* view = d->viewImage;
    // A step the animation rests on is refined as a zoom that is not
    // animated; the next step takes the animation's frames up again.
    if (d->animationMode && d->restingStep)
        view->setAnimationMode(false);
    // The tiles that render meanwhile write straight into the painter's
    // device where it allows.
    const std::unique_ptr<ViewTileSink> sink = tileSinkFor(*painter, exposedRect, imageCorner);
    const AssetPtr<ViewFrame>& frame = view->blockOnFrame(frameRect, zoom, false, sink.get());
    d->painting = false;
    const AssetPtr<ImageMasterAsset> master(d->version ? d->version->imageMaster() : BaseAssetPtr());
    const bool drawable = frame && !frame->failed() && frame->tileList() && master && master->fileExists.load();
    const bool undecodable = UndecodableMark::shows(master.get());
    // The view may have left the background under the image unpainted,
    // trusting this paint to cover it.
    const bool backgroundSkipped = d->drewFrame;
    const QBrush background = d->backgroundFill ? QBrush() : imageItemBackground(widget);
    const auto fillBackground = [&](const QRect& rect) {
        if (d->backgroundFill)
            d->backgroundFill(*painter, rect);
        else
            painter->fillRect(rect, background);
    };
    d->drewFrame = drawable;
    // What the sink took in shows only where it is the frame's own.
    const bool sunk = sink && sink->wroteAny();
    const bool sunkIntoFrame = sunk && frame && sink->list() == frame->tileList();
    d->tilesWrittenDuringWait = 0;
    if (drawable) {
        if (sunk && !sunkIntoFrame)
            fillBackground(exposedRect);
        const int edge = frame->tileList()->tileSize();
        for (ViewTile* tile : frame->coreTiles() + frame->borderTiles()) {
            if (sunkIntoFrame && sink->wrote(tile)) {
                ++d->tilesWrittenDuringWait;
                continue;
            }
            const QPoint at = tile->position() + imageCorner;
            const QImage& image = tile->image();
            if (image.isNull()) {
                const int size = frame->tileList()->tileSize();
                fillBackground(QRect(at, QSize(size, size)));
                continue;
            }
            if (edge == -1)
                painter->drawImage(at, image);
            else
                painter->drawImage(at, image, QRect(0, 0, edge, edge));
        }
    } else {
        if (backgroundSkipped || sunk)
            fillBackground(exposedRect);
        painter->setWorldTransform(world);
        // The viewport draws the undecodable mark there instead.
        if (!undecodable) {
            QFont font = painter->font();
            font.setPointSize(96);
            painter->setFont(font);
            // The canvas is dark: the text takes the widget's text colour.
            painter->setPen(widget->palette().color(QPalette::WindowText));
            painter->drawText(d->bounds, Qt::AlignCenter, QStringLiteral("No Image Available"));
        }
    }
    painter->restore();
    d->paintedSinceChange = true;
    answerPendingWait();
    if (!d->animationMode)
        view->setAnimationMode(false);
}

bool ImageItem::paintFrameAtHand(QPainter* painter, const QRect& exposedRect, QPoint imageCorner, double zoom)
{
    if (zoom <= 0.0)
        return false;
    // The finest frame first: the most detail for the zoom. A zoom out from
    // 1:1 is covered by the ring around the 1:1 frame at first, and by an
    // earlier frame of the whole image (fit) where one is left.
    QList<ViewFrame*> frames = d->viewImage->framesAtHand();
    std::stable_sort(frames.begin(), frames.end(), [](ViewFrame* a, ViewFrame* b) {
        const ViewFrameSpec& x = a->tileList()->spec();
        const ViewFrameSpec& y = b->tileList()->spec();
        return x.zoom != y.zoom ? x.zoom > y.zoom : x.mip < y.mip;
    });
    for (ViewFrame* frame : frames) {
        ViewTileList* list = frame->tileList();
        const int edge = list->tileSize();
        const int columns = list->columns();
        if (edge <= 0 || columns <= 0 || list->rows() <= 0)
            continue;
        // The frame's output space at its own zoom, scaled to this one.
        const double scale = zoom / list->spec().zoom;
        const QRect output(QPoint(0, 0), list->outputSize());
        const QRectF wanted(QRectF(exposedRect.translated(-imageCorner)).topLeft() / scale,
                            QRectF(exposedRect).size() / scale);
        const QRect needed = wanted.toAlignedRect() & output;
        if (needed.isEmpty())
            continue;
        // Every tile under the view must be drawn and have its picture: a
        // core tile of the complete frame or a border tile that has ended.
        std::vector<const QImage*> grid(size_t(columns * list->rows()), nullptr);
        const auto file = [&grid](ViewTile* tile) {
            if (tile->index() >= 0 && size_t(tile->index()) < grid.size() && !tile->image().isNull())
                grid[size_t(tile->index())] = &tile->image();
        };
        for (ViewTile* tile : frame->coreTiles())
            file(tile);
        for (ViewTile* tile : frame->borderTiles()) {
            tile->waitList()->lock();
            const bool done = tile->state() == ViewTile::eDone;
            tile->waitList()->unlock();
            if (done)
                file(tile);
        }
        bool covers = true;
        for (int row = needed.top() / edge; covers && row <= needed.bottom() / edge; ++row)
            for (int column = needed.left() / edge; covers && column <= needed.right() / edge; ++column)
                covers = row < list->rows() && column < columns && grid[size_t(row * columns + column)];
        if (!covers)
            continue;
        if (!painter)
            return true;
        if (drawScaledTiles(*painter, exposedRect, imageCorner, scale, output.size(), edge, columns, grid))
            return true;
        painter->translate(imageCorner);
        painter->scale(scale, scale);
        for (int index = 0; index < int(grid.size()); ++index) {
            if (!grid[size_t(index)])
                continue;
            const QPoint at(index % columns * edge, index / columns * edge);
            const QRect area = QRect(at, QSize(edge, edge)) & output;
            painter->drawImage(QRectF(area), *grid[size_t(index)], QRectF(area.translated(-at)));
        }
        return true;
    }
    return false;
}

void ImageItem::answerPendingWait()
{
    if (d->viewImage)
        d->viewImage->changePending = false;
    ReadyWait* wait = d->pendingReadyWait;
    d->pendingReadyWait = nullptr;
    if (wait)
        wait->submitState(this, ReadyWait::ReadyStop);
}

void ImageItem::doRepaint()
{
    update();
}

void ImageItem::assetWantsToChange(const BaseAssetPtr& asset, ReadyWait* wait)
{
    Q_UNUSED(asset);
    if (d->paintedSinceChange || !d->viewImage) {
        wait->submitState(this, ReadyWait::ReadyStop);
        return;
    }
    d->pendingReadyWait = wait;
    d->viewImage->changePending = true;
    wait->submitState(this, ReadyWait::NotYet);
}

void ImageItem::assetComplete(const BaseAssetPtr& asset, int error)
{
    Q_UNUSED(error);
    if (d->version && d->version->hasSettingsAsset()) {
        const AssetPtr<SettingsAsset> settingsAsset = d->version->settingsAsset();
        if (asset.get() == settingsAsset.get())
            updateRegions(d->version, settingsAsset, &settingsAsset->settings, false);
    }
}

void ImageItem::assetChanged(const BaseAssetPtr& asset)
{
    if (d->viewportItem && d->viewportItem->hasAntKillerMode())
        return;
    if (!d->version)
        return;
    if (asset.get() == d->version.get()) {
        d->paintedSinceChange = false;
        if (d->viewImage) {
            d->viewImage->settingsUpdated();
            d->viewImage->updateLastFrame();
        }
    } else if (asset.get() == d->version->imageMaster().get()) {
        const AssetPtr<VersionAsset> same = d->version;
        setImage(same);
        update();
    }
}

void ImageItem::settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                                Settings* changes, bool beforeChange)
{
    updateRegions(version, settingsAsset, changes, beforeChange);
    if (!beforeChange && changes)
        updateSurface();
    if (beforeChange || !changes || !d->version || !d->viewImage)
        return;
    if (d->viewportItem && d->viewportItem->hasAntKillerMode())
        return;
    if (!changes->layers.isEmpty()) {
        if (globals && globals->settings.value(kImageItemHighQualityKey, false).toBool())
            d->viewImage->fullQualityNext = true;
        bool snapshot = false;
        auto takeSnapshot = [&] {
            if (!snapshot)
                startUpdateImageParameters();
            snapshot = true;
        };
        const SettingsLayer* base = changes->layerByID(Settings::kBaseLayerId);
        if (base && base->options) {
            const OptionList& options = *base->options;
            if (imageItemNeedsFullQuality(options))
                d->viewImage->fullQualityNext = true;
            bool ok = false;
            const int turn = options.getInt(QStringLiteral("autorotate"), 0, ok);
            if (ok) {
                takeSnapshot();
                d->orientation = turn;
            }
            const double angle = options.getDouble(QStringLiteral("rotateangle"), 0, ok);
            if (ok) {
                takeSnapshot();
                d->rotateAngle = angle;
            }
            options.getInt(QStringLiteral("cropon"), 0, ok);
            if (ok)
                takeSnapshot();
            const QSize before = d->imageSize;
            readTileStackSize();
            if (d->imageSize != before && !snapshot) {
                // The snapshot records the new size, so only the other
                // parameters are compared; the bounds still follow it.
                takeSnapshot();
            }
        }
        // Defaults applied and committed crops refit; a live refresh of the
        // layer results must not snap a zoomed view back to fit on every
        // stroke.
        if (changes->geometryChanged || (changes->fullRefresh && !imageItemIsLiveRefresh(*changes))) {
            takeSnapshot();
            if (d->viewportItem) {
                d->viewportItem->m_refitPending = true;
                d->viewportItem->imageGeometryChanged();
            }
        }
        if (snapshot)
            updateImageParameters();
    }
    updateSurface();
}

void ImageItem::snoopedSettingsChanged(const AssetPtr<SettingsAsset>& settingsAsset,
                                       const AssetPtr<VersionAsset>& version, Settings* settings)
{
    Q_UNUSED(settingsAsset);
    if (version)
        snoopedSettingsChanged(QList<DbID>{version->id()}, settings);
}

void ImageItem::snoopedSettingsChanged(const QList<DbID>& versions, Settings* settings)
{
    const AssetPtr<VersionAsset> shown = d->version;
    if (!shown)
        return;
    for (const DbID& id : versions) {
        if (id == shown->id())
            NotifySettingsGrossHackChanged(this, shown->settingsAsset(), shown, settings, false);
    }
}

void ImageItem::snoopedVersionsMastersDirty(const QList<DbID>&)
{
}

NotifySettingsGrossHackChanged::NotifySettingsGrossHackChanged(ImageItem* item,
                                                               const AssetPtr<SettingsAsset>& settingsAsset,
                                                               const AssetPtr<VersionAsset>& version,
                                                               Settings* changes, bool beforeChange)
{
    AssetHub::instance()->send(
        new NotifySettingsGrossHackChanged(true, item, settingsAsset, version, changes, beforeChange));
}

NotifySettingsGrossHackChanged::NotifySettingsGrossHackChanged(bool, ImageItem* item,
                                                               const AssetPtr<SettingsAsset>& settingsAsset,
                                                               const AssetPtr<VersionAsset>& version,
                                                               Settings* changes, bool beforeChange)
    : version(version), settingsAsset(settingsAsset), item(item), requestor(item), settings(std::make_unique<Settings>(changes)),
      beforeChange(beforeChange)
{
}

void NotifySettingsGrossHackChanged::run()
{
    if (!version || !item)
        return;
    bool follows = false;
    {
        AssetCallbackList list(BaseAssetPtr(version.get()));
        follows = list.contains(requestor);
    }
    // Gone, inactive or showing another version: the change is not its own.
    if (!follows)
        return;
    if (item->cropItem)
        item->cropItem->settingsChanged(settingsAsset, version, settings.get(), beforeChange);
    item->settingsChanged(settingsAsset, version, settings.get(), beforeChange);
}

void ImageItem::setActive(bool on)
{
    if (d->active == on)
        return;
    d->active = on;
    if (!d->version)
        return;
    if (on) {
        addAsset(BaseAssetPtr(d->version.get()), 0);
        if (d->viewImage)
            d->viewImage->settingsUpdated();
    } else {
        // An inactive item paints nothing: it must not hold the version.
        answerPendingWait();
        removeAsset(BaseAssetPtr(d->version.get()));
    }
}

void ImageItem::setAnimationMode(bool on)
{
    if (d->animationMode == on)
        return;
    d->animationMode = on;
    d->restingStep = false;
    d->animationRenders = false;
    d->restTimer.stop();
    if (on) {
        if (d->viewImage)
            d->viewImage->setAnimationMode(true);
    } else {
        update();
    }
}

void ImageItem::setImageViewportItem(ImageViewportItem* item)
{
    d->viewportItem = item;
    if (item)
        item->imageOrientationChanged(d->orientation);
}

void ImageItem::viewportChanged(const QSize& size, const QTransform& transform)
{
    d->viewportSize = size;
    d->viewportTransform = transform;
    if (!d->animationMode || !d->viewImage)
        return;
    // A new step: the one shown before is superseded, rested or not.
    if (d->restingStep) {
        d->restingStep = false;
        d->viewImage->setAnimationMode(true);
    }
    d->restTimer.start();
    // Where the steps have no frame at hand, each is a frame made anew: the
    // workers are woken before its paint asks for it.
    if (d->animationRenders)
        d->viewImage->wakeWorkersAhead();
}

void ImageItem::guiSettingsChanged()
{
    if (d->viewImage)
        d->viewImage->settingsUpdated();
}

void ImageItem::cropToolEnabled(bool on)
{
    // On keeps one overlay, off removes it, however often either comes.
    if (!on) {
        delete cropItem;
        cropItem = nullptr;
    } else if (!cropItem && d->version) {
        cropItem = new CroppingItem(this);
        cropItem->setPos(0, 0);
    }
    if (d->cropToolActive == on || !d->version)
        return;
    startUpdateImageParameters();
    d->cropToolActive = on;
    readTileStackSize();
    updateImageParameters();
    if (d->viewImage)
        d->viewImage->settingsUpdated();
    updateSurface();
}

void ImageItem::straightenToolEnabled(bool on)
{
    if (!on) {
        delete straightenTool;
        straightenTool = nullptr;
    } else if (!straightenTool && d->version) {
        straightenTool = new StraightenTool(this);
        straightenTool->setPos(0, 0);
    }
}

void ImageItem::createToolOverlays()
{
    const int mode = cursorMode();
    if (mode == TarvelToolBar::StraightenMode && !straightenTool)
        straightenToolEnabled(true);
    if (mode == TarvelToolBar::RedeyeMode && !redeyeItem)
        redeyeToolEnable(true);
    if ((mode == TarvelToolBar::CropMode || d->cropToolActive) && !cropItem) {
        cropItem = new CroppingItem(this);
        cropItem->setPos(0, 0);
        d->cropToolActive = true;
    }
}

void ImageItem::redeyeToolEnable(bool on)
{
    if (!on) {
        delete redeyeItem;
        redeyeItem = nullptr;
    } else if (!redeyeItem && d->version) {
        redeyeItem = new RedeyeItem(this, AssetPtr<TileStack>(d->version->tileStack(0, true)));
        redeyeItem->setPos(0, 0);
    }
}

QVariant ImageItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // A hidden item paints nothing: let a held change go.
    if (change == ItemVisibleHasChanged && !value.toBool())
        answerPendingWait();
    return QGraphicsItem::itemChange(change, value);
}

