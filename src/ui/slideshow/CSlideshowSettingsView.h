// The slideshow's settings panel: four collapsible pages (playback, layout,
// title, metadata caption) in a scroll area, and below them "Full Screen"
// and "Play". Every change goes straight into the controller's settings
// through their setters; the panel keeps no copy and writes no file (the
// controller saves on the settings' change signal).
#pragma once

#include "ui/slideshow/SlideshowForms.h"

#include <QWidget>

class CSlideshowController;
class QCheckBox;
class QPushButton;
class CSlideshowSettings;
class QDoubleSpinBox;
class QScrollArea;
class QSlider;
class QSpinBox;

class CSlideshowSettingsView : public QWidget
{
    Q_OBJECT
public:
    CSlideshowSettingsView(QWidget* parent, CSlideshowController* controller, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CSlideshowSettingsView() override;

    // The slider position of a value and back. Positions are rounded to the
    // nearest step, so that a typed value the box shows (0.29) survives the
    // slider's echo.
    static int sliderValue(double value, double min, double max, int sliderMin, int sliderMax);
    static double valueFromSlider(int position, double min, double max, int sliderMin, int sliderMax);

    Ui_SlideshowPlayback& playbackForm() { return m_playback; }
    Ui_SlideshowLayout& layoutForm() { return m_layout; }
    Ui_SlideshowTitle& titleForm() { return m_title; }
    Ui_SlideshowExif& exifForm() { return m_exif; }
    QCheckBox* fullScreenBox() const { return m_fullScreen; }
    QPushButton* playButton() const { return m_play; }

public slots:
    virtual void updateLayout();
    virtual void updateExifList();

protected slots:
    void doAutoAdvance(bool on);
    void slideDurationAction();
    void doTransitionEffect(bool on);
    void transitionDurationAction();
    void showFrame(bool on);
    void frameWidthAction();
    void frameHeightAction();
    void backgroundLeftAction();
    void backgroundRightAction();
    void backgroundTopAction();
    void backgroundBottomAction();
    void showGuides(bool on);
    void setFrameColor(QColor color);
    void setBackgroundColor(QColor color);
    void showTitle(bool on);
    void setTitleInset(bool on);
    void setTitleColor(QColor color);
    void titleFontAction();
    void setTitle();
    void setTitlePosition(int position);
    void showExif(bool on);
    void setExifInset(bool on);
    void setExifColor(QColor color);
    void exifFontAction();
    void addExifAction();
    void removeExifAction();
    void setExifPosition(int position);
    void playAction();
    void slideShowStarted();
    void slideShowStopped();
    // Trace the frame box's signals while debugging the panel; the frame box
    // itself drives the settings through showFrame, and nothing connects
    // these.
    void on_chkFrame_toggled(bool on);
    void on_chkFrame_clicked();

private:
    // A slider and number box pair of seconds: the sender's value goes to
    // the other control and to the setter.
    void durationPair(QSlider* slider, QDoubleSpinBox* box, void (CSlideshowSettings::*setter)(double));
    void pixelPair(QSlider* slider, QSpinBox* box, void (CSlideshowSettings::*setter)(int));
    void connectControls();
    CSlideshowSettings* settings() const;

    CSlideshowController* m_controller;
    Ui_SlideshowPlayback m_playback;
    Ui_SlideshowLayout m_layout;
    Ui_SlideshowTitle m_title;
    Ui_SlideshowExif m_exif;
    QCheckBox* m_fullScreen = nullptr;
    QPushButton* m_play = nullptr;
    QScrollArea* m_scroll = nullptr;
    // Set while updateLayout fills the controls: their signals write nothing.
    bool m_filling = false;
};
