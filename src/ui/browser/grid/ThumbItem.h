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
#include "tasks/assets/AssetPtr.h"
#include "tasks/assets/AssetRequestor.h"
#include "ui/browser/grid/ThumbController.h"

#include <QGraphicsItem>
#include <QImage>
#include <QMutex>
#include <QPainterPath>
#include <QPixmap>
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QVector>

#include <functional>

class ImageMasterAsset;
class QAction;
class QDrag;
class QMenu;
class Settings;
class SettingsAsset;
class StackItem;
class ThumbQImageAsset;
class VersionAsset;
class VersionThumbAsset;

class ThumbItem : public QGraphicsItem, public AssetRequestor
{
public:
    // What runs a built drag and a built menu (the toolkit's own unless a
    // test installs its own, which gets the objects instead).
    struct Runners
    {
        std::function<void(QDrag& drag)> drag;
        std::function<QAction*(QMenu& menu, const QPoint& screenPos)> menu;
    };
    static void installRunners(const Runners& runners);
    // Whether a cell that shows its picture and did not change since its
    // last paint draws the picture it kept from then instead of every part
    // again (on unless turned off, for comparisons with the plain path).
    static void setLookCacheEnabled(bool enabled);
    // Whether the last paint drew the picture kept from an earlier one (or
    // kept its own) instead of every part.
    bool lastPaintKept() const;
    // Whether the last paint scaled the picture itself (it came without one
    // at the shown size, or the cell's look changed since it was made).
    bool lastPaintScaled() const;
    // Whether the last paint showed the cell's picture, opaque (and not
    // only its frame or the cross of a missing one).
    bool lastPaintShowedPicture() const;
    // The opacity at which the last paint drew the cell's picture (below 1
    // while the cell fades in), 0 when it drew none.
    double lastPaintPictureOpacity() const;
    // Whether the cell waits for no picture any more: its last paint drew
    // one above opacity 0, or its picture job ended without one (a missing
    // or undecodable file). GUI thread.
    bool pictureSettled() const;
    // Whether the last paint left the plain frame out, the view saying it
    // would change no pixel there.
    bool lastPaintLeftFrameOut() const;
    // Asked by the view before a paint that leaves the background out
    // under the pictures: the rectangle (in scene coordinates, empty for
    // none) the cell's opaque picture will cover. Should its next paint not
    // cover it after all (the picture went, turned or took another shape
    // meanwhile), that paint fills it with `background` first; a paint that
    // never comes owes nothing once the promise is withdrawn.
    QRect promiseCover(const QColor& background);
    void withdrawCover();
    // Whether the last paint filled a promised rectangle itself.
    bool lastPaintFilledCover() const;
    // ThumbController::drawFrame pixel for pixel; true when the frame went
    // as filled rectangles of its opaque runs and blends of its partly clear
    // ones (the runs few, the painter drawing plainly at a whole pixel).
    static bool drawFrame(QPainter* painter, QPoint at, const QPixmap& frame);
    // Runs a cell's or a stack's menu; the chosen action or null.
    static QAction* runMenu(QMenu& menu, const QPoint& screenPos);

    // Without a controller, a cell may be made and given its version on any
    // thread, outside the scene, and placed later through adopt(); until
    // then nothing of the view knows it.
    ThumbItem(ThumbController* controller, HID hid);
    ~ThumbItem() override;
    // A cell made without a controller joins this one. GUI thread, before
    // the cell is entered in the view.
    void adopt(ThumbController* controller);
    // For a cell out of the scene that another thread will delete: on the
    // GUI thread, it leaves its controller and lets go of its pixmaps and
    // of its assets, which it hands over still requested. From then on no
    // notice of them changes it, and nothing starts a job for it. Their
    // requests are ended, on any thread, by endRequests before the delete.
    QVector<BaseAssetPtr> retire();
    void endRequests(const QVector<BaseAssetPtr>& assets);

