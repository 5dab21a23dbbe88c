#include "ui/tools/CropToolEngineController.h"

#include "app/controllers/finetune/FineTuneAdjustmentController.h"
#include "app/scene/history/UndoHDRImageScenePivot.h"
#include "ui/bars/CropTool.h"

#include <QTransform>
#include <QtGlobal>

CropToolEngineControllerImpl::CropToolEngineControllerImpl(UndoHDRImageScenePivot* pivot)
    : m_pivot(pivot), m_tool(new CropTool)
{
    connect(m_tool, &CropTool::rotationReleased, this, &CropToolEngineController::angleChanged);
    connect(m_tool, &CropTool::cropRectChanged, this, &CropToolEngineControllerImpl::onCropRectChanged);
    connect(m_tool, &CropTool::cropped, this, &CropToolEngineControllerImpl::onCropped);
    connect(m_tool, &CropTool::cleared, this, &CropToolEngineController::allCleared);
    connect(m_tool, &CropTool::maintainRatioEnabled, this, &CropToolEngineController::maintainRatioEnabled);
    connect(m_tool, &CropTool::maintainRatioChecked, this, &CropToolEngineController::maintainRatioChecked);
    connect(m_tool, &CropTool::pythonParamChanged, this, &CropToolEngineController::pythonParamChanged);
    connect(m_tool, &CropTool::targetRectChanged, this, &CropToolEngineController::targetRectChanged);
}

CropToolEngineControllerImpl::~CropToolEngineControllerImpl()
{
    detachIfAttached(m_pivot, m_tool);
    delete m_tool;
}

void CropToolEngineControllerImpl::enableTool()
{
    if (!isAttached(m_pivot, m_tool))
        m_pivot->attachTool(m_tool);
    m_tool->setToolBarItems();
}

void CropToolEngineControllerImpl::disableTool()
{
    detachIfAttached(m_pivot, m_tool);
}

QSize CropToolEngineControllerImpl::targetSize() const
{
    const QRectF target = m_tool->targetRect();
    return QSize(qRound(target.width()), qRound(target.height()));
}

void CropToolEngineControllerImpl::setWidth(qint32 width)
{
    if (m_tool->cropRect().toRect().width() != width)
        // A negative width from a preset is no width, not four billion.
        m_tool->setCropWidth(quint32(qMax(0, width)));
}

void CropToolEngineControllerImpl::setHeight(qint32 height)
{
    if (m_tool->cropRect().toRect().height() != height)
        m_tool->setCropHeight(quint32(qMax(0, height)));
}

void CropToolEngineControllerImpl::setAngle(qreal angle)
{
    // The frame's own rotation signals must not come back to the panel
    // that is setting the angle.
    const bool blocked = blockSignals(true);
    if (!qFuzzyCompare(angle, m_tool->rotation()))
        m_tool->rotate(angle);
    blockSignals(blocked);
}

void CropToolEngineControllerImpl::setCropRect(QRectF cropRect)
{
    if (m_tool->cropRect() != cropRect)
        m_tool->setCropRect(cropRect);
}

void CropToolEngineControllerImpl::setMaintainRatio(bool checked)
{
    m_tool->setMaintainRatio(checked);
}

void CropToolEngineControllerImpl::setPythonParam(CropToolOptionsParam* param)
{
    m_tool->setPythonParam(param);
}

void CropToolEngineControllerImpl::cropToolDisenable()
{
    m_tool->setToolDisenable();
}

void CropToolEngineControllerImpl::onItemSelectedChanged(QString name)
{
    m_tool->itemSelectedChange(name);
}

void CropToolEngineControllerImpl::onFileSaved(QString name)
{
    m_tool->addSingleItem(name);
}

void CropToolEngineControllerImpl::onCropRectChanged(QRectF cropRect)
{
    const QRect r = cropRect.toRect();
    emit widthChanged(r.width());
    emit heightChanged(r.height());
}

void CropToolEngineControllerImpl::onCropped(QRectF rect)
{
    // The frame's rectangle lives in its turned frame: its centre is taken
    // back to the picture, its size stays.
    const qreal turn = m_tool->rotation();
    const QPointF centre = QTransform().rotate(turn).map(rect.center());
    QRectF placed(QPointF(), rect.size());
    placed.moveCenter(centre);
    const CropOptions options(placed.toRect(), -turn);
    link()->asyncQueueCropping(UndoPixelOptionsWrapper<CropOptions>(options));
    m_tool->setToolDisenable();
    emit angleChanged(0);
}

void CropToolEngineControllerImpl::invoke(FineTuneToolsAdjustmentController* controller,
                                          UndoPixelOptionsWrapper<CropOptions> const& record, bool isUndo)
{
    controller->asyncQueueCropping(record);
    if (isUndo) {
        const QRect r = record.options().cropRect();
        const double a = record.options().angle();
        // The record's rectangle is upright in the picture; turning the frame
        // carries its centre into the frame's own axes, which only holds when
        // the turn starts from an upright frame.
        m_tool->rotate(0);
        m_tool->setCropRect(QRectF(r.x(), r.y(), r.width(), r.height()));
        m_tool->rotate(-a);
        m_tool->setToolBarVisibility(true);
        emit widthChanged(r.width());
        emit heightChanged(r.height());
        emit angleChanged(-a);
    } else {
        m_tool->setToolDisenable();
        emit widthChanged(1);
        emit heightChanged(1);
        emit angleChanged(0);
    }
}
