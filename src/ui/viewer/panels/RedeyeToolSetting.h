// The red-eye tool's floating panel: it follows the hot version and edits
// whether its red-eye spots are corrected and the size of new spots, with a
// slider and a number field that mirror each other. Each edit is one
// undoable change of the base layer; a slider drag folds into one step by
// the history's rule for like edits. The panel shows the version's values
// when their notice comes back, as it shows undo and other tools.
#pragma once

#include "tasks/assets/AssetPtr.h"
#include "tasks/assets/AssetRequestor.h"

#include "ui_RedeyeToolSetting.h"

#include <QString>
#include <QWidget>

class OptionList;
class VersionAsset;

class RedeyeToolSetting : public QWidget, public AssetRequestor, public Ui::RedeyeToolSetting
{
    Q_OBJECT

public:
    explicit RedeyeToolSetting(QWidget* parent = nullptr, const char* name = nullptr,
                               Qt::WindowFlags flags = Qt::WindowFlags());
    ~RedeyeToolSetting() override;

    void settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                         Settings* settings, bool advanceNotice) override;
    // Sends `list` (owned) as one change of the panel's version.
    void sendSettingsChange(OptionList* list, const QString& text);
    AssetPtr<VersionAsset> version() const { return m_version; }

public slots:
    virtual void updateUI(bool bVisible);
    void updateEditValue(int value);
    void updateSliderValue();
    void stateChanged(int value);
    void hotnessChanged(const AssetPtr<VersionAsset>& hotness);

private:
    // The controls from the version's current settings.
    void refresh();

    AssetPtr<VersionAsset> m_version;
};
