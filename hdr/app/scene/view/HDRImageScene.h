// The graphics scene of one picture: its preview item and at most one
// attached on-image tool. The scene rectangle is pinned to the image, so tool
// items that reach beyond it never make it grow.
#pragma once

#include "app/images/HDRImage.h"
#include "app/images/HDRPreviewImage.h"

#include <QEvent>
#include <QGraphicsScene>

class HDRPreviewImageItem;
class HDRTool;

class HDRImageScene : public QGraphicsScene
{
    Q_OBJECT
public:
    // Posted to every view when the scene receives a full image.
    static QEvent::Type ImageSetEvent;

    explicit HDRImageScene(QObject* parent = nullptr);
    ~HDRImageScene() override;

    HDRPreviewImageItem* previewItem() const { return m_item; }
    HDRTool* attachedTool() const { return m_tool; }

    // Throw InvalidArgumentException "null image given" for a null image.
    void setSceneImage(HDRPreviewImage const& preview);
    void setSceneImage(HDRImage const& image);
    // After a change in place of the shown image's pixels inside `region`:
    // only that part of the preview is converted and repainted. An image of
    // another size is shown whole.
    void refreshSceneRegion(HDRImage const& image, QRect const& region);

    void attachTool(HDRTool* tool);
    void detachTool();
    void clear();
    void setItemCursor(QCursor const& cursor);

signals:
    void needChangeVisibleSceneRect();

protected:
    virtual HDRPreviewImageItem* initPreviewImageItem() const;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private slots:
    void onSceneRectChanged(QRectF const& rect);
    void onSceneCursorChanged();

private:
    template <typename Image>
    void showImage(Image const& image);

    HDRPreviewImageItem* m_item = nullptr;
    HDRTool* m_tool = nullptr;
};
