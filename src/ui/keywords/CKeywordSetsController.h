// The owner of the keyword sets for the whole run: it reads them from
// "keywordSets.xml" beside the keyword tree's file and writes them back
// when they changed, turns edits into undoable commands on the command hub
// and carries those out with the one item model told through the view,
// keeps the entries in step with the keyword tree (renames, moves, new
// shortcuts, deletions), keeps each tree keyword's list of the sets that
// hold it exact, gives sets with a shortcut their action on the main window
// and applies keywords to the versions panels act on.
//
// An unreadable set file is kept aside before the first save replaces it.
#pragma once

#include "commands/bulk/KeywordSetCommands.h"
#include "ui/keywords/CKeywordSetModel.h"
#include "ui/keywords/CKeywordSetsWidget.h"
#include "ui/keywords/CKeywordsController.h"
#include "ui/keywords/SetListController.h"

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QModelIndexList>
#include <QObject>
#include <QPointer>
#include <QString>

class CKeyword;
class CKeywordSet;
class CKeywordSetsController;
class QAction;
class QWidget;

// What the controller asks of the window that shows the sets (the keyword
// manager): the one item model, the selected rows and a name editor.
class IKeywordSetView
{
public:
    virtual ~IKeywordSetView() = default;
    virtual CKeywordSetModel* keywordSetModel() const = 0;
    // The selected rows of the set tree, one column-0 index each.
    virtual QModelIndexList selectedSetRows() const = 0;
    // Makes the index current and opens its editor.
    virtual void editSet(const QModelIndex& index) = 0;
    // The parent of the dialogs the set edits raise; its palette colours
    // the model's shortcut column.
    virtual QWidget* viewWidget() const = 0;
};

// The shortcut of one set: a "KWSet: " action on the main window that
// chooses the set in the keyword sets panel.
class CKeywordSetAction : public QObject
{
    Q_OBJECT

public:
    CKeywordSetAction(CKeywordSet* set, CKeywordSetsWidget* panel);
    ~CKeywordSetAction() override;

    QAction* action() const { return m_action; }

public slots:
    void trigger();

private:
    CKeywordSet* m_set;
    QPointer<CKeywordSetsWidget> m_panel;
    QPointer<QAction> m_action;
};

// The keyword sets' own parts of the shared set-list operations.
struct KeywordSetListTraits : KeywordSetModelTraits
{
    using Model = CKeywordSetModel;
    using View = IKeywordSetView;

    static constexpr const char* owner = "CKeywordSetsController";
    static constexpr const char* fileName = "keywordSets.xml";

    static CKeywordSetModel* modelOf(const IKeywordSetView* view) { return view->keywordSetModel(); }
    static QObject* createSet() { return CKeywordSet::createKeywordSet(); }
    static CKeyword* findEntry(const CKeywordSet* set, const QString& path) { return set->findKeyword(path); }
    static void insertEntries(CKeywordSet* set, const QList<QObject*>& objects, int at) { set->addKeywords(objects, at); }
    static bool removeEntry(CKeywordSet* set, CKeyword* entry) { return set->removeKeyword(entry); }

    using AddSetCmd = CKWSetAddCmd;
    using AddEntriesCmd = CKWSetAddKeywordCmd;
    using MoveSetsCmd = CKWSetMoveCmd;
    using RemoveSetsCmd = CKWSetRemoveCmd;
    using RenameSetCmd = CKWSetNameCmd;
};

class CKeywordSetsController : public QObject, public SetListController<KeywordSetListTraits>, public IKeywordHolders
{
    Q_OBJECT

public:
    // Loads the sets and matches them against the keyword tree.
    explicit CKeywordSetsController(CKeywordsController* keywords, QObject* parent = nullptr);
    ~CKeywordSetsController() override;

    CKeywordsController* keywordsController() const { return m_keywords; }

    // Edits that become commands; false when the command was refused.
    virtual bool addKeywords(const QList<QObject*>& keywords, CKeywordSet* set, int row);
    // Entries never move between sets nor leave them by a drag.
    virtual bool moveKeywords(const QList<QObject*>& keywords, CKeywordSet* set, int row);
    virtual bool removeKeywords(const QList<QObject*>& keywords);
    virtual void setHotkey(CKeywordSet* set, QKeySequence key);

    // The operations the commands call.
    bool doAddKeywords(const QList<QObject*>& keywords, CKeywordSet* set, int row) override;
    bool doRemoveKeyword(QString setName, QString path) override;
    bool doRemoveKeywordAt(QString setName, int position, QString path) override;
    void setItemHotkey(CKeywordSet* set, QKeySequence key) override;

    virtual void synchronizeKeywords();
    void synchronizeSet(CKeywordSet* set) override;

    // For each set, its first entry with the stored path.
    QList<CKeyword*> findKeywords(const QString& path) const;
    // Applies a keyword list change ("a;b, -c") to the versions panels act
    // on as one "Add Keywords" step.
    void postKeywords(const QString& text);
    // Gives every set with a shortcut its action for the panel, which sets
    // made later use too.
    void registerActions(CKeywordSetsWidget* panel);
    CKeywordSetsWidget* panel() const { return m_panel; }

    // The entries standing for keywords a tree removal takes away, by set
    // row and position, and their return on its undo.
    KeywordHolding* recordHolding(const QStringList& paths) override;
    void restoreHolding(const KeywordHolding* holding) override;

public slots:
    void addSet();
    void removeSets();
    // Writes the file when its text differs from what the sets give.
    bool saveSets();
    void updateKeywordName(const CKeyword* keyword, QString oldName);
    void updateKeywordHotkey(const CKeyword* keyword);
    void updateKeywordPath(const CKeyword* keyword, QString oldPath);
    void keywordDeleted(QString path);

signals:
    void setCountChanged(int count);
    void setNameChanged(CKeywordSet* set, QString name);
    void hotkeyChanged(CKeywordSet* set);

private:
    // Every entry of every set with the stored path: the tree's changes
    // reach the repeated entries of a set too.
    QList<CKeyword*> entriesAt(const QString& path) const;
    // Moves entries whose stored path changed to their new key in the index.
    void refileEntries(const QList<CKeyword*>& entries, const QString& oldPath);
    // Makes the set's action when it has a key that nobody else holds.
    void registerFreeAction(CKeywordSet* set);
    // Every tree keyword's list of sets, rebuilt from the entries; the
    // keyword model hears of each count that changed.
    void recountSets() override;
    void setAdded(CKeywordSet* set) override;
    void setRenamed(CKeywordSet* set, const QString& name, const QString& oldName) override;
    void setCountWasChanged(int count) override;

    QPointer<CKeywordsController> m_keywords;
    QPointer<CKeywordSetsWidget> m_panel;
    // Entries by stored path, rebuilt on demand after any change of the
    // entries; renames and moves keep it in step.
    mutable QHash<QString, QList<CKeyword*>> m_pathIndex;
    mutable bool m_pathIndexValid = false;
    // Above 0 while many entries come back at once.
    int m_recountHeld = 0;
};
