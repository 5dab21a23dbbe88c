// The panels and strips the main window places before their own parts of
// the program exist: the magnifier loupe and the colour status strip. Each is
// the bare widget its container needs (an empty body of the right kind);
// the parts that own them fill them in.
#pragma once

#include <QLabel>
#include <QPointF>
#include <QWidget>

// The magnifier loupe: keeps its zoom and size steps until it draws.
class CAntKillerView : public QWidget
{
    Q_OBJECT

public:
    explicit CAntKillerView(QWidget* parent = nullptr);

    int zoomStep() const { return m_zoom; }
    int sizeStep() const { return m_size; }

public slots:
    void increaseZoom() { ++m_zoom; }
    void decreaseZoom() { --m_zoom; }
    void increaseSize() { ++m_size; }
    void decreaseSize() { --m_size; }

private:
    int m_zoom = 0;
    int m_size = 0;
};

// The colour readout of the pixel under the pointer; silent until the
// viewer reports pixels.
class CRGBStatusWidget : public QLabel
{
    Q_OBJECT

public:
    explicit CRGBStatusWidget(QWidget* parent = nullptr);

public slots:
    void rgbHover(const QPointF& position) { Q_UNUSED(position) }

signals:
    // The pixel under the pointer: 16-bit components and their luminance.
    void rgbHover(int r, int g, int b, int l);
};

class ColorStatusWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ColorStatusWidget(QWidget* parent = nullptr);
    CRGBStatusWidget* rgb() const { return m_rgb; }

private:
    CRGBStatusWidget* m_rgb;
};

