// The image item's click tools: by the image tool bar's cursor mode a click
// sets the white balance from the clicked patch, a black, grey or white
// point of the curves, or starts a region on the current layer; the hovered
// position is reported to the command hub. Every change is one undoable
// settings change of the current layer.
#include "ui/viewer/scene/ImageItem.h"
#include "ui/viewer/scene/ImageItemPrivate.h"

#include "cameras/base/CameraReader.h"
#include "color/CGammaLut.h"
#include "commands/bulk/SettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "core/base/BError.h"
#include "core/state/Globals.h"
#include "image/BImage.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/Array2D.h"
#include "options/OptionList.h"
#include "pipe/engine/Darodere.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/TileStack.h"
#include "regions/BrushRegion.h"
#include "regions/CBezierRegion.h"
#include "regions/CPolygonRegion.h"
#include "regions/CircularRegions.h"
#include "regions/CloneRegions.h"
#include "settings/ProcessingSettings.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "settings/SettingsRegion.h"
#include "tasks/threads/AutoUser.h"
#include "ui/base/ModalRunner.h"
#include "ui/frame/TarvelToolBar.h"
#include "ui/viewer/scene/ImageItemRegions.h"
#include "ui/viewer/scene/ImageViewportItem.h"
#include "ui/viewer/scene/RegionSurfaceItem.h"
#include "ui/frame/UberWindow.h"

#include <QDebug>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMessageBox>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>

namespace {

constexpr int kClickMaxRegions = 11;
constexpr int kClickMaxCloneSpots = 40;
constexpr int kClickFeather = 40;

// Halves go up, also below zero.
int clickRound(double v)
{
    return int(std::floor(v + 0.5));
}

// The processing settings of a version, given back however the handler
// ends.
using ClickHeldSettings = std::unique_ptr<ProcessingSettings, std::function<void(ProcessingSettings*)>>;

ClickHeldSettings clickAcquire(const AssetPtr<VersionAsset>& version)
{
    VersionAsset* v = version.get();
    return ClickHeldSettings(v->processingSettingsAcquire(),
                             [v](ProcessingSettings* s) { v->processingSettingsRelease(s); });
}

// A change of one layer, named as the version's current layer.
std::unique_ptr<Settings> clickChangeOf(const SettingsLayer& current, OptionList* options)
{
    auto change = std::make_unique<Settings>(false);
    auto* layer = new SettingsLayer;
    layer->layerId = current.layerId;
    layer->layerPos = current.layerPos;
    layer->options = options;
    change->addLayer(layer);
    change->curLayer = current.layerId;
    return change;
}

void clickPush(const AssetPtr<VersionAsset>& version, std::unique_ptr<Settings> change, const QString& text)
{
    QList<DbID> ids{version->id()};
    Commander::instance()->push(new SettingsChangedCmd(ids, change.release(), text, QStringList()));
}

int2Array clickArray(const OptionList& options, const char* name)
{
    return options.getVariant(QLatin1String(name)).value<int2Array>();
}

void clickStore(OptionList& options, const char* name, const int2Array& array)
{
    options.setVariant(QLatin1String(name), 0, QVariant::fromValue(array));
}

// The top window's image tool bar, which owns the temporary modes.
TarvelToolBar* clickToolBar()
{
    UberWindow* top = globals ? globals->getTopWindow() : nullptr;
    return top ? top->imageToolBar() : nullptr;
}

} // namespace

bool ImageItem::takesPointerEvents() const
{
    // The loupe's copy of the image follows the pointer; it is no tool.
    return !(d->viewportItem && d->viewportItem->hasAntKillerMode());
}

