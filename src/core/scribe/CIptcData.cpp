#include "core/scribe/CIptcData.h"

CIptcData::CIptcData(const QString& name, CIptcData* parent, bool flag) : m_name(name), m_parent(parent)
{
    Q_UNUSED(flag)
}

CIptcData::CIptcData(CIptcData* source)
{
    if (!source)
        return;
    m_name = source->m_name;
    m_expanded = source->m_expanded;
    m_internalPath = source->m_internalPath;
    m_set = source->m_set;
    for (CIptcData* child : source->m_children)
        addChild(new CIptcData(child), -1);
}

CIptcData::~CIptcData()
{
    qDeleteAll(m_children);
}

QObject* CIptcData::createIptcData()
{
    return new CIptcData(QString(), nullptr, false);
}

void CIptcData::setName(const QString& name)
{
    if (m_parent && m_parent->m_children.contains(this))
        m_parent->updateChildName(this, name);
    m_name = name;
}

QString CIptcData::path() const
{
    if (!m_parent)
        return QString();
    return m_parent->path() + QLatin1Char(';') + m_name;
}

void CIptcData::resetInternalPath(CIptcData* node)
{
    if (!node)
        return;
    node->m_internalPath = node->path();
    for (CIptcData* child : node->m_children)
        resetInternalPath(child);
}

CIptcData* CIptcData::child(int index) const
{
    return index >= 0 && index < m_children.size() ? m_children.at(index) : nullptr;
}

void CIptcData::addChild(ITreeObject* child, int index)
{
    auto* node = qobject_cast<CIptcData*>(child);
    if (!node)
        return;
    if (index >= 0 && index < m_children.size())
        m_children.insert(index, node);
    else
        m_children.append(node);
    node->m_parent = this;
    m_nameIndex.insert(node->m_name, node);
}

void CIptcData::addChildren(const QList<CIptcData*>& nodes, int index)
{
    const bool insert = index >= 0 && index < m_children.size();
    for (CIptcData* node : nodes) {
        if (node)
            addChild(node, insert ? index++ : -1);
    }
}

void CIptcData::addChildren(const QList<QObject*>& objects, int index)
{
    QList<CIptcData*> nodes;
    for (QObject* object : objects) {
        if (auto* node = qobject_cast<CIptcData*>(object))
            nodes.append(node);
    }
    addChildren(nodes, index);
}

void CIptcData::updateChildName(CIptcData* child, const QString& name)
{
    if (!child || !m_children.contains(child))
        return;
    m_nameIndex.remove(child->m_name, child);
    m_nameIndex.insert(name, child);
}

int CIptcData::row() const
{
    if (!m_parent)
        return 0;
    return m_parent->m_children.indexOf(const_cast<CIptcData*>(this));
}

void CIptcData::detach(CIptcData* child)
{
    m_children.removeAll(child);
    m_nameIndex.remove(child->m_name, child);
}

void CIptcData::removeChild(CIptcData* child)
{
    if (!child || !m_children.contains(child))
        return;
    detach(child);
    delete child;
}

CIptcData* CIptcData::takeChild(CIptcData* child)
{
    if (!child || !m_children.contains(child))
        return nullptr;
    detach(child);
    return child;
}

QList<CIptcData*> CIptcData::findChild(const QString& name) const
{
    // QMultiMap::values gives the most recently inserted first.
    return m_nameIndex.values(name);
}

CIptcData* CIptcData::find(QStringList& names) const
{
    if (names.isEmpty())
        return nullptr;
    const QString first = names.takeFirst();
    const QList<CIptcData*> hits = findChild(first);
    if (!hits.isEmpty() && names.isEmpty())
        return hits.first();
    for (CIptcData* hit : hits) {
        QStringList rest = names;
        if (CIptcData* found = hit->find(rest))
            return found;
    }
    return nullptr;
}
