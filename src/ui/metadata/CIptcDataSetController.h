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
#include "core/scribe/ScribedSetsFile.h"
#include "ui/metadata/CIptcDataController.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class CIptcData;
class CIptcDataController;
class CIptcDataManagerWidget;
class CIptcDataSet;
class CIptcDataSetModel;

class CIptcDataSetController : public QObject, public IIptcDataSetList
{
    Q_OBJECT

public:
    // Loads the sets; they are matched against the field tree when the
    // manager window first shows it.
    explicit CIptcDataSetController(CIptcDataController* fields, QObject* parent = nullptr);
    ~CIptcDataSetController() override;

    // userHome + "/locale/" + language code + "/metaDataSets.xml".
    static QString setsFile();

    virtual void setView(CIptcDataManagerWidget* view);
    virtual CIptcDataManagerWidget* managerView() const;
    CIptcDataController* fieldController() const { return m_fields; }

    int row(const CIptcDataSet* set) const override;
    CIptcDataSet* getSet(int index) const override;
    int setCount() const override;
    bool containsSet(QString name) override;
    CIptcDataSet* findSet(QString name) override;
    const QList<CIptcDataSet*>& sets() const { return m_sets; }

    // Edits that become commands; false when the command was refused.
    virtual bool addIptcData(const QList<QObject*>& fields, CIptcDataSet* set, int row);
    // Entries never move between sets nor leave them by a drag.
    virtual bool moveIptcData(const QList<QObject*>& fields, CIptcDataSet* set, int row);
    virtual bool removeIptcData(const QList<QObject*>& fields);
    virtual bool addSets(const QList<QObject*>& sets, int row);
    virtual bool moveSets(const QList<QObject*>& sets, int row);
    virtual void setName(CIptcDataSet* set, QString name);
    void beginEdit(CIptcDataSet* set) override;
    virtual void synchronizeIptcData();
    // Tells the panels that the display preferences changed.
    virtual void preferencesChanged();

    // The operations the commands call.
    void doAddSet(CIptcDataSet* set, int row) override;
    bool doRemoveSet(CIptcDataSet* set) override;
    bool doMoveSet(CIptcDataSet* set, int row) override;
    bool doMoveSets(const QList<CIptcDataSet*>& sets, int row) override;
    bool doAddIptcData(const QList<QObject*>& fields, CIptcDataSet* set, int row) override;
    bool doRemoveIptcData(QString setName, QString path) override;
    bool doRemoveIptcDataAt(QString setName, int position, QString path) override;
    void setItemName(CIptcDataSet* set, QString name) override;

    virtual bool loadSets();
    virtual void synchronizeSet(CIptcDataSet* set);

    // For each set, its first entry with the stored path.
    QList<CIptcData*> findIptcData(const QString& path) const;
    // Metadata sets apply nothing to versions.
    void postIptcData(const QString& text);

    // Whether the set file existed but could not be read at the last load.
    bool setsFileUnreadable() const { return m_file.unreadable(); }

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
    CIptcDataSetModel* model() const;
    // The sets as objects of the file, in list order.
    QList<QObject*> setObjects() const;
    // The name, or "name 2", "name 3", ...: the first no other set bears.
    QString uniqueName(const QString& name, const CIptcDataSet* except) const;
    // Every field node's list of sets, rebuilt from the matched entries.
    void recountSets();
    // Hands the other threads a copy of the sets as they are now.
    void publish();

    QPointer<CIptcDataController> m_fields;
    QList<CIptcDataSet*> m_sets;
    CIptcDataManagerWidget* m_view = nullptr;
    ScribedSetsFile m_file{QStringLiteral("CIptcDataSetController")};
};