ImageItem::ClickSample ImageItem::sampleAt(QPointF p, int step) const
{
    ClickSample sample;
    const AssetPtr<TileStack> stack(d->version->tileStack(0, true));
    if (!stack)
        return sample;
    const TileStack::Steps& steps = stack->steps();
    if (step < 0 || step >= steps.stepTransforms.size()) {
        qWarning() << "ImageItem::sampleAt - the pipe has no step" << step;
        return sample;
    }
    // From the shown image back to the source, then into the sampled step.
    const QPointF at = steps.stepTransforms[step].map(steps.stepTransforms.last().inverted().map(p));
    const int side = 17 - 4 * std::clamp(globals ? globals->clickSize : 0, 0, 2);
    const QPoint centre(clickRound(at.x()), clickRound(at.y()));
    const QRect square(centre - QPoint(side / 2, side / 2), QSize(side, side));
    double sums[3] = {0, 0, 0};
    for (const AssetPtr<StackTile>& tile : stack->tilesIn(square, step)) {
        if (!tile)
            continue;
        AutoUser user;
        if (tile->waitBlock(user) != 0)
            continue;
        const BImage* image = tile->image();
        if (!image)
            continue;
        if (image->bytesPerChannel != 2 || !image->planar) {
            qWarning() << "ImageItem::sampleAt - step" << step << "holds no 16-bit planes; not sampled";
            continue;
        }
        const QRect inTile = square & QRect(tile->x(), tile->y(), image->width, image->height);
        for (int y = inTile.top(); y <= inTile.bottom(); ++y) {
            const quint8* row = image->origin8 + qint64(y - tile->y()) * image->rowBytes;
            for (int x = inTile.left(); x <= inTile.right(); ++x) {
                const qint64 offset = qint64(x - tile->x()) * 2 * image->nextPixel;
                for (int k = 0; k < 3; ++k)
                    sums[k] += *reinterpret_cast<const quint16*>(row + qint64(k) * image->planeBytes + offset);
                ++sample.count;
            }
        }
    }
    if (sample.count > 0) {
        sample.r = sums[0] / sample.count;
        sample.g = sums[1] / sample.count;
        sample.b = sums[2] / sample.count;
    }
    return sample;
}

bool ImageItem::clickWhiteMultipliers(double r, double g, double b, const float asShot[3], float out[3])
{
    const int luminance = clickRound(0.299 * r + 0.587 * g + 0.114 * b);
    if (luminance < 64 || r == 0 || g == 0 || b == 0)
        return false;
    out[0] = float(asShot[0] * g / r);
    out[1] = asShot[1];
    out[2] = float(asShot[2] * g / b);
    return true;
}

ImageItem::ClickResult ImageItem::clickWhiteBalance(QPointF p)
{
    const AssetPtr<VersionAsset> version = d->version;
    if (!version)
        return ClickResult::Dropped;
    AutoUser user;
    const AssetPtr<ImageMasterAsset> master(version->imageMaster());
    if (!master)
        return ClickResult::Dropped;
    master->waitBlock(user);
    if (!master->fileExists.load())
        return ClickResult::Dropped;
    const AssetPtr<CameraReaderAsset> readerAsset(master->cameraReaderAsset());
    if (readerAsset)
        readerAsset->waitBlock(user);
    CameraReader* reader = readerAsset ? readerAsset->cameraReader() : nullptr;
    if (!reader) {
        // Without the camera's multipliers there is nothing to balance.
        qWarning() << "ImageItem::clickWhiteBalance - no camera reader for" << version->id() << "; click dropped";
        return ClickResult::Dropped;
    }
    const ClickSample s = sampleAt(p, Pipe::instance()->pipeline()->step(QStringLiteral("SpatialDistortion")));
    float shot[3] = {1, 1, 1}, balanced[3];
    reader->getWB(shot[0], shot[1], shot[2], 8);
    if (!clickWhiteMultipliers(s.r, s.g, s.b, shot, balanced))
        return ClickResult::NoChange;
    int kelvin = 0, tint = 0;
    if (!reader->calcTemp(balanced[0], balanced[1], balanced[2], &kelvin, &tint)) {
        qWarning() << "ImageItem::clickWhiteBalance - the camera gives no temperature for" << balanced[0]
                   << balanced[1] << balanced[2];
        return ClickResult::NoChange;
    }
    const ClickHeldSettings held = clickAcquire(version);
    const SettingsLayer* layer = held ? held->layerByID(held->curLayer) : nullptr;
    if (!layer || !layer->enabled())
        return ClickResult::NoChange;
    auto* options = new OptionList(true);
    for (const char* name : {"kelvin", "ckelvin", "lkelvin"})
        options->setInt(QLatin1String(name), 0, kelvin);
    for (const char* name : {"tint", "ctint", "ltint"})
        options->setInt(QLatin1String(name), 0, tint);
    options->setInt(QStringLiteral("whitetype"), 0, 6);
    options->setBool(QStringLiteral("whiteauto"), 0, true);
    options->setBool(QStringLiteral("optionchanged"), 0, true);
    options->setBool(QStringLiteral("hasSettings"), 0, true);
    clickPush(version, clickChangeOf(*layer, options), tr("Set Click White Balance"));
    return ClickResult::Pushed;
}

