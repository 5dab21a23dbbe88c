// The fine-tune step's histogram: red, green, blue and luminosity counts of
// an image, 256 bins each, computed synchronously on any thread. The chart
// controller runs it on the global pool and posts the result to the chart
// view as an AreaChartPlotEvent.
#pragma once

#include "app/base/EngineCallableWrapper.h"
#include "app/images/HDRImage.h"

#include <QEvent>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QVector>
#include <QWeakPointer>

class FineTuneHDRImageScenePivot;

class ColorSpaceAreaChartEngine
{
public:
    enum ColorComponent : int { Red = 0, Green = 1, Blue = 2, Luminosity = 3 };
    using Series = QMap<ColorComponent, QVector<int>>;

    ColorSpaceAreaChartEngine();
    virtual ~ColorSpaceAreaChartEngine();

    // Throws HDRException "calculate charts series failed".
    virtual Series calculateSeries(HDRImage const& image);
};

class AreaChartPlotEvent : public QEvent
{
public:
    static QEvent::Type EventType;

    explicit AreaChartPlotEvent(ColorSpaceAreaChartEngine::Series const& series);
    ~AreaChartPlotEvent() override;

    ColorSpaceAreaChartEngine::Series const& series() const { return m_series; }

private:
    ColorSpaceAreaChartEngine::Series m_series;
};

class AreaChartEngineController : public QObject
{
    Q_OBJECT
public:
    AreaChartEngineController();
    ~AreaChartEngineController() override;

    virtual void setScenePivot(FineTuneHDRImageScenePivot* const& pivot) = 0;

public slots:
    // Throws when called directly; connect it through loggedSlot().
    virtual void asyncUpdateChartView() = 0;
};

struct FineTunePivotTrait
{
    using Manager = FineTuneHDRImageScenePivot;
};

namespace Private {

// Stands between the pool tasks and the chart view: tasks hold it weakly,
// it holds the view through a guarded pointer, so the controller and the
// view may both disappear while a task runs.
class AreaChartEventProxyNotifiee : public QObject
{
    Q_OBJECT
public:
    explicit AreaChartEventProxyNotifiee(QObject* receiver);
    ~AreaChartEventProxyNotifiee() override;

    bool event(QEvent* event) override;

private:
    QPointer<QObject> m_receiver;
};

} // namespace Private

class AreaChartEngineCallableWrapper
    : public EngineCallableWrapper<ColorSpaceAreaChartEngine, AreaChartEngineController, FineTunePivotTrait>
{
public:
    explicit AreaChartEngineCallableWrapper(ColorSpaceAreaChartEngine* engine);
    ~AreaChartEngineCallableWrapper() override;

    void setScenePivot(FineTuneHDRImageScenePivot* const& pivot) override;
    // Throws InvalidArgumentException "null paramters" for a null receiver.
    void setNotifiee(QObject* receiver);
    // GUI thread. Throws LogicException "null image source for updating
    // chart view" without notifiee, pivot or scene; otherwise starts the
    // calculation on the global pool and returns at once.
    void asyncUpdateChartView() override;

private:
    QSharedPointer<Private::AreaChartEventProxyNotifiee> m_notifiee;
};
