#include "core/base/StepList.h"

#include <QDebug>

StepList::StepList(const QString& caption) : m_caption(caption) {}

void StepList::add(const QString& name, std::function<void()> step)
{
    m_steps.append({name, [step] {
                        step();
                        return true;
                    }});
}

void StepList::addChecked(const QString& name, CheckedStep step)
{
    m_steps.append({name, std::move(step)});
}

bool StepList::run()
{
    if (m_ran)
        return m_result;
    m_ran = true;
    for (const Step& step : qAsConst(m_steps)) {
        qDebug().noquote() << m_caption + QStringLiteral(": ") + step.name;
        if (!step.run()) {
            m_stoppedAt = step.name;
            m_result = false;
            break;
        }
    }
    return m_result;
}

QStringList StepList::names() const
{
    QStringList names;
    for (const Step& step : m_steps)
        names.append(step.name);
    return names;
}
