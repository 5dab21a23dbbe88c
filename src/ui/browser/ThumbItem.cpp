#include "ui/browser/ThumbItem.h"

#include "library/FileWatcher.h"
#include "library/ImageMasterAsset.h"
#include "library/ThumbQImageAsset.h"
#include "library/VersionAsset.h"
#include "library/VersionThumbAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "ui/browser/ThumbController.h"

#include <QDebug>
#include <QMutexLocker>
#include <QPainter>
#include <QPen>
#include <QTransform>

struct ThumbItem::Private
{
    Private(ThumbController* controller, HID hid) : controller(controller), hid(hid) {}

    ThumbController* controller;
    AssetPtr<VersionAsset> version;
    AssetPtr<ImageMasterAsset> master;
    QString fileName;
    // Guards every field below against the workers' threads.
    mutable QMutex mutex;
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
    AssetPtr<VersionThumbAsset> versionThumb;
    QRectF bounds;
    bool thumbRequested = false;
    bool nameStale = true;
};

ThumbItem::ThumbItem(ThumbController* controller, HID hid) : d(new Private(controller, hid))
{
    setAcceptHoverEvents(true);
    if (controller)
        controller->registerThumbItem(this);
}

ThumbItem::~ThumbItem()
{
    if (d->controller)
        d->controller->unregisterThumbItem(this);
    {
        QMutexLocker locker(&d->mutex);
        FileWatcher::instance()->removeItem(d->hid);
        removeAsset(BaseAssetPtr(d->version.get()));
        removeAsset(BaseAssetPtr(d->master.get()));
        removeAsset(BaseAssetPtr(d->versionThumb.get()));
        removeAsset(BaseAssetPtr(d->imageAsset.get()));
    }
    delete d;
}

#define THUMBITEM_READ(type, name, expr)                                                                              \
    type ThumbItem::name() const                                                                                      \
    {                                                                                                                 \
        QMutexLocker locker(&d->mutex);                                                                               \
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
    {
        QMutexLocker locker(&d->mutex);
        if (d->imageAsset) {
            removeAsset(BaseAssetPtr(d->imageAsset.get()));
            d->imageAsset = AssetPtr<ThumbQImageAsset>();
        }
        if (d->version) {
            removeAsset(BaseAssetPtr(d->version.get()));
            removeAsset(BaseAssetPtr(d->master.get()));
            removeAsset(BaseAssetPtr(d->versionThumb.get()));
            d->version = AssetPtr<VersionAsset>();
            d->master = AssetPtr<ImageMasterAsset>();
            d->versionThumb = AssetPtr<VersionThumbAsset>();
        }
        d->version = version;
        d->autorotate = d->shownRotation = d->rating = d->tag = d->label = -1;
        if (version) {
            d->master = AssetPtr<ImageMasterAsset>(version->imageMaster());
            d->versionThumb = AssetPtr<VersionThumbAsset>(version->thumb());
            addAsset(BaseAssetPtr(version.get()), -1);
            addAsset(BaseAssetPtr(d->master.get()), -1);
            addAsset(BaseAssetPtr(d->versionThumb.get()), -1);
            master = d->master;
        }
        d->nameStale = true;
    }
    if (master) {
        startAsset(BaseAssetPtr(master.get()));
        if (master->valid()) {
            QMutexLocker locker(&d->mutex);
            d->fileExists = master->fileExists.load();
        }
    }
    update();
}

void ThumbItem::setSettings(const QString& key, int value)
{
    QMutexLocker locker(&d->mutex);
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
}

void ThumbItem::setFilename(const QString& name)
{
    QMutexLocker locker(&d->mutex);
    d->fileName = name;
    d->nameStale = true;
}

void ThumbItem::setMasterVersionHid(const HID& masterVersion, bool reference)
{
    QMutexLocker locker(&d->mutex);
    d->isMasterVersion = masterVersion == d->hid;
    d->masterReference = reference;
}

void ThumbItem::setImage(const QImage& image)
{
    {
        QMutexLocker locker(&d->mutex);
        d->image = image;
        d->displayPixmap = QPixmap();
        d->imageNull = image.isNull();
    }
    if (d->controller)
        d->controller->updateImageSize(this);
    update();
}

void ThumbItem::setSelected(bool selected)
{
    QMutexLocker locker(&d->mutex);
    if (d->selected == selected)
        return;
    d->selected = selected;
    locker.unlock();
    update();
}

void ThumbItem::setHot(bool hot)
{
    QMutexLocker locker(&d->mutex);
    if (d->hot == hot)
        return;
    d->hot = hot;
    locker.unlock();
    update();
}

void ThumbItem::setAlpha(double alpha)
{
    QMutexLocker locker(&d->mutex);
    d->alpha = alpha;
}

void ThumbItem::setStackItem(StackItem* stack, bool)
{
    QMutexLocker locker(&d->mutex);
    d->stackItem = stack;
}

void ThumbItem::setStackCount(unsigned count)
{
    QMutexLocker locker(&d->mutex);
    d->stackCount = count;
}

