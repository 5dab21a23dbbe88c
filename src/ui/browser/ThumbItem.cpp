#include "ui/browser/ThumbItem.h"

#include "library/base/FileWatcher.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/thumbs/ThumbQImageAsset.h"
#include "library/versions/VersionAsset.h"
#include "library/thumbs/VersionThumbAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "catalog/engine/DbManager.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "core/state/Globals.h"
#include "pipe/engine/TileStack.h"
#include "tasks/threads/AutoUser.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/browser/StackItem.h"
#include "ui/browser/ThumbController.h"
#include "ui/browser/ThumbView.h"
#include "ui/mainwindow/TarvelMainWindow.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QDebug>
#include <QDrag>
#include <QFont>
#include <QFontMetrics>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGuiApplication>
#include <QHash>
#include <QLinearGradient>
#include <QMenu>
#include <mutex>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPair>
#include <QVector>
#include <QPaintEngine>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

namespace {

// What a cell is laid out for, shared with its image jobs: a job asks on
// its worker, once the pixels are made, at which size the cell shows
// them, and may finish after the cell is gone.
struct ThumbItemShape
{
    std::mutex mutex;
    bool laidOut = false;
    QSize box;
    int mode = 0;
    int autorotate = -1;
    // The view's scale at the last paint.
    double sx = 1;
    double sy = 1;
    // How the name is drawn at the last layout or paint, if it is shown.
    bool nameShown = false;
    ThumbController::NameLook name;
};

} // namespace

struct ThumbItem::Look
{
    // The values drawn.
    bool picture = false; // a picture is drawn (else the cross or nothing)
    QPixmap shown;        // the picture at its shown size
    int autorotate = 0;
    bool imageNull = false;
    double alpha = 1.0;
    int label = 0;
    bool selected = false;
    bool hovered = false;
    int rating = 0;
    int tag = 0;
    bool pencil = false;
    bool crop = false;
    bool fileExists = true;
    bool isMaster = false;
    bool reference = false;
    unsigned stackCount = 0;
    QPixmap name; // null when the name is not shown
    QPixmap count;
    // Where they go, in device pixels from the item's origin.
    double sx = 1;
    double sy = 1;
    QRectF cell;
    QRectF image;
    QRectF nameRect;
    QRectF countRect;
    // What the drawing takes from the painter.
    QFont font;
    QPainter::RenderHints hints;
    int dpiX = 0;
    int dpiY = 0;
    // The plain frame is left out: the view paints this cell over its own
    // background of the frame's colour, where the frame changes no pixel.
    bool frameUnseen = false;

    bool drawsAlike(const Look& o) const
    {
        return picture == o.picture && shown.cacheKey() == o.shown.cacheKey() && autorotate == o.autorotate
               && imageNull == o.imageNull && alpha == o.alpha && label == o.label && selected == o.selected
               && hovered == o.hovered && rating == o.rating && tag == o.tag && pencil == o.pencil && crop == o.crop
               && fileExists == o.fileExists && isMaster == o.isMaster && reference == o.reference
               && stackCount == o.stackCount && name.cacheKey() == o.name.cacheKey()
               && count.cacheKey() == o.count.cacheKey() && sx == o.sx && sy == o.sy && cell == o.cell
               && image == o.image && nameRect == o.nameRect && countRect == o.countRect && font == o.font
               && hints == o.hints && dpiX == o.dpiX && dpiY == o.dpiY && frameUnseen == o.frameUnseen;
    }
};

namespace {

// The font a painter on a pixmap starts with, found again only when the
// application's font changes.
QFont thumbItemPixmapFont()
{
    static QFont application;
    static QFont resolved;
    static bool found = false;
    const QFont now = QGuiApplication::font();
    if (!found || now != application) {
        QPixmap probe(10, 10);
        resolved = QPainter(&probe).font();
        application = now;
        found = true;
    }
    return resolved;
}

// The look of a cell's name, for a cell and a name area of these widths
// in device pixels; GUI thread only (as the palette and the font probe).
// Cells of one view share their widths: the last look is kept.
ThumbController::NameLook thumbItemNameLook(double cellWidth, double nameWidth)
{
    // The name grows with the cell.
    const int m = int(cellWidth - 1);
    const int step = m <= 109 ? -2 : m <= 169 ? -1 : m <= 249 ? 0 : m <= 349 ? 1 : m <= 399 ? 2 : 3;
    const QFont base = thumbItemPixmapFont();
    const QPalette palette = globals && globals->style ? globals->style->palette() : QApplication::palette();
    const QColor shadow = palette.color(QPalette::Base).darker(200);
    static struct {
        bool made = false;
        int step = 0;
        QFont base;
        ThumbController::NameLook look;
    } last;
    if (!last.made || last.step != step || !last.base.isCopyOf(base) || last.look.shadow != shadow) {
        QFont font = base;
        font.setPointSize(10);
        font.setStyleStrategy(QFont::PreferAntialias);
        font.setWeight(75);
        font.setPointSize(font.pointSize() + step);
        last.made = true;
        last.step = step;
        last.base = base;
        last.look.font = font;
        last.look.shadow = shadow;
    }
    last.look.width = int(nameWidth);
    return last.look;
}

} // namespace

struct ThumbItem::Private
{
    Private(ThumbController* controller, HID hid) : controller(controller), placed(controller), hid(hid) {}

    ThumbController* controller;
    // Whether the cell ever had a controller: only such a cell was in the
    // view, where the folder watcher learns of its files.
    bool placed;
    const std::shared_ptr<ThumbItemShape> shape = std::make_shared<ThumbItemShape>();
    AssetPtr<VersionAsset> version;
    AssetPtr<ImageMasterAsset> master;
    QString fileName;
    // Guards every field below against the workers' threads.
    mutable std::mutex mutex;
    QImage image;
    QPixmap displayPixmap;
    bool imageNull = false;
    int autorotate = 0;
    int shownRotation = 0;
    int rating = 0;
    int tag = 0;
    int label = 0;
    bool isMasterVersion = false;
    bool masterReference = false;
    bool dataLoaded = false;
    bool pencil = false;
    bool crop = false;
    bool metaDirty = false;
    bool fileExists = true;
    unsigned stackCount = 0;
    StackItem* stackItem = nullptr;
    double alpha = 1.0;
    bool selected = false;
    bool hot = false;
    HID hid;
    AssetPtr<ThumbQImageAsset> imageAsset;
    // A shown copy made for a finished job's picture before it arrived.
    QImage offeredPicture;
    QImage offeredShown;
    int offeredRotation = 0;
    AssetPtr<VersionThumbAsset> versionThumb;
    QRectF bounds;
    bool thumbRequested = false;
    bool nameStale = true;
    bool countStale = true;
    QPixmap namePixmap;
    // The cell and name widths in device pixels namePixmap was made for.
    QSizeF nameMadeFor;
    // The name drawn by a worker, and the look it was drawn with.
    QImage drawnName;
    ThumbController::NameLook drawnNameLook;
    QPixmap countPixmap;
    bool hovered = false;
    QPointF pressPos;
    bool featureClicked = false;
    bool openOnRelease = false;
    // The last paint's picture of the whole cell, its place and what it
    // shows (GUI thread only, as paint is).
    QPixmap keptPixmap;
    QPoint keptOrigin;
    // Made at the first paint that needs them (a look holds a font, whose
    // default is the application's, found under a lock).
    std::optional<Look> keptLook;
    bool lastPaintKept = false;
    bool lastPaintScaled = false;
    bool lastPaintShowedPicture = false;
    bool lastPaintLeftFrameOut = false;
    // The scale last told the shape.
    double shapeSx = 1;
    double shapeSy = 1;
    // The name's widths in device pixels last told the shape.
    bool shapeNameTold = false;
    bool shapeNameShown = false;
    QSizeF shapeNameWidths;
    // What the last paint drew part by part, and how many paints in a row
    // drew it so.
    std::optional<Look> plainLook;
    int plainPaints = 0;

