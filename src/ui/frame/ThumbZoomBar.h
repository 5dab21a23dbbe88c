// The thumbnail size bar: a small bar with the size slider between a small
// and a large thumbnail icon. The workspace makes it without a parent; the
// thumbnail view takes it, places it and sets its orientation.
#pragma once

#include <QToolBar>

class QLabel;
class QSlider;

class ThumbZoomBar : public QToolBar
{
    Q_OBJECT

public:
    static constexpr int kMinSize = 106;
    static constexpr int kMaxSize = 300;

    explicit ThumbZoomBar(QWidget* parent = nullptr);

    // The large icon sits at the top when vertical.
    void setOrientation(Qt::Orientation orientation);

    QSlider* slider() const { return m_slider; }
    QLabel* firstLabel() const { return m_first; }
    QLabel* secondLabel() const { return m_second; }

private:
    void setIcons(const QString& first, const QString& second);

    QSlider* m_slider;
    QLabel* m_first;
    QLabel* m_second;
};
