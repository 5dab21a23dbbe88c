// The "Cropping" page of the preferences: how the crop tool draws on the
// image (shade opacity, grid sections, when frame, grid and dimensions
// show) and the user's list of crop size presets of the interface
// language's "cropsize.txt". The drawing values are stored through the
// global state's setters; the presets reach the file, and the crop tool
// reloads them, only when the list changed.
#pragma once

#include "library/base/CropSettings.h"

#include <QTreeWidgetItem>
#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTreeWidget;

// The page's form: its widgets, their names and texts.
class Ui_CropPreferencesWidget
{
public:
    QGroupBox* groupBox2 = nullptr;
    QLabel* m_shadeLabel = nullptr;
    QSpinBox* m_opacitySpin = nullptr;
    QLabel* m_divLabel = nullptr;
    QSpinBox* m_divSpin = nullptr;
    QLabel* m_frameLabel = nullptr;
    QComboBox* m_frameCombo = nullptr;
    QLabel* m_gridLabel = nullptr;
    QComboBox* m_gridCombo = nullptr;
    QLabel* label = nullptr;
    QComboBox* m_sizeCombo = nullptr;
    QGroupBox* groupBox3 = nullptr;
    QTreeWidget* m_sizeList = nullptr;
    QPushButton* m_newButton = nullptr;
    QPushButton* m_editButton = nullptr;
    QPushButton* m_deleteButton = nullptr;

    void setupUi(QWidget* form);
};

// One row of the preset list; column 0 shows the preset's name.
class CropListViewItem : public QTreeWidgetItem
{
public:
    CropListViewItem(QTreeWidget* list, QTreeWidgetItem* after, const CropSettings& preset);
    ~CropListViewItem() override;

    CropSettings preset;
};

class CropPreferencesWidget : public QWidget, public Ui_CropPreferencesWidget
{
    Q_OBJECT

public:
    explicit CropPreferencesWidget(QWidget* parent, const char* name = nullptr,
                                   Qt::WindowFlags flags = Qt::WindowFlags());
    ~CropPreferencesWidget() override;

    void loadSettings();
    void saveSettings();
    bool presetsChanged() const { return m_presetsChanged; }
    // The presets file of the interface language now in use.
    static QString presetsPath();

public slots:
    void editCurrent();
    void removeCurrent();
    void addNew();
    void enableButtons();
    void listDoubleClicked(QTreeWidgetItem* item);

private:
    void setListText(CropListViewItem* item);
    void uniqueNameCheck(CropSettings* preset, const CropListViewItem* owner);
    CropListViewItem* row(int index) const;
    CropListViewItem* selectedRow() const;

    bool m_presetsChanged = false;
};