    // GUI thread: the shared shape learns how the name of a cell and name
    // area of these device widths is drawn, for a worker to draw it.
    void shapeNameLook(double cellWidth, double nameWidth)
    {
        const bool shown = globals && globals->alwaysDisplayFilename;
        const QSizeF widths(cellWidth, nameWidth);
        if (shapeNameTold && shown == shapeNameShown && widths == shapeNameWidths)
            return;
        shapeNameTold = true;
        shapeNameShown = shown;
        shapeNameWidths = widths;
        tellShapeName(shown, shown ? thumbItemNameLook(cellWidth, nameWidth) : ThumbController::NameLook());
    }
    void tellShapeName(bool shown, const ThumbController::NameLook& look)
    {
        std::lock_guard<std::mutex> locker(shape->mutex);
        shape->nameShown = shown;
        shape->name = look;
    }

    // Under `mutex`: the shared shape follows the turns.
    void shapeTurnsLocked()
    {
        std::lock_guard<std::mutex> locker(shape->mutex);
        shape->autorotate = autorotate;
    }
};

namespace {

ThumbItem::Runners& thumbItemRunners()
{
    static ThumbItem::Runners runners;
    return runners;
}

} // namespace

void ThumbItem::installRunners(const Runners& runners)
{
    thumbItemRunners() = runners;
}

QAction* ThumbItem::runMenu(QMenu& menu, const QPoint& screenPos)
{
    return thumbItemRunners().menu ? thumbItemRunners().menu(menu, screenPos) : menu.exec(screenPos);
}

ThumbItem::ThumbItem(ThumbController* controller, HID hid) : d(new Private(controller, hid))
{
    setAcceptHoverEvents(true);
    if (controller)
        controller->registerThumbItem(this);
}

void ThumbItem::adopt(ThumbController* controller)
{
    d->controller = controller;
    d->placed = true;
    if (controller)
        controller->registerThumbItem(this);
}

ThumbItem::~ThumbItem()
{
    if (d->controller)
        d->controller->unregisterThumbItem(this);
    QVector<BaseAssetPtr> held;
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        held = takeAssetsLocked();
    }
    // Outside the item's lock, as everywhere an asset is let go or taken up.
    endRequests(held);
    delete d;
}

QVector<BaseAssetPtr> ThumbItem::takeAssetsLocked()
{
    // A cell made ahead and never placed has no records there, and another
    // cell of its entry may have them by now.
    if (d->placed)
        FileWatcher::instance()->removeItem(d->hid);
    QVector<BaseAssetPtr> held = {BaseAssetPtr(d->version.get()), BaseAssetPtr(d->master.get()),
                                  BaseAssetPtr(d->versionThumb.get()), BaseAssetPtr(d->imageAsset.get())};
    d->version = AssetPtr<VersionAsset>();
    d->master = AssetPtr<ImageMasterAsset>();
    d->versionThumb = AssetPtr<VersionThumbAsset>();
    d->imageAsset = AssetPtr<ThumbQImageAsset>();
    return held;
}

QVector<BaseAssetPtr> ThumbItem::retire()
{
    if (d->controller) {
        d->controller->unregisterThumbItem(this);
        d->controller = nullptr;
    }
    // The pixmaps and fonts are the GUI thread's: they end here, when
    // this function returns.
    QPixmap display, name, count, kept;
    std::optional<Look> look;
    ThumbController::NameLook drawnLook;
    QVector<BaseAssetPtr> held;
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        // With no version held, the notices of the assets still requested
        // until endRequests find nothing to change, and no job starts.
        held = takeAssetsLocked();
        std::swap(display, d->displayPixmap);
        std::swap(name, d->namePixmap);
        std::swap(count, d->countPixmap);
        std::swap(kept, d->keptPixmap);
        std::swap(look, d->keptLook);
        std::swap(drawnLook, d->drawnNameLook);
    }
    return held;
}

void ThumbItem::endRequests(const QVector<BaseAssetPtr>& assets)
{
    for (const BaseAssetPtr& asset : assets)
        removeAsset(asset);
}

#define THUMBITEM_READ(type, name, expr)                                                                              \
    type ThumbItem::name() const                                                                                      \
    {                                                                                                                 \
        std::unique_lock<std::mutex> locker(d->mutex);                                                                               \
        return expr;                                                                                                  \
    }

ThumbController* ThumbItem::thumbController() const { return d->controller; }
HID ThumbItem::hid() const { return d->hid; }
THUMBITEM_READ(AssetPtr<VersionAsset>, version, d->version)
THUMBITEM_READ(QImage, image, d->image)
THUMBITEM_READ(bool, hasSettings, d->dataLoaded)
THUMBITEM_READ(bool, hasPencil, d->pencil)
THUMBITEM_READ(bool, hasCrop, d->crop)
THUMBITEM_READ(bool, metaDirty, d->metaDirty)
THUMBITEM_READ(bool, fileExists, d->fileExists)
THUMBITEM_READ(bool, hasThumb, d->thumbRequested)
THUMBITEM_READ(bool, isMasterVersion, d->isMasterVersion)
THUMBITEM_READ(bool, masterReference, d->masterReference)
THUMBITEM_READ(QString, fileName, d->fileName)
THUMBITEM_READ(int, autorotate, d->autorotate)
THUMBITEM_READ(int, rating, d->rating)
THUMBITEM_READ(int, tag, d->tag)
THUMBITEM_READ(int, label, d->label)
THUMBITEM_READ(bool, isAutoRotate, d->autorotate == -1 || d->autorotate % 2 == 0)
THUMBITEM_READ(bool, isSelected, d->selected)
THUMBITEM_READ(bool, isHot, d->hot)
THUMBITEM_READ(double, alpha, d->alpha)
THUMBITEM_READ(StackItem*, stackItem, d->stackItem)
THUMBITEM_READ(bool, isInStack, d->stackItem != nullptr)
THUMBITEM_READ(unsigned, stackCount, d->stackCount)
#undef THUMBITEM_READ

void ThumbItem::setVersion(const AssetPtr<VersionAsset>& version)
{
    AssetPtr<ImageMasterAsset> master;
    // The assets are let go and taken up outside the item's lock: their
    // notifications arrive under their requestor locks and take the item's.
    QVector<BaseAssetPtr> dropped;
    QVector<BaseAssetPtr> added;
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        if (d->imageAsset) {
            dropped.append(BaseAssetPtr(d->imageAsset.get()));
            d->imageAsset = AssetPtr<ThumbQImageAsset>();
        }
        if (d->version) {
            dropped.append(BaseAssetPtr(d->version.get()));
            dropped.append(BaseAssetPtr(d->master.get()));
            dropped.append(BaseAssetPtr(d->versionThumb.get()));
            d->version = AssetPtr<VersionAsset>();
            d->master = AssetPtr<ImageMasterAsset>();
            d->versionThumb = AssetPtr<VersionThumbAsset>();
        }
        d->version = version;
        d->offeredPicture = d->offeredShown = QImage();
        d->autorotate = d->shownRotation = d->rating = d->tag = d->label = -1;
        d->shapeTurnsLocked();
        if (version) {
            d->master = AssetPtr<ImageMasterAsset>(version->imageMaster());
            d->versionThumb = AssetPtr<VersionThumbAsset>(version->thumb());
            added = {BaseAssetPtr(version.get()), BaseAssetPtr(d->master.get()), BaseAssetPtr(d->versionThumb.get())};
            master = d->master;
        }
        d->nameStale = true;
        d->countStale = true;
    }
    for (const BaseAssetPtr& asset : qAsConst(dropped))
        removeAsset(asset);
    for (const BaseAssetPtr& asset : qAsConst(added))
        addAsset(asset, -1);
    if (master) {
        startAsset(BaseAssetPtr(master.get()));
        if (master->valid()) {
            std::unique_lock<std::mutex> locker(d->mutex);
            d->fileExists = master->fileExists.load();
        }
    }
    update();
}

