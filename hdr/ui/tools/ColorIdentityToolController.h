// The colour readout on the fine-tune picture: owns the colour identity tool,
// puts it on the picture and takes it off as the control panel says, and
// passes its colour reports on.
#pragma once

#include <QColor>
#include <QObject>

class ColorIdentityTool;
class HDRImageScenePivot;

class ColorIdentityToolController : public QObject
{
    Q_OBJECT
public slots:
    virtual void setToolEnabled(bool enabled) = 0;

signals:
    void colorHovered(QColor color);
    void colorPressed(QColor color);
};

class ColorIdentityToolControllerImpl : public ColorIdentityToolController
{
    Q_OBJECT
public:
    explicit ColorIdentityToolControllerImpl(HDRImageScenePivot* pivot);
    ~ColorIdentityToolControllerImpl() override;
    ColorIdentityToolControllerImpl(ColorIdentityToolControllerImpl const&) = delete;
    ColorIdentityToolControllerImpl& operator=(ColorIdentityToolControllerImpl const&) = delete;

    ColorIdentityTool* tool() const { return m_tool; }

public slots:
    // Enabling twice puts the tool on the picture afresh.
    void setToolEnabled(bool enabled) override;

private:
    HDRImageScenePivot* m_pivot;
    ColorIdentityTool* m_tool;
};
