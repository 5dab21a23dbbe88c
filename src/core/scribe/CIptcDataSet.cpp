#include "core/scribe/CIptcDataSet.h"

#include "core/scribe/CIptcData.h"

CIptcDataSet::CIptcDataSet(const QString& name) : m_name(name)
{
}

CIptcDataSet::CIptcDataSet(const CIptcDataSet* source)
{
    if (!source)
        return;
    m_name = source->m_name;
    m_expanded = source->m_expanded;
    for (CIptcData* entry : source->m_entries)
        addIptcData(new CIptcData(entry));
}

CIptcDataSet::~CIptcDataSet()
{
    qDeleteAll(m_entries);
}

QObject* CIptcDataSet::createIptcDataSet()
{
    return new CIptcDataSet(QString());
}

void CIptcDataSet::addIptcData(CIptcData* entry)
{
    if (!entry)
        return;
    entry->setIptcDataSet(this);
    m_entries.append(entry);
}

void CIptcDataSet::addIptcData(const QList<QObject*>& objects, int row)
{
    const bool insert = row >= 0 && row < m_entries.size();
    for (QObject* object : objects) {
        auto* entry = qobject_cast<CIptcData*>(object);
        if (!entry)
            continue;
        entry->setIptcDataSet(this);
        if (insert)
            m_entries.insert(row++, entry);
        else
            m_entries.append(entry);
    }
}

bool CIptcDataSet::removeIptcData(CIptcData* entry)
{
    if (!entry || m_entries.removeAll(entry) == 0)
        return false;
    delete entry;
    return true;
}

bool CIptcDataSet::removeIptcData(const QString& path)
{
    return removeIptcData(findIptcData(path));
}

void CIptcDataSet::removeIptcData(const QList<CIptcData*>& entries)
{
    for (CIptcData* entry : entries)
        removeIptcData(entry);
}

CIptcData* CIptcDataSet::findIptcData(const QString& path) const
{
    for (CIptcData* entry : m_entries) {
        if (entry->internalPath() == path)
            return entry;
    }
    return nullptr;
}

QStringList CIptcDataSet::iptcDataList() const
{
    QStringList paths;
    for (const CIptcData* entry : m_entries)
        paths.append(entry->internalPath());
    return paths;
}

void CIptcDataSet::setIptcDataList(const QStringList& paths)
{
    qDeleteAll(m_entries);
    m_entries.clear();
    for (const QString& path : paths) {
        auto* entry = new CIptcData(path.mid(path.lastIndexOf(QLatin1Char(';')) + 1), nullptr, false);
        entry->setInternalPath(path);
        addIptcData(entry);
    }
}
