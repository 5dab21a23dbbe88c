// Moves or resizes widgets to a final geometry in 14 eased steps of 20 ms.
// Steps advance by the time that really passed, so a slow event loop
// shortens an animation instead of stretching it.
#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QRect>
#include <QTimer>

#include <functional>

class QWidget;

class QWidgetAnimator : public QObject
{
    Q_OBJECT

public:
    struct AnimationItem
    {
        QWidget* widget = nullptr;
        QRect start;
        QRect final;
        int step = 0; // 0 to 14
    };

    QWidgetAnimator(QObject* parent, bool sizeOnly);

    void animate(QWidget* widget, const QRect& finalGeometry, bool animate);
    bool animating() const;
    bool animating(QWidget* widget) const;

    // The easing table: 31 entries from 0 to 1000.
    static const int kEasing[31];
    // Milliseconds of a monotonic clock; tests install their own.
    void setClock(std::function<qint64()> clock);

signals:
    void finished(QWidget* widget);
    void animated(QWidget* widget);
    void finishedAll();

private slots:
    void animationStep();

private:
    QMap<QWidget*, AnimationItem> m_items;
    QTimer m_timer;
    std::function<qint64()> m_clock;
    qint64 m_lastStep = 0;
    bool m_sizeOnly;
};
