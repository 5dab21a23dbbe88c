// The "Copy Sets" page of the preferences: the copy sets with their
// shortcuts, new ones made from the settings on the clipboard, and edits of
// one's selection and name. The page works on copies; while it exists the
// copy-set controller checks shortcuts against those copies, and on apply
// they replace the program's copy sets (files and shortcut actions).
#pragma once

#include <QList>
#include <QModelIndex>
#include <QWidget>

class CopySetData;
class CopySetDataModel;
class QGroupBox;
class QPushButton;
class QSortFilterProxyModel;
class QTreeView;
class ShortcutSettingsDelegate;

// The page's form: its widgets, their names and texts.
class Ui_CopySetPreferencesWidget
{
public:
    QGroupBox* groupBox = nullptr;
    QTreeView* copySetSettingsView = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* editButton = nullptr;
    QPushButton* removeButton = nullptr;

    void setupUi(QWidget* form);
};

class CopySetPreferencesWidget : public QWidget, public Ui_CopySetPreferencesWidget
{
    Q_OBJECT

public:
    explicit CopySetPreferencesWidget(QWidget* parent, const char* name = nullptr,
                                      Qt::WindowFlags flags = Qt::WindowFlags());
    ~CopySetPreferencesWidget() override;

    void loadSettings();
    void saveSettings();
    const QList<CopySetData*>& workingList() const { return m_copySets; }
    QAbstractItemModel* viewModel() const;

public slots:
    void on_addButton_clicked();
    void on_editButton_clicked();
    void on_removeButton_clicked();
    void doubleClickedItem(const QModelIndex& index);
    void enableButtons();

private:
    void uniqueNameCheck(CopySetData* set);
    CopySetData* selectedCopySet() const;

    QList<CopySetData*> m_copySets;
    CopySetDataModel* m_model = nullptr;
    QSortFilterProxyModel* m_proxy = nullptr;
    ShortcutSettingsDelegate* m_delegate = nullptr;
};
