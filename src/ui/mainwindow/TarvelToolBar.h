// The image tool bar under the viewer: the cursor mode that decides what a
// press on the image does, and the zoom slider with its percentage label.
// This is the part the viewer drives: the mode, its signals and the zoom
// controls; the mode actions, stack and tool panels come with the tool bar's
// own part.
#pragma once

#include <QToolBar>

class QLabel;
class QSlider;

class TarvelToolBar : public QToolBar
{
    Q_OBJECT
public:
    // Stored in the preferences and compared by other parts: fixed values.
    enum cursorModes {
        NoCursorMode = -1,
        PanMode = 1,
        ClickWhiteMode = 2,
        CropMode = 3,
        RedeyeMode = 4,
        StraightenMode = 6,
        CircleRegionMode = 7,
        PolygonRegionMode = 8,
        CurveRegionMode = 9,
        BrushRegionMode = 10,
        WhitePointMode = 100,
        GreyPointMode = 101,
        BlackPointMode = 102,
    };
    Q_ENUM(cursorModes)

    explicit TarvelToolBar(QWidget* parent = nullptr);

    cursorModes cursorMode() const;
    QSlider* zoomSlider() const { return m_zoomSlider; }
    QLabel* zoomLabel() const { return m_zoomLabel; }
    static QString zoomString(int index);

public slots:
    void setCursorMode(TarvelToolBar::cursorModes mode, bool overrideMode = false);
    void zoomChanged(int index);
    void zoomRangeChanged(int min, int max);

signals:
    void cursorModeChanged(TarvelToolBar::cursorModes mode);
    void cropToolEnabled(bool cropping);
    void redeyeToolEnabled(bool enable);
    void straightenEnabled(bool straightening);

private:
    QSlider* m_zoomSlider;
    QLabel* m_zoomLabel;
    // Before the first change the stored mode answers.
    int m_mode = 0;
};

Q_DECLARE_METATYPE(TarvelToolBar::cursorModes)
