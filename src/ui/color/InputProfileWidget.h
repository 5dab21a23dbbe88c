// The custom input profile of the hot version: a check box that turns it on
// and off, the profiles of the user's profiles folder to choose from, and a
// button that imports a profile file into that folder. Every change is one
// undoable settings change of the base layer.
#pragma once

#include "tasks/assets/AssetPtr.h"
#include "tasks/assets/AssetRequestor.h"

#include <QWidget>

class CIconButton;
class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QHBoxLayout;
class QVBoxLayout;
class Settings;
class SettingsAsset;
class VersionAsset;

namespace Ui {

class InputProfile
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QCheckBox* chkInputProfile = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QComboBox* cbbProfiles = nullptr;
    CIconButton* btnChoose = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

} // namespace Ui

class InputProfileWidget : public QWidget, private Ui::InputProfile, private AssetRequestor
{
    Q_OBJECT

public:
    explicit InputProfileWidget(QWidget* parent = nullptr);
    ~InputProfileWidget() override;

    void settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                         Settings* settings, bool before) override;

    void updateUi(Settings* settings);
    void blockControlSignals(bool block);
    // Records "inputProfile" = name (on when not empty) as one undoable
    // change.
    void setProfile(QString name);
    // Pushes the change of the held version; takes ownership of `settings`.
    void postSettings(Settings* settings, QString text);

    QCheckBox* checkBox() const { return chkInputProfile; }
    QComboBox* profiles() const { return cbbProfiles; }
    CIconButton* chooseButton() const { return btnChoose; }
    QFileSystemModel* profilesModel() const { return m_model; }

public slots:
    void hotnessChanged(AssetPtr<VersionAsset> newhot);
    void on_btnChoose_clicked();
    void on_cbbProfiles_currentIndexChanged(int nIdx);
    void on_chkInputProfile_toggled(bool bChecked);

private:
    void release();
    // Selects the shown name's entry again, recording nothing.
    void reselect();
    void showProblem(const QString& text, const QString& id, const QString& detail);

    AssetPtr<VersionAsset> m_version;
    BaseAssetPtr m_settingsAsset;
    QFileSystemModel* m_model = nullptr;
    // The name the last refresh showed, and whether its layer is the base.
    QString m_shownName;
    bool m_editable = false;
};
