// The presets panel of the tools panel: a tree of preset folders and presets
// in which a click applies a preset to the selected versions, a My Favorites
// list in the panel's title bar that applies a favourite, a button that
// saves chosen settings as a new preset, and a Manage mode in which presets
// are renamed, moved, deleted and viewed and folders made.
//
// SimplePresetsView is the plain preset picker of other dialogs: a tree
// view whose owner makes its controller and model.
#pragma once

#include "ui/presets/IPresetsWidget.h"
#include "ui/presets/PresetsForms.h"
#include "ui/widgets/DWidgetAware.h"

#include <QItemSelection>
#include <QTreeView>
#include <QWidget>

class CPresetsController;
class QComboBox;
class QPushButton;

class CPresetsWidget : public QWidget, public IPresetsWidget, public DWidgetAware
{
    Q_OBJECT

public:
    explicit CPresetsWidget(QWidget* parent = nullptr);
    ~CPresetsWidget() override;

    void menuUpdated() override;
    CPresetsItem* selectedItem() override;
    void dataItemChanged(CPresetsItem* first, CPresetsItem* last) override;
    void deselect() override;
    bool inManageMode() const override { return m_manageMode; }
    CPresetsDataModel* dataModel() const override { return m_model; }
    void expandPresets() override;
    void addedToDWidget(DWidget* panel) override;

    CPresetsController* controller() const { return m_controller; }
    QTreeView* treeView() const { return m_tree; }
    QComboBox* favourites() const { return m_favourites; }
    QWidget* titleWidget() const { return m_title; }
    QPushButton* addPresetButton() const { return m_addPreset; }
    QPushButton* manageButton() const { return m_manage; }
    QPushButton* addFolderButton() const { return m_addFolder; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* viewButton() const { return m_view; }

public slots:
    void treeSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void comboSelectionChanged(int index);
    void addPresetDialog();
    virtual void setManageMode(bool on);
    virtual void removeSelected();
    virtual void viewSelected();
    virtual void addFolder();
    virtual void expanded(const QModelIndex& index);
    virtual void collapsed(const QModelIndex& index);

private:
    void expandItem(CPresetsItem* item);
    void updateAddPreset();

    QComboBox* m_favourites = nullptr;
    CPresetsController* m_controller = nullptr;
    CPresetsDataModel* m_model = nullptr;
    Ui_PresetsWidget m_form;
    QTreeView* m_tree = nullptr;
    QWidget* m_title = nullptr;
    QPushButton* m_addPreset = nullptr;
    QPushButton* m_addFolder = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_view = nullptr;
    QPushButton* m_manage = nullptr;
    bool m_addedToDock = false;
    bool m_ignoreSelection = false;
    bool m_manageMode = false;
};

class SimplePresetsView : public QTreeView, public IPresetsWidget
{
    Q_OBJECT

public:
    explicit SimplePresetsView(QWidget* parent = nullptr);

    void menuUpdated() override {}
    CPresetsItem* selectedItem() override;
    void dataItemChanged(CPresetsItem* first, CPresetsItem* last) override;
    void deselect() override {}
    bool inManageMode() const override { return false; }
    CPresetsDataModel* dataModel() const override;
    void expandPresets() override {}
};
