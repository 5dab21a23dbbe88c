#include "ui/metadata/CIptcDataSetController.h"

#include "core/scribe/CIptcData.h"
#include "core/scribe/CIptcDataSet.h"
#include "core/scribe/IptcDataSetSnapshot.h"
#include "ui/metadata/CIptcDataController.h"
#include "ui/metadata/CIptcDataManager.h"
#include "ui/metadata/CIptcDataSetModel.h"

#include <QDebug>

#include <memory>

CIptcDataSetController::CIptcDataSetController(CIptcDataController* fields, QObject* parent)
    : QObject(parent), m_fields(fields)
{
    loadSets();
}

CIptcDataSetController::~CIptcDataSetController()
{
    qDeleteAll(m_sets);
    m_sets.clear();
    recountSets();
}

CIptcDataSetModel* IptcDataSetListTraits::modelOf(const CIptcDataManagerWidget* view)
{
    return view->setModel();
}
void CIptcDataSetController::publish()
{
    QList<IptcDataSetSnapshot::Set> copy;
    copy.reserve(m_sets.size());
    for (const CIptcDataSet* set : qAsConst(m_sets))
        copy.append({set->name(), set->iptcDataList()});
    IptcDataSetSnapshot::publish(std::make_shared<const IptcDataSetSnapshot>(std::move(copy)));
}

bool CIptcDataSetController::saveSets()
{
    return writeSets();
}
// ---- edits ----

void CIptcDataSetController::addSet()
{
    pushNewSet();
}
void CIptcDataSetController::removeSets()
{
    pushRemoveSelected();
}
bool CIptcDataSetController::addIptcData(const QList<QObject*>& fields, CIptcDataSet* set, int row)
{
    return pushAddEntries(fields, set, row);
}
bool CIptcDataSetController::moveIptcData(const QList<QObject*>& fields, CIptcDataSet* set, int row)
{
    Q_UNUSED(set)
    Q_UNUSED(row)
    qDeleteAll(fields);
    return false;
}

bool CIptcDataSetController::removeIptcData(const QList<QObject*>& fields)
{
    qDeleteAll(fields);
    return false;
}

void CIptcDataSetController::preferencesChanged()
{
    emit preferenceChanged();
}

void CIptcDataSetController::postIptcData(const QString& text)
{
    Q_UNUSED(text)
}

// ---- do-operations ----

bool CIptcDataSetController::doAddIptcData(const QList<QObject*>& fields, CIptcDataSet* set, int row)
{
    return addEntriesNow(fields, set, row);
}
bool CIptcDataSetController::doRemoveIptcData(QString setName, QString path)
{
    return doRemoveIptcDataAt(setName, -1, path);
}

bool CIptcDataSetController::doRemoveIptcDataAt(QString setName, int position, QString path)
{
    return removeEntryNow(setName, position, path);
}

void CIptcDataSetController::setsChanged()
{
    publish();
}

void CIptcDataSetController::entriesChanged(CIptcDataSet* set)
{
    publish();
    emit setDataChanged(set);
}

void CIptcDataSetController::setRenamed(CIptcDataSet* set, const QString& name, const QString& oldName)
{
    Q_UNUSED(name)
    emit setNameChanged(set, oldName);
}

void CIptcDataSetController::setCountWasChanged(int count)
{
    emit setCountChanged(count);
}
// ---- following the field tree ----

void CIptcDataSetController::synchronizeIptcData()
{
    for (CIptcDataSet* set : qAsConst(m_sets))
        synchronizeSet(set);
    recountSets();
}

void CIptcDataSetController::synchronizeSet(CIptcDataSet* set)
{
    if (!set || !m_fields)
        return;
    // Before the field tree is built every entry is kept as read.
    if (m_fields->getRoot()->childCount() == 0)
        return;
    QList<CIptcData*> gone;
    for (CIptcData* entry : set->entries()) {
        CIptcData* field = m_fields->findIptcData(entry->internalPath());
        if (!field || !field->parent()) {
            gone.append(entry);
            continue;
        }
        entry->setLabel(field->label());
        entry->setParentIptcData(field->parent());
    }
    if (gone.isEmpty())
        return;
    CIptcDataSetModel* setModel = model();
    for (CIptcData* entry : qAsConst(gone)) {
        qDebug().noquote() << "CIptcDataSetController::synchronizeSet - dropped the unknown field"
                           << entry->internalPath() << "of the set" << set->name();
        if (setModel)
            setModel->beginRemove(entry);
        set->removeIptcData(entry);
        if (setModel)
            setModel->endRemove();
    }
    publish();
    emit setDataChanged(set);
}

void CIptcDataSetController::recountSets()
{
    // Recomputed from the entries: a field holds each set that has an
    // entry for it once, however often the sets were synchronised.
    CIptcData* root = m_fields ? m_fields->getRoot() : nullptr;
    if (!root)
        return;
    for (CIptcData* field : root->children())
        field->sets().clear();
    for (CIptcDataSet* set : qAsConst(m_sets)) {
        for (CIptcData* entry : set->entries()) {
            CIptcData* field = m_fields->findIptcData(entry->internalPath());
            if (field && field->parent() && !field->sets().contains(set))
                field->sets().append(set);
        }
    }
}

QList<CIptcData*> CIptcDataSetController::findIptcData(const QString& path) const
{
    return firstEntriesAt(path);
}
void CIptcDataSetController::updateIptcDataName(const CIptcData* field, QString oldName)
{
    if (!field)
        return;
    QStringList parts = field->path().split(QLatin1Char(';'));
    parts.last() = oldName;
    const QString oldPath = parts.join(QLatin1Char(';'));
    CIptcDataSetModel* setModel = model();
    for (CIptcData* entry : findIptcData(oldPath)) {
        entry->setName(field->name());
        entry->setInternalPath(field->path());
        if (setModel)
            setModel->dataChanged(entry);
    }
    publish();
}

void CIptcDataSetController::updateIptcDataPath(const CIptcData* field, QString oldPath)
{
    if (!field)
        return;
    CIptcDataSetModel* setModel = model();
    for (CIptcData* entry : findIptcData(oldPath)) {
        entry->setInternalPath(field->path());
        entry->setParentIptcData(field->parent());
        if (setModel)
            setModel->dataChanged(entry);
    }
    publish();
}

void CIptcDataSetController::IptcDataDeleted(QString path)
{
    CIptcDataSetModel* setModel = model();
    for (CIptcData* entry : findIptcData(path)) {
        if (setModel)
            setModel->beginRemove(entry);
        entry->iptcDataSet()->removeIptcData(entry);
        if (setModel)
            setModel->endRemove();
    }
    recountSets();
    publish();
}
