#include "ui/metadata/CIptcDataSetController.h"

#include "commands/selection/Commander.h"
#include "core/scribe/CIptcData.h"
#include "core/scribe/CIptcDataSet.h"
#include "core/scribe/IptcDataSetSnapshot.h"
#include "core/state/Globals.h"
#include "ui/metadata/CIptcDataController.h"
#include "ui/metadata/CIptcDataManager.h"
#include "ui/metadata/CIptcDataSetModel.h"

#include <QDebug>

#include <algorithm>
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

QString CIptcDataSetController::setsFile()
{
    const QString home = globals ? globals->userHome.toQString() : QString();
    const int language = globals ? globals->language : 0;
    return home + QStringLiteral("/locale/") + Globals::nameForLanguage(language) + QStringLiteral("/metaDataSets.xml");
}

void CIptcDataSetController::setView(CIptcDataManagerWidget* view)
{
    m_view = view;
}

CIptcDataManagerWidget* CIptcDataSetController::managerView() const
{
    return m_view;
}

CIptcDataSetModel* CIptcDataSetController::model() const
{
    return m_view ? m_view->setModel() : nullptr;
}

int CIptcDataSetController::row(const CIptcDataSet* set) const
{
    return m_sets.indexOf(const_cast<CIptcDataSet*>(set));
}

CIptcDataSet* CIptcDataSetController::getSet(int index) const
{
    return m_sets.value(index, nullptr);
}

int CIptcDataSetController::setCount() const
{
    return m_sets.size();
}

CIptcDataSet* CIptcDataSetController::findSet(QString name)
{
    for (CIptcDataSet* set : qAsConst(m_sets)) {
        if (set->name() == name)
            return set;
    }
    return nullptr;
}

bool CIptcDataSetController::containsSet(QString name)
{
    return findSet(name) != nullptr;
}

void CIptcDataSetController::publish()
{
    QList<IptcDataSetSnapshot::Set> copy;
    copy.reserve(m_sets.size());
    for (const CIptcDataSet* set : qAsConst(m_sets))
        copy.append({set->name(), set->iptcDataList()});
    IptcDataSetSnapshot::publish(std::make_shared<const IptcDataSetSnapshot>(std::move(copy)));
}

// ---- files ----

bool CIptcDataSetController::loadSets()
{
    qDeleteAll(m_sets);
    m_sets.clear();
    QList<QObject*> read;
    if (!m_file.load(setsFile(), read, &CIptcDataSet::createIptcDataSet)) {
        publish();
        return false;
    }
    for (QObject* object : read) {
        auto* set = qobject_cast<CIptcDataSet*>(object);
        if (!set) {
            delete object;
            continue;
        }
        // Sets are found by name: a repeated name is numbered, as a dropped
        // set's is.
        const QString unique = uniqueName(set->name(), nullptr);
        if (unique != set->name()) {
            qDebug().noquote() << "CIptcDataSetController::loadSets - the repeated set name" << set->name() << "becomes"
                               << unique;
            set->setName(unique);
        }
        m_sets.append(set);
    }
    m_file.remember(setObjects());
    publish();
    return true;
}

bool CIptcDataSetController::saveSets()
{
    return m_file.save(setsFile(), setObjects());
}

QList<QObject*> CIptcDataSetController::setObjects() const
{
    QList<QObject*> objects;
    for (CIptcDataSet* set : m_sets)
        objects.append(set);
    return objects;
}

// ---- edits ----

void CIptcDataSetController::addSet()
{
    if (!m_view)
        return;
    auto* command = new CIptcDataSetAddCmd(this);
    if (!command->isValid()) {
        delete command;
        return;
    }
    Commander::instance()->push(command);
}

void CIptcDataSetController::removeSets()
{
    CIptcDataSetModel* setModel = model();
    if (!setModel)
        return;
    QList<CIptcDataSet*> sets;
    QList<CIptcData*> entries;
    for (const QModelIndex& index : m_view->selectedSetRows()) {
        if (CIptcDataSet* set = setModel->setOf(index))
            sets.append(set);
        else if (CIptcData* entry = setModel->entryOf(index))
            entries.append(entry);
    }
    if (!sets.isEmpty() || !entries.isEmpty())
        Commander::instance()->push(new CIptcDataSetRemoveCmd(this, sets, entries));
}

