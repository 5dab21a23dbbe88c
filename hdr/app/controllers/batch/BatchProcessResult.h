// What a batch run hands back when it ends, normally or after Stop: the
// output folder and how many of its sets became output files. It travels from
// the pool to the GUI thread inside a QVariant.
#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

class BatchProcessResult
{
public:
    BatchProcessResult();
    BatchProcessResult(QString const& directory, unsigned int total, unsigned int processed);

    QVariant boxed() const;
    // Throws InvalidArgumentException when `value` holds no result.
    static BatchProcessResult unboxed(QVariant const& value);

    // The dialog's three lines: processed and not processed sets.
    QString toString() const;

    QString directory;
    quint32 totalCount;
    quint32 processedCount;
};

Q_DECLARE_METATYPE(BatchProcessResult)
