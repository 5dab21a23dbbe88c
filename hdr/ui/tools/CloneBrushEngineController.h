// The clone brush's controller: turns the tool's press, moves and release
// into one dab each for the workflow, all dabs of a stroke sharing one
// stroke pair so the whole stroke undoes as one record; keeps the brush
// settings and the tool's outline in step with them. Nothing is painted
// before a source was picked.
#pragma once

#include "app/options/CloneBrushOptions.h"
#include "app/options/ContinuousOptionsWrapper.h"
#include "app/options/UndoPixelOptionsWrapper.h"
#include "ui/tools/ToolEngineController.h"

class CloneBrushTool;

class CloneBrushEngineController : public ToolEngineController
{
    Q_OBJECT
public:
    virtual void invoke(FineTuneToolsAdjustmentController* controller,
                        UndoPixelOptionsWrapper<CloneBrushOptions> const& record) = 0;

public slots:
    virtual void setRoundShape() = 0;
    virtual void setSquareShape() = 0;
    virtual void setSize(qint32 size) = 0;
    virtual void setHardness(qint32 hardness) = 0;
    virtual void setOpacity(qint32 opacity) = 0;
    virtual void setDensity(qint32 density) = 0;
    virtual void setThickness(qint32 thickness) = 0;
    virtual void setRotation(qint32 rotation) = 0;
    // A position of the panel's blend list, not a mode number.
    virtual void setBlendMode(int blendMode) = 0;
    virtual void setStep(qint32 step) = 0;

signals:
    void shapeChanged(bool isSquare);
    void sizeChanged(qint32 size);
    void hardnessChanged(qint32 hardness);
    void opacityChanged(qint32 opacity);
    void densityChanged(qint32 density);
    void thicknessChanged(qint32 thickness);
    void rotationChanged(qint32 rotation);
    void stepChanged(qint32 step);
    // A position of the blend list.
    void blendModeChanged(int blendMode);
};

class CloneBrushEngineControllerImpl : public CloneBrushEngineController
{
    Q_OBJECT
public:
    explicit CloneBrushEngineControllerImpl(UndoHDRImageScenePivot* pivot);
    ~CloneBrushEngineControllerImpl() override;

    // A stroke still open when the tool leaves the picture is ended there by
    // a last dab at its last point.
    void enableTool() override;
    void disableTool() override;
    void invoke(FineTuneToolsAdjustmentController* controller,
                UndoPixelOptionsWrapper<CloneBrushOptions> const& record) override;

    CloneBrushTool* tool() const { return m_tool; }
    CloneBrushOptions const& options() const { return m_options; }
    CloneBrushStrokeWrapper const& strokeRecord() const { return m_strokeRecord; }

    // The blend list position of a stored mode number; -1 for none.
    static int blendListIndex(int blendMode);

public slots:
    void setRoundShape() override;
    void setSquareShape() override;
    void setSize(qint32 size) override;
    void setHardness(qint32 hardness) override;
    void setOpacity(qint32 opacity) override;
    void setDensity(qint32 density) override;
    void setThickness(qint32 thickness) override;
    void setRotation(qint32 rotation) override;
    void setBlendMode(int blendMode) override;
    void setStep(qint32 step) override;

private slots:
    void onBrushPressed();
    void onBrushMoved();
    void onBrushReleased();

private:
    void dab(ContinuousOptionsWrapperNS::State state);
    // After a change of the tip: the mask size and the outline's size.
    void tipChanged();

    UndoHDRImageScenePivot* m_pivot;
    CloneBrushTool* m_tool;
    CloneBrushOptions m_options;
    CloneBrushStrokeWrapper m_strokeRecord;
};
