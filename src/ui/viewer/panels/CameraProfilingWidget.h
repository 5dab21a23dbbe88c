// The "Camera Profiling" tab of the developer window (profiler mode): the
// hot version's raw exposure at the "Equalizer" step and its custom input
// profile, each change one undoable settings change of the base layer, and
// the list of the profiles the camera profiler generated, where choosing one
// makes it the version's input profile. SplineWidget is the square plot
// beside them; no spline is edited here, so it draws its frame.
#pragma once

#include "tasks/assets/AssetPtr.h"
#include "tasks/assets/AssetRequestor.h"

#include <QWidget>

#include <memory>

class BLabel;
class CIconButton;
class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QFileSystemModel;
class QItemSelection;
class QLineEdit;
class QListView;
class QPainter;
class QPushButton;
class QRadioButton;
class QSlider;
class Settings;
class SettingsAsset;
class Spline;
class VersionAsset;

class SplineWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SplineWidget(QWidget* parent = nullptr);

    // Not owned; none by default.
    Spline* spline = nullptr;

    // The largest square that fits, centred along the longer side.
    static QRect frameFor(const QSize& size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void drawSpline(QPainter& painter, QRect frame);
};

// The form "CameraProfiling".
class Ui_CameraProfiling
{
public:
    QCheckBox* chkInputProfile = nullptr;
    QLineEdit* txtInputProfile = nullptr;
    CIconButton* btnInputProfile = nullptr;
    QListView* lstGeneratedProfiles = nullptr;
    QPushButton* btnCreateProfileTiff = nullptr;
    QCheckBox* chkEqualizer = nullptr;
    BLabel* lblRawExposure = nullptr;
    QSlider* sldrExposure = nullptr;
    QDoubleSpinBox* spinExposure = nullptr;
    SplineWidget* splineWidget = nullptr;
    QRadioButton* radEqualizer = nullptr;
    QRadioButton* radCustomSpline = nullptr;
    QButtonGroup* splineGroup = nullptr;
    QPushButton* btnSplinePopout = nullptr;
    QLineEdit* txtSplineIn = nullptr;
    QLineEdit* txtSplineOut = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

class CameraProfilingWidget : public QWidget, public Ui_CameraProfiling, public AssetRequestor
{
    Q_OBJECT

public:
    explicit CameraProfilingWidget(QWidget* parent = nullptr);
    ~CameraProfilingWidget() override;

    void settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                         Settings* settings, bool before) override;
    void assetComplete(const BaseAssetPtr& asset, int error) override;

    QFileSystemModel* generatedProfiles() const { return m_profiles; }
    SplineWidget* popout() const { return m_popout.get(); }

public slots:
    void hotnessChanged(AssetPtr<VersionAsset> version);
    void generatedProfiles_selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void on_chkEqualizer_toggled(bool on);
    void on_sldrExposure_valueChanged(int value);
    void on_spinExposure_valueChanged(double value);
    void on_lblRawExposure_doubleClicked();
    void on_btnSplinePopout_clicked();
    void on_chkInputProfile_toggled(bool on);
    void on_btnInputProfile_clicked();
    void on_btnCreateProfileTiff_clicked();

private:
    void updateUi(Settings* settings);
    void postSettings(Settings* settings, QString text);
    void postInputProfile(const QString& path);
    void blockControlSignals(bool block);

    AssetPtr<VersionAsset> m_version;
    std::unique_ptr<SplineWidget> m_popout;
    QFileSystemModel* m_profiles = nullptr;
};
