#include "app/controllers/finetune/ColorSpaceAreaChartEngine.h"

#include "app/base/EventHandOff.h"
#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "app/scene/view/PixelReaders.h"
#include "app/base/HDRException.h"
#include "engine/commands/CalcHistogramCommand.h"

#include <QCoreApplication>
#include <QRunnable>
#include <QThreadPool>
#include <QtDebug>

#include <exception>

QEvent::Type AreaChartPlotEvent::EventType = QEvent::None;

namespace Private {

template <typename T>
class ColorSpaceAreaChartImplementor
{
public:
    static ColorSpaceAreaChartEngine::Series calculate(HDRImage const& image)
    {
        using Sample = std::remove_const_t<T>;
        HDREngine::BaseData<T> data(reinterpret_cast<Sample const*>(image.constBits()), image.width(), image.height(), 3);
        HDREngine::CalcHistogramCommand<T> command;
        command.addHandlerData(&data);
        if (!command.doImpl())
            throw HDRException(QStringLiteral("calculate charts series failed"));
        ColorSpaceAreaChartEngine::Series series;
        for (int component = 0; component < 4; ++component) {
            QVector<int> bins(256);
            for (int j = 0; j < 256; ++j)
                bins[j] = int(command.histogram()[component][j]);
            series.insert(ColorSpaceAreaChartEngine::ColorComponent(component), bins);
        }
        return series;
    }
};

class AreaChartUpdateRunningTask : public QRunnable
{
public:
    AreaChartUpdateRunningTask(ColorSpaceAreaChartEngine* engine, HDRImage const& image,
                               QWeakPointer<AreaChartEventProxyNotifiee> notifiee, PixelReaders::Ticket ticket)
        : m_engine(engine), m_image(image), m_notifiee(std::move(notifiee)), m_ticket(std::move(ticket))
    {
        setAutoDelete(true);
    }

    void run() override
    {
        takeOver(this);
        QSharedPointer<AreaChartEventProxyNotifiee> notifiee = m_notifiee.toStrongRef();
        if (!notifiee) {
            release();
            return;
        }
        // Nothing may leave run(): an exception here would end the program.
        // A failed or unaffordable calculation leaves the chart as it was.
        try {
            ColorSpaceAreaChartEngine::Series series = m_engine->calculateSeries(m_image);
            // From here on neither the pixels nor the engine are touched.
            release();
            postHandedOffEvent(notifiee.data(), new AreaChartPlotEvent(series));
        } catch (std::exception const& error) {
            qWarning("AreaChartUpdateRunningTask::run: histogram dropped: %s", error.what());
        } catch (...) {
            qWarning("AreaChartUpdateRunningTask::run: histogram dropped");
        }
        release();
        releaseInItsThread(notifiee);
    }

private:
    void release()
    {
        m_image = HDRImage();
        m_ticket.reset();
    }

    ColorSpaceAreaChartEngine* m_engine;
    HDRImage m_image;
    QWeakPointer<AreaChartEventProxyNotifiee> m_notifiee;
    PixelReaders::Ticket m_ticket;
};

AreaChartEventProxyNotifiee::AreaChartEventProxyNotifiee(QObject* receiver) : m_receiver(receiver) {}

AreaChartEventProxyNotifiee::~AreaChartEventProxyNotifiee() = default;

bool AreaChartEventProxyNotifiee::event(QEvent* e)
{
    receiveHandedOffEvent(e);
    if (m_receiver)
        return m_receiver->event(e);
    return QObject::event(e);
}

} // namespace Private

ColorSpaceAreaChartEngine::ColorSpaceAreaChartEngine() = default;

ColorSpaceAreaChartEngine::~ColorSpaceAreaChartEngine() = default;

ColorSpaceAreaChartEngine::Series ColorSpaceAreaChartEngine::calculateSeries(HDRImage const& image)
{
    if (image.isNull())
        throw HDRException(QStringLiteral("calculate charts series failed"));
    if (image.isHDRImage())
        return Private::ColorSpaceAreaChartImplementor<unsigned short const>::calculate(image);
    return Private::ColorSpaceAreaChartImplementor<unsigned char const>::calculate(image);
}

AreaChartPlotEvent::AreaChartPlotEvent(ColorSpaceAreaChartEngine::Series const& series) : QEvent(EventType)
{
    // A deep copy: the pool thread and the GUI thread never share a container.
    for (auto it = series.cbegin(); it != series.cend(); ++it)
        m_series.insert(it.key(), QVector<int>(it.value().cbegin(), it.value().cend()));
}

AreaChartPlotEvent::~AreaChartPlotEvent()
{
    // Qt deletes a result whose receiver went first without delivering it;
    // the hand-off from the pool thread holds for that deletion too.
    receiveHandedOffEvent(this);
}

AreaChartEngineController::AreaChartEngineController() = default;

AreaChartEngineController::~AreaChartEngineController() = default;

AreaChartEngineCallableWrapper::AreaChartEngineCallableWrapper(ColorSpaceAreaChartEngine* engine)
    : EngineCallableWrapper(engine)
{
}

AreaChartEngineCallableWrapper::~AreaChartEngineCallableWrapper() = default;

void AreaChartEngineCallableWrapper::setScenePivot(FineTuneHDRImageScenePivot* const& pivot)
{
    if (m_manager)
        QObject::disconnect(m_manager, nullptr, this, nullptr);
    EngineCallableWrapper::setScenePivot(pivot);
}

void AreaChartEngineCallableWrapper::setNotifiee(QObject* receiver)
{
    if (!receiver)
        throw InvalidArgumentException(QStringLiteral("null paramters"));
    // A running task may hold the last reference; the proxy must still be
    // deleted in its own thread, so the last owner only asks for that.
    m_notifiee.reset(new Private::AreaChartEventProxyNotifiee(receiver), &QObject::deleteLater);
}

void AreaChartEngineCallableWrapper::asyncUpdateChartView()
{
    if (!m_notifiee || !m_manager || !m_manager->getHDRScene())
        throw LogicException(QStringLiteral("null image source for updating chart view"));
    auto* task = new Private::AreaChartUpdateRunningTask(m_engine, m_manager->current(), m_notifiee.toWeakRef(),
                                                         m_manager->pixelReaders().enter());
    handOff(task);
    QThreadPool::globalInstance()->start(task, 0);
}
