// The merge step's control panel: camera curve, EV interval, alignment, the
// ghost-removal brushes and the stack preview. The controls that edit the
// sources work only with two or more photos in the tray; "Process" needs one.
#pragma once

#include "app/options/ComposeOptions.h"
#include "app/images/ImageMasks.h"

#include <QColor>
#include <QWidget>

class AlignEngineController;
class AutoBrushEngineController;
class PreviewBrushEngineController;
class PreviewStackImageController;
class QAbstractButton;
class QShowEvent;
class SlideController;
class Ui_MergeControlPanel;

class MergeControlPanel : public QWidget
{
    Q_OBJECT
public:
    explicit MergeControlPanel(QWidget* parent = nullptr);
    ~MergeControlPanel() override;

    void setAlignEngineController(AlignEngineController* controller);
    void setAutoBrushEngineController(AutoBrushEngineController* controller);
    // The panel owns the brush and stack controllers it is given.
    void setPreviewBrushEngineController(PreviewBrushEngineController* controller);
    void setStackImageController(PreviewStackImageController* controller);
    void setSlideController(SlideController* controller);

    QList<ImageMasks> getImageMasksSet() const;
    bool hasBrushData() const;
    // The base options with the curve file the profile chooses.
    ComposeOptions composeOptions() const;

    void saveUserOpt();
    void loadUserOpt();

    // True at once without strokes (and alignment); else asks `question`
    // and clears on Yes.
    bool clearBrushAndAlignmentIfPossible(const QString& question) const;
    bool clearBrushDataIfPossible(const QString& question) const;

    Ui_MergeControlPanel* form() const { return m_ui; }
    QAbstractButton* currentToolButton() const { return m_currentTool; }
    PreviewBrushEngineController* previewBrushController() const { return m_brush; }

signals:
    void previewDisabled(bool enabled);
    void processEnabled(bool enabled);

public slots:
    void onScenePivotEmptyChanged();
    void onScenePivotEmpty();
    void onScenePivotCountChanged(qint32 previous, qint32 count);
    void onScenePivotHasExposureImage();

private slots:
    void onAlignToggled(bool toggled);
    void onAutoBrushClicked();
    void onBrushInClicked();
    void onBrushOutClicked();
    void onEraseClicked();
    void onClearClicked();
    void onBrushInColorChanged(QColor color);
    void onBrushOutColorChanged(QColor color);
    void onBrushStrokeEnabled(bool enabled);
    void onPreviewEnabled(bool enabled);
    void onBrushSizeChanged(int width);
    void onSpinBoxValueChanged(double value);
    void onSliderValueChanged(int value);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setEnhancementUIElementEnabled(bool enabled);
    void setEVIntervalVisible(bool visible);
    void pickTool(QAbstractButton* button, int state);
    int currentToolState() const;
    void showStrokesIfHidden();
    void resetComboboxView();
    // Runs `work` with the editing controls off, on again whatever happens;
    // a failure shows in a box, with `failedStep` when the error says
    // nothing of its own, and is logged; a cancel is silent.
    template <typename Work>
    void runEditing(char const* operation, QString const& failedStep, Work work);

    Ui_MergeControlPanel* m_ui;
    AlignEngineController* m_align = nullptr;
    AutoBrushEngineController* m_autoBrush = nullptr;
    PreviewBrushEngineController* m_brush = nullptr;
    PreviewStackImageController* m_stack = nullptr;
    QAbstractButton* m_currentTool = nullptr;
    ComposeOptions m_baseOptions;
    SlideController* m_slides = nullptr;
};