    ThumbController* thumbController() const;
    AssetPtr<VersionAsset> version() const;
    HID hid() const;
    QImage image() const;
    bool hasSettings() const;
    bool hasPencil() const;
    bool hasCrop() const;
    bool metaDirty() const;
    bool fileExists() const;
    // Whether the master's image cannot be decoded (its metadata may still
    // be there): the cell shows it so.
    bool imageUndecodable() const;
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
    // With the name drawn already, by ThumbController::nameImage for
    // `look` (as the data worker draws a visible cell's name): while the
    // cell shows its name with that look it takes this drawing.
    void setFilename(const QString& name, QImage drawn, const ThumbController::NameLook& look);
    // The look the cell's name is drawn with, as its last layout and paint
    // left it; false while it is not laid out or shows no name. Safe on any
    // thread.
    bool nameLook(ThumbController::NameLook& look) const;
    void setMasterVersionHid(const HID& masterVersion, bool reference);
    // With `shown`, the picture also at the size the cell shows it, turned
    // by `shownRotation` quarters (as the image job makes it on its
    // worker): while the layout shows that size the cell draws it as it is.
    void setImage(const QImage& image, const QImage& shown = QImage(), int shownRotation = 0);
    void setSelected(bool selected);
    void setHot(bool hot);
    void setAlpha(double alpha);
    // The second argument is not used.
    void setStackItem(StackItem* stack, bool unused);
    void setStackCount(unsigned count);
    void setDirty(bool dirty);
    // Takes the shown values from the base layer of changed settings.
    void processSettings(Settings* settings);
    // The controller laid the cell out anew: its bounds follow.
    void sizeChanged();

    // Creates (once) and starts the request for the thumbnail image; null
    // without a version. Urgent requests run ahead of the others.
    AssetPtr<ThumbQImageAsset> startImage(bool urgent);
    void redoImage();
    // A cell made ahead and not laid out yet takes the layout of `placed`
    // (a cell of the same view that is), so that a picture job started
    // before its placement makes the copy at the size it will show. Its
    // own layout, once placed, overrides it. Any thread.
    void presetShape(const ThumbItem& placed);
    // For the data worker, before it hands the cell a turn of `rotation`
    // quarters: image jobs that finish from now on make their shown copy
    // for that turn. True with the picture the cell would then scale in its
    // paint (its image, or a finished job's not delivered yet) and the size
    // to scale it to; false when there is none, the layout is not known, or
    // a copy at that size and turn is there already.
    bool expectTurn(int rotation, QImage& picture, QSize& size);
    // `picture` at its shown size turned by `rotation`, made on a worker:
    // drawn as it is while the cell shows that picture, also when the
    // picture reaches the cell only later.
    void setShownCopy(const QImage& picture, const QImage& shown, int rotation);

    // Fills a context menu: the view's version entries, and for a browsed
    // folder's file the two import entries.
    void setupMenu(QMenu& menu);
    bool isHovered() const;

    // The cell's place, in its own coordinates. Its bounding rectangle
    // holds everything a paint draws, which reaches past the place (the
    // frame's ring, a stack's badge, the name); clicks and hovers find the
    // cell by its place alone.
    QRectF cellRect() const;

    // QGraphicsItem
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // AssetRequestor
    void assetComplete(const BaseAssetPtr& asset, int error) override;
    void assetChanged(const BaseAssetPtr& asset) override;
    void settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                         Settings* settings, bool before) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    // Everything one paint draws, taken under the item's lock: the values,
    // the made pixmaps and the geometry in device pixels.
    struct Look;
    // The first feature of the clickable list under `point`; 0 for none.
    int clickableFeatureAt(const QPointF& point) const;
    void takeLook(Look& look, QPainter* painter, double sx, double sy);
    void drawLook(QPainter* painter, const Look& look);
    // With a null painter only the flags' click areas are placed.
    void paintBadges(QPainter* painter, const Look& look);
    void paintTexts(QPainter* painter, const Look& look);
    // Where a paint of the cell laid out at `cell` may draw; GUI thread.
    QRectF paintReach(const QRectF& cell, unsigned stackCount);
    // Takes the cell's place and what its paints reach (after a layout or
    // a change of what it draws), announcing a change of its bounds.
    void takeBounds(const QRectF& cell);
    // Under the item's lock: empties the asset fields, returns what they held.
    QVector<BaseAssetPtr> takeAssetsLocked();

    struct Private;
    Private* d;
};
