#include "core/scribe/CKeyword.h"

CKeyword::CKeyword(const QString& name, CKeyword* parent, bool isPrivate)
    : m_name(name), m_private(isPrivate), m_parent(parent)
{
}

CKeyword::CKeyword(CKeyword* source)
{
    copy(source);
}

CKeyword::~CKeyword()
{
    qDeleteAll(m_children);
}

CKeyword* CKeyword::createKeyword()
{
    return new CKeyword(QString(), nullptr, false);
}

void CKeyword::copy(CKeyword* source)
{
    if (!source)
        return;
    m_name = source->m_name;
    m_private = source->m_private;
    m_expanded = source->m_expanded;
    m_hotkey = source->m_hotkey;
    m_internalPath = source->m_internalPath;
    m_keywordSet = source->m_keywordSet;
    m_nameIndex.clear();
    for (CKeyword* child : source->m_children) {
        auto* duplicate = new CKeyword(child);
        addChild(duplicate, -1);
    }
}

void CKeyword::setName(const QString& name)
{
    if (m_parent && m_parent->m_children.contains(this))
        m_parent->updateChildName(this, name);
    m_name = name;
}

QString CKeyword::path() const
{
    if (!m_parent)
        return QString();
    return m_parent->path() + QLatin1Char(';') + m_name;
}

void CKeyword::resetInternalPath(CKeyword* node)
{
    if (!node)
        return;
    node->m_internalPath = node->path();
    for (CKeyword* child : node->m_children)
        resetInternalPath(child);
}

CKeyword* CKeyword::child(int index) const
{
    return index >= 0 && index < m_children.size() ? m_children.at(index) : nullptr;
}

void CKeyword::addChild(ITreeObject* child, int index)
{
    auto* keyword = qobject_cast<CKeyword*>(child);
    if (!keyword)
        return;
    if (index < 0 || index >= m_children.size())
        m_children.append(keyword);
    else
        m_children.insert(index, keyword);
    keyword->m_parent = this;
    m_nameIndex.insert(keyword->m_name, keyword);
}

void CKeyword::addChildren(const QList<CKeyword*>& keywords, int index)
{
    const bool insert = index >= 0 && index < m_children.size();
    for (CKeyword* keyword : keywords) {
        if (!keyword)
            continue;
        addChild(keyword, insert ? index++ : -1);
    }
}

void CKeyword::addChildren(const QList<QObject*>& objects, int index)
{
    QList<CKeyword*> keywords;
    for (QObject* object : objects) {
        if (auto* keyword = qobject_cast<CKeyword*>(object))
            keywords.append(keyword);
    }
    addChildren(keywords, index);
}

void CKeyword::updateChildName(CKeyword* child, const QString& name)
{
    if (!child || !m_children.contains(child))
        return;
    m_nameIndex.remove(child->m_name, child);
    m_nameIndex.insert(name, child);
}

int CKeyword::row() const
{
    if (!m_parent)
        return 0;
    return m_parent->m_children.indexOf(const_cast<CKeyword*>(this));
}

void CKeyword::detach(CKeyword* child)
{
    m_children.removeAll(child);
    m_nameIndex.remove(child->m_name, child);
}

void CKeyword::removeChild(CKeyword* child)
{
    if (!child)
        return;
    detach(child);
    delete child;
}

CKeyword* CKeyword::takeChild(CKeyword* child)
{
    if (child)
        detach(child);
    return child;
}

QList<CKeyword*> CKeyword::findChild(const QString& name) const
{
    return m_nameIndex.values(name);
}

CKeyword* CKeyword::find(QStringList& names) const
{
    if (names.isEmpty())
        return nullptr;
    const QString first = names.takeFirst();
    const QList<CKeyword*> candidates = findChild(first);
    if (!candidates.isEmpty() && names.isEmpty())
        return candidates.first();
    for (CKeyword* candidate : candidates) {
        QStringList rest = names;
        if (CKeyword* hit = candidate->find(rest))
            return hit;
    }
    if (names.isEmpty())
        return nullptr;
    // A name that itself holds ";": join the next names on, one at a time.
    return findCompound(first, names);
}

CKeyword* CKeyword::findCompound(QString compound, QStringList names) const
{
    while (!names.isEmpty()) {
        compound += QLatin1Char(';') + names.takeFirst();
        const QList<CKeyword*> candidates = findChild(compound);
        if (candidates.isEmpty())
            continue;
        if (names.isEmpty())
            return candidates.first();
        for (CKeyword* candidate : candidates) {
            QStringList rest = names;
            if (CKeyword* hit = candidate->find(rest))
                return hit;
        }
        return nullptr;
    }
    return nullptr;
}
