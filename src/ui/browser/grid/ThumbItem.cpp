#include "ui/browser/grid/ThumbItem.h"

#include "ui/browser/grid/ThumbItemPrivate.h"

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

} // namespace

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

ThumbItem::Runners& thumbItemRunners()
{
    static ThumbItem::Runners runners;
    return runners;
}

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
    {
        // A picture that came before the placement waits as an image: the
        // pixmap it is shown from is the GUI thread's, and the cell made
        // ahead may have been let go on another thread instead.
        std::unique_lock<std::mutex> locker(d->mutex);
        if (!d->image.isNull() && d->displayPixmap.isNull() && !d->offeredShown.isNull()
            && d->offeredPicture.cacheKey() == d->image.cacheKey()) {
            d->displayPixmap = QPixmap::fromImage(d->offeredShown);
            d->shownRotation = d->offeredRotation;
            d->offeredPicture = d->offeredShown = QImage();
        }
        // A worker may hand the cell a picture meanwhile.
        d->placed = true;
    }
    d->controller = controller;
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
        // A delivery that took its picture before ends that request itself,
        // and the asset may go with it: the withdrawals below would reach
        // for it after it went. One that comes now finds nothing to take.
        d->delivered.wait(locker, [this] { return d->deliveries == 0; });
    }
    // Outside the item's lock, as everywhere an asset is let go or taken up.
    endRequests(held);
    // A delivery may still be under way to the cell (on the GUI thread,
    // while the look-ahead's thread ends it) that took nothing: withdrawing
    // waits for it, as it holds the asset's requestor lock throughout. The
    // cell's state must outlive it, and the base's own withdrawal comes
    // after this.
    for (TmTask* task : tasks())
        removeTask(task, true);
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
THUMBITEM_READ(bool, imageUndecodable, d->imageUndecodable)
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
        // The values the data worker gave are read again for the new
        // version: a turn left unset would keep the picture from showing.
        d->autorotate = d->shownRotation = d->rating = d->tag = d->label = -1;
        d->dataLoaded = false;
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
            d->imageUndecodable = master->imageUndecodable.load();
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
        d->imageReduced = false;
        if (!d->placed) {
            // Made ahead: adopt() makes the pixmap of its shown copy.
            d->displayPixmap = QPixmap();
            d->offeredPicture = image;
            d->offeredShown = shown;
            d->offeredRotation = shownRotation;
            d->imageNull = image.isNull();
            return;
        }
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
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        if (d->stackCount == count)
            return;
        d->stackCount = count;
        d->countStale = true;
    }
    // A stack's top draws its badge and count, which reach past its place.
    if (d->controller)
        takeBounds(cellRect());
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
    const bool laidOut = d->controller->laidOutFor(this, box, mode);
    if (laidOut) {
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
    // A picture decoded at a fraction of its size for a smaller layout is
    // decoded again for this one (not for the first layout of a new cell,
    // which is not yet for the view's box).
    if (laidOut && d->imageReduced && !d->image.isNull()) {
        const QRectF shown = d->controller->getRect(this, ThumbController::Image);
        QSize need(int(std::ceil(shown.width() * d->shapeSx)), int(std::ceil(shown.height() * d->shapeSy)));
        if (d->autorotate != -1 && d->autorotate % 2 != 0)
            need.transpose();
        if (need.width() > d->image.width() || need.height() > d->image.height()) {
            d->imageReduced = false;
            locker.unlock();
            startImage(false);
            locker.lock();
        }
    }
    locker.unlock();
    takeBounds(cell);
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
            d->pictureMissing = false;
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

void ThumbItem::presetShape(const ThumbItem& placed)
{
    if (&placed == this)
        return;
    ThumbItemShape& from = *placed.d->shape;
    bool laidOut = false;
    QSize box;
    int mode = 0;
    double sx = 1, sy = 1;
    {
        std::lock_guard<std::mutex> locker(from.mutex);
        laidOut = from.laidOut;
        box = from.box;
        mode = from.mode;
        sx = from.sx;
        sy = from.sy;
    }
    if (!laidOut)
        return;
    std::lock_guard<std::mutex> locker(d->shape->mutex);
    if (d->shape->laidOut)
        return;
    d->shape->laidOut = true;
    d->shape->box = box;
    d->shape->mode = mode;
    d->shape->sx = sx;
    d->shape->sy = sy;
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
            d->pictureMissing = error != 0 || done->image.isNull();
        } else if (d->master && asset.get() == d->master.get()) {
            master = d->master;
        }
        if (done)
            ++d->deliveries;
    }
    if (done) {
        // A failed request keeps the image shown so far.
        if (error == 0) {
            setImage(done->image, done->shown, done->shownRotation);
            std::unique_lock<std::mutex> locker(d->mutex);
            d->imageReduced = done->reduced;
        }
        removeAsset(BaseAssetPtr(done.get()));
        update();
        std::unique_lock<std::mutex> locker(d->mutex);
        if (--d->deliveries == 0)
            d->delivered.notify_all();
    } else if (master) {
        std::unique_lock<std::mutex> locker(d->mutex);
        const bool exists = master->fileExists.load();
        const bool undecodable = master->imageUndecodable.load();
        if (exists != d->fileExists || undecodable != d->imageUndecodable) {
            d->fileExists = exists;
            d->imageUndecodable = undecodable;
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
