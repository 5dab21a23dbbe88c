// The keyword sets as a two-level, two-column item model: sets at the top
// (name, shortcut), their entries below (keyword name, the tree keyword's
// shortcut). The model holds nothing of its own: renames, new shortcuts and
// drops go to the sets controller as commands, and the controller calls the
// notification operations around each change. Drags carry sets or entries
// as property-scribe documents; keywords arrive from the keyword tree too.
#pragma once

#include "commands/bulk/KeywordSetCommands.h"
#include "ui/keywords/SetTreeModel.h"

#include <QStringList>

class CKeyword;
class CKeywordSet;
class CKeywordSetsController;
class QKeySequence;
class QMimeData;

struct KeywordSetModelTraits : KeywordSetTraits
{
    static constexpr int columns = 2;
    static CKeyword* entryAt(const CKeywordSet* set, int index) { return set->keyword(index); }
};

class CKeywordSetModel : public SetTreeModel<KeywordSetModelTraits>
{
    Q_OBJECT

public:
    static const char* const kSetMimeType; // "application/tarvel-kwset-list"

    explicit CKeywordSetModel(CKeywordSetsController* controller, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    // Asks before taking a key another holder has; false when declined.
    bool claimShortcut(const QKeySequence& key) const;

    CKeywordSetsController* m_controller;
};
