#include "ui/dialogs/WorkProgressWidget.h"

#include "ui/widgets/CIconButton.h"
#include "ui/base/UiResources.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

constexpr qint64 kLingerMs = 5000;

std::function<qint64()>& panelClock()
{
    static std::function<qint64()> c;
    return c;
}

CIconButton* lineButton(QWidget* parent, const char* image, const QString& toolTip)
{
    auto* button = new CIconButton(parent);
    button->setIcon(QIcon(QStringLiteral(":/images/") + QLatin1String(image)));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(toolTip);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(16, 16);
    return button;
}

} // namespace

// ---- one line ----

WorkLineItemWidget::WorkLineItemWidget(QWidget* parent)
    : QWidget(parent)
{
    ensureUiResources();
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(1);
    layout->setContentsMargins(0, 0, 0, 0);

    m_name = new QLabel(this);
    m_name->setFixedSize(80, 16);
    m_progress = new QProgressBar(this);
    m_progress->setMinimum(0);
    m_progress->setFormat(QStringLiteral("%v of %m"));
    m_pause = lineButton(this, "action-pause.svg", tr("Pause after current items are finished"));
    m_pause->setCheckable(true);
    m_cancel = lineButton(this, "action-stop.svg", tr("Cancel after current items are finished"));

    layout->addWidget(m_name);
    layout->addWidget(m_progress);
    layout->addWidget(m_pause);
    layout->addWidget(m_cancel);

    connect(m_cancel, &CIconButton::clicked, this, &WorkLineItemWidget::doCancel);
    connect(m_pause, &CIconButton::toggled, this, &WorkLineItemWidget::doPause);
}

QString WorkLineItemWidget::displayName(const QString& name) const
{
    static const QRegularExpression copySuffix(QStringLiteral("( \\^\\^\\^copy(_\\d+)?)$"));
    QString shown = name;
    shown.remove(copySuffix);
    return m_name->fontMetrics().elidedText(shown, Qt::ElideRight, 80);
}

void WorkLineItemWidget::setValues(const WorkStatus& status)
{
    m_jobId = status.id;
    m_name->setText(displayName(status.name));
    m_progress->setMaximum(status.totalJobs);
    m_progress->setValue(status.completed);
    setToolTip(status.description);

    m_pause->setVisible(status.pausable);
    {
        // Showing the state is no request to pause.
        const QSignalBlocker blocker(m_pause);
        m_pause->setChecked(status.paused);
    }
    m_cancel->setVisible(status.cancelable);

    if (status.cancelled)
        m_progress->setFormat(tr("Cancelled"));
    else if (status.complete)
        m_progress->setFormat(tr("Complete"));
    else if (m_progress->maximum() > 0)
        m_progress->setFormat(QStringLiteral("%v of %m"));
    else
        m_progress->setFormat(tr("Starting"));
    // No repaint of the whole line here: each part that changed has already
    // scheduled its own (a label, bar or button that did not change paints
    // nothing), and many statuses a second may arrive.
}

bool WorkLineItemWidget::hasNoWork() const
{
    return m_progress->maximum() < 1;
}

void WorkLineItemWidget::doCancel()
{
    if (m_jobId >= 0)
        WorkieHub::instance()->doCancelJob(m_jobId);
}

void WorkLineItemWidget::doPause(bool paused)
{
    if (m_jobId >= 0)
        WorkieHub::instance()->doPauseJob(m_jobId, paused);
}

// ---- the panel ----

void WorkProgressWidget::setClock(std::function<qint64()> c)
{
    panelClock() = std::move(c);
}

qint64 WorkProgressWidget::now()
{
    if (panelClock())
        return panelClock()();
    // Monotonic: wall-clock times of day went wrong across midnight.
    static QElapsedTimer elapsed;
    if (!elapsed.isValid())
        elapsed.start();
    return elapsed.elapsed();
}

WorkProgressWidget::WorkProgressWidget(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(3, 0, 3, 0);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &WorkProgressWidget::removeExpired);
    s_instance = this;
}

