// The print dialog's form host: the preview with its page arrows, the
// output controls, the format list over the four format editors, presets and
// profile, the image list and the buttons. The dialog gives the controls
// their values and meaning; the form only lays them out.
#pragma once

#include "ui_PrintProgressWidget.h"

#include <QWidget>

class PrintProgressWidget : public QWidget, public Ui::PrintProgressWidget
{
    Q_OBJECT
public:
    explicit PrintProgressWidget(QWidget* parent = nullptr);
};
