// The black-point and white-point selector: two triangles under a
// black-to-white bar. Values are black 0..50 and white 51..100.
#pragma once

#include <QWidget>

class SamplingSlideWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SamplingSlideWidget(QWidget* parent = nullptr);
    ~SamplingSlideWidget() override;

    int blackValue() const { return m_black + 50; }
    int whiteValue() const { return m_white + 50; }

public slots:
    // Throw InvalidArgumentException outside 0..50 and 51..100; neither emits.
    void setBlackValue(int value);
    void setWhiteValue(int value);

signals:
    void blackValueChanged(int value);
    void whiteValueChanged(int value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint logicalPoint(QPoint const& widgetPoint) const;
    bool inTriangle(QPoint const& logical) const;

    int m_black = -50;
    int m_white = 50;
    int m_handle = 0;
    bool m_hovering = false;
    bool m_pressed = false;
    int m_pressPosition = 0;
};