void ThumbItem::setSettings(const QString& key, int value)
{
    std::unique_lock<std::mutex> locker(d->mutex);
    if (key == QLatin1String("autorotate"))
        d->autorotate = value;
    else if (key == QLatin1String("tag"))
        d->tag = value;
    else if (key == QLatin1String("label"))
        d->label = value;
    else if (key == QLatin1String("rating"))
        d->rating = value;
    else if (key == QLatin1String("hasSettings"))
        d->pencil = value != 0;
    else if (key == QLatin1String("cropon"))
        d->crop = value != 0;
    else if (key == QLatin1String("metaDirty"))
        d->metaDirty = value != 0;
    d->dataLoaded = true;
    d->shapeTurnsLocked();
}

void ThumbItem::setFilename(const QString& name)
{
    setFilename(name, QImage(), ThumbController::NameLook());
}

void ThumbItem::setFilename(const QString& name, QImage drawn, const ThumbController::NameLook& look)
{
    std::unique_lock<std::mutex> locker(d->mutex);
    d->fileName = name;
    d->nameStale = true;
    // Held alone, the drawing becomes the cell's pixmap without a copy.
    d->drawnName = std::move(drawn);
    d->drawnNameLook = look;
}

bool ThumbItem::nameLook(ThumbController::NameLook& look) const
{
    std::lock_guard<std::mutex> locker(d->shape->mutex);
    if (!d->shape->nameShown)
        return false;
    look = d->shape->name;
    return true;
}

void ThumbItem::setMasterVersionHid(const HID& masterVersion, bool reference)
{
    std::unique_lock<std::mutex> locker(d->mutex);
    d->isMasterVersion = masterVersion == d->hid;
    d->masterReference = reference;
}

void ThumbItem::setImage(const QImage& image, const QImage& shown, int shownRotation)
{
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        d->image = image;
        // An opaque image becomes a pixmap without a copy of its pixels.
        if (!d->offeredPicture.isNull() && d->offeredPicture.cacheKey() == image.cacheKey()) {
            d->displayPixmap = QPixmap::fromImage(d->offeredShown);
            d->shownRotation = d->offeredRotation;
        } else {
            d->displayPixmap = shown.isNull() ? QPixmap() : QPixmap::fromImage(shown);
            if (!shown.isNull())
                d->shownRotation = shownRotation;
        }
        d->offeredPicture = d->offeredShown = QImage();
        d->imageNull = image.isNull();
    }
    if (d->controller)
        d->controller->updateImageSize(this);
    update();
}

void ThumbItem::setSelected(bool selected)
{
    std::unique_lock<std::mutex> locker(d->mutex);
    if (d->selected == selected)
        return;
    d->selected = selected;
    locker.unlock();
    update();
}

void ThumbItem::setHot(bool hot)
{
    std::unique_lock<std::mutex> locker(d->mutex);
    if (d->hot == hot)
        return;
    d->hot = hot;
    locker.unlock();
    update();
}

void ThumbItem::setAlpha(double alpha)
{
    std::unique_lock<std::mutex> locker(d->mutex);
    d->alpha = alpha;
}

void ThumbItem::setStackItem(StackItem* stack, bool)
{
    std::unique_lock<std::mutex> locker(d->mutex);
    d->stackItem = stack;
}

void ThumbItem::setStackCount(unsigned count)
{
    std::unique_lock<std::mutex> locker(d->mutex);
    d->stackCount = count;
    d->countStale = true;
}

void ThumbItem::setDirty(bool dirty)
{
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        d->metaDirty = dirty;
    }
    update();
}

namespace {

// Built-in option ids of the values a cell shows.
enum ThumbItemOption {
    kOptionHasSettings = 1,
    kOptionTag = 2,
    kOptionAutorotate = 62,
    kOptionCropOn = 97,
    kOptionRating = 171,
    kOptionLabel = 226,
    kOptionMetaDirty = 341,
};

// The option's value as an int (a flag as 0 or 1); false when the list does
// not hold it.
bool thumbItemReadOption(const OptionList* list, int id, int& value)
{
    if (!list->contains(id, 0))
        return false;
    bool ok = false;
    value = list->getInt(id, 0, ok);
    if (!ok)
        value = list->getBool(id, 0, ok) ? 1 : 0;
    return ok;
}

} // namespace

void ThumbItem::processSettings(Settings* settings)
{
    SettingsLayer* base = settings ? settings->layerByID(Settings::kBaseLayerId) : nullptr;
    if (!base)
        return;
    bool changed = false;
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        if (const OptionList* removed = base->removedOptions) {
            const struct {
                int id;
                int* field;
            } reset[] = {{kOptionTag, &d->tag}, {kOptionRating, &d->rating}, {kOptionLabel, &d->label}};
            for (const auto& entry : reset)
                if (removed->contains(entry.id, 0)) {
                    *entry.field = 0;
                    changed = true;
                }
            const struct {
                int id;
                bool* field;
            } clear[] = {{kOptionHasSettings, &d->pencil}, {kOptionCropOn, &d->crop}, {kOptionMetaDirty, &d->metaDirty}};
            for (const auto& entry : clear)
                if (removed->contains(entry.id, 0)) {
                    *entry.field = false;
                    changed = true;
                }
        }
        if (const OptionList* options = base->options) {
            int value = 0;
            const struct {
                int id;
                int* field;
            } counts[] = {{kOptionAutorotate, &d->autorotate}, {kOptionRating, &d->rating}, {kOptionLabel, &d->label}};
            for (const auto& entry : counts)
                if (thumbItemReadOption(options, entry.id, value)) {
                    *entry.field = value;
                    changed = true;
                }
            const struct {
                int id;
                bool* field;
            } flags[] = {{kOptionHasSettings, &d->pencil}, {kOptionCropOn, &d->crop}, {kOptionMetaDirty, &d->metaDirty}};
            for (const auto& entry : flags)
                if (thumbItemReadOption(options, entry.id, value)) {
                    *entry.field = value != 0;
                    changed = true;
                }
            if (thumbItemReadOption(options, kOptionTag, value)) {
                d->tag = value;
                changed = true;
            }
        }
        d->shapeTurnsLocked();
    }
    if (changed)
        update();
}

void ThumbItem::settingsChanged(const AssetPtr<SettingsAsset>&, const AssetPtr<VersionAsset>&, Settings* settings,
                                bool before)
{
    // Announced before and after it is applied; the cell shows the result.
    if (!before)
        processSettings(settings);
}

QVariant ThumbItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemSelectedChange)
        qDebug() << "ItemSelectedChange";
    return QGraphicsItem::itemChange(change, value);
}

void ThumbItem::sizeChanged()
{
    if (!d->controller)
        return;
    const QRectF cell = d->controller->getRect(this, ThumbController::Cell);
    QSize box;
    int mode = 0;
    if (d->controller->laidOutFor(this, box, mode)) {
        {
            std::lock_guard<std::mutex> locker(d->shape->mutex);
            d->shape->laidOut = true;
            d->shape->box = box;
            d->shape->mode = mode;
        }
        d->shapeNameLook(cell.width() * d->shapeSx,
                         d->controller->getRect(this, ThumbController::FileName).width() * d->shapeSx);
    }
    std::unique_lock<std::mutex> locker(d->mutex);
    if (cell == d->bounds)
        return;
    locker.unlock();
    prepareGeometryChange();
    locker.lock();
    d->bounds = cell;
    d->nameStale = true;
    d->countStale = true;
    locker.unlock();
    update();
}

