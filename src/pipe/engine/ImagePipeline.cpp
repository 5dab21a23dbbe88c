#include "pipe/engine/ImagePipeline.h"

#include "pipe/engine/PipeFilter.h"

#include <QDebug>

namespace {
int indexOfName(const QList<PipeFilter*>& filters, const QString& name)
{
    for (int i = 0; i < filters.size(); ++i) {
        if (filters[i]->name() == name)
            return i;
    }
    return -1;
}
} // namespace

bool ImagePipeline::addFilter(PipeFilter* filter, int placement, QString const& name)
{
    if (!filter)
        return false;
    // Checked before inserting: a second stage of one name would make every
    // look-up by name ambiguous. The pipe decides whether that is fatal.
    const QString own = filter->name();
    if (m_byName.contains(own)) {
        qDebug().noquote() << QStringLiteral("Filter name collision: \"%1\"").arg(own);
        return false;
    }
    switch (placement) {
    case eFront:
        m_filters.prepend(filter);
        break;
    case eEnd:
        m_filters.append(filter);
        break;
    case eBefore:
    case eAfter: {
        const int at = indexOfName(m_filters, name);
        if (at < 0)
            return false;
        m_filters.insert(placement == eBefore ? at : at + 1, filter);
        break;
    }
    default:
        return false;
    }
    m_byName.insert(own, filter);
    m_count = m_filters.size();
    m_lastStep = m_count - 1;
    return true;
}

void ImagePipeline::setFilterStep(PipeFilter* filter, int step)
{
    filter->m_step = step;
    qDebug().noquote() << QStringLiteral("%1: \"%2\"").arg(step).arg(filter->name());
}

void ImagePipeline::numberSteps()
{
    for (int i = 0; i < m_filters.size(); ++i)
        setFilterStep(m_filters[i], i);
}

int ImagePipeline::step(QString const& name) const
{
    PipeFilter* stage = filter(name);
    return stage ? stage->step() : -1;
}

QString ImagePipeline::name(int step) const
{
    return step >= 0 && step < m_filters.size() ? m_filters[step]->name() : QString();
}
