// The "Import" page of copy outputs: whether the copies are imported into a
// catalog afterwards, whether the catalog folder is asked for at each send
// or fixed here (chosen in the catalog chooser), and the keywords the
// imported images receive.
#pragma once

#include "core/base/DbID.h"
#include "library/base/ImportSettings.h"
#include "ui/output/pages/SettingsBase.h"

#include "ui_Import.h"

class ImportWidget : public SettingsBase, private Ui::Import
{
    Q_OBJECT
    friend class SettingsDialog;

public:
    ImportWidget(OutputFormat::types type, QWidget* parent);

    void SetConfig(const OutputFormat* output) override;
    void SaveConfig(OutputFormat* output) override;
    void setImportSettings(ImportSettings s);

    DbID libraryContainer() const { return m_library; }
    const ImportSettings& importSettings() const { return m_settings; }

public slots:
    virtual void on_locationButton_clicked();
    virtual void on_askForLibrary_toggled(bool on);
    virtual void on_keywordEdit_textChanged();

private slots:
    void on_importCheckBox_toggled(bool on);

private:
    DbID m_library;
    ImportSettings m_settings;
    bool m_hasCatalog = false;
};
