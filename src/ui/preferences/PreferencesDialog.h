// The application's preferences: pane titles down the left, the selected
// pane's page on the right, OK, Cancel and Apply below. Every pane loads its
// values right after it is made and saves them, in a fixed order, on Apply
// and OK; Cancel keeps what Apply already saved and reverts only the
// Keyboard page's edits. The dialog remembers the last row within one run.
#pragma once

#include <QDialog>
#include <QMap>

class CLSettingsWidget;
class CachePreferencesWidget;
class ColorPreferencesWidget;
class CopySetPreferencesWidget;
class CropPreferencesWidget;
class DefaultSettingsPreferencesWidget;
class DevelPrefs;
class DisplayPreferencesWidget;
class ExternalEditorWidget;
class PerformancePreferencesWidget;
class GeneralPreferencesWidget;
class QListWidget;
class RenamePreferencesWidget;
class SequencesPreferencesWidget;
class QPushButton;
class QStackedWidget;
class ShortcutWidget;
class SoftProofingPreferencesWidget;

// The dialog's form: the pane list, the page stack (holding one empty
// placeholder page until the panes replace it) and the three buttons.
class Ui_PreferencesDialog
{
public:
    QListWidget* m_listBox = nullptr;
    QStackedWidget* m_widgetStack = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_applyButton = nullptr;
    QWidget* page = nullptr;

    void setupUi(QDialog* dialog);
};

class PreferencesDialog : public QDialog, public Ui_PreferencesDialog
{
    Q_OBJECT

public:
    // The panes in list order; 8 names none.
    enum ePrefPane {
        ePaneGeneral = 0,
        ePaneDisplay = 1,
        ePaneColor = 2,
        ePaneCache = 3,
        ePaneRename = 4,
        ePaneSequences = 5,
        ePaneKeyboard = 6,
        ePaneSoftProofing = 7,
        ePaneCopySets = 9,
        ePaneDefaultSettings = 10,
        ePaneCrop = 11,
        ePaneExternalEditor = 12,
        ePanePerformance = 13,
        ePaneOpenCL = 14,
        ePaneDevelopment = 15,
    };

    PreferencesDialog(QWidget* parent, const char* name = nullptr, bool modal = false,
                      Qt::WindowFlags flags = Qt::WindowFlags());
    ~PreferencesDialog() override;

    // Shows the pane's page when the dialog has it; otherwise nothing changes.
    void setCurrentPane(ePrefPane pane);
    // The row of a pane; -1 when the dialog has none.
    int rowOf(ePrefPane pane) const { return m_rows.value(pane, -1); }

    GeneralPreferencesWidget* generalPane() const { return m_general; }
    DisplayPreferencesWidget* displayPane() const { return m_display; }
    ColorPreferencesWidget* colorPane() const { return m_color; }
    CachePreferencesWidget* cachePane() const { return m_cache; }
    RenamePreferencesWidget* renamePane() const { return m_rename; }
    SequencesPreferencesWidget* sequencesPane() const { return m_sequences; }
    ShortcutWidget* keyboardPane() const { return m_keyboard; }
    SoftProofingPreferencesWidget* softProofingPane() const { return m_softProofing; }
    CopySetPreferencesWidget* copySetsPane() const { return m_copySets; }
    DefaultSettingsPreferencesWidget* defaultSettingsPane() const { return m_defaultSettings; }
    CropPreferencesWidget* cropPane() const { return m_crop; }
    ExternalEditorWidget* externalEditorPane() const { return m_externalEditor; }
    PerformancePreferencesWidget* performancePane() const { return m_performance; }
    CLSettingsWidget* openClPane() const { return m_openCl; }
    DevelPrefs* developmentPane() const { return m_development; }

public slots:
    void accept() override;
    void reject() override;
    virtual void apply();

private:
    void init();
    void insertPane(ePrefPane pane, QWidget* widget, const QString& title, int& row);
    void storeCurrentRow();
    void restartIfAsked();

    GeneralPreferencesWidget* m_general = nullptr;
    DisplayPreferencesWidget* m_display = nullptr;
    ColorPreferencesWidget* m_color = nullptr;
    CachePreferencesWidget* m_cache = nullptr;
    RenamePreferencesWidget* m_rename = nullptr;
    SequencesPreferencesWidget* m_sequences = nullptr;
    ShortcutWidget* m_keyboard = nullptr;
    SoftProofingPreferencesWidget* m_softProofing = nullptr;
    CopySetPreferencesWidget* m_copySets = nullptr;
    DefaultSettingsPreferencesWidget* m_defaultSettings = nullptr;
    CropPreferencesWidget* m_crop = nullptr;
    ExternalEditorWidget* m_externalEditor = nullptr;
    PerformancePreferencesWidget* m_performance = nullptr;
    CLSettingsWidget* m_openCl = nullptr;
    DevelPrefs* m_development = nullptr;
    QMap<ePrefPane, int> m_rows;
    // OK saves and stores the row before the restart a pane asked for.
    bool m_accepting = false;
};
