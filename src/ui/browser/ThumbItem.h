// One cell of the thumbnail browser: the version shown under one container
// entry, its per-cell values (filled in by the view's data worker), and its
// thumbnail image (requested by the view's image worker, delivered through
// this item's own requests).
//
// The workers call the value setters, hasSettings(), hasThumb() and
// startImage() on cpu threads while paint() runs on the GUI thread, so all
// fields are guarded by the item's own mutex; paint() copies what it draws.
#pragma once

#include "core/base/DbID.h"
#include "tasks/AssetPtr.h"
#include "tasks/AssetRequestor.h"

#include <QGraphicsItem>
#include <QImage>
#include <QMutex>
#include <QPixmap>
#include <QRectF>
#include <QString>

class ImageMasterAsset;
class Settings;
class SettingsAsset;
class StackItem;
class ThumbController;
class ThumbQImageAsset;
class VersionAsset;
class VersionThumbAsset;

class ThumbItem : public QGraphicsItem, public AssetRequestor
{
public:
    ThumbItem(ThumbController* controller, HID hid);
    ~ThumbItem() override;

    ThumbController* thumbController() const;
    AssetPtr<VersionAsset> version() const;
    HID hid() const;
    QImage image() const;
    bool hasSettings() const;
    bool hasPencil() const;
    bool hasCrop() const;
    bool metaDirty() const;
    bool fileExists() const;
    bool hasThumb() const;
    bool isMasterVersion() const;
    bool masterReference() const;
    QString fileName() const;
    int autorotate() const;
    int rating() const;
    int tag() const;
    int label() const;
    // True unless the image is shown a quarter turned (width and height
    // trade places).
    bool isAutoRotate() const;
    bool isSelected() const;
    bool isHot() const;
    double alpha() const;
    StackItem* stackItem() const;
    bool isInStack() const;
    unsigned stackCount() const;

    void setVersion(const AssetPtr<VersionAsset>& version);
    // Values from the catalog; they only store, the view repaints after.
    void setSettings(const QString& key, int value);
    void setFilename(const QString& name);
    void setMasterVersionHid(const HID& masterVersion, bool reference);
    void setImage(const QImage& image);
    void setSelected(bool selected);
    void setHot(bool hot);
    void setAlpha(double alpha);
    // The second argument is not used.
    void setStackItem(StackItem* stack, bool unused);
    void setStackCount(unsigned count);
    void setDirty(bool dirty);
    // Takes the shown values from the base layer of changed settings.
    void processSettings(Settings* settings);
    // The cell's rectangle in item coordinates, for a cell without a
    // controller; a controller's cells take theirs from their layout.
    void setCellRect(const QRectF& rect);
    // The controller laid the cell out anew: its bounds follow.
    void sizeChanged();

    // Creates (once) and starts the request for the thumbnail image; null
    // without a version. Urgent requests run ahead of the others.
    AssetPtr<ThumbQImageAsset> startImage(bool urgent);
    void redoImage();

    // QGraphicsItem
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // AssetRequestor
    void assetComplete(const BaseAssetPtr& asset, int error) override;
    void assetChanged(const BaseAssetPtr& asset) override;
    void settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                         Settings* settings, bool before) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    struct Private;
    Private* d;
};
