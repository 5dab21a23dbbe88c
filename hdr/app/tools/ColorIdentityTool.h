// The dropper of the fine-tune step that also shows the colour under the
// pointer in a small frameless window beside it.
#pragma once

#include "app/images/HDRPreviewImage.h"
#include "app/tools/PressedTool.h"

#include <QColor>
#include <QPoint>

class ColorIdentityWidget;
class QWidget;

class ColorIdentityTool : public PressedTool
{
    Q_OBJECT
public:
    // `parent` is not used: the readout is a top-level window of its own.
    explicit ColorIdentityTool(QWidget* parent = nullptr);
    ~ColorIdentityTool() override;

    QCursor toolCursor() const override;
    void onPreviewImageChanged(HDRPreviewImage const& preview) override;

    ColorIdentityWidget* identityWidget() const { return m_identityWidget; }

signals:
    void onColorHovered(QColor const& color);
    void onColorPressed(QColor const& color);
    // For connections only; the tool never emits it.
    void onColorMove(QPoint const& point);

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private slots:
    void onPressed(QPointF const& pos);

private:
    HDRPreviewImage m_previewImage;
    ColorIdentityWidget* m_identityWidget;
};
