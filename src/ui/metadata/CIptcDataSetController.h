// The owner of the metadata sets for the whole run: it reads them from
// "metaDataSets.xml" beside the keyword files and writes them back when
// they changed, turns edits into undoable commands on the command hub and
// carries those out with the one item model, reached through the manager
// window, and tells the metadata panels what changed.
//
// After every change it publishes a copy of the sets' names and field
// paths (IptcDataSetSnapshot) for readers on other threads.
//
// An unreadable set file is kept aside before the first save replaces it.
#pragma once

#include "commands/bulk/IptcDataSetCommands.h"
#include "ui/keywords/SetListController.h"
#include "ui/metadata/CIptcDataController.h"
#include "ui/metadata/CIptcDataSetModel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class CIptcData;
class CIptcDataController;
class CIptcDataManagerWidget;
class CIptcDataSet;

// The metadata sets' own parts of the shared set-list operations.
struct IptcDataSetListTraits : IptcDataSetModelTraits
{
    using Model = CIptcDataSetModel;
    using View = CIptcDataManagerWidget;

    static constexpr const char* owner = "CIptcDataSetController";
    static constexpr const char* fileName = "metaDataSets.xml";

    static CIptcDataSetModel* modelOf(const CIptcDataManagerWidget* view);
    static QObject* createSet() { return CIptcDataSet::createIptcDataSet(); }
    static CIptcData* findEntry(const CIptcDataSet* set, const QString& path) { return set->findIptcData(path); }
    static void insertEntries(CIptcDataSet* set, const QList<QObject*>& objects, int at) { set->addIptcData(objects, at); }
    static bool removeEntry(CIptcDataSet* set, CIptcData* entry) { return set->removeIptcData(entry); }

    using AddSetCmd = CIptcDataSetAddCmd;
    using AddEntriesCmd = CIptcDataSetAddIptcDataCmd;
    using MoveSetsCmd = CIptcDataSetMoveCmd;
    using RemoveSetsCmd = CIptcDataSetRemoveCmd;
    using RenameSetCmd = CIptcDataSetNameCmd;
};

class CIptcDataSetController : public QObject, public SetListController<IptcDataSetListTraits>
{
    Q_OBJECT

public:
    // Loads the sets; they are matched against the field tree when the
    // manager window first shows it.
    explicit CIptcDataSetController(CIptcDataController* fields, QObject* parent = nullptr);
    ~CIptcDataSetController() override;

    CIptcDataController* fieldController() const { return m_fields; }

    // Edits that become commands; false when the command was refused.
    virtual bool addIptcData(const QList<QObject*>& fields, CIptcDataSet* set, int row);
    // Entries never move between sets nor leave them by a drag.
    virtual bool moveIptcData(const QList<QObject*>& fields, CIptcDataSet* set, int row);
    virtual bool removeIptcData(const QList<QObject*>& fields);
    virtual void synchronizeIptcData();
    // Tells the panels that the display preferences changed.
    virtual void preferencesChanged();

    // The operations the commands call.
    bool doAddIptcData(const QList<QObject*>& fields, CIptcDataSet* set, int row) override;
    bool doRemoveIptcData(QString setName, QString path) override;
    bool doRemoveIptcDataAt(QString setName, int position, QString path) override;

    void synchronizeSet(CIptcDataSet* set) override;

    // For each set, its first entry with the stored path.
    QList<CIptcData*> findIptcData(const QString& path) const;
    // Metadata sets apply nothing to versions.
    void postIptcData(const QString& text);

public slots:
    void addSet();
    void removeSets();
    // Writes the file when its text differs from what this run last read
    // or wrote.
    bool saveSets();
    void updateIptcDataName(const CIptcData* field, QString oldName);
    void updateIptcDataPath(const CIptcData* field, QString oldPath);
    void IptcDataDeleted(QString path);

signals:
    void setCountChanged(int count);
    void setNameChanged(CIptcDataSet* set, QString oldName);
    void setDataChanged(CIptcDataSet* set);
    void preferenceChanged();

private:
    // Every field node's list of sets, rebuilt from the matched entries.
    void recountSets() override;
    // Each change of the list is published.
    void setsChanged() override;
    void entriesChanged(CIptcDataSet* set) override;
    void setRenamed(CIptcDataSet* set, const QString& name, const QString& oldName) override;
    void setCountWasChanged(int count) override;
    // Hands the other threads a copy of the sets as they are now.
    void publish();

    QPointer<CIptcDataController> m_fields;
};