namespace {

// The size a cell of `shape` shows an image of `image` pixels at, turned by
// `rotation` quarters, in the device pixels of its last paint, as its
// layout will place it; empty while that is not known yet. Called with the
// shape's lock held.
QSize thumbItemShownSizeLocked(const ThumbItemShape& shape, QSize image, int rotation)
{
    if (!shape.laidOut || rotation == -1 || image.width() == 0 || image.height() == 0)
        return QSize();
    double scale = 1.0;
    const QSize shown = ThumbController::CalculateThumbSize(image, shape.box, rotation % 2 == 0, shape.mode, scale);
    return QSize(int(shown.width() * shape.sx), int(shown.height() * shape.sy));
}

// As above with the cell's own turn, given back in `autorotate`. A cell
// whose turn is not known yet is sized upright, the turn of every version
// whose settings hold none: a picture that comes before its cell's values
// then has its copy ready for most cells, where the data pass would make
// the copies of all of them one after the other; the others get theirs
// made again when their turn comes.
QSize thumbItemShownSize(ThumbItemShape& shape, QSize image, int& autorotate)
{
    std::lock_guard<std::mutex> locker(shape.mutex);
    const int turn = shape.autorotate == -1 ? 0 : shape.autorotate;
    const QSize shown = thumbItemShownSizeLocked(shape, image, turn);
    if (!shown.isEmpty())
        autorotate = turn;
    return shown;
}

} // namespace

AssetPtr<ThumbQImageAsset> ThumbItem::startImage(bool urgent)
{
    AssetPtr<ThumbQImageAsset> image;
    bool made = false;
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        if (!d->version)
            return AssetPtr<ThumbQImageAsset>();
        if (!d->imageAsset) {
            d->imageAsset = AssetPtr<ThumbQImageAsset>(new ThumbQImageAsset(d->version));
            d->imageAsset->setShownSize([shape = d->shape](QSize image, int& autorotate) {
                return thumbItemShownSize(*shape, image, autorotate);
            });
            made = true;
        }
        d->thumbRequested = true;
        image = d->imageAsset;
    }
    if (made)
        addAsset(BaseAssetPtr(image.get()), urgent ? 1000 : 0);
    startAsset(BaseAssetPtr(image.get()));
    return image;
}

void ThumbItem::redoImage()
{
    startImage(false);
}

bool ThumbItem::expectTurn(int rotation, QImage& picture, QSize& size)
{
    std::unique_lock<std::mutex> locker(d->mutex);
    QImage source;
    QSize copy;
    int copyRotation = -1;
    if (!d->image.isNull()) {
        source = d->image;
        copy = d->displayPixmap.size();
        copyRotation = d->shownRotation;
    } else if (d->imageAsset && d->imageAsset->valid()) {
        // A finished job's fields no longer change; its picture reaches the
        // cell on the GUI thread later.
        source = d->imageAsset->image;
        copy = d->imageAsset->shown.size();
        copyRotation = d->imageAsset->shownRotation;
    }
    if (!source.isNull() && !d->offeredPicture.isNull() && d->offeredPicture.cacheKey() == source.cacheKey()) {
        copy = d->offeredShown.size();
        copyRotation = d->offeredRotation;
    }
    QSize wanted;
    {
        std::lock_guard<std::mutex> shapeLocker(d->shape->mutex);
        d->shape->autorotate = rotation;
        if (!source.isNull())
            wanted = thumbItemShownSizeLocked(*d->shape, source.size(), rotation);
    }
    if (wanted.isEmpty() || (copy == wanted && copyRotation == rotation))
        return false;
    picture = source;
    size = wanted;
    return true;
}

void ThumbItem::setShownCopy(const QImage& picture, const QImage& shown, int rotation)
{
    if (picture.isNull() || shown.isNull())
        return;
    std::unique_lock<std::mutex> locker(d->mutex);
    if (!d->image.isNull() && d->image.cacheKey() == picture.cacheKey()) {
        d->displayPixmap = QPixmap::fromImage(shown);
        d->shownRotation = rotation;
        return;
    }
    d->offeredPicture = picture;
    d->offeredShown = shown;
    d->offeredRotation = rotation;
}

void ThumbItem::assetComplete(const BaseAssetPtr& asset, int error)
{
    AssetPtr<ThumbQImageAsset> done;
    AssetPtr<ImageMasterAsset> master;
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        if (!d->version)
            return;
        if (d->imageAsset && asset.get() == d->imageAsset.get()) {
            done = d->imageAsset;
            d->imageAsset = AssetPtr<ThumbQImageAsset>();
        } else if (d->master && asset.get() == d->master.get()) {
            master = d->master;
        }
    }
    if (done) {
        // A failed request keeps the image shown so far.
        if (error == 0)
            setImage(done->image, done->shown, done->shownRotation);
        removeAsset(BaseAssetPtr(done.get()));
        update();
    } else if (master) {
        std::unique_lock<std::mutex> locker(d->mutex);
        const bool exists = master->fileExists.load();
        if (exists != d->fileExists) {
            d->fileExists = exists;
            locker.unlock();
            update();
        }
    }
}

void ThumbItem::assetChanged(const BaseAssetPtr& asset)
{
    AssetPtr<VersionAsset> version;
    AssetPtr<VersionThumbAsset> thumb;
    AssetPtr<ImageMasterAsset> master;
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        if (d->version && asset.get() == d->version.get())
            version = d->version;
        else if (d->versionThumb && asset.get() == d->versionThumb.get())
            thumb = d->versionThumb;
        else if (d->master && asset.get() == d->master.get())
            master = d->master;
    }
    if (version) {
        const QString name = version->versionRow().name.toQString();
        std::unique_lock<std::mutex> locker(d->mutex);
        if (name != d->fileName) {
            d->fileName = name;
            d->nameStale = true;
            d->drawnName = QImage();
        }
        locker.unlock();
        update();
    } else if (thumb) {
        startImage(false);
    } else if (master) {
        assetComplete(asset, 0);
    }
}

QRectF ThumbItem::boundingRect() const
{
    std::unique_lock<std::mutex> locker(d->mutex);
    return d->bounds;
}

namespace {

QRectF thumbItemMapped(const QRectF& r, double sx, double sy)
{
    return QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy);
}

QSize thumbItemPixels(const QRectF& r)
{
    return QSize(qRound(r.width()), qRound(r.height()));
}

// The frame of a cell: plain, hovered or selected, in the label's colour.
ThumbController::Features thumbItemFrame(int label, bool selected, bool hovered)
{
    const int l = std::clamp(label, 0, 5);
    if (l == 0)
        return selected ? ThumbController::FrameSelected : hovered ? ThumbController::FrameHover : ThumbController::Cell;
    return ThumbController::Features(selected ? 40 + l : hovered ? 35 + l : 30 + l);
}

// A dark band over `band`, from `topAlpha` to `bottomAlpha` through 100.
void thumbItemBand(QPainter* painter, const QRectF& band, int topAlpha, int bottomAlpha)
{
    QLinearGradient gradient(band.topLeft(), band.bottomLeft());
    gradient.setColorAt(0, QColor(0, 0, 0, topAlpha));
    gradient.setColorAt(0.5, QColor(0, 0, 0, 100));
    gradient.setColorAt(1, QColor(0, 0, 0, bottomAlpha));
    painter->fillRect(band, gradient);
}

// A frame's edge bands (what ThumbController::drawFrame draws) as
// rectangles: runs of one opaque colour, to be filled, and runs of partly
// clear pixels, to be blended from the frame; clear pixels are left out.
// `usable` is false when the runs are too many to pay.
struct ThumbItemFramePieces
{
    struct Piece
    {
        QRect rect;
        QRgb colour; // opaque for a fill, 0 for a blend
    };
    bool usable = false;
    QVector<Piece> pieces;
};

