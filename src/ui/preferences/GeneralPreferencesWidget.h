// The "General" page of the preferences: interface language, the user and
// catalog folders, the click tools' sample size, panel hover, catalog sidecar
// creation, the update check, and the two resets. Every value lives in the
// global state and is stored through its setters when the dialog saves.
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;

// The page's form: its widgets, their names and texts.
class Ui_GeneralPreferencesWidget
{
public:
    QComboBox* m_languageCombo = nullptr;
    QPushButton* userFolder_button = nullptr;
    QLineEdit* m_userFolder_edit = nullptr;
    QPushButton* catalogFolder_button = nullptr;
    QLineEdit* m_catalogFolder_edit = nullptr;
    QComboBox* m_clickCombo = nullptr;
    QCheckBox* m_bDoAllowCatalogXMPCreation = nullptr;
    QCheckBox* m_bDoCheckForUpdatesOnStartup = nullptr;
    QCheckBox* m_allowHover = nullptr;
    QDoubleSpinBox* m_hovertime = nullptr;
    QPushButton* resetWarningBtn = nullptr;
    QPushButton* resetDefaultFilesButton = nullptr;

    void setupUi(QWidget* form);
};

class GeneralPreferencesWidget : public QWidget, public Ui_GeneralPreferencesWidget
{
    Q_OBJECT

public:
    explicit GeneralPreferencesWidget(QWidget* parent, const char* name = nullptr,
                                      Qt::WindowFlags flags = Qt::WindowFlags());
    ~GeneralPreferencesWidget() override;

    void loadSettings();
    void saveSettings();
    // Whether the last save kept a new language and the user asked to
    // restart: the dialog restarts once every pane has saved.
    bool restartRequested() const { return m_restartRequested; }

public slots:
    virtual void enableWarningDialogs();
    virtual void browseForUserFolder();
    virtual void browseForCatalogFolder();
    virtual void on_resetDefaultFilesButton_clicked();

private:
    bool m_restartRequested = false;
};
