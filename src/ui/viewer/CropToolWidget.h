// The crop panel's content: the crop size presets and the fit command. Until
// the crop tool is built it is an empty panel that answers the image tool
// bar's calls.
#pragma once

#include <QWidget>

class CropToolWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CropToolWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void fitCrop();
    // Re-reads the crop size presets after the preferences saved them.
    void reloadSettings();

public slots:
    void updateUI(bool cropping);
};