ThumbItemFramePieces thumbItemFramePieces(const QPixmap& frame)
{
    constexpr int kMostPieces = 64;
    ThumbItemFramePieces found;
    const QImage image = frame.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    const int b = ThumbController::kFrameBand;
    const QVector<QRect> bands = w <= 2 * b || h <= 2 * b
                                     ? QVector<QRect>{QRect(0, 0, w, h)}
                                     : QVector<QRect>{QRect(0, 0, w, b), QRect(0, h - b, w, b),
                                                      QRect(0, b, b, h - 2 * b), QRect(w - b, b, b, h - 2 * b)};
    // What a pixel asks: nothing, a fill of its colour, or a blend (0).
    auto kind = [](QRgb pixel) { return qAlpha(pixel) == 255 ? pixel : QRgb(0); };
    for (const QRect& band : bands) {
        const int first = found.pieces.size();
        for (int y = band.top(); y <= band.bottom(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            int x = band.left();
            while (x <= band.right()) {
                if (qAlpha(row[x]) == 0) {
                    ++x;
                    continue;
                }
                const QRgb colour = kind(row[x]);
                int end = x + 1;
                while (end <= band.right() && qAlpha(row[end]) != 0 && kind(row[end]) == colour)
                    ++end;
                // A run under one of the same span and kind in the row above
                // lengthens that rectangle.
                bool grown = false;
                for (int k = first; k < found.pieces.size() && !grown; ++k) {
                    QRect& r = found.pieces[k].rect;
                    if (found.pieces[k].colour == colour && r.bottom() == y - 1 && r.left() == x
                        && r.right() == end - 1) {
                        r.setBottom(y);
                        grown = true;
                    }
                }
                if (!grown) {
                    if (found.pieces.size() == kMostPieces)
                        return ThumbItemFramePieces();
                    found.pieces.append({QRect(x, y, end - x, 1), colour});
                }
                x = end;
            }
        }
    }
    found.usable = true;
    return found;
}

// Whether a target keeps a pixel that a clear pixel is blended onto as it
// was, and an opaque one as the colour's own pixel, as a fill does: a
// premultiplied or opaque format of eight bits or more a channel. Blending
// onto a non-premultiplied target changes the pixels under clear ones, and
// onto narrower formats it may round otherwise than a fill. Pixmaps are
// made opaque or premultiplied (none of this program's is made otherwise),
// so one of 32 bits is one of these.
bool thumbItemFillableTarget(const QPaintEngine* engine)
{
    const QPaintDevice* target = engine->paintDevice();
    if (!target)
        return false;
    if (target->devType() == QInternal::Pixmap)
        return target->depth() == 32;
    if (target->devType() != QInternal::Image)
        return false;
    switch (static_cast<const QImage*>(target)->format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_BGR30:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_RGB30:
    case QImage::Format_A2RGB30_Premultiplied:
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
        return true;
    default:
        return false;
    }
}

} // namespace

bool ThumbItem::drawFrame(QPainter* painter, QPoint at, const QPixmap& frame)
{
    // Blending a band a few pixels wide costs a masked load and store per
    // row, which made the frames a fifth of a scrolled frame's time. An
    // opaque pixel drawn over anything gives its own colour and a clear one
    // leaves the pixel as it is, so where the painter draws plainly (full
    // opacity, plain composition, at a whole device pixel, onto a target
    // that keeps both) filling the opaque runs and blending only the partly
    // clear pixels gives the same pixels.
    const QTransform device = painter->deviceTransform();
    const QPaintEngine* engine = painter->paintEngine();
    const bool plain = engine && engine->type() == QPaintEngine::Raster && thumbItemFillableTarget(engine)
                       && painter->opacity() == 1.0
                       && painter->compositionMode() == QPainter::CompositionMode_SourceOver
                       && device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx())
                       && device.dy() == std::floor(device.dy());
    if (!plain || frame.isNull()) {
        ThumbController::drawFrame(painter, at, frame);
        return false;
    }
    // Frames are few (one per look and image size) and painted on the GUI
    // thread; a pixmap's key changes whenever it is made again.
    thread_local QHash<qint64, ThumbItemFramePieces> known;
    auto pieces = known.constFind(frame.cacheKey());
    if (pieces == known.cend()) {
        if (known.size() >= 32)
            known.clear();
        pieces = known.insert(frame.cacheKey(), thumbItemFramePieces(frame));
    }
    if (!pieces->usable) {
        ThumbController::drawFrame(painter, at, frame);
        return false;
    }
    // Filled without antialiasing, a rectangle at whole pixels covers
    // exactly its pixels.
    const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (const ThumbItemFramePieces::Piece& piece : pieces->pieces) {
        if (piece.colour != 0)
            painter->fillRect(piece.rect.translated(at), QColor::fromRgb(piece.colour));
        else
            painter->drawPixmap(at + piece.rect.topLeft(), frame, piece.rect);
    }
    painter->setRenderHint(QPainter::Antialiasing, antialiased);
    return true;
}

namespace {

// Alike paints drawn part by part before the next one keeps its picture.
constexpr int kThumbItemPlainPaintsBeforeKeeping = 2;

bool& thumbItemLookCacheEnabled()
{
    static bool enabled = true;
    return enabled;
}

} // namespace

void ThumbItem::setLookCacheEnabled(bool enabled)
{
    thumbItemLookCacheEnabled() = enabled;
}

bool ThumbItem::lastPaintKept() const
{
    return d->lastPaintKept;
}

bool ThumbItem::lastPaintScaled() const
{
    return d->lastPaintScaled;
}

bool ThumbItem::lastPaintShowedPicture() const
{
    return d->lastPaintShowedPicture;
}

bool ThumbItem::lastPaintLeftFrameOut() const
{
    return d->lastPaintLeftFrameOut;
}

