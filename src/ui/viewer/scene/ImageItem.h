// The canvas item that shows one version: its view image renders the
// version tile by tile (the cached preview stands in until then) and the
// item draws the frame under the exposed area pixel for pixel. It follows the
// version's size, turn and crop, and holds the version's next change until it
// has painted the current one.
#pragma once

#include "core/base/ChangeHub.h"
#include "regions/RegionHost.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/assets/AssetPtr.h"
#include "tasks/assets/AssetRequestor.h"

#include <QGraphicsItem>
#include <QObject>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include <functional>
#include <memory>

class ArgyllCameraProfiler;
class ImageViewportItem;
class QPainter;
struct ImageItemRegions;
class ReadyWait;
class RegionSurfaceItem;
class Settings;
class SettingsAsset;
class SettingsLayer;
class SettingsRegion;
class SettingsRegionItem;
class VersionAsset;
class ViewImage;

class CroppingItem;
class RedeyeItem;
class StraightenTool;

class ImageItem : public QObject,
                  public QGraphicsItem,
                  public AssetRequestor,
                  public SettingsSnooper,
                  public RegionHost
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    static constexpr int kBasePriority = 170000;
    // Starts the version's preview for `ask`, at an item's priority: what a
    // first frame shows is then found beside the waits of setImage.
    static void askForPreview(AssetRequestor& ask, const AssetPtr<VersionAsset>& version);

    // The tool overlays, owned child items; null while their tool is off.
    CroppingItem* cropItem = nullptr;
    RedeyeItem* redeyeItem = nullptr;
    StraightenTool* straightenTool = nullptr;

    ImageItem();
    ~ImageItem() override;

    void setImage(const AssetPtr<VersionAsset>& version);
    // setImage in two parts, for a view that sets several items: the first
    // waits for the version and starts the decode of its preview, and is
    // true when the second is due; the second builds the version's stack
    // and takes the image's size and frames. Run between them, the other
    // items' first parts start their decodes beside this one's set-up. The
    // second does nothing when another setImage came meanwhile.
    bool startImage(const AssetPtr<VersionAsset>& version);
    void finishImage();
    // The size of the place the item will be fitted into, as its view
    // expects it for an image of the given width-to-height ratio, before
    // the item has one. Where the preview will be shown at half its size or
    // less, setImage starts decoding it at half size; frames still take
    // whichever decode fits them.
    void setExpectedPlace(std::function<QSizeF(double aspect)> place);
    // Paints what lies under the image, in the painter's coordinates as the
    // item paints, where a paint leaves the image's area without the
    // frame's pixels (a tile not ready, no frame). Without one, the view's
    // scene background brush fills it. A view that paints more than a
    // brush under the image, and leaves that out where the image covers
    // it, gives the same paint here.
    void setBackgroundFill(std::function<void(QPainter& painter, const QRect& rect)> fill);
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
    // Broadcast changes may come from any thread: they are posted to the GUI
    // thread and delivered to the item again there.
    void snoopedSettingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                                Settings* settings) override;
    void snoopedSettingsChanged(const QList<DbID>& versions, Settings* settings) override;
    void snoopedVersionsMastersDirty(const QList<DbID>& versions) override;

    // Read by tests and the viewer.
    QSize imageSize() const;
    int orientation() const;
    bool cropToolActive() const;
    bool hasPendingReadyWait() const;
    bool paintedSinceChange() const;
    ViewImage* viewImage() const;
    // A wait of setImage or paint is on the stack (it runs the event loop).
    bool isWaiting() const;
    // The last paint drew a whole frame: the next one is expected to cover
    // the image's area again, and fills what it cannot cover itself.
    bool drawsOpaqueFrame() const;

    // The region items of the current layer: made, refreshed and removed
    // from the notices before and after each settings change.
    void updateRegions(const AssetPtr<VersionAsset>& version, const AssetPtr<SettingsAsset>& settingsAsset,
                       Settings* settings, bool beforeChange);
    // The surface takes the geometry of the version's tile stack.
    void updateSurface();
    void cleanupRegions();
    // Shown only when the current layer is enabled.
    void showRegions();
    void hideRegions();
    // The first brush item on the surface, or null.
    virtual QGraphicsItem* getBrushItem() const;
    // RegionHost: a refresh of the version 50 ms after the last call.
    void scheduleChange() override;
    int cursorMode() const override;
    // The camera profiler, made in profiler mode when the Argyll folders
    // are usable; null otherwise.
    ArgyllCameraProfiler* profiler() const;
    // Read by tests.
    // The tiles of the last paint's frame that wrote themselves into the
    // painter's device while the paint waited for them.
    int tilesWrittenDuringLastWait() const;
    RegionSurfaceItem* regionSurface() const;
    int regionLayer() const;
    SettingsRegionItem* regionItem(int layerId, int regionId) const;

    // The white-balance multipliers a clicked patch of mean red, green and
    // blue asks for, from the camera's as-shot ones: false, writing nothing,
    // when it is too dark (luminance under 64) or lacks a channel.
    static bool clickWhiteMultipliers(double r, double g, double b, const float asShot[3], float out[3]);

