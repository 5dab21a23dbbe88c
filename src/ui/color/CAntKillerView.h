// The loupe: the version under the pointer, magnified around the hovered
// point, in a floating panel that travels beside the pointer without covering
// it. It renders nothing itself: a viewport item in magnifier mode shows an
// image item of the hovered version, moved so that the hovered point sits in
// the middle of the view.
#pragma once

#include "core/base/DbID.h"
#include "library/versions/VersionAsset.h"
#include "tasks/assets/AssetPtr.h"
#include "ui/color/PanelPlacement.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPointF>

#include <climits>

class CHudWidget;
class ImageViewportItem;

class CAntKillerView : public QGraphicsView
{
    Q_OBJECT

public:
    static constexpr int kMinSide = 150;
    static constexpr int kMaxSide = 450;
    static constexpr int kSizeStep = 50;

    explicit CAntKillerView(QWidget* parent = nullptr);
    ~CAntKillerView() override;

    QSize sizeHint() const override { return QSize(300, 300); }
    bool eventFilter(QObject* watched, QEvent* event) override;

    int zoomIndex() const { return m_zoomIndex; }
    int largestZoomIndex() const;
    ImageViewportItem* viewportItem() const { return m_viewportItem; }
    CHudWidget* panel() const { return m_panel; }
    DbID shownVersion() const { return m_shownVersion; }
    QPointF lastHoverPos() const { return m_hoverPos; }
    const PanelPlacement& placement() const { return m_placement; }
    bool isRound() const;

public slots:
    virtual void hotnessChanged(const AssetPtr<VersionAsset>& version);
    virtual void versionHover(DbID id, QPointF pos, bool bForce);
    void versionHover(DbID id, QPointF pos) { versionHover(id, pos, false); }
    virtual void hoverLeave();
    virtual void increaseSize();
    virtual void decreaseSize();
    virtual void increaseZoom();
    virtual void decreaseZoom();

public:
    // The top-left corner for the panel with the pointer at `point` (global
    // coordinates).
    virtual QPoint optimalDisplayPoint(const QPoint& point, bool smooth);
    virtual void savePrefs();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    QWidget* panelWidget();
    void resizePanel(QSize size);
    void centreOn(QPointF pos);
    // The outline, drawn once for the view's size and shape.
    const QImage& frame();
    // What lies under the image in `rect` (scene coordinates): the
    // background and the outline laid over it.
    void paintUnder(QPainter* painter, const QRect& rect);
    // The same, for the image item where its paint leaves its area bare.
    void fillUnderImage(QPainter& painter, const QRect& rect);

    QGraphicsScene m_scene;
    CHudWidget* m_panel = nullptr;
    ImageViewportItem* m_viewportItem = nullptr;
    DbID m_shownVersion;
    DbID m_hoverId;
    QPointF m_hoverPos;
    int m_zoomIndex = 0;
    PanelPlacement m_placement;
    bool m_reload = false;
    // Mouse moves reach the filter once for every widget they propagate
    // through; the panel is placed once for each pointer position.
    QPoint m_lastPlaced{INT_MIN, INT_MIN};
    // Stroking the antialiased outline on each paint took most of a
    // pointer move.
    QImage m_frame;
    bool m_frameRound = false;
};