void ThumbItem::takeLook(Look& look, QPainter* painter, double sx, double sy)
{
    ThumbController* c = d->controller;
    look.sx = sx;
    look.sy = sy;
    look.cell = thumbItemMapped(c->getRect(this, ThumbController::Cell), sx, sy);
    look.image = thumbItemMapped(c->getRect(this, ThumbController::Image), sx, sy);
    look.nameRect = thumbItemMapped(c->getRect(this, ThumbController::FileName), sx, sy);
    look.countRect = thumbItemMapped(c->getRect(this, ThumbController::StackCount), sx, sy);
    look.font = painter->font();
    look.hints = painter->renderHints();
    if (QPaintDevice* target = painter->device()) {
        look.dpiX = target->logicalDpiX();
        look.dpiY = target->logicalDpiY();
    }
    const int w = int(look.image.width());
    const int h = int(look.image.height());
    if (sx != d->shapeSx || sy != d->shapeSy) {
        d->shapeSx = sx;
        d->shapeSy = sy;
        {
            std::lock_guard<std::mutex> locker(d->shape->mutex);
            d->shape->sx = sx;
            d->shape->sy = sy;
        }
        d->shapeNameLook(look.cell.width(), look.nameRect.width());
    }

    d->lastPaintScaled = false;
    std::unique_lock<std::mutex> locker(d->mutex);
    if (d->nameStale) {
        d->namePixmap = QPixmap();
        d->nameStale = false;
    }
    if (d->countStale) {
        d->countPixmap = QPixmap();
        d->countStale = false;
    }
    if (!d->image.isNull() && d->autorotate != -1) {
        if (d->displayPixmap.size() != QSize(w, h) || d->autorotate != d->shownRotation) {
            // Scaled outside the lock, so the workers' setters never wait
            // for it; kept only if the picture did not change meanwhile.
            const QImage image = d->image;
            const int rotation = d->autorotate;
            d->lastPaintScaled = true;
            locker.unlock();
            const QPixmap shown = QPixmap::fromImage(ThumbQImageAsset::shownPicture(image, rotation, w, h));
            locker.lock();
            if (d->image.cacheKey() == image.cacheKey() && d->autorotate == rotation) {
                d->displayPixmap = shown;
                d->shownRotation = rotation;
            }
            look.shown = shown;
        } else {
            look.shown = d->displayPixmap;
        }
        look.picture = true;
    }
    look.autorotate = d->autorotate;
    look.imageNull = d->imageNull;
    look.alpha = d->alpha;
    look.label = d->label;
    look.selected = d->selected;
    look.hovered = d->hovered;
    look.rating = d->rating;
    look.tag = d->tag;
    look.pencil = d->pencil;
    look.crop = d->crop;
    look.fileExists = d->fileExists;
    look.isMaster = d->isMasterVersion;
    look.reference = d->masterReference;
    look.stackCount = d->stackCount;
    // A stack's outline runs under its members' cells: their frames are
    // drawn over it.
    look.frameUnseen = c->plainFramesUnseen && !d->stackItem && d->alpha == 1.0
                       && thumbItemFrame(d->label, d->selected, d->hovered) == ThumbController::Cell;
    if (d->hovered || (globals && globals->alwaysDisplayFilename)) {
        // Made again when the cell or its name area changed size (a scale
        // of the view, a picture of another shape laid out).
        const QSizeF madeFor(look.cell.width(), look.nameRect.width());
        if ((d->namePixmap.isNull() || d->nameMadeFor != madeFor) && !d->fileName.isEmpty()) {
            const ThumbController::NameLook name = thumbItemNameLook(look.cell.width(), look.nameRect.width());
            const bool given = !d->drawnName.isNull() && d->drawnNameLook == name;
            if (!d->drawnName.isNull() && !given && globals && globals->alwaysDisplayFilename)
                // The look changed without the widths (another font or
                // palette): the workers draw in the new one from now on.
                d->tellShapeName(true, name);
            d->namePixmap = c->namePixmap(d->fileName, name.width, name.font, name.shadow,
                                          given ? std::move(d->drawnName) : QImage());
            d->nameMadeFor = madeFor;
            d->drawnName = QImage();
        }
        look.name = d->namePixmap;
    }
    if (d->stackCount != 0) {
        if (d->countPixmap.isNull()) {
            QFont font = QApplication::font();
            font.setPointSize(10);
            font.setStyleStrategy(QFont::PreferAntialias);
            d->countPixmap = c->countPixmap(d->stackCount, font);
        }
        look.count = d->countPixmap;
    }
}

namespace {

// The view paints its items without saving the painter around each (a
// saved state is a heap copy of the whole state): a cell puts back what
// its drawing changes. The scene sets each item's transform and opacity.
class ThumbItemPainterState
{
public:
    explicit ThumbItemPainterState(QPainter* painter)
        : m_painter(painter), m_hints(painter->renderHints()), m_pen(painter->pen()), m_brush(painter->brush()),
          m_font(painter->font())
    {
    }
    ~ThumbItemPainterState()
    {
        const QPainter::RenderHints now = m_painter->renderHints();
        if (now != m_hints) {
            m_painter->setRenderHints(now & ~m_hints, false);
            m_painter->setRenderHints(m_hints & ~now, true);
        }
        if (m_painter->pen() != m_pen)
            m_painter->setPen(m_pen);
        if (m_painter->brush() != m_brush)
            m_painter->setBrush(m_brush);
        if (m_painter->font() != m_font)
            m_painter->setFont(m_font);
    }
    ThumbItemPainterState(const ThumbItemPainterState&) = delete;
    ThumbItemPainterState& operator=(const ThumbItemPainterState&) = delete;

private:
    QPainter* m_painter;
    QPainter::RenderHints m_hints;
    QPen m_pen;
    QBrush m_brush;
    QFont m_font;
};

} // namespace

void ThumbItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    ThumbController* c = d->controller;
    if (!c)
        return;
    const ThumbItemPainterState state(painter);
    // Everything is drawn in device pixels from the item's origin, so the
    // cached pixmaps are never scaled.
    const QTransform world = painter->worldTransform();
    const double sx = world.m11();
    const double sy = world.m22();
    const bool plainPainter = painter->opacity() == 1.0
                              && painter->compositionMode() == QPainter::CompositionMode_SourceOver;
    painter->setWorldTransform(QTransform(world).scale(1 / sx, 1 / sy));
    // A turn the data worker handed over lately may not be laid out yet
    // (the view hears of it through a queued update): drawn with the old
    // layout, the picture would be squeezed into the other orientation and
    // the worker's copy at the shown size replaced by a scaling here.
    c->updateTurnedLayout(this);
    Look look;
    takeLook(look, painter, sx, sy);
    painter->setOpacity(look.alpha);
    d->lastPaintShowedPicture = look.picture && look.alpha == 1.0;
    d->lastPaintLeftFrameOut = look.frameUnseen;

    // The kept picture of the last paint gives the same pixels as drawing
    // every part again where its parts overlap only over the opaque
    // picture (or over nothing), it is drawn opaque with plain composition
    // at a whole device pixel, and nothing follows the pointer (the hover
    // bands and stars do).
    const QTransform device = painter->worldTransform();
    const bool keep = thumbItemLookCacheEnabled() && plainPainter && look.alpha == 1.0 && !look.hovered
                      && look.picture && !look.shown.isNull() && device.type() <= QTransform::TxTranslate
                      && device.dx() == std::floor(device.dx()) && device.dy() == std::floor(device.dy());
    d->lastPaintKept = keep;
    if (!keep) {
        drawLook(painter, look);
        return;
    }
    if (!d->keptPixmap.isNull() && d->keptLook && d->keptLook->drawsAlike(look)) {
        // The flags' click areas follow the drawn flags, as a drawing
        // places them.
        paintBadges(nullptr, look);
        painter->drawPixmap(d->keptOrigin, d->keptPixmap);
        return;
    }
    if (!d->plainLook || !d->plainLook->drawsAlike(look)) {
        d->plainLook = look;
        d->plainPaints = 0;
    }
    if (d->plainPaints < kThumbItemPlainPaintsBeforeKeeping) {
        // A picture is kept once the cell painted three times alike: a cell
        // shown for a frame or two (scrolled past, or changing) never pays
        // for it, nor does the paint that first shows a folder's pictures
        // (their cells painted once as each picture came).
        ++d->plainPaints;
        d->lastPaintKept = false;
        drawLook(painter, look);
        return;
    }
    // Everything the parts draw: the layout's rectangles (the frame
    // and a large stack badge reach past the picture), the name and
    // the count, and a margin for antialiased edges and text.
    QRectF reach = thumbItemMapped(c->layoutBounds(this), sx, sy);
    const QPixmap& frame =
        c->getPixmap(this, thumbItemFrame(look.label, look.selected, false), thumbItemPixels(look.cell));
    reach |= QRectF(int((look.cell.width() - frame.width()) * 0.5),
                    int((look.cell.height() - frame.height()) * 0.5), frame.width(), frame.height());
    if (!look.name.isNull())
        reach |= QRectF(int(look.nameRect.center().x() - look.image.width() * 0.5),
                        int(look.nameRect.center().y() - look.name.height() / 2), look.name.width(),
                        look.name.height());
    if (!look.count.isNull())
        reach |= QRectF(QPointF(int(look.countRect.x()), int(look.countRect.y())), QSizeF(look.count.size()));
    const QRect extent = reach.toAlignedRect().adjusted(-3, -3, 3, 3);
    QPixmap kept(extent.size());
    if (kept.logicalDpiX() != look.dpiX || kept.logicalDpiY() != look.dpiY) {
        // Text would be sized for another resolution than the view's.
        d->keptPixmap = QPixmap();
        d->lastPaintKept = false;
        drawLook(painter, look);
        return;
    }
    kept.fill(Qt::transparent);
    QPainter p(&kept);
    p.setRenderHints(p.renderHints(), false);
    p.setRenderHints(look.hints);
    p.setFont(look.font);
    p.translate(-extent.topLeft());
    drawLook(&p, look);
    p.end();
    d->keptPixmap = kept;
    d->keptOrigin = extent.topLeft();
    d->keptLook = look;
    painter->drawPixmap(d->keptOrigin, d->keptPixmap);
}

