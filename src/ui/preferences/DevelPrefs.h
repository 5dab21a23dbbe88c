// The "Development" page of the preferences, shown only in developer mode:
// profiler mode (from the next start), the ArgyllCMS folders the camera
// profiler runs its tools from, the raw-decoding switches the camera
// readers consult, highlight recovery, the resource-usage level, the wheel
// zoom direction, the advanced selective-colour controls and OpenCL memory
// conservation. The wheel and colour switches are stored at once; the rest
// when the dialog is accepted.
#pragma once

#include <QString>
#include <QWidget>

class CIconButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;

class DevelPrefs : public QWidget
{
    Q_OBJECT

public:
    explicit DevelPrefs(QWidget* parent = nullptr);

    virtual void loadSettings();
    virtual void saveSettings();

    QCheckBox* chkProfilerMode = nullptr;
    QGroupBox* argyllBox = nullptr;
    QLineEdit* txtBin = nullptr;
    CIconButton* btnBin = nullptr;
    QLineEdit* txtRef = nullptr;
    CIconButton* btnRef = nullptr;
    QGroupBox* groupBox = nullptr;
    QCheckBox* blackSub = nullptr;
    QCheckBox* inputScale = nullptr;
    QCheckBox* applyGains = nullptr;
    QComboBox* resource_combo = nullptr;
    QCheckBox* chkWheelUpZoomsIn = nullptr;
    QCheckBox* chkAdvancedColorCorrection = nullptr;
    QCheckBox* hr_checkbox = nullptr;
    QCheckBox* m_lowMemCheck = nullptr;

public slots:
    virtual void on_chkWheelUpZoomsIn_toggled(bool b);
    virtual void on_chkAdvancedColorCorrection_toggled(bool b);
    virtual void on_btnBin_clicked();
    virtual void on_btnRef_clicked();

private:
    QString m_binPath;
    QString m_refPath;
};