ImageItem::ClickResult ImageItem::clickCurvePoint(QPointF p, int mode)
{
    const AssetPtr<VersionAsset> version = d->version;
    if (!version)
        return ClickResult::Dropped;
    AutoUser user;
    const AssetPtr<ImageMasterAsset> master(version->imageMaster());
    if (master) {
        master->waitBlock(user);
        if (const BaseAssetPtr reader = master->cameraReaderAsset())
            reader->waitBlock(user);
    }
    const ClickSample s = sampleAt(p, Pipe::instance()->pipeline()->step(QStringLiteral("Curves")) - 1);
    // The curves work on the sRGB-encoded scale.
    CGammaLut* lut = Darodere::sRgbLut();
    const quint16* encode = lut ? lut->encodingTable() : nullptr;
    if (!encode) {
        qWarning() << "ImageItem::clickCurvePoint - no sRGB table; click dropped";
        return ClickResult::Dropped;
    }
    const auto encoded = [&](double v) { return int(encode[std::clamp(int(v), 0, 65535)]); };
    const int v[4] = {0, encoded(s.r), encoded(s.g), encoded(s.b)};

    const ClickHeldSettings held = clickAcquire(version);
    const SettingsLayer* layer = held ? held->layerByID(held->curLayer) : nullptr;
    if (!layer || !layer->enabled())
        return ClickResult::NoChange;
    const OptionList none(true);
    const OptionList& current = layer->options ? *layer->options : none;
    auto* options = new OptionList(true);
    QString text;
    if (mode == TarvelToolBar::WhitePointMode || mode == TarvelToolBar::BlackPointMode) {
        const char* name = mode == TarvelToolBar::WhitePointMode ? "curves_m_ihi" : "curves_m_ilo";
        int2Array point = clickArray(current, name);
        for (int ch = 1; ch <= 3; ++ch)
            point.set(0, ch, quint16(v[ch]));
        clickStore(*options, name, point);
        text = mode == TarvelToolBar::WhitePointMode ? tr("Set Curves White Point") : tr("Set Curves Black Point");
    } else {
        int2Array cx = clickArray(current, "curves_m_cx");
        int2Array cy = clickArray(current, "curves_m_cy");
        int2Array cn = clickArray(current, "curves_m_cn");
        for (int ch = 1; ch <= 3; ++ch) {
            // A straight curve gets a middle point; the white point moves up.
            if (cn.get(0, ch) == 2) {
                cx.set(2, ch, cx.get(1, ch));
                cy.set(2, ch, cy.get(1, ch));
                cn.set(0, ch, 3);
            }
            // The channel's sampled value maps onto the sampled green.
            if (cn.get(0, ch) == 3) {
                cx.set(1, ch, quint16(v[ch]));
                cy.set(1, ch, quint16(v[2]));
            }
        }
        clickStore(*options, "curves_m_cx", cx);
        clickStore(*options, "curves_m_cy", cy);
        clickStore(*options, "curves_m_cn", cn);
        text = tr("Set Curves Gray Point");
    }
    options->setBool(QStringLiteral("optionchanged"), 0, true);
    options->setBool(QStringLiteral("hasSettings"), 0, true);
    options->setBool(QStringLiteral("curveson"), 0, true);
    clickPush(version, clickChangeOf(*layer, options), text);
    return ClickResult::Pushed;
}

