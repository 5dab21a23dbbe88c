// The forms of the presets panel and of the three settings-selection views:
// the widgets, their object names and texts, built by setupUi on the widget
// that shows them. Behaviour (models, slots, icons) stays with that widget.
#pragma once

class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QTreeView;
class QVBoxLayout;
class QWidget;

class Ui_PresetsWidget
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QTreeView* treeView = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* btnAddFolder = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnView = nullptr;
    QPushButton* btnManage = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

class Ui_SettingsGridView
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QGridLayout* gridLayout = nullptr;

    void setupUi(QWidget* form);
};

class Ui_SettingsTreeView
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QGridLayout* gridLayout = nullptr;
    QTreeView* treeView = nullptr;

    void setupUi(QWidget* form);
};

class Ui_SettingsLayersView
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QGroupBox* m_layerGroupBox = nullptr;
    QGridLayout* gridLayout = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};