bool CIptcDataSetController::addIptcData(const QList<QObject*>& fields, CIptcDataSet* set, int row)
{
    auto* command = new CIptcDataSetAddIptcDataCmd(this, set, fields, row);
    if (!command->isValid()) {
        delete command;
        return false;
    }
    Commander::instance()->push(command);
    return true;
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

bool CIptcDataSetController::addSets(const QList<QObject*>& sets, int row)
{
    auto* command = new CIptcDataSetAddCmd(this, sets, row);
    if (!command->isValid()) {
        delete command;
        return false;
    }
    Commander::instance()->push(command);
    return true;
}

bool CIptcDataSetController::moveSets(const QList<QObject*>& sets, int row)
{
    Commander::instance()->push(new CIptcDataSetMoveCmd(this, sets, row));
    qDeleteAll(sets);
    return true;
}

QString CIptcDataSetController::uniqueName(const QString& name, const CIptcDataSet* except) const
{
    const auto taken = [this, except](const QString& candidate) {
        return std::any_of(m_sets.cbegin(), m_sets.cend(), [&candidate, except](const CIptcDataSet* set) {
            return set != except && set->name() == candidate;
        });
    };
    if (!taken(name))
        return name;
    for (int number = 2;; ++number) {
        const QString candidate = name + QLatin1Char(' ') + QString::number(number);
        if (!taken(candidate))
            return candidate;
    }
}

void CIptcDataSetController::setName(CIptcDataSet* set, QString name)
{
    if (!set || set->name() == name)
        return;
    // The commands find sets by name: a name another set has is numbered.
    const QString unique = uniqueName(name, set);
    if (unique != set->name())
        Commander::instance()->push(new CIptcDataSetNameCmd(this, set, unique));
}

void CIptcDataSetController::beginEdit(CIptcDataSet* set)
{
    CIptcDataSetModel* setModel = model();
    if (!setModel || !set)
        return;
    const QModelIndex index = setModel->createModelIndex(set, nullptr);
    if (index.isValid())
        m_view->editSet(index);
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

void CIptcDataSetController::doAddSet(CIptcDataSet* set, int row)
{
    if (!set)
        return;
    const int at = row < 0 || row > m_sets.size() ? m_sets.size() : row;
    CIptcDataSetModel* setModel = model();
    if (setModel)
        setModel->beginInsert(nullptr, at, at);
    m_sets.insert(at, set);
    if (setModel)
        setModel->endInsert();
    synchronizeSet(set);
    recountSets();
    publish();
    emit setCountChanged(m_sets.size());
}

bool CIptcDataSetController::doRemoveSet(CIptcDataSet* set)
{
    if (!set || !m_sets.contains(set))
        return false;
    CIptcDataSetModel* setModel = model();
    if (setModel)
        setModel->beginRemove(set);
    m_sets.removeAll(set);
    if (setModel)
        setModel->endRemove();
    delete set;
    recountSets();
    publish();
    emit setCountChanged(m_sets.size());
    return true;
}

bool CIptcDataSetController::doMoveSet(CIptcDataSet* set, int row)
{
    if (!set || !m_sets.contains(set))
        return false;
    CIptcDataSetModel* setModel = model();
    if (setModel)
        setModel->beginRemove(set);
    m_sets.removeAll(set);
    if (setModel)
        setModel->endRemove();
    const int at = row < 0 || row > m_sets.size() ? m_sets.size() : row;
    if (setModel)
        setModel->beginInsert(nullptr, at, at);
    m_sets.insert(at, set);
    if (setModel)
        setModel->endInsert();
    publish();
    return true;
}

bool CIptcDataSetController::doMoveSets(const QList<CIptcDataSet*>& sets, int row)
{
    // Each set goes to the row plus its place in the list; at row 0 and -1
    // each goes to that row in turn (to the top in reverse order, to the
    // end in list order), as the keyword sets do.
    for (int i = 0; i < sets.size(); ++i) {
        if (!doMoveSet(sets.at(i), row > 0 ? row + i : row))
            return false;
    }
    return true;
}

bool CIptcDataSetController::doAddIptcData(const QList<QObject*>& fields, CIptcDataSet* set, int row)
{
    if (!set || fields.isEmpty() || !m_sets.contains(set)) {
        qDeleteAll(fields);
        return false;
    }
    const int at = row < 0 || row > set->entryCount() ? set->entryCount() : row;
    CIptcDataSetModel* setModel = model();
    if (setModel)
        setModel->beginInsert(set, at, at + fields.size() - 1);
    set->addIptcData(fields, at);
    if (setModel)
        setModel->endInsert();
    publish();
    emit setDataChanged(set);
    if (setModel)
        setModel->dataChanged(set, nullptr);
    synchronizeSet(set);
    recountSets();
    return true;
}

bool CIptcDataSetController::doRemoveIptcData(QString setName, QString path)
{
    return doRemoveIptcDataAt(setName, -1, path);
}

bool CIptcDataSetController::doRemoveIptcDataAt(QString setName, int position, QString path)
{
    CIptcDataSet* set = findSet(setName);
    CIptcData* entry = set ? set->entry(position) : nullptr;
    if (!entry || entry->internalPath() != path)
        entry = set ? set->findIptcData(path) : nullptr;
    if (!entry)
        return false;
    CIptcDataSetModel* setModel = model();
    if (setModel)
        setModel->beginRemove(entry);
    const bool removed = set->removeIptcData(entry);
    if (setModel)
        setModel->endRemove();
    recountSets();
    publish();
    emit setDataChanged(set);
    return removed;
}

void CIptcDataSetController::setItemName(CIptcDataSet* set, QString name)
{
    if (!set)
        return;
    const QString oldName = set->name();
    set->setName(name);
    if (CIptcDataSetModel* setModel = model())
        setModel->dataChanged(set, nullptr);
    publish();
    emit setNameChanged(set, oldName);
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
    QList<CIptcData*> entries;
    for (const CIptcDataSet* set : m_sets) {
        if (CIptcData* entry = set->findIptcData(path))
            entries.append(entry);
    }
    return entries;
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
