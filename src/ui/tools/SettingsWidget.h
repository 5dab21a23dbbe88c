// The root widget of every tool form. The form file connects its controls'
// signals to these slots; each passes the signalling control on to the
// receiver of the settings form that holds this widget.
#pragma once

#include <QColor>
#include <QString>
#include <QToolButton>
#include <QWidget>

class SettingsReceiver;

class SettingsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsWidget(QWidget* parent = nullptr);

public slots:
    void setOption(int i);
    void setOption(QString s);
    void setOption(bool b);
    void setOption(QColor c);
    void clearOption();
    void buttonClick();
    void buttonClickWhite();
    void slotPickProfile();
    void slotResetLensProfile();
    void slotBrowseForNinjaProfile();
    void slotGenerateNinjaProfile();
    void slotUncalibratedLens(QString link);

private:
    // The receiver of the form this widget sits in; null outside a form.
    SettingsReceiver* receiver() const;
};

// The click-white-balance button of a form. It does nothing itself: the
// form file connects its click to the root widget's buttonClickWhite().
class ButtonWidget : public QToolButton
{
    Q_OBJECT

public:
    ButtonWidget(QWidget* parent, const char* name, Qt::WindowFlags flags);

public slots:
    void buttonClickWhite();
};
