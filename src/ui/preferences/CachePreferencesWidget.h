// The "Import & Cache" page of the preferences: whether thumbnails and
// previews are made while importing and browsing, and the policy the cache
// reducer follows (how many runs between checks, the age past which
// unviewed items go, the target size). It also shows, once when the dialog
// opens, how large the cache folder is and how much room its volume has.
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QSpinBox;

// The page's form: its widgets, their names and texts.
class Ui_CachePreferencesWidget
{
public:
    QGroupBox* groupBox_2 = nullptr;
    QCheckBox* m_makeImportPreviews = nullptr;
    QLabel* label_6 = nullptr;
    QLabel* label = nullptr;
    QSpinBox* sessionsSpin = nullptr;
    QLabel* label_4 = nullptr;
    QLabel* label_2 = nullptr;
    QSpinBox* timeSpin = nullptr;
    QComboBox* timeCombo = nullptr;
    QLabel* label_3 = nullptr;
    QSpinBox* sizeSpin = nullptr;
    QLabel* label_5 = nullptr;
    QLabel* currentSizeLabel = nullptr;

    void setupUi(QWidget* form);
};

class CachePreferencesWidget : public QWidget, public Ui_CachePreferencesWidget
{
    Q_OBJECT

public:
    explicit CachePreferencesWidget(QWidget* parent, const char* name = nullptr,
                                    Qt::WindowFlags flags = Qt::WindowFlags());
    ~CachePreferencesWidget() override;

    void loadSettings();
    void saveSettings();
};