SettingsRegion* ImageItem::newClickRegion(int mode, bool cloneLayer, QPoint at) const
{
    switch (mode) {
    case TarvelToolBar::CircleRegionMode: {
        if (cloneLayer) {
            auto* spot = new CircularCloneRegion;
            spot->setCentre(at);
            spot->setRad1(25);
            spot->setRad2(45);
            spot->setOffset(QPoint(50, 50));
            spot->setCompositionMode(ICloneRegion::kClone);
            return spot;
        }
        auto* circle = new CircularSettingsRegion;
        circle->setCentre(at);
        circle->setRad1(75);
        circle->setRad2(std::max(75 + 2, 200));
        return circle;
    }
    case TarvelToolBar::PolygonRegionMode:
    case TarvelToolBar::CurveRegionMode: {
        CShapeRegion* shape = nullptr;
        if (mode == TarvelToolBar::PolygonRegionMode) {
            if (cloneLayer) {
                auto* clone = new PolygonCloneRegion;
                clone->setOffset(QPoint(50, 50));
                clone->setCompositionMode(ICloneRegion::kClone);
                shape = clone;
            } else {
                shape = new CPolygonRegion;
            }
        } else if (cloneLayer) {
            auto* clone = new BezierCloneRegion;
            clone->setOffset(QPoint(200, 200));
            clone->setCompositionMode(ICloneRegion::kClone);
            shape = clone;
        } else {
            shape = new CBezierRegion;
        }
        shape->setPos(at);
        shape->setFeatherRadius(kClickFeather);
        shape->addPoint(QPoint(0, 0));
        return shape;
    }
    case TarvelToolBar::BrushRegionMode: {
        if (cloneLayer)
            return nullptr;
        auto* brush = new CBrushRegion(d->imageSize);
        brush->setPos(QPoint(0, 0));
        brush->setFeatherRadius(kClickFeather);
        return brush;
    }
    default:
        return nullptr;
    }
}

void ImageItem::pushNewRegion(const SettingsLayer& layer, SettingsRegion* region, const QString& text)
{
    int id = -1, pos = -1;
    for (const SettingsRegion* each : layer.regions) {
        id = std::max(id, each->regionid);
        pos = std::max(pos, each->regionpos);
    }
    region->regionid = id + 1;
    region->regionpos = pos + 1;
    region->setName(BString(region->genericName().toQString() + QLatin1Char(' ') + QString::number(pos + 2)));
    auto* changed = new SettingsLayer;
    changed->layerId = layer.layerId;
    changed->layerPos = layer.layerPos;
    changed->addRegion(region);
    changed->curRegion = region->regionid;
    auto change = std::make_unique<Settings>(false);
    change->addLayer(changed);
    change->curLayer = layer.layerId;
    clickPush(d->version, std::move(change), text);
}

ImageItem::ClickResult ImageItem::clickAddRegion(QPointF scenePos, int mode)
{
    const QPointF mapped = m_regions && m_regions->surface ? m_regions->surface->mapFromScene(scenePos) : scenePos;
    const QPoint at(clickRound(mapped.x()), clickRound(mapped.y()));
    const AssetPtr<VersionAsset> version = d->version;
    if (!version || !version->hasSettingsAsset())
        return ClickResult::Dropped;
    const AssetPtr<SettingsAsset> settingsAsset = version->settingsAsset();
    AutoUser user;
    settingsAsset->waitBlock(user);
    SettingsDataLocker locker(settingsAsset.get());
    const Settings& settings = settingsAsset->settings;
    const SettingsLayer* layer = settings.layerByID(settings.curLayer);
    if (!layer || !layer->enabled())
        return ClickResult::NoChange;
    if (settings.layers.size() < 2 || layer->layerId <= 0) {
        // Regions live on the layers above the base layer only.
        update();
        return ClickResult::NoChange;
    }
    const bool cloneLayer = layer->layerId == Settings::kHealCloneLayerId;
    int spots = 0, others = 0;
    for (const SettingsRegion* each : layer->regions)
        ++(each->type == SettingsRegion::eCircleClone ? spots : others);
    const bool full = cloneLayer ? (mode == TarvelToolBar::CircleRegionMode ? spots >= kClickMaxCloneSpots
                                                                             : others >= kClickMaxRegions)
                                 : layer->regions.size() >= kClickMaxRegions;
    if (full) {
        QMessageBox box(QMessageBox::Critical, tr("Region Limit"),
                        tr("You've reached the maximum number of regions allowed."), QMessageBox::Ok);
        ModalRunner::current().exec(box);
        return ClickResult::NoChange;
    }
    SettingsRegion* region = newClickRegion(mode, cloneLayer, at);
    if (!region)
        return ClickResult::NoChange;
    region->loadPrefs();
    static const char* const texts[] = {"Add Circular Region", "Add Polygonal Region", "Add Curved Region",
                                        "Add Brush Region"};
    pushNewRegion(*layer, region, tr(texts[mode - TarvelToolBar::CircleRegionMode]));
    // The next change starts a step of its own.
    settingsAsset->closeCurrentHistory();
    update();
    return ClickResult::Pushed;
}

void ImageItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !takesPointerEvents()) {
        QGraphicsItem::mousePressEvent(event);
        return;
    }
    const int mode = cursorMode();
    // The brush paints from the press on, also when its item is not made
    // yet or the press is what adds the brush.
    if (mode == TarvelToolBar::BrushRegionMode && handToBrush(event))
        return;
    ClickResult result = ClickResult::NoChange;
    try {
        if (mode == TarvelToolBar::ClickWhiteMode) {
            result = clickWhiteBalance(event->pos());
        } else if (TarvelToolBar::isRegionMode(mode)) {
            result = clickAddRegion(event->scenePos(), mode);
        } else if (mode >= TarvelToolBar::WhitePointMode && mode <= TarvelToolBar::BlackPointMode) {
            result = clickCurvePoint(event->pos(), mode);
            // The point modes last one click: the press is taken whatever
            // it changed, so that its release ends the mode.
            if (result == ClickResult::NoChange)
                result = ClickResult::Dropped;
        } else {
            QGraphicsItem::mousePressEvent(event);
            return;
        }
    } catch (const BError& error) {
        qWarning() << "ImageItem::mousePressEvent - mode" << mode << "failed:" << error.message();
        result = ClickResult::Dropped;
    } catch (const std::exception& error) {
        qWarning() << "ImageItem::mousePressEvent - mode" << mode << "failed:" << error.what();
        result = ClickResult::Dropped;
    }
    if (result == ClickResult::Pushed && mode == TarvelToolBar::BrushRegionMode && handToBrush(event))
        return;
    if (result == ClickResult::NoChange)
        QGraphicsItem::mousePressEvent(event);
    else
        event->accept();
}

void ImageItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (handToBrush(event))
        return;
    QGraphicsItem::mouseMoveEvent(event);
}

void ImageItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (handToBrush(event))
        return;
    const int mode = cursorMode();
    if (mode >= TarvelToolBar::WhitePointMode && mode <= TarvelToolBar::BlackPointMode) {
        if (TarvelToolBar* bar = clickToolBar())
            bar->restoreCursorMode();
        else
            qWarning() << "ImageItem::mouseReleaseEvent - no image tool bar to end mode" << mode;
    }
    QGraphicsItem::mouseReleaseEvent(event);
}

void ImageItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    if (!takesPointerEvents() || cursorMode() != TarvelToolBar::BrushRegionMode || getBrushItem()) {
        QGraphicsItem::hoverEnterEvent(event);
        return;
    }
    // Painting starts without a click: the brush is there on entry.
    const AssetPtr<VersionAsset> version = d->version;
    if (!version || !version->hasSettingsAsset())
        return;
    const AssetPtr<SettingsAsset> settingsAsset = version->settingsAsset();
    AutoUser user;
    settingsAsset->waitBlock(user);
    SettingsDataLocker locker(settingsAsset.get());
    const Settings& settings = settingsAsset->settings;
    const SettingsLayer* layer = settings.layerByID(settings.curLayer);
    if (settings.layers.size() < 2 || !layer || layer->layerId <= 0 || !layer->enabled()
        || layer->layerId == Settings::kHealCloneLayerId || layer->regions.size() >= kClickMaxRegions) {
        QGraphicsItem::hoverEnterEvent(event);
        return;
    }
    try {
        pushNewRegion(*layer, newClickRegion(TarvelToolBar::BrushRegionMode, false, QPoint(0, 0)),
                      tr("Add Brush Region"));
    } catch (const BError& error) {
        qWarning() << "ImageItem::hoverEnterEvent - the brush could not be added:" << error.message();
        return;
    }
    update();
    event->accept();
}

void ImageItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    if (takesPointerEvents() && d->version)
        Commander::instance()->sendMouseHover(d->version->id(), event->pos());
    QGraphicsItem::hoverMoveEvent(event);
}

void ImageItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    if (takesPointerEvents())
        Commander::instance()->sendMouseHoverLeave();
    QGraphicsItem::hoverLeaveEvent(event);
}
