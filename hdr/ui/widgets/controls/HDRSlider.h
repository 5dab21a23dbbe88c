// A slider whose press is silent, whose release always reports the value,
// and whose groove does not keep stepping while held; TickSlider adds tick
// marks under its positions.
#pragma once

#include <QSlider>

class HDRSlider : public QSlider
{
    Q_OBJECT
public:
    explicit HDRSlider(QWidget* parent = nullptr);
    HDRSlider(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~HDRSlider() override;

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class TickSlider : public HDRSlider
{
    Q_OBJECT
public:
    explicit TickSlider(QWidget* parent = nullptr);
    ~TickSlider() override;

    // At least 1; count + 1 marks are drawn.
    void setTickCount(int count);
    int tickCount() const { return m_tickCount; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_tickCount = 2;
};
