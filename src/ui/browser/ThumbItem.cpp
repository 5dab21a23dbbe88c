#include "ui/browser/ThumbItem.h"

#include "library/FileWatcher.h"
#include "library/ImageMasterAsset.h"
#include "library/ThumbQImageAsset.h"
#include "library/VersionAsset.h"
#include "library/VersionThumbAsset.h"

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
}

ThumbItem::~ThumbItem()
{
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
    update();
}

void ThumbItem::setCellRect(const QRectF& rect)
{
    prepareGeometryChange();
    QMutexLocker locker(&d->mutex);
    d->bounds = rect;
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
    } else if (d->imageNull && d->autorotate != -1) {
        const QRectF cross =
            mapped.adjusted(mapped.width() / 10, mapped.height() / 10, -mapped.width() / 10, -mapped.height() / 10);
        painter->setPen(QPen(Qt::white, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawRect(cross);
        painter->drawLine(cross.topLeft(), cross.bottomRight());
        painter->drawLine(cross.topRight(), cross.bottomLeft());
    }
}
