// The canvas item that shows one version: its view image renders the
// version tile by tile (the cached preview stands in until then) and the
// item draws the frame under the exposed area pixel for pixel. It follows the
// version's size, turn and crop, and holds the version's next change until it
// has painted the current one.
#pragma once

#include "tasks/AssetPtr.h"
#include "tasks/AssetRequestor.h"

#include <QGraphicsItem>
#include <QObject>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QTransform>

class ImageViewportItem;
class ReadyWait;
class Settings;
class SettingsAsset;
class VersionAsset;
class ViewImage;

class ImageItem : public QObject, public QGraphicsItem, public AssetRequestor
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    static constexpr int kBasePriority = 170000;

    ImageItem();
    ~ImageItem() override;

    void setImage(const AssetPtr<VersionAsset>& version);
    AssetPtr<VersionAsset> version() const;
    void setActive(bool on);
    void setAnimationMode(bool on);
    void setImageViewportItem(ImageViewportItem* item);
    void viewportChanged(const QSize& size, const QTransform& transform);

    void startUpdateImageParameters();
    void updateImageParameters();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    void assetChanged(const BaseAssetPtr& asset) override;
    void assetComplete(const BaseAssetPtr& asset, int error) override;
    void assetWantsToChange(const BaseAssetPtr& asset, ReadyWait* wait) override;
    void settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                         Settings* changes, bool beforeChange) override;

    // Read by tests and the viewer.
    QSize imageSize() const;
    int orientation() const;
    bool cropToolActive() const;
    bool hasPendingReadyWait() const;
    bool paintedSinceChange() const;
    ViewImage* viewImage() const;

    // The region overlays of the current layer; they follow the version's
    // settings once regions can be drawn on the image.
    void updateRegions(const AssetPtr<VersionAsset>& version, const AssetPtr<SettingsAsset>& settingsAsset,
                       Settings* settings, bool beforeChange);
    void updateSurface();
    void cleanupRegions();

public slots:
    void doRepaint();
    void cropToolEnabled(bool on);
    void guiSettingsChanged();

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    struct Private;
    // Lets a held change of the version go (the item will not paint it).
    void answerPendingWait();
    void readTileStackSize();

    Private* d;
};
