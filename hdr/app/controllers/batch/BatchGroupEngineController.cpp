#include "app/controllers/batch/BatchGroupEngineController.h"

#include "app/base/HDRException.h"

#include <cmath>
#include <limits>

BatchGroupEngineController::BatchGroupEngineController(GroupEngine* engine) : m_engine(engine) {}

BatchGroupEngineController::~BatchGroupEngineController() = default;

GroupEngine* BatchGroupEngineController::engine() const
{
    if (!m_engine)
        throw LogicException(QStringLiteral("no group engine"));
    return m_engine;
}

QVariant BatchGroupEngineController::millisecondsOf(double seconds)
{
    // Seconds arrive as doubles parsed from decimal text, and many such
    // values lie just below their decimal (2.01 * 1000 is 2009.999...), so a
    // plain truncation would lose a millisecond. Round to the nearest
    // microsecond first, then truncate.
    const double ms = std::trunc(std::round(seconds * 1000000.0) / 1000.0);
    quint32 value = 0;
    if (std::isnan(ms) || ms <= 0.0)
        value = 0;
    else if (ms >= static_cast<double>(std::numeric_limits<quint32>::max()))
        value = std::numeric_limits<quint32>::max();
    else
        value = static_cast<quint32>(ms);
    return QVariant::fromValue(value);
}

void BatchGroupEngineController::setGroupBySetsEnabled(unsigned int count)
{
    engine()->setGroupBy(GroupEngine::GroupBySets, QVariant::fromValue(static_cast<quint32>(count)));
}

void BatchGroupEngineController::setGroupByTimeEnabled(double seconds)
{
    engine()->setGroupBy(GroupEngine::GroupByDateTime, millisecondsOf(seconds));
}

void BatchGroupEngineController::setGroupBySetsCount(unsigned int count)
{
    engine()->regroupBy(QVariant::fromValue(static_cast<quint32>(count)));
}

void BatchGroupEngineController::setGroupByTimeDiff(double seconds)
{
    engine()->regroupBy(millisecondsOf(seconds));
}
