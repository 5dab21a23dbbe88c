#include "ui/base/QWidgetAnimator.h"

#include <QWidget>

namespace {
constexpr int kLastStep = 14;
}

// floor(1000 * (x / (1 + x^2) + 0.5)) for x = -1 + i / 15.
const int QWidgetAnimator::kEasing[31] = {0,   1,   5,   12,  23,  38,  58,  84,  116, 155, 199,
                                          251, 307, 368, 433, 500, 566, 631, 692, 748, 799, 844,
                                          883, 915, 941, 961, 976, 987, 994, 998, 1000};

QWidgetAnimator::QWidgetAnimator(QObject* parent, bool sizeOnly)
    : QObject(parent)
    , m_timer(this)
    , m_sizeOnly(sizeOnly)
{
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    m_clock = [elapsed] { return elapsed->elapsed(); };
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &QWidgetAnimator::animationStep);
}

void QWidgetAnimator::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

bool QWidgetAnimator::animating() const
{
    return m_timer.isActive();
}

bool QWidgetAnimator::animating(QWidget* widget) const
{
    return m_items.contains(widget);
}

void QWidgetAnimator::animate(QWidget* widget, const QRect& finalGeometry, bool animate)
{
    QRect r = widget->geometry();
    if (r.right() < 0 || r.bottom() < 0)
        r = QRect();
    if ((r.width() == 0 && r.height() == 0) || (finalGeometry.width() == 0 && finalGeometry.height() == 0))
        animate = false;

    const auto pending = m_items.constFind(widget);
    if (pending != m_items.constEnd() && pending->final == finalGeometry)
        return;
    if (pending == m_items.constEnd() && r == finalGeometry) {
        emit finished(widget);
        return;
    }

    if (animate) {
        m_items.insert(widget, AnimationItem{widget, r, finalGeometry, 0});
        if (!m_timer.isActive()) {
            m_timer.start();
            m_lastStep = m_clock();
        }
        return;
    }

    m_items.remove(widget);
    if (m_items.isEmpty())
        m_timer.stop();
    QRect final = finalGeometry;
    if (!final.isValid() && !widget->isWindow()) {
        // Out of sight: bottom-right at (-501, -501).
        final = QRect(QPoint(0, 0), widget->size());
        final.moveBottomRight(QPoint(-501, -501));
    }
    widget->setGeometry(final);
    emit finished(widget);
    if (m_items.isEmpty())
        emit finishedAll();
}

void QWidgetAnimator::animationStep()
{
    const qint64 now = m_clock();
    // The clock is monotonic; a negative difference could only come from a
    // test clock and must not index the table backwards.
    const int n = int(qMax<qint64>(0, now - m_lastStep + 1) / 20);
    m_lastStep = now;

    const auto value = [](int a, int b, int step) {
        if (a == b || step == 0)
            return a;
        if (step == kLastStep)
            return b;
        return a + (b - a) * kEasing[step * 31 / 15] / 1000;
    };

    const QList<QWidget*> widgets = m_items.keys();
    for (QWidget* widget : widgets) {
        AnimationItem& item = m_items[widget];
        item.step = qMin(item.step + n, kLastStep);
        const int left = value(item.start.left(), item.final.left(), item.step);
        const int top = value(item.start.top(), item.final.top(), item.step);
        const int w = value(item.start.width(), item.final.width(), item.step);
        const int h = value(item.start.height(), item.final.height(), item.step);
        if (m_sizeOnly)
            widget->setMaximumSize(w, h);
        else
            widget->setGeometry(left, top, w, h);
        if (item.step == kLastStep) {
            m_items.remove(widget);
            emit finished(widget);
        } else {
            emit animated(widget);
        }
    }
    if (m_items.isEmpty()) {
        m_timer.stop();
        emit finishedAll();
    }
}
