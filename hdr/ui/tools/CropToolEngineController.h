// The crop frame's controller: relays the frame's signals to the crop panel
// (sizes as whole pixels, the angle as the negative of the frame's turn),
// passes the panel's settings to the frame, and turns a finished crop into
// one record. Undoing a crop shows its rectangle again as an editable frame.
#pragma once

#include "app/options/CropOptions.h"
#include "app/options/UndoPixelOptionsWrapper.h"
#include "ui/tools/ToolEngineController.h"

#include <QRectF>
#include <QSize>
#include <QString>

class CropTool;
class CropToolOptionsParam;

class CropToolEngineController : public ToolEngineController
{
    Q_OBJECT
public:
    virtual QSize targetSize() const = 0;
    virtual void invoke(FineTuneToolsAdjustmentController* controller,
                        UndoPixelOptionsWrapper<CropOptions> const& record, bool isUndo) = 0;
    virtual void setPythonParam(CropToolOptionsParam* param) = 0;

public slots:
    virtual void setWidth(qint32 width) = 0;
    virtual void setHeight(qint32 height) = 0;
    virtual void setAngle(qreal angle) = 0;
    virtual void setCropRect(QRectF cropRect) = 0;
    virtual void setMaintainRatio(bool checked) = 0;

signals:
    void widthChanged(qint32 width);
    void heightChanged(qint32 height);
    void angleChanged(qreal angle);
    void targetRectChanged();
    void allCleared();
    void maintainRatioEnabled(bool enabled);
    void maintainRatioChecked(bool checked);
    void pythonParamChanged();
};

class CropToolEngineControllerImpl : public CropToolEngineController
{
    Q_OBJECT
public:
    explicit CropToolEngineControllerImpl(UndoHDRImageScenePivot* pivot);
    ~CropToolEngineControllerImpl() override;

    void enableTool() override;
    void disableTool() override;
    QSize targetSize() const override;
    void invoke(FineTuneToolsAdjustmentController* controller, UndoPixelOptionsWrapper<CropOptions> const& record,
                bool isUndo) override;
    void setPythonParam(CropToolOptionsParam* param) override;

    CropTool* tool() const { return m_tool; }

public slots:
    void setWidth(qint32 width) override;
    void setHeight(qint32 height) override;
    void setAngle(qreal angle) override;
    void setCropRect(QRectF cropRect) override;
    void setMaintainRatio(bool checked) override;

private slots:
    void onCropRectChanged(QRectF cropRect);
    void onCropped(QRectF rect);
    void onFileSaved(QString name);
    void onItemSelectedChanged(QString name);
    void cropToolDisenable();

private:
    UndoHDRImageScenePivot* m_pivot;
    CropTool* m_tool;
};
