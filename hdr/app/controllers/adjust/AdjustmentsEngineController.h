// Preset previews of the adjustments step: a preset rendered from the step's
// merged radiance data without touching what the step shows, and the proxy
// through which the presets view reaches the panel that owns the settings.
#pragma once

#include "app/scene/phases/AdjustmentsPivotTrait.h"
#include "app/base/EngineCallableWrapper.h"
#include "app/options/ExternalOptimizationParams.h"
#include "app/images/HDRImage.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QSize>

class ImageOptimizeEngine;
class ImageVibrancyEngine;
class ImageWhiteBalanceEngine;

class AdjustmentsEngineController
{
public:
    virtual ~AdjustmentsEngineController();

    // The step's source rendered with `params`, fitted into `size`.
    virtual HDRImage apply(ExternalOptimizationParams const& params, QSize const& size) = 0;
};

class DefaultAdjustmentsEngineController
    : public EngineCallableWrapper<ImageOptimizeEngine, AdjustmentsEngineController, AdjustmentsPivotTrait>
{
public:
    DefaultAdjustmentsEngineController(ImageOptimizeEngine* optimize, ImageWhiteBalanceEngine* whiteBalance,
                                       ImageVibrancyEngine* vibrancy);

    // Runs on the caller's thread, the pool's included (preset thumbnails):
    // it renders from a snapshot of the pivot's Initialized phase, never from
    // the phase itself. LogicException "pivot is null" or "no initialized
    // image"; otherwise what the engines throw.
    HDRImage apply(ExternalOptimizationParams const& params, QSize const& size) override;

    // `source` scaled into `bounds` with its proportions kept; fractions are
    // truncated.
    static QSize fitInto(QSize const& source, QSize const& bounds);

private:
    ImageWhiteBalanceEngine* m_whiteBalance;
    ImageVibrancyEngine* m_vibrancy;
};

class AdjustmentsEngineControllerProxy : public AdjustmentsEngineController
{
public:
    AdjustmentsEngineControllerProxy();

    // Not owned.
    void setProxyController(AdjustmentsEngineController* controller);

    // Forwards to the controller set; LogicException "proxy controller is
    // null" before one is.
    HDRImage apply(ExternalOptimizationParams const& params, QSize const& size) override;

    virtual void delegateApply(ExternalOptimizationParams const& params) = 0;
    virtual ExternalOptimizationParams delegateGet() const = 0;

private:
    AdjustmentsEngineController* m_controller = nullptr;
};

// The proxy over a panel: applying posts the preset to the panel, reading
// asks the panel's property "externalOptimizationParams". Once the panel is
// gone both do nothing (reading gives the default preset).
class AdjustmentsEngineControllerProxyImpl : public AdjustmentsEngineControllerProxy
{
public:
    explicit AdjustmentsEngineControllerProxyImpl(QObject* target);

    void delegateApply(ExternalOptimizationParams const& params) override;
    ExternalOptimizationParams delegateGet() const override;

private:
    QPointer<QObject> m_target;
};

// A preset to show and render (the adjustments panel) or to keep (the batch
// panel).
class ExternalParamsApplyEvent : public QEvent
{
public:
    static QEvent::Type EventType;

    explicit ExternalParamsApplyEvent(ExternalOptimizationParams const& params);

    ExternalOptimizationParams const& params() const { return m_params; }

private:
    ExternalOptimizationParams m_params;
};

// The batch panel goes back to the default preset.
class ExternalParamsUnapplyEvent : public QEvent
{
public:
    static QEvent::Type EventType;

    ExternalParamsUnapplyEvent();
};
