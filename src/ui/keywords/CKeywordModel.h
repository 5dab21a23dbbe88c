// The keyword tree as a four-column item model (name, shortcut, private
// flag, number of keyword sets). The invisible root is the invalid index.
// The model never changes the tree: a new name, flag or shortcut and every
// drop become requests to the controller, which makes them undoable
// commands; the controller calls the notification operations around each
// change it makes. Drags carry the keywords with their subtrees as a
// property-scribe document.
#pragma once

#include <QAbstractItemModel>
#include <QStringList>

class CKeyword;
class CKeywordsController;
class QMimeData;

class CKeywordModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    static const char* const kMimeType; // "application/tarvel-keyword-list"

    explicit CKeywordModel(CKeywordsController* controller, QObject* parent = nullptr);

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
    // Removes nothing: after a move drag the move command has moved the
    // rows already, and a drag into another model leaves the tree alone.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // ---- notifications from the controller ----
    QModelIndex createModelIndex(CKeyword* keyword) const;
    void beginInsert(CKeyword* parent, int first, int last);
    void endInsert();
    void beginRemove(CKeyword* keyword);
    void endRemove();
    // Both given: every column from first to last changed; else a reset.
    void dataChanged(CKeyword* first, CKeyword* last);
    void dataWillChange(CKeyword* first, CKeyword* last);
    using QAbstractItemModel::dataChanged;

    CKeyword* keywordOf(const QModelIndex& index) const;

private:
    bool assignShortcut(CKeyword* keyword, const QVariant& value);

    CKeywordsController* m_controller;
};