void ThumbItem::setDirty(bool dirty)
{
    {
        QMutexLocker locker(&d->mutex);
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
        QMutexLocker locker(&d->mutex);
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

void ThumbItem::setCellRect(const QRectF& rect)
{
    prepareGeometryChange();
    QMutexLocker locker(&d->mutex);
    d->bounds = rect;
    d->nameStale = true;
}

void ThumbItem::sizeChanged()
{
    if (!d->controller)
        return;
    const QRectF cell = d->controller->getRect(this, ThumbController::Cell);
    QMutexLocker locker(&d->mutex);
    if (cell == d->bounds)
        return;
    locker.unlock();
    prepareGeometryChange();
    locker.relock();
    d->bounds = cell;
    d->nameStale = true;
}

AssetPtr<ThumbQImageAsset> ThumbItem::startImage(bool urgent)
{
    QMutexLocker locker(&d->mutex);
    if (!d->version)
        return AssetPtr<ThumbQImageAsset>();
    if (!d->imageAsset) {
        d->imageAsset = AssetPtr<ThumbQImageAsset>(new ThumbQImageAsset(d->version));
        addAsset(BaseAssetPtr(d->imageAsset.get()), urgent ? 1000 : 0);
    }
    d->thumbRequested = true;
    startAsset(BaseAssetPtr(d->imageAsset.get()));
    return d->imageAsset;
}

void ThumbItem::redoImage()
{
    startImage(false);
}

void ThumbItem::assetComplete(const BaseAssetPtr& asset, int error)
{
    AssetPtr<ThumbQImageAsset> done;
    AssetPtr<ImageMasterAsset> master;
    {
        QMutexLocker locker(&d->mutex);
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
            setImage(done->image);
        removeAsset(BaseAssetPtr(done.get()));
        update();
    } else if (master) {
        QMutexLocker locker(&d->mutex);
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
        QMutexLocker locker(&d->mutex);
        if (d->version && asset.get() == d->version.get())
            version = d->version;
        else if (d->versionThumb && asset.get() == d->versionThumb.get())
            thumb = d->versionThumb;
        else if (d->master && asset.get() == d->master.get())
            master = d->master;
    }
    if (version) {
        const QString name = version->versionRow().name.toQString();
        QMutexLocker locker(&d->mutex);
        if (name != d->fileName) {
            d->fileName = name;
            d->nameStale = true;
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
    QMutexLocker locker(&d->mutex);
    return d->bounds;
}

void ThumbItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // Until the cell layout exists the image fills the cell less a margin.
    QMutexLocker locker(&d->mutex);
    const QRectF cell = d->bounds;
    if (cell.isEmpty())
        return;
    // A cell fading in or out of an animation is drawn as transparent.
    painter->setOpacity(d->alpha);
    const QRectF imageRect = cell.adjusted(6, 6, -6, -6);
    const QTransform world = painter->worldTransform();
    const qreal sx = world.m11(), sy = world.m22();
    painter->setWorldTransform(QTransform(world).scale(1 / sx, 1 / sy));
    const QRectF mapped(imageRect.x() * sx, imageRect.y() * sy, imageRect.width() * sx, imageRect.height() * sy);
    painter->fillRect(QRectF(cell.x() * sx, cell.y() * sy, cell.width() * sx, cell.height() * sy), QColor(40, 40, 40));
    if (!d->image.isNull() && d->autorotate != -1) {
        QSizeF shown = d->image.size();
        if (d->autorotate % 2 != 0)
            shown.transpose();
        shown.scale(mapped.size(), Qt::KeepAspectRatio);
        const QSize size = shown.toSize();
        if (d->displayPixmap.size() != size || d->autorotate != d->shownRotation) {
            const int quarter = d->autorotate % 4;
            const QImage scaled = d->image.scaled(quarter % 2 ? size.transposed() : size, Qt::IgnoreAspectRatio,
                                                  Qt::SmoothTransformation);
            d->displayPixmap = QPixmap::fromImage(
                quarter ? scaled.transformed(QTransform().rotate(quarter * -90.0), Qt::SmoothTransformation) : scaled);
            d->shownRotation = d->autorotate;
        }
        painter->setRenderHint(QPainter::Antialiasing, false);
        const QPointF at(mapped.center().x() - size.width() / 2, mapped.center().y() - size.height() / 2);
        painter->drawPixmap(at.toPoint(), d->displayPixmap);
        if (d->selected) {
            // A selected cell's picture is framed in white.
            painter->setPen(QPen(Qt::white, 2.0));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(QRectF(at, QSizeF(size)).adjusted(-2, -2, 2, 2));
        }
    } else if (d->imageNull && d->autorotate != -1) {
        const QRectF cross =
            mapped.adjusted(mapped.width() / 10, mapped.height() / 10, -mapped.width() / 10, -mapped.height() / 10);
        painter->setPen(QPen(Qt::white, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawRect(cross);
        painter->drawLine(cross.topLeft(), cross.bottomRight());
        painter->drawLine(cross.topRight(), cross.bottomLeft());
    }
}
