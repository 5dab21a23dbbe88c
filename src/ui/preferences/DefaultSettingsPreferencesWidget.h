// The "Default Settings" page of the preferences: the settings files of the
// user's defaults folder. An ordinary file may be removed; the two built-in
// ones ("DefaultRaw", "DefaultRendered") are reset to the copies that ship
// with the program instead. Both are only noted while the dialog is open
// and carried out when it applies.
#pragma once

#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <QTreeWidgetItem>
#include <QWidget>

class QGroupBox;
class QPushButton;
class QTreeWidget;

// The page's form: its widgets, their names and texts.
class Ui_DefaultSettingsPreferencesWidget
{
public:
    QGroupBox* m_profileGroup = nullptr;
    QTreeWidget* m_formatList = nullptr;
    QPushButton* m_viewButton = nullptr;
    QPushButton* m_removeButton = nullptr;

    void setupUi(QWidget* form);
};

// One row: the file it stands for; column 0 shows the file name.
class DefaultSettingsListViewItem : public QTreeWidgetItem
{
public:
    DefaultSettingsListViewItem(QTreeWidget* list, QTreeWidgetItem* after, const QFileInfo& file);
    ~DefaultSettingsListViewItem() override;

    QFileInfo file;
};

class DefaultSettingsPreferencesWidget : public QWidget, public Ui_DefaultSettingsPreferencesWidget
{
    Q_OBJECT

public:
    explicit DefaultSettingsPreferencesWidget(QWidget* parent, const char* name = nullptr,
                                              Qt::WindowFlags flags = Qt::WindowFlags());
    ~DefaultSettingsPreferencesWidget() override;

    void loadSettings();
    void saveSettings();
    // The shipped copy of a built-in default's file name.
    static QString shippedCopy(const QString& fileName);
    static bool isBuiltIn(const QFileInfo& file);

public slots:
    void viewDefaultSettings();
    void removeDefaultSettings();
    void enableButtons();
    void listDoubleClicked(QTreeWidgetItem* item);

private:
    void setListText(DefaultSettingsListViewItem* item);
    DefaultSettingsListViewItem* selectedRow() const;

    bool m_changed = false;
    QStringList m_removals;
    QList<QFileInfo> m_resets;
};
