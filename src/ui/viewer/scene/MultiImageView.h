// The central image area: the hot version alone, or up to six selected
// versions side by side in a grid of equal cells, one viewport each. It
// follows the shared selection list, keeps each shown version's zoom and
// centre, animates every re-layout, binds the image tool bar's zoom controls
// to the hot version's viewport and makes a clicked image the hot one.
#pragma once

#include "core/base/DbID.h"
#include "tasks/assets/AssetPtr.h"
#include "tasks/assets/AssetRequestor.h"
#include "ui/frame/TarvelToolBar.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointF>
#include <QSizeF>
#include <QTimeLine>
#include <QTimer>

#include <memory>

class ImageItem;
class ImageViewportItem;
class MultiImageView;
class QGraphicsSimpleTextItem;
class QMenu;
class SelectionList;
class UberWindow;
class VersionAsset;
class ViewportItem;

// The view's scene: a press on an image that is not hot makes it hot.
class MIVGraphicsScene : public QGraphicsScene
{
    Q_OBJECT
public:
    explicit MIVGraphicsScene(MultiImageView* view) : m_view(view) {}

protected:
    bool event(QEvent* event) override;
    // Only where no image covers the area opaquely: a frame of tiles hides
    // its background anyway, and a full-view fill costs as much as the frame.
    void drawBackground(QPainter* painter, const QRectF& rect) override;

private:
    MultiImageView* m_view;
};

// Moves and sizes one viewport along the layout animation.
class ViewportAnimationTweener : public QObject
{
    Q_OBJECT
public:
    ViewportAnimationTweener(ImageViewportItem* viewport, QPointF targetPos, QSizeF targetSize);
    // Whether the viewport moves or changes size at all.
    bool moves() const;

public slots:
    void setStep(qreal t);

private:
    ImageViewportItem* m_viewport;
    QPointF m_startPos;
    QSizeF m_startSize;
    QPointF m_targetPos;
    QSizeF m_targetSize;
};

class MultiImageView : public QGraphicsView, public AssetRequestor
{
    Q_OBJECT
public:
    MultiImageView(QWidget* parent, UberWindow* window);
    ~MultiImageView() override;

    void setSelectionList(SelectionList* list);
    void setupActions(bool enable);
    void addImage(const AssetPtr<VersionAsset>& version);
    void connectZoomToolbar();
    void doCursor(int mode);

    // Linked viewports move and zoom together: the lock-zoom preference is
    // on and Control with Alt alone is not held while a mouse button is down.
    static bool zoomLinked();
    static bool zoomLinked(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
    // Several images are painted in two passes, the first only starting
    // their frames (on by default). Off, each image waits for its frame in
    // turn: the benchmarks measure what the first pass gains.
    static void setTwoPassPaint(bool on);
    // The image tool bar's cursor mode; -1 without a tool bar.
    int cursorMode() const;

    // Read by tests and the window.
    const QList<ImageViewportItem*>& viewports() const { return m_viewports; }
    ImageViewportItem* zoomViewport() const { return m_zoomViewport; }
    QGraphicsSimpleTextItem* othersLabel() const { return m_othersLabel; }
    QTimeLine* layoutTimeLine() { return &m_layoutTimeLine; }
    bool isMulti() const { return m_multi; }
    int lastZoom() const { return m_lastZoom; }

public slots:
    void setZoomToolbar(TarvelToolBar* bar);
    void setupMenu(QMenu& menu);
    void doLayout();
    void doMulti(bool on);
    void selectedChanged();
    void updateItems(bool saveOffPositions = false);
    void positionItems();
    // The height the images are laid out in, less the label's line.
    double layoutHeight() const;
    // A viewport's size when n images of the given width-to-height ratio are
    // laid out in the view now.
    QSizeF expectedViewportSize(int n, double aspect) const;
    void cursorChange(TarvelToolBar::cursorModes mode);
    void viewportMoved(ViewportItem* viewport);
    void guiSettingsChanged();
    void animationDone();

signals:
    void viewportPosChanged(float dx, float dy);
    void viewportZoomChanged(int zoomLevel);
    void viewportCenterChanged(QPointF pos, int zoomLevel);
    void viewportToggleFitZoom(bool bNewFit, int nPrevZoom);
    void viewportSetToggleState(int nFlag, bool bFit, bool bOneToOne);
    void sliderChangedByUser();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class MIVGraphicsScene;
    TarvelToolBar* windowToolBar() const;
    QWidget* browserWidget() const;
    void followBrowser();
    void removeViewport(ImageViewportItem* viewport);
    // New viewports for the versions, set up as addImage does, in a view
    // that will then show `shown` images.
    void addImages(const QList<AssetPtr<VersionAsset>>& versions, int shown);
    // A new item for the version, the first part of its setImage done.
    std::unique_ptr<ImageItem> startImage(const AssetPtr<VersionAsset>& version, int shown);
    // A new viewport for the set-up item, which it takes.
    void placeImage(ImageItem* item);
    // The zoom and centre a new viewport of the version takes over, if any.
    bool savedView(const DbID& id, QPair<int, QPointF>& state) const;
    // A press on a viewport whose version is not hot: one selection command.
    void makeHot(ImageViewportItem* viewport);

    MIVGraphicsScene m_scene;
    // The first of two paint passes only starts frames: the second one
    // paints every pixel again.
    bool m_preparePass = false;
    QList<ImageViewportItem*> m_viewports;
    SelectionList* m_selectionList = nullptr;
    QTimeLine m_layoutTimeLine{333};
    QList<ViewportAnimationTweener*> m_tweeners;
    QList<ImageViewportItem*> m_newViewports;
    UberWindow* m_window;
    TarvelToolBar* m_zoomToolbar = nullptr;
    ImageViewportItem* m_zoomViewport = nullptr;
    bool m_multi = false;
    QGraphicsSimpleTextItem* m_othersLabel;
    QMap<DbID, QPair<int, QPointF>> m_savedViews;
    int m_lastZoom = -20;
    QPointF m_lastCenter{0, 0};
    static QMap<int, QCursor> s_cursors;
    static bool s_twoPassPaint;

    // The browser whose grid order and moves the view follows.
    QObject* m_followedBrowser = nullptr;
    // Image items wait with the event loop running; a selection change that
    // arrives meanwhile is applied once no wait is on the stack.
    QTimer m_deferredUpdate;
    bool m_updating = false;
};
