// A dropper over the preview: reports the preview colour under the pointer
// while hovering and under a left-button press.
#pragma once

#include "app/images/HDRPreviewImage.h"
#include "app/tools/PressedTool.h"

#include <QColor>

class ColorPickerTool : public PressedTool
{
    Q_OBJECT
public:
    explicit ColorPickerTool(QObject* parent = nullptr);
    ~ColorPickerTool() override;

    void onPreviewImageChanged(HDRPreviewImage const& preview) override;

signals:
    void onColorHovered(QColor const& color);
    void onColorPressed(QColor const& color);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;

private slots:
    void onPressed(QPointF const& pos);

private:
    HDRPreviewImage m_previewImage;
};
