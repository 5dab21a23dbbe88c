// The metadata set manager: the object made once at start-up and kept by
// Globals for the whole run. It owns the field controller (every field of
// the catalogue), the set controller and the "Metadata Set Manager" window,
// in which the user drags fields from the field list onto sets and adds,
// renames, moves and removes sets; every edit is an undoable step on the
// command hub. The metadata-set panel and the HUD follow the set
// controller's signals.
//
// The window writes the set file (when it changed) each time it loses the
// activation and when it goes; start-up's shut-down step writes it once more.
#pragma once

#include <QAbstractItemModel>
#include <QModelIndexList>
#include <QObject>
#include <QSortFilterProxyModel>
#include <QWidget>

#include <memory>

class CIptcData;
class CIptcDataController;
class CIptcDataManager;
class CIptcDataSetController;
class CIptcDataSetModel;
class QGridLayout;
class QPushButton;
class QTreeView;

// The field list: one column of field labels, dragged out as copies; it
// takes no drop.
class CIptcDataModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit CIptcDataModel(CIptcDataController* controller, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    // Removes nothing: a move-drag leaves the field list as it is.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    CIptcData* itemOf(const QModelIndex& index) const;

    QModelIndex createModelIndex(CIptcData* item) const;
    void beginInsert(CIptcData* parent, int first, int last);
    void endInsert();
    // From first to last; with either missing, a reset.
    void dataChanged(CIptcData* first, CIptcData* last);
    using QAbstractItemModel::dataChanged;

private:
    CIptcDataController* m_controller;
};

// Sorts the field list by its labels ("group:name"), exactly.
class CIptcDataProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

// The window's form, "IptcDataManager".
class Ui_IptcDataManager
{
public:
    QGridLayout* gridLayout_2 = nullptr;
    QGridLayout* gridLayout = nullptr;
    QTreeView* iptcDataTreeView = nullptr;
    QTreeView* setsTreeView = nullptr;
    QPushButton* btnAddSet = nullptr;
    QPushButton* btnRemoveSet = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

class CIptcDataManagerWidget : public QWidget
{
    Q_OBJECT

public:
    CIptcDataManagerWidget(QWidget* parent, CIptcDataManager* manager);
    ~CIptcDataManagerWidget() override;

    Ui_IptcDataManager& form() const { return *m_form; }
    CIptcDataModel* iptcDataModel() const { return m_fieldModel; }
    CIptcDataProxyModel* proxyModel() const { return m_proxy; }
    CIptcDataSetModel* setModel() const { return m_setModel; }

    QModelIndexList selectedIptcDataRows() const;
    QModelIndexList selectedSetRows() const;
    // Makes the set's index current and opens its name editor.
    void editSet(const QModelIndex& index);
    void dataChanged(CIptcData* first, CIptcData* last);
    void expandIptcData();
    void expandSets();

    virtual void readSettings();
    virtual void writeSettings();

    bool event(QEvent* event) override;

public slots:
    void addIptcData();
    void addChildIptcData();
    void removeIptcData();
    void saveIptcData();
    void addSet();
    void removeSets();
    void expandedIptcData(const QModelIndex& index);
    void collapsedIptcData(const QModelIndex& index);
    void expandedSet(const QModelIndex& index);
    void collapsedSet(const QModelIndex& index);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::unique_ptr<Ui_IptcDataManager> m_form;
    bool m_firstShow = true;
    CIptcDataManager* m_manager;
    CIptcDataModel* m_fieldModel;
    CIptcDataProxyModel* m_proxy;
    CIptcDataSetModel* m_setModel;
};

class CIptcDataManager : public QObject
{
    Q_OBJECT

public:
    CIptcDataManager();
    ~CIptcDataManager() override;

    CIptcDataController* fieldController() const { return m_fields; }
    CIptcDataSetController* setController() const { return m_sets; }
    CIptcDataManagerWidget* view() const { return m_view; }

public slots:
    void showView();

private:
    CIptcDataController* m_fields;
    CIptcDataSetController* m_sets;
    CIptcDataManagerWidget* m_view;
};

// Makes the program's metadata set manager (once) and hands it to Globals.
void initIptcDataManager();
