// The side panels of the five retouch tools, stacked at one place under the
// fine-tune control panel's tool buttons; one of them is shown at a time.
#pragma once

#include <QWidget>

class CloneBrushToolPanel;
class CropToolWidget;
class MakeOverToolWidget;
class RedeyeToolPanel;
class StraightenToolPanel;
class Ui_ToolsStackWidget;

class ToolsStackWidget : public QWidget
{
    Q_OBJECT
public:
    enum Tools { Crop = 0, Straighten = 1, RedEye = 2, Makeover = 3, CloneBrush = 4 };
    Q_ENUM(Tools)

    explicit ToolsStackWidget(QWidget* parent = nullptr);
    ~ToolsStackWidget() override;
    ToolsStackWidget(ToolsStackWidget const&) = delete;
    ToolsStackWidget& operator=(ToolsStackWidget const&) = delete;

    CloneBrushToolPanel* cloneBrushPanel() const { return m_cloneBrush; }
    RedeyeToolPanel* redEyePanel() const { return m_redEye; }
    StraightenToolPanel* straightenPanel() const { return m_straighten; }
    CropToolWidget* cropPanel() const { return m_crop; }
    MakeOverToolWidget* makeoverPanel() const { return m_makeover; }

public slots:
    // Shows the panel of `tool` alone; a value that names no tool shows none.
    void onToolChange(ToolsStackWidget::Tools tool);

private:
    Ui_ToolsStackWidget* m_ui;
    CloneBrushToolPanel* m_cloneBrush;
    RedeyeToolPanel* m_redEye;
    StraightenToolPanel* m_straighten;
    CropToolWidget* m_crop;
    MakeOverToolWidget* m_makeover;
};
