// The keyword sets as a two-level, two-column item model: sets at the top
// (name, shortcut), their entries below (keyword name, the tree keyword's
// shortcut). The model holds nothing of its own: renames, new shortcuts and
// drops go to the sets controller as commands, and the controller calls the
// notification operations around each change. Drags carry sets or entries
// as property-scribe documents; keywords arrive from the keyword tree too.
#pragma once

#include <QAbstractItemModel>
#include <QStringList>

class CKeyword;
class CKeywordSet;
class CKeywordSetsController;
class QMimeData;

class CKeywordSetModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    static const char* const kSetMimeType; // "application/tarvel-kwset-list"

    explicit CKeywordSetModel(CKeywordSetsController* controller, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    CKeywordSet* setOf(const QModelIndex& index) const;
    CKeyword* entryOf(const QModelIndex& index) const;

    // ---- notifications from the controller ----
    // The entry's index with an entry, else the set's; column 0.
    QModelIndex createModelIndex(CKeywordSet* set, CKeyword* entry) const;
    // Rows under the set, or at the top level without one.
    void beginInsert(CKeywordSet* set, int first, int last);
    void endInsert();
    void beginRemove(CKeywordSet* set);
    void beginRemove(CKeyword* entry);
    void endRemove();
    // The sets' rows from first to last (first alone without a last).
    void dataChanged(CKeywordSet* first, CKeywordSet* last);
    void dataChanged(CKeyword* entry);
    using QAbstractItemModel::dataChanged;

private:
    QObject* objectOf(const QModelIndex& index) const;
    // Asks before taking a key another holder has; false when declined.
    bool claimShortcut(const QKeySequence& key) const;

    CKeywordSetsController* m_controller;
};
