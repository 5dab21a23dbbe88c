#include "app/controllers/adjust/AdjustmentsEngineController.h"

#include "app/options/ExternalOptimizationParamsConvertor.h"
#include "app/base/HDRException.h"
#include "app/adjust/ImageOptimizeEngine.h"
#include "app/adjust/ImageVibrancyEngine.h"
#include "app/adjust/ImageWhiteBalanceEngine.h"
#include "app/options/OptimizationOptions.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "app/options/WhiteBalanceOptions.h"

#include <QCoreApplication>
#include <QVariant>

QEvent::Type ExternalParamsApplyEvent::EventType = QEvent::None;
QEvent::Type ExternalParamsUnapplyEvent::EventType = QEvent::None;

AdjustmentsEngineController::~AdjustmentsEngineController() = default;

DefaultAdjustmentsEngineController::DefaultAdjustmentsEngineController(ImageOptimizeEngine* optimize,
                                                                       ImageWhiteBalanceEngine* whiteBalance,
                                                                       ImageVibrancyEngine* vibrancy)
    : EngineCallableWrapper(optimize), m_whiteBalance(whiteBalance), m_vibrancy(vibrancy)
{
}

QSize DefaultAdjustmentsEngineController::fitInto(QSize const& source, QSize const& bounds)
{
    const double ratio = double(source.width()) / double(source.height());
    const double boundsRatio = double(bounds.width()) / double(bounds.height());
    if (ratio > boundsRatio)
        return QSize(bounds.width(), int(bounds.width() / ratio));
    return QSize(int(bounds.height() * ratio), bounds.height());
}

HDRImage DefaultAdjustmentsEngineController::apply(ExternalOptimizationParams const& params, QSize const& size)
{
    if (!m_manager)
        throw LogicException(QStringLiteral("pivot is null"));
    OptimizationOptions options;
    WhiteBalanceOptions whiteBalance;
    int vibrance = 0;
    ExternalOptimizationParamsConvertor::toOptions(params, options, whiteBalance, vibrance);
    const InitializedPhaseSnapshot source = m_manager->initializedSnapshot();
    if (!source.m_present)
        throw LogicException(QStringLiteral("no initialized image"));
    HDRImage result = m_engine->optimize(source.m_dataSet, fitInto(source.m_image.imageSize(), size), options, nullptr,
                                         source.m_image.isHDRImage());
    if (params.value(ExternalOptimizationParams::EnableWhiteBalance) != 0)
        result = m_whiteBalance->apply(result, whiteBalance, nullptr);
    if (vibrance != 0)
        result = m_vibrancy->apply(result, vibrance, nullptr);
    return result;
}

AdjustmentsEngineControllerProxy::AdjustmentsEngineControllerProxy() = default;

void AdjustmentsEngineControllerProxy::setProxyController(AdjustmentsEngineController* controller)
{
    m_controller = controller;
}

HDRImage AdjustmentsEngineControllerProxy::apply(ExternalOptimizationParams const& params, QSize const& size)
{
    if (!m_controller)
        throw LogicException(QStringLiteral("proxy controller is null"));
    return m_controller->apply(params, size);
}

AdjustmentsEngineControllerProxyImpl::AdjustmentsEngineControllerProxyImpl(QObject* target) : m_target(target) {}

void AdjustmentsEngineControllerProxyImpl::delegateApply(ExternalOptimizationParams const& params)
{
    if (m_target)
        QCoreApplication::postEvent(m_target.data(), new ExternalParamsApplyEvent(params));
}

ExternalOptimizationParams AdjustmentsEngineControllerProxyImpl::delegateGet() const
{
    if (!m_target)
        return ExternalOptimizationParams();
    const QVariant value = m_target->property("externalOptimizationParams");
    if (value.userType() != qMetaTypeId<ExternalOptimizationParams>())
        return ExternalOptimizationParams();
    return value.value<ExternalOptimizationParams>();
}

ExternalParamsApplyEvent::ExternalParamsApplyEvent(ExternalOptimizationParams const& params)
    : QEvent(EventType), m_params(params)
{
}

ExternalParamsUnapplyEvent::ExternalParamsUnapplyEvent() : QEvent(EventType) {}
