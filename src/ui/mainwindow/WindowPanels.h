// The panel the main window places before its own part of the program
// exists: the magnifier loupe, the bare widget its container needs (an
// empty body of the right kind); the part that owns it fills it in.
#pragma once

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
