#include "app/controllers/batch/BatchProcessResult.h"

#include "app/base/HDRException.h"

#include <QCoreApplication>

BatchProcessResult::BatchProcessResult() : totalCount(0), processedCount(0) {}

BatchProcessResult::BatchProcessResult(QString const& dir, unsigned int total, unsigned int processed)
    : directory(dir), totalCount(total), processedCount(processed)
{
}

QVariant BatchProcessResult::boxed() const
{
    return QVariant::fromValue(*this);
}

BatchProcessResult BatchProcessResult::unboxed(QVariant const& value)
{
    if (value.userType() != qMetaTypeId<BatchProcessResult>())
        throw InvalidArgumentException(QStringLiteral("unboxed BatchProcessResult failed"));
    return value.value<BatchProcessResult>();
}

QString BatchProcessResult::toString() const
{
    // A processed count above the total cannot come from a run; clamp so the
    // "not processed" figure never wraps round to a huge number.
    const quint32 notProcessed = processedCount < totalCount ? totalCount - processedCount : 0;
    return QCoreApplication::translate("BatchProcessResult", "Results:\nFiles processed:%0\nFiles not processed:%1")
        .arg(processedCount)
        .arg(notProcessed);
}