WorkProgressWidget::~WorkProgressWidget()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void WorkProgressWidget::schedule(int id, qint64 delay)
{
    m_removals.insert(id, now() + delay);
}

void WorkProgressWidget::updateJob(WorkStatus status)
{
    const int id = status.id;
    WorkLineItemWidget* line = m_lines.value(id);
    if (!line) {
        line = new WorkLineItemWidget(this);
        m_lines.insert(id, line);
        layout()->addWidget(line);
        emit jobAdded(id);
    }
    line->setValues(status);

    if (status.complete) {
        if (line->progressBar()->maximum() > 0) {
            if (m_removals.contains(id))
                return;
            schedule(id, kLingerMs);
        } else {
            schedule(id, 0);
        }
        updateTimer();
    } else if (!status.idle) {
        m_removals.remove(id);
    }
}

void WorkProgressWidget::removeJob(int id)
{
    WorkLineItemWidget* line = m_lines.value(id);
    if (line && line->progressBar()->maximum() > 0) {
        schedule(id, 0);
        updateTimer();
    }
    if (m_removals.contains(id)) {
        emit jobRemoved(id);
        return;
    }
    schedule(id, kLingerMs);
    updateTimer();
    emit jobRemoved(id);
}

void WorkProgressWidget::updateTimer()
{
    m_timer.stop();
    if (m_removals.isEmpty())
        return;
    qint64 earliest = m_removals.first();
    for (qint64 when : qAsConst(m_removals))
        earliest = qMin(earliest, when);
    m_timer.start(int(qBound<qint64>(1, earliest - now(), 24 * 3600 * 1000)));
}

void WorkProgressWidget::removeExpired()
{
    const qint64 current = now();
    const QList<int> ids = m_removals.keys();
    for (int id : ids) {
        if (m_removals.value(id) >= current)
            continue;
        if (WorkLineItemWidget* line = m_lines.take(id))
            delete line;
        m_removals.remove(id);
        emit jobRemoved(id);
    }
    if (!m_removals.isEmpty())
        updateTimer();
}

void WorkProgressWidget::minimize()
{
    qDebug() << "minimize me!";
    setMaximumWidth(24);
    if (parentWidget())
        parentWidget()->setMaximumWidth(24);
}

void WorkProgressWidget::maximize()
{
    qDebug() << "maximize me!";
    setMaximumWidth(QWIDGETSIZE_MAX);
    if (parentWidget())
        parentWidget()->setMaximumWidth(QWIDGETSIZE_MAX);
}

// ---- the minimizable wrapper ----

MinimizableWorkProgressWidget::MinimizableWorkProgressWidget(QWidget* parent)
    : CMinimizableWidget(parent, nullptr, nullptr)
{
    ensureUiResources();
    m_movie = new QMovie(QStringLiteral(":/images/rotating_arrow.gif"), QByteArray(), this);
    m_movie->setCacheMode(QMovie::CacheAll);

    auto* indicator = new QWidget;
    auto* layout = new QVBoxLayout(indicator);
    layout->setSpacing(0);
    layout->setContentsMargins(3, 0, 3, 0);
    m_animationLabel = new QLabel(indicator);
    m_animationLabel->setMovie(m_movie);
    layout->addWidget(m_animationLabel);
    m_animationLabel->hide();

    m_progress = new WorkProgressWidget(this);
    setMaximizedWidget(m_progress);
    setMinimizedWidget(indicator);
    maximize();

    connect(m_progress, &WorkProgressWidget::jobAdded, this, &MinimizableWorkProgressWidget::jobAdded);
    connect(m_progress, &WorkProgressWidget::jobRemoved, this, &MinimizableWorkProgressWidget::jobRemoved);
}

void MinimizableWorkProgressWidget::jobAdded(int nID)
{
    if (m_ids.contains(nID))
        return;
    m_animationLabel->show();
    m_movie->start();
    m_ids.append(nID);
}

void MinimizableWorkProgressWidget::jobRemoved(int nID)
{
    m_ids.removeAll(nID);
    if (m_ids.isEmpty()) {
        m_animationLabel->hide();
        m_movie->stop();
    }
}
