// The "Additional Image Settings" page of every output type: the develop
// presets the batch applies to each image, in order, and, for rendered
// outputs, the colour space the image is converted to (a built-in working
// space or an RGB output profile the user chooses).
#pragma once

#include "ui/output/pages/SettingsBase.h"

#include "ui_AdditionalImage.h"

#include <QString>
#include <QStringList>

class CPresetsController;
class CPresetsItem;
class CPresetsDataModel;
class QDialog;
class QListWidgetItem;
class SimplePresetsView;

class AdditionalImageWidget : public SettingsBase, private Ui::AdditionalImage
{
    Q_OBJECT
    friend class SettingsDialog;

public:
    AdditionalImageWidget(OutputFormat::types type, QWidget* parent);
    ~AdditionalImageWidget() override;

    void SetConfig(const OutputFormat* output) override;
    void SaveConfig(OutputFormat* output) override;

    // Selects the entry of a profile name and file; a name that is not
    // built in becomes the one custom entry. Empty parts select sRGB.
    void setColorIndex(QString name, QString path);
    // Puts the presets of a comma-separated list of paths inside the presets
    // folder at the top of the list, in the list's order; unknown ones are
    // left out.
    void setPresets(QString list);
    QString getPresets() const;
    QStringList getPresetsList() const;

    QString currentProfileName() const { return m_currentProfileName; }
    QString currentProfilePath() const { return m_currentProfilePath; }
    // The picker the add button runs (its view holds the presets tree).
    QDialog* presetPicker() const { return m_picker; }
    SimplePresetsView* presetsView() const { return m_presetsView; }

public slots:
    virtual void on_m_presetList_itemDoubleClicked(QListWidgetItem* item);
    virtual void on_m_addPresetButton_clicked();
    virtual void on_m_removePresetButton_clicked();
    virtual void on_m_settingColor_currentIndexChanged(int index);

private:
    void buildPicker();
    // Built-in entries come first, then the custom one, then "Browse...".
    int builtinCount() const;
    void browseForProfile();
    void reselectCurrent();
    void insertPreset(const QString& name, const QString& relativePath);
    // A preset's path inside the presets folder ("Looks/Warm").
    QString storedName(const CPresetsItem* preset) const;

    int m_currentColorIndex = 0;
    QString m_customProfilePath;
    int m_customIndex = -1;
    QDialog* m_picker = nullptr;
    SimplePresetsView* m_presetsView = nullptr;
    CPresetsController* m_presetsController = nullptr;
    CPresetsDataModel* m_presetsModel = nullptr;
    QString m_currentProfileName;
    QString m_currentProfilePath;
};