public slots:
    // The image tool bar's cursor mode (its modes 7 to 10 draw regions).
    void cursorModeChanged(int mode);
    void sendChange();
    void doRepaint();
    // The crop, straighten and red-eye overlays: on makes one when there is
    // none, off deletes it.
    void cropToolEnabled(bool on);
    void straightenToolEnabled(bool on);
    void redeyeToolEnable(bool on);
    void guiSettingsChanged();

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    // Region items filter their events through their surface, which hands
    // them here: in brush mode the input of every other region item goes to
    // the brush item, so all painting of the layer lands in its brush.
    bool sceneEventFilter(QGraphicsItem* watched, QEvent* event) override;
    // In profiler mode: the camera-profiling menu; otherwise passed on.
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    // The click tools of the tool bar's cursor mode (left button only).
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    // Ends the curves' one-click point modes.
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    // In brush mode a brush is added on entry, so painting needs no click.
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    // The hovered image position goes to the command hub.
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    friend class RegionSurfaceItem;
    struct Private;
    // Lets a held change of the version go (the item will not paint it).
    void answerPendingWait();
    // Paints the finest of the view image's frames at hand that covers the
    // exposed rectangle (in the painter's coordinates, the image's corner
    // at `imageCorner`), resampled to `zoom`; false, painting nothing, when
    // none covers it. Without a painter it only answers whether one does.
    bool paintFrameAtHand(QPainter* painter, const QRect& exposedRect, QPoint imageCorner, double zoom);
    void readTileStackSize();
    // Whether the preview of this size will be shown at half its size or
    // less in the place the view expects.
    bool previewShownAtHalf(QSize preview) const;
    // A wait of setImage's; false when it ended with another setImage
    // begun.
    bool waitForImage(const BaseAssetPtr& asset, quint64 generation);
    void setupRegions();
    QList<SettingsRegionItem*> surfaceRegionItems() const;
    AssetPtr<SettingsAsset> readyRegionSettings() const;
    // Hands a brush tool's press, and the moves and release of its drag,
    // to the brush item; false when there is none to take them.
    bool handToBrush(QGraphicsSceneMouseEvent* event);

    // The profiler of profiler mode, from the "ArgyllCms" folders; null
    // (logged) when they are unusable.
    static std::unique_ptr<ArgyllCameraProfiler> makeProfiler();

    // The overlays of the tool bar's current mode, for a version just set.
    void createToolOverlays();

    // What a click tool did: a command pushed, nothing changed (the click
    // goes to the base handler), or the click dropped.
    enum class ClickResult { Pushed, NoChange, Dropped };
    // The mean 16-bit red, green and blue of the click tools' square about
    // a shown point, read at a step of the version's stack; all zero when
    // no pixel of the square is in the image.
    struct ClickSample
    {
        double r = 0, g = 0, b = 0;
        int count = 0;
    };
    ClickSample sampleAt(QPointF p, int step) const;
    ClickResult clickWhiteBalance(QPointF p);
    ClickResult clickCurvePoint(QPointF p, int mode);
    ClickResult clickAddRegion(QPointF scenePos, int mode);
    // The region a click of a region mode makes at `at`; null where the
    // mode makes none on that layer.
    SettingsRegion* newClickRegion(int mode, bool cloneLayer, QPoint at) const;
    // Pushes the region (owned) as a new one of `layer`, above its others.
    void pushNewRegion(const SettingsLayer& layer, SettingsRegion* region, const QString& text);
    // False in the loupe's ant-killer viewport, which takes no clicks and
    // reports no hover.
    bool takesPointerEvents() const;

    Private* d;
    std::unique_ptr<ImageItemRegions> m_regions;
    std::unique_ptr<ArgyllCameraProfiler> m_profiler;
};

// A broadcast settings change delivered to an image item on the GUI thread,
// dropped when the item no longer follows that version.
class NotifySettingsGrossHackChanged : public AssetNotification
{
public:
    // Posts a delivering copy of itself to the asset hub.
    NotifySettingsGrossHackChanged(ImageItem* item, const AssetPtr<SettingsAsset>& settingsAsset,
                                   const AssetPtr<VersionAsset>& version, Settings* changes, bool beforeChange);
    void run() override;

private:
    NotifySettingsGrossHackChanged(bool, ImageItem* item, const AssetPtr<SettingsAsset>& settingsAsset,
                                   const AssetPtr<VersionAsset>& version, Settings* changes, bool beforeChange);

    AssetPtr<VersionAsset> version;
    AssetPtr<SettingsAsset> settingsAsset;
    ImageItem* item = nullptr;
    // The item as the version's requestors list it, taken while it lives.
    AssetRequestor* requestor = nullptr;
    std::unique_ptr<Settings> settings;
    bool beforeChange = false;
};
