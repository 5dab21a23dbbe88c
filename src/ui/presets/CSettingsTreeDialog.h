// The modal dialog in which the user picks the develop settings (and, where
// asked, the adjustment layers) an operation uses: saving a preset, copying
// chosen settings, defining a copy set, viewing a preset or defaults file.
// It owns one selection controller shown by a grid tab, a tree tab and the
// layer boxes below them. CFilenameValidator checks and repairs the name
// typed for a new file in a folder.
#pragma once

#include "commands/clipboard/CopyLayerChoice.h"
#include "tasks/assets/AssetPtr.h"

#include <QDialog>
#include <QFileInfo>
#include <QValidator>

class CSettingsGridWidget;
class CSettingsLayersWidget;
class CSettingsTreeController;
class CSettingsTreeWidget;
class QLineEdit;
class QPushButton;
class QTabWidget;
class Settings;
class VersionAsset;

class CFilenameValidator : public QValidator
{
    Q_OBJECT

public:
    CFilenameValidator(QObject* parent, const QFileInfo& folder, const QString& extension);
    State validate(QString& text, int& position) const override;
    void fixup(QString& text) const override;

private:
    QStringList entries() const;

    QFileInfo m_folder;
    QString m_extension;
};

class CSettingsTreeDialog : public QDialog
{
    Q_OBJECT

public:
    // savePreset: a name field for the file to make.
    CSettingsTreeDialog(QWidget* parent, bool savePreset);
    ~CSettingsTreeDialog() override;

    virtual void setVersion(const AssetPtr<VersionAsset>& version, Settings* settings);
    // The settings whose options decide what starts checked.
    virtual void setImportSettings(Settings* reference);
    // Shows these settings themselves, every option they hold checked.
    virtual void setSpecificSettings(Settings* settings);
    virtual void readSettings();
    virtual void writeSettings();

    Settings* copyEnabledSettings();
    void copyEnabledLayers(Settings* target);
    void doShowLayerSelection(bool shown);
    void copySetMode(Settings* settings, CopyLayerChoice::CopyLayers layers);
    CopyLayerChoice::CopyLayers copySetSelectedLayer() const;
    void viewOnlyMode(Settings* settings);
    QString filename() const;
    void filename(const QString& name);
    void removeFilenameValidator();

    CSettingsTreeController* controller() const { return m_controller; }
    CSettingsGridWidget* gridView() const { return m_grid; }
    CSettingsTreeWidget* treeView() const { return m_tree; }
    CSettingsLayersWidget* layerView() const { return m_layers; }
    QTabWidget* tabs() const { return m_tabs; }
    QLineEdit* nameField() const { return m_name; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* allButton() const { return m_all; }
    QPushButton* noneButton() const { return m_none; }
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* cancelButton() const { return m_cancel; }

public slots:
    void enableButtons();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    CSettingsTreeController* m_controller;
    CSettingsGridWidget* m_grid;
    CSettingsTreeWidget* m_tree;
    CSettingsLayersWidget* m_layers;
    QTabWidget* m_tabs;
    QLineEdit* m_name = nullptr;
    bool m_savePreset;
    QPushButton* m_ok;
    QPushButton* m_all;
    QPushButton* m_none;
    QPushButton* m_reset;
    QPushButton* m_cancel;
};

// The hub's copy of chosen settings: the dialog in Select Settings mode with
// the layer boxes over `reference`; the chosen settings and layers, owned by
// the caller, or null when cancelled.
Settings* chooseSettingsToCopy(Settings* reference);
