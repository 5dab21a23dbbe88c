// The red-eye tool on the image: while the red-eye cursor mode is on it
// draws a thin circle of the spot size under the pointer, and each press on
// the shown image adds one spot to the version's spot list, as one undoable
// step that brings the straightened and cropped lists along. Spots leave
// only by undo; the size is the version's "redeyeSize", which the red-eye
// panel edits.
#pragma once

#include "core/base/DbID.h"
#include "tasks/assets/AssetPtr.h"
#include "tasks/assets/AssetRequestor.h"

#include <QGraphicsItem>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

class ImageItem;
class OptionList;
class TileStack;
class VersionAsset;

class RedeyeItem : public QObject, public QGraphicsItem, public AssetRequestor
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    // `tileStack` is the version's full-size, cropped stack: what the image
    // item shows while this tool is on. The item follows the version's
    // current stack from then on.
    RedeyeItem(ImageItem* parent, const AssetPtr<TileStack>& tileStack);
    ~RedeyeItem() override;

    // The shown image; presses outside it add nothing.
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    void settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                         Settings* settings, bool advanceNotice) override;
    // The version's stack follows a change after its settings notice: the
    // bounds are read again then.
    void assetChanged(const BaseAssetPtr& asset) override;

    // The square of the spot a press at `p` would make, truncated.
    QRect getRedeyeArea(QPointF p) const;
    float radius() const { return m_radius; }
    QPointF hoverPoint() const { return m_hover; }
    // The item's copy of the version's "redeyeTrack".
    QString spotList() const { return m_spots; }

public slots:
    // Every hover report over an image moves the circle.
    void mouseHover(const DbID& id, const QPointF& mouseScenePos);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void sendSettingsChange(OptionList* list, const QString& text);
    // The bounds follow the stack's size, which crops and rotations change.
    void readBounds();

    AssetPtr<VersionAsset> m_version;
    AssetPtr<TileStack> m_stack;
    QRectF m_bounds;
    QPointF m_hover;
    float m_radius = 0.0f;
    QString m_spots;
};
