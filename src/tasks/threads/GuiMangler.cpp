#include "tasks/threads/GuiMangler.h"

#include "tasks/threads/TMMangler.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

GuiMangler::GuiMangler(QObject* parent) : QObject(parent), m_resource(1, 0, this)
{
    m_clock.start();
    m_windowTimer.setSingleShot(true);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &GuiMangler::handleBlock,
                Qt::DirectConnection);
    else
        qWarning("GuiMangler: no event dispatcher on this thread; gui tasks will not run");
}

GuiMangler::~GuiMangler() = default;

qint64 GuiMangler::now() const
{
    return m_clock.elapsed();
}

void GuiMangler::handleBlock()
{
    poll(true);
}

void GuiMangler::aboutToDispatch(TMResource*)
{
    QCoreApplication::postEvent(this, new QEvent(QEvent::None));
}

void GuiMangler::poll(bool)
{
    // A gui task that spins an event loop of its own must not start another
    // round of gui tasks underneath itself.
    if (m_polling)
        return;
    // The one run slot: whoever halts all resources holds it, and then no
    // gui task starts either.
    if (!m_resource.tryTakeRunSlots())
        return;
    m_polling = true;

    const qint64 start = now();
    if (start > m_windowEnd) {
        m_used = 0;
        m_windowEnd = start + s_waitTime + s_runTime;
    }
    if (m_used > s_runTime)
        m_used = s_runTime - s_bonusTime;
    if (m_used < s_runTime)
        TMMangler::instance()->processTasks(&m_resource, unsigned(s_runTime - m_used),
                                            [this] { return now(); });
    m_used += now() - start;
    if (m_used > s_runTime) {
        QCoreApplication::postEvent(this, new QEvent(QEvent::None));
    } else if (m_resource.queuedCount() > 0) {
        // The budget of this window is spent exactly: nothing would wake the
        // loop when the window ends, so ask for that explicitly.
        m_windowTimer.start(int(std::max<qint64>(1, m_windowEnd - now() + 1)));
    }
    m_polling = false;
    m_resource.releaseRunSlots();
}