void ThumbItem::drawLook(QPainter* painter, const Look& look)
{
    ThumbController* c = d->controller;
    if (!look.cell.isEmpty() && !look.frameUnseen) {
        const QPixmap& frame = c->getPixmap(this, thumbItemFrame(look.label, look.selected, look.hovered),
                                            thumbItemPixels(look.cell));
        drawFrame(painter,
                  QPoint(int((look.cell.width() - frame.width()) * 0.5),
                         int((look.cell.height() - frame.height()) * 0.5)),
                  frame);
    }
    if (look.picture) {
        const int w = int(look.image.width());
        const int h = int(look.image.height());
        painter->setRenderHint(QPainter::Antialiasing, false);
        // Centred in the cell as drawn, at any scale of the view.
        painter->drawPixmap(QRect(int((look.cell.width() - w) * 0.5), int((look.cell.height() - h) * 0.5), w, h),
                            look.shown);
    } else if (look.imageNull && look.autorotate != -1) {
        const double dx = look.image.width() / 10;
        const double dy = look.image.height() / 10;
        const QRectF cross = look.image.adjusted(dx, dy, -dx, -dy);
        painter->setPen(QPen(Qt::white, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(cross);
        painter->drawLine(cross.topLeft(), cross.bottomRight());
        painter->drawLine(cross.topRight(), cross.bottomLeft());
    }
    if (look.hovered) {
        // Dark bands behind the stars and flags at the top and the name at
        // the bottom.
        painter->setPen(Qt::transparent);
        thumbItemBand(painter, thumbItemMapped(c->getRect(this, ThumbController::HoverTop), look.sx, look.sy), 180, 20);
        thumbItemBand(painter, thumbItemMapped(c->getRect(this, ThumbController::HoverBottom), look.sx, look.sy), 20,
                      180);
    }
    paintBadges(painter, look);
    paintTexts(painter, look);
}

void ThumbItem::paintBadges(QPainter* painter, const Look& look)
{
    ThumbController* c = d->controller;
    const double sx = look.sx;
    const double sy = look.sy;
    const int rating = look.rating;
    const int tag = look.tag;
    const int label = look.label;
    const bool hovered = look.hovered;
    // A slot drawn with a look's pixmap, at the slot's integer corner.
    auto draw = [&](ThumbController::Features slot, int shown) {
        if (!painter)
            return;
        const QRectF r = thumbItemMapped(c->getRect(this, slot), sx, sy);
        if (r.isEmpty())
            return;
        painter->drawPixmap(QPoint(int(r.x()), int(r.y())),
                            c->getPixmap(this, ThumbController::Features(shown), thumbItemPixels(r)));
    };
    int flags = 0;
    auto drawFlag = [&](ThumbController::Features slot, int shown) {
        c->updateFlagRect(this, slot, ++flags);
        draw(slot, shown);
    };
    int hoveredStar = c->hoverFeature - 3;
    if (hoveredStar > 5)
        hoveredStar = 0;
    if (!painter) {
        // Only the flags below move.
    } else if (hovered) {
        for (int k = 1; k <= 5; ++k)
            draw(ThumbController::Features(ThumbController::Star1 + k - 1),
                 k <= rating || k <= hoveredStar ? ThumbController::Star1 : ThumbController::Star2);
    } else if (rating > 0) {
        QRectF slot = thumbItemMapped(c->getRect(this, ThumbController::Star1), sx, sy);
        if (!slot.isEmpty()) {
            QFont font = painter->font();
            font.setWeight(75);
            const double t = slot.height();
            if (t <= 11) {
                font.setPointSize(int(t - 4));
                slot.translate(0, -1);
            } else if (t >= 12 && t < 14) {
                font.setPointSize(int(t - 5));
                slot.translate(0, -1);
            } else if (t >= 15) {
                font.setPointSize(int(t - 6));
            }
            painter->setFont(font);
            painter->setPen(Qt::white);
            c->drawRightAligned(painter, slot, QString::number(rating));
        }
        draw(ThumbController::Star2, ThumbController::Star1);
    }
    if (look.pencil || look.crop)
        drawFlag(ThumbController::SettingsBadge, look.pencil && look.crop ? ThumbController::SettingsCropBadge
                                                 : look.pencil            ? ThumbController::SettingsBadge
                                                                          : ThumbController::CropBadge);
    if (look.stackCount != 0)
        draw(ThumbController::StackBadge, ThumbController::StackBadge);
    if (tag == 1)
        drawFlag(ThumbController::Pick, ThumbController::Star4);
    else if (tag >= 2)
        drawFlag(ThumbController::Pick, ThumbController::Star5);
    else if (tag == 0 && hovered)
        drawFlag(ThumbController::Pick,
                 c->hoverFeature == ThumbController::Pick ? ThumbController::PickHover : ThumbController::Pick);
    if (!look.fileExists)
        draw(ThumbController::MasterBadge, ThumbController::MissingBadge);
    else if (!look.isMaster)
        draw(ThumbController::MasterBadge, ThumbController::MasterRefBadge);
    else if (!look.reference)
        draw(ThumbController::MasterBadge, ThumbController::MasterBadge);
    if (label >= 1)
        drawFlag(ThumbController::Label, ThumbController::Label + std::min(label, 5));
    else if (hovered)
        drawFlag(ThumbController::Label, label == 0 && c->hoverFeature == ThumbController::Label
                                             ? ThumbController::LabelHover
                                             : ThumbController::Label + label);
}

void ThumbItem::paintTexts(QPainter* painter, const Look& look)
{
    if (!look.name.isNull()) {
        const QPointF centre = look.nameRect.center();
        painter->drawPixmap(int(centre.x() - look.image.width() * 0.5), int(centre.y() - look.name.height() / 2),
                            look.name);
    }
    if (!look.count.isNull())
        painter->drawPixmap(QPoint(int(look.countRect.x()), int(look.countRect.y())), look.count);
}

bool ThumbItem::isHovered() const
{
    std::unique_lock<std::mutex> locker(d->mutex);
    return d->hovered;
}

int ThumbItem::clickableFeatureAt(const QPointF& point) const
{
    if (!d->controller)
        return ThumbController::NoFeature;
    for (ThumbController::Features feature : d->controller->actionFeatures)
        if (d->controller->getRect(const_cast<ThumbItem*>(this), feature).contains(point))
            return feature;
    return ThumbController::NoFeature;
}

void ThumbItem::hoverEnterEvent(QGraphicsSceneHoverEvent*)
{
    StackItem* stack = nullptr;
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        d->hovered = true;
        d->namePixmap = QPixmap();
        stack = d->stackItem;
    }
    if (stack)
        stack->setHover(true);
    update();
}

void ThumbItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    StackItem* stack = nullptr;
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        d->hovered = false;
        stack = d->stackItem;
    }
    if (d->controller)
        d->controller->hoverFeature = ThumbController::NoFeature;
    if (stack)
        stack->setHover(false);
    update();
}

void ThumbItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    ThumbController* c = d->controller;
    if (!c)
        return;
    const int before = c->hoverFeature;
    c->hoverFeature = ThumbController::NoFeature;
    const QPointF at = event->pos();
    const QRectF image = c->getRect(this, ThumbController::Image);
    const AssetPtr<VersionAsset> shown = version();
    if (!image.contains(at) || !shown)
        return;
    for (ThumbController::Features feature : {ThumbController::Star1, ThumbController::Star2, ThumbController::Star3,
                                              ThumbController::Star4, ThumbController::Star5, ThumbController::Pick,
                                              ThumbController::Label})
        if (c->getRect(this, feature).contains(at))
            c->hoverFeature = feature;
    if (c->hoverFeature != before)
        update();
    // The pointer in the version's pixels, for the pixel readouts.
    {
        AutoUser user;
        if (shown->waitBlock(user) != 0)
            return;
    }
    const AssetPtr<TileStack> stack = shown->tileStack(0);
    if (!stack)
        return;
    const QSize full = stack->size();
    QSize pixmap;
    int rotation = 0;
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        pixmap = d->displayPixmap.size();
        rotation = d->autorotate;
    }
    const int a = pixmap.width() - 2;
    const int b = pixmap.height() - 2;
    if (a == 0 || b == 0)
        return;
    const int dx = int(at.x() - int(image.x() + 1 + (image.width() - pixmap.width()) * 0.5));
    const int dy = int(at.y() - int(image.y() + image.height() - pixmap.height() - 2));
    const int W = full.width();
    const int H = full.height();
    QPointF point;
    switch (rotation) {
    case 1:
        point = QPointF(W - dy * W / b, dx * H / a);
        break;
    case 2:
        point = QPointF(W - dx * W / a, H - dy * H / b);
        break;
    case 3:
        point = QPointF(dy * W / b, H - dx * H / a);
        break;
    default:
        point = QPointF(dx * W / a, dy * H / b);
        break;
    }
    Commander::instance()->sendMouseHover(shown->id(), point);
}

void ThumbItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // The cell takes every press itself, so the scene never selects it on
    // its own; a press on a badge is the view's to act on.
    bool consumed = false;
    if (event->button() != Qt::RightButton && d->controller) {
        ThumbView* view = d->controller->view;
        for (ThumbController::Features feature : d->controller->actionFeatures)
            if (d->controller->getRect(this, feature).contains(event->pos()))
                consumed = view && view->thumbFeatureSelected(hid(), feature, event);
    }
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        d->featureClicked = consumed;
        if (event->button() == Qt::LeftButton)
            d->pressPos = event->pos();
    }
    event->accept();
}

void ThumbItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QGraphicsItem::mouseMoveEvent(event);
        return;
    }
    QPixmap pixmap;
    AssetPtr<VersionAsset> dragged;
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        if ((event->pos() - d->pressPos).toPoint().manhattanLength() < QApplication::startDragDistance())
            return;
        pixmap = d->displayPixmap.copy();
        dragged = d->version;
    }
    ThumbView* view = d->controller ? d->controller->view : nullptr;
    if (!view)
        return;
    SelectionList* selection = view->selection();
    const int count = selection->visible().size();
    if (count > 1 && !pixmap.isNull()) {
        // How many photos go with the drag, in the corner of its picture.
        QFont font = globals && globals->mainWindow ? globals->mainWindow->font() : QApplication::font();
        font.setPixelSize(std::max(1, pixmap.width() / 6));
        const QString text = QString::number(count);
        const QRect b = QFontMetrics(font).boundingRect(text);
        QRect badge(QPoint(pixmap.width() - 6 - b.width(), pixmap.height() - 6 - b.height()),
                    QPoint(pixmap.width() - 3, pixmap.height() - 3));
        QPainter p(&pixmap);
        p.setFont(font);
        p.fillRect(badge, Qt::lightGray);
        badge.adjust(1, 1, -1, -1);
        p.fillRect(badge, Qt::black);
        badge.adjust(1, 1, -1, -1);
        p.fillRect(badge, Qt::darkGray);
        p.setPen(Qt::black);
        p.drawText(badge.translated(1, 0), 0, text);
        p.setPen(Qt::white);
        p.drawText(badge, 0, text);
    }
    if (!pixmap.isNull()) {
        // Three quarters opaque.
        QImage faded = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&faded);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(faded.rect(), QColor(0, 0, 0, 192));
        p.end();
        pixmap = QPixmap::fromImage(faded);
    }
    auto* drag = new QDrag(view);
    drag->setPixmap(pixmap);
    drag->setHotSpot(QPoint(-12, -12));
    const HID entry = hid();
    if (!selection->contains(entry) || selection->visible().isEmpty()) {
        SelectionList one;
        SelectionRecord record(entry, DbID(), dragged ? dragged->id() : DbID());
        record.flags |= SelectionRecord::Visible;
        one.beginChange();
        one.addItem(record);
        one.endChange();
        drag->setMimeData(new SelectionMime(one));
    } else {
        drag->setMimeData(new SelectionMime(*selection));
    }
    // The drag runs an event loop of its own: nothing of this cell is used
    // after it, since placement may delete the cell meanwhile.
    if (thumbItemRunners().drag) {
        thumbItemRunners().drag(*drag);
        drag->deleteLater();
    } else {
        drag->exec(Qt::CopyAction | Qt::MoveAction);
    }
}

void ThumbItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    const bool open = event->button() == Qt::LeftButton && clickableFeatureAt(event->pos()) == ThumbController::NoFeature;
    std::unique_lock<std::mutex> locker(d->mutex);
    d->openOnRelease = open;
}

void ThumbItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    bool featureClicked;
    bool openOnRelease;
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        featureClicked = d->featureClicked;
        openOnRelease = d->openOnRelease;
        d->featureClicked = false;
        d->openOnRelease = false;
    }
    if (event->button() == Qt::RightButton)
        return;
    ThumbView* view = d->controller ? d->controller->view : nullptr;
    if (!featureClicked && view) {
        view->activateThumb(hid(), event->modifiers());
        if (openOnRelease && !view->selection()->visible().isEmpty()) {
            // A double click on the picture shows it alone, fitted.
            if (TarvelMainWindow* main = globals ? globals->mainWindow : nullptr) {
                main->setImageOnlyMode();
                if (QAction* fit = main->action(TarvelMainWindow::ToggleFitAction)) {
                    fit->trigger();
                    fit->trigger();
                }
            }
        }
    }
    event->accept();
}

void ThumbItem::setupMenu(QMenu& menu)
{
    ThumbView* view = d->controller ? d->controller->view : nullptr;
    if (!view)
        return;
    const AssetPtr<VersionAsset> shown = version();
    if (shown)
        view->setContextTarget(shown->id(), hid());
    view->setupVItemMenu(menu);
    view->setupMenu(menu);
    if (hid().catalog() == DbManager::s_tmpDb) {
        TarvelMainWindow* main = globals ? globals->mainWindow : nullptr;
        menu.addSeparator();
        for (int id : {TarvelMainWindow::QuickImportAction, TarvelMainWindow::ImportSelectedAction})
            if (QAction* action = main ? main->action(id) : nullptr)
                menu.addAction(action);
    }
}

void ThumbItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    ThumbView* view = d->controller ? d->controller->view : nullptr;
    QMenu menu;
    bool featureClicked;
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        featureClicked = d->featureClicked;
        d->featureClicked = false;
    }
    if (!featureClicked && view)
        view->activateThumb(hid(), Qt::NoModifier);
    setupMenu(menu);
    const bool targeted = bool(version());
    // The menu runs an event loop of its own, in which placement may delete
    // this cell: only the view is used after it.
    runMenu(menu, event->screenPos());
    if (targeted && view)
        view->setContextTarget(DbID(), HID());
}
