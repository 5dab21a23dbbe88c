// The adjustments step's pivot: its phase images and its scene, which can
// host the dropper with which the user picks a neutral point; and the
// controller that switches the dropper and passes its colours on.
#pragma once

#include "app/scene/phases/PhaseHDRImageScenePivot.h"

#include <QColor>
#include <QObject>

class ColorPickerTool;

class AdjustmentsHDRImageScenePivot : public DefaultPhaseHDRImageScenePivot
{
public:
    // On a scene of its own.
    AdjustmentsHDRImageScenePivot();

    using DefaultPhaseHDRImageScenePivot::hasAttached;
    bool hasAttached(ColorPickerTool* tool);
    // InvalidArgumentException "null tool"; a tool attached before is
    // detached first.
    void attachColorPickerTool(ColorPickerTool* tool);
    // LogicException "NO color picker tool can be detached!" unless `tool`
    // is the attached one.
    void detachColorPickerTool(ColorPickerTool* tool);
};

class ColorPickerToolController : public QObject
{
    Q_OBJECT
public:
    ColorPickerToolController();
    ~ColorPickerToolController() override;

signals:
    void colorHovered(QColor const& color);
    void colorPressed(QColor const& color);

public slots:
    virtual void setToolEnabled(bool enabled) = 0;
};

class ColorPickerToolControllerImpl : public ColorPickerToolController
{
    Q_OBJECT
public:
    // `pivot` is borrowed.
    explicit ColorPickerToolControllerImpl(AdjustmentsHDRImageScenePivot* pivot);
    ~ColorPickerToolControllerImpl() override;

    ColorPickerTool* tool() const { return m_tool; }

public slots:
    // Off detaches only this controller's own tool, and only when attached.
    void setToolEnabled(bool enabled) override;

private:
    AdjustmentsHDRImageScenePivot* m_pivot;
    ColorPickerTool* m_tool;
};
