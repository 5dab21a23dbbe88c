// The copy sets of the preferences page as a flat two-column table, name
// and shortcut, in which the user types a shortcut; a clash with a
// shortcut an action, a queue or another copy set has is offered for
// replacement first. The model never owns the copy sets or their list.
#pragma once

#include <QAbstractItemModel>
#include <QKeySequence>
#include <QList>

#include <functional>

class CopySetData;
class CopySetDataController;

class CopySetDataModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // What the model needs of the main window, which lives above it.
    struct Hooks
    {
        // Whether anyone holds the key, and who ("Kind|name" for queues and
        // copy sets, the action's name otherwise).
        std::function<bool(const QKeySequence& key, QString& owner)> hotkeyInUse;
        // "Replace existing shortcut?" with the message; true to replace.
        std::function<bool(const QString& message)> confirmReplace;
        // Takes the key away from an action, or from a queue or copy set.
        std::function<void(const QString& action)> clearActionKey;
        std::function<void(const QString& kind, const QString& name)> clearHolderKey;
    };

    CopySetDataModel(CopySetDataController* controller, const Hooks& hooks);

    void addList(QList<CopySetData*>* list);
    QModelIndex createModelIndex(CopySetData* copySet) const;
    void dataChanged(CopySetData* first, CopySetData* last);
    void beginInsert(CopySetData* parent, int first, int last);
    void endInsert();
    void beginRemove(CopySetData* copySet);
    void endRemove();

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    CopySetData* copySetOf(const QModelIndex& index) const;

    CopySetDataController* m_controller;
    Hooks m_hooks;
    QList<CopySetData*>* m_list = nullptr;
};
