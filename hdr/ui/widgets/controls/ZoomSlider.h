// The viewing tool bar's zoom slider: 51 positions over a fixed scale of
// zoom factors (whole percentages): 2 at 0, 4 × v up to 96, 100 in the
// middle, then 36 × v − 800 up to 1000.
#pragma once

#include <QSlider>

class ZoomSlider : public QSlider
{
    Q_OBJECT
public:
    explicit ZoomSlider(QWidget* parent = nullptr);
    ~ZoomSlider() override;

    quint32 zoomFactor() const { return m_zoomFactor; }
    static quint32 zoomFactorAt(int position);
    static int positionOf(quint32 zoomFactor);

public slots:
    void zoomIn();
    void zoomOut();
    void zoomNormal();
    // The viewer changed its zoom by itself: follow without sending a zoom
    // back. Factors outside 3..999 are ignored.
    void zoomFit(quint32 zoomFactor);

signals:
    void zoomFactorChanged(quint32 zoomFactor);
    void fitWindowChecked(bool checked);
    void normalWindowChecked(bool checked);

private slots:
    void onValueChanged(int value);

private:
    void updateTip();

    quint32 m_zoomFactor = 100;
};
