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
#include "core/scribe/ScribedSetsFile.h"
#include "ui/keywords/CKeywordSetsWidget.h"
#include "ui/keywords/CKeywordsController.h"

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QModelIndexList>
#include <QObject>
#include <QPointer>
#include <QString>

class CKeyword;
class CKeywordSet;
class CKeywordSetModel;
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

class CKeywordSetsController : public QObject, public IKeywordSetList, public IKeywordHolders
{
    Q_OBJECT

public:
    // Loads the sets and matches them against the keyword tree.
    explicit CKeywordSetsController(CKeywordsController* keywords, QObject* parent = nullptr);
    ~CKeywordSetsController() override;

    // userHome + "/locale/" + language code + "/keywordSets.xml".
    static QString setsFile();

    virtual void setView(IKeywordSetView* view);
    virtual IKeywordSetView* managerView() const;
    CKeywordsController* keywordsController() const { return m_keywords; }

    int row(const CKeywordSet* set) const override;
    CKeywordSet* getSet(int index) const override;
    int setCount() const override;
    bool containsSet(QString name) override;
    CKeywordSet* findSet(QString name) override;
    const QList<CKeywordSet*>& sets() const { return m_sets; }

    // Edits that become commands; false when the command was refused.
    virtual bool addKeywords(const QList<QObject*>& keywords, CKeywordSet* set, int row);
    // Entries never move between sets nor leave them by a drag.
    virtual bool moveKeywords(const QList<QObject*>& keywords, CKeywordSet* set, int row);
    virtual bool removeKeywords(const QList<QObject*>& keywords);
    virtual bool addSets(const QList<QObject*>& sets, int row);
    virtual bool moveSets(const QList<QObject*>& sets, int row);
    virtual void setName(CKeywordSet* set, QString name);
    virtual void setHotkey(CKeywordSet* set, QKeySequence key);
    void beginEdit(CKeywordSet* set) override;

    // The operations the commands call.
    void doAddSet(CKeywordSet* set, int row) override;
    bool doRemoveSet(CKeywordSet* set) override;
    bool doMoveSet(CKeywordSet* set, int row) override;
    bool doMoveSets(const QList<CKeywordSet*>& sets, int row) override;
    bool doAddKeywords(const QList<QObject*>& keywords, CKeywordSet* set, int row) override;
    bool doRemoveKeyword(QString setName, QString path) override;
    bool doRemoveKeywordAt(QString setName, int position, QString path) override;
    void setItemName(CKeywordSet* set, QString name) override;
    void setItemHotkey(CKeywordSet* set, QKeySequence key) override;

    virtual bool loadSets();
    virtual void synchronizeKeywords();
    virtual void synchronizeSet(CKeywordSet* set);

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

    // Whether the set file existed but could not be read at the last load.
    bool setsFileUnreadable() const { return m_file.unreadable(); }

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
    CKeywordSetModel* model() const;
    // The sets as objects of the file, in list order.
    QList<QObject*> setObjects() const;
    // The name, or "name 2", "name 3", ...: the first no other set bears.
    QString uniqueName(const QString& name, const CKeywordSet* except) const;
    // Every entry of every set with the stored path: the tree's changes
    // reach the repeated entries of a set too.
    QList<CKeyword*> entriesAt(const QString& path) const;
    // Moves entries whose stored path changed to their new key in the index.
    void refileEntries(const QList<CKeyword*>& entries, const QString& oldPath);
    // Makes the set's action when it has a key that nobody else holds.
    void registerFreeAction(CKeywordSet* set);
    // Every tree keyword's list of sets, rebuilt from the entries; the
    // keyword model hears of each count that changed.
    void recountSets();

    QPointer<CKeywordsController> m_keywords;
    QList<CKeywordSet*> m_sets;
    IKeywordSetView* m_view = nullptr;
    QPointer<CKeywordSetsWidget> m_panel;
    ScribedSetsFile m_file{QStringLiteral("CKeywordSetsController")};
    // Entries by stored path, rebuilt on demand after any change of the
    // entries; renames and moves keep it in step.
    mutable QHash<QString, QList<CKeyword*>> m_pathIndex;
    mutable bool m_pathIndexValid = false;
    // Above 0 while many entries come back at once.
    int m_recountHeld = 0;
};
