// The views of a settings selection: a grid of tri-state boxes, one per
// option group; a two-column tree of groups and options with their values;
// and a grid of boxes, one per adjustment layer or layer choice. Each shows
// one CSettingsTreeController and is refreshed by it after every change.
#pragma once

#include "commands/clipboard/ISettingsTreeView.h"
#include "ui/presets/PresetsForms.h"

#include <QItemDelegate>
#include <QList>
#include <QWidget>

class CSettingsItem;
class CSettingsTreeController;
class CSettingsTreeModel;
class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QTreeView;
class Settings;

class CBaseSettingsWidget : public QWidget, public ISettingsTreeView
{
    Q_OBJECT

public:
    // Shows `controller` (not owned), or a controller of its own without one.
    CBaseSettingsWidget(QWidget* parent, CSettingsTreeController* controller);
    ~CBaseSettingsWidget() override;

    bool isShownView() const override { return isVisible(); }
    virtual Settings* copyEnabledSettings();
    CSettingsTreeController* controller() const { return m_controller; }

public slots:
    virtual void layerChanged(int index);
    virtual void enableAll();
    virtual void enableNone();
    virtual void resetEnabled();

protected:
    CSettingsTreeController* m_controller;
    bool m_ownsController;
};

// Lays boxes out in three columns, filled column by column.
void layOutInThreeColumns(QGridLayout* grid, const QList<QCheckBox*>& boxes);

class CSettingsGridWidget : public CBaseSettingsWidget
{
    Q_OBJECT

public:
    CSettingsGridWidget(QWidget* parent, CSettingsTreeController* controller);
    void layersChanged() override {}
    void dataChanged(CSettingsItem* first, CSettingsItem* last) override;
    void isReadOnly(bool readOnly);
    const QList<QCheckBox*>& boxes() const { return m_boxes; }

public slots:
    void checkBoxClicked(int index);

private:
    Ui_SettingsGridView m_form;
    QGridLayout* m_grid;
    QList<QCheckBox*> m_boxes;
    QButtonGroup* m_buttons = nullptr;
    bool m_readOnly = false;
};

// Clicks on a check cycles Unchecked, PartiallyChecked, Checked.
class CTristateItemDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    using QItemDelegate::QItemDelegate;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

class CSettingsTreeWidget : public CBaseSettingsWidget
{
    Q_OBJECT

public:
    CSettingsTreeWidget(QWidget* parent, CSettingsTreeController* controller);
    ~CSettingsTreeWidget() override;
    void layersChanged() override {}
    void dataChanged(CSettingsItem* first, CSettingsItem* last) override;
    // Opens every group that is checked or partly checked.
    void expandEnabledGroups();
    QTreeView* treeView() const { return m_tree; }
    CSettingsTreeModel* model() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    Ui_SettingsTreeView m_form;
    QTreeView* m_tree;
    CSettingsTreeModel* m_model;
    CTristateItemDelegate* m_delegate;
};

class CSettingsLayersWidget : public CBaseSettingsWidget
{
    Q_OBJECT

public:
    CSettingsLayersWidget(QWidget* parent, CSettingsTreeController* controller);
    void layersChanged() override {}
    void dataChanged(CSettingsItem* first, CSettingsItem* last) override;
    // Refreshed while hidden too: it decides whether the widget shows.
    bool isShownView() const override { return true; }
    void isReadOnly(bool readOnly);
    void setExclusive(bool exclusive) { m_exclusive = exclusive; }
    void showLayerSelection(bool shown) { m_shown = shown; }
    const QList<QCheckBox*>& boxes() const { return m_boxes; }

public slots:
    void checkBoxClicked(int index);

private:
    Ui_SettingsLayersView m_form;
    QGroupBox* m_groupBox;
    QGridLayout* m_grid;
    QList<QCheckBox*> m_boxes;
    QButtonGroup* m_buttons = nullptr;
    bool m_readOnly = false;
    bool m_exclusive = false;
    bool m_shown = false;
};
