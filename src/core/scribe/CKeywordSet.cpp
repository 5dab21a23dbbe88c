#include "core/scribe/CKeywordSet.h"

#include "core/scribe/CKeyword.h"

CKeywordSet::CKeywordSet(const QString& name) : m_name(name)
{
}

CKeywordSet::CKeywordSet(const CKeywordSet* source)
{
    if (!source)
        return;
    m_name = source->m_name;
    m_expanded = source->m_expanded;
    m_hotkey = source->m_hotkey;
    for (CKeyword* entry : source->m_keywords) {
        // The copy is matched against the tree again where it is put: a
        // parent link kept here could outlive its tree node.
        addKeyword(new CKeyword(entry));
    }
}

CKeywordSet::~CKeywordSet()
{
    delete m_action.data();
    qDeleteAll(m_keywords);
}

QObject* CKeywordSet::createKeywordSet()
{
    return new CKeywordSet(QString());
}

void CKeywordSet::addKeyword(CKeyword* entry)
{
    if (!entry)
        return;
    entry->setKeywordSet(this);
    m_keywords.append(entry);
}

void CKeywordSet::addKeywords(const QList<QObject*>& objects, int row)
{
    const bool insert = row >= 0 && row < m_keywords.size();
    for (QObject* object : objects) {
        auto* entry = qobject_cast<CKeyword*>(object);
        if (!entry)
            continue;
        entry->setKeywordSet(this);
        if (insert)
            m_keywords.insert(row++, entry);
        else
            m_keywords.append(entry);
    }
}

bool CKeywordSet::removeKeyword(CKeyword* entry)
{
    if (!entry || m_keywords.removeAll(entry) == 0)
        return false;
    delete entry;
    return true;
}

bool CKeywordSet::removeKeyword(const QString& path)
{
    return removeKeyword(findKeyword(path));
}

CKeyword* CKeywordSet::findKeyword(const QString& path) const
{
    for (CKeyword* entry : m_keywords) {
        if (entry->internalPath() == path)
            return entry;
    }
    return nullptr;
}

void CKeywordSet::removeKeywords(const QList<CKeyword*>& entries)
{
    for (CKeyword* entry : entries)
        removeKeyword(entry);
}

QStringList CKeywordSet::keywordList() const
{
    QStringList paths;
    for (const CKeyword* entry : m_keywords)
        paths.append(entry->internalPath());
    return paths;
}

void CKeywordSet::setKeywordList(const QStringList& paths)
{
    qDeleteAll(m_keywords);
    m_keywords.clear();
    for (const QString& path : paths) {
        // The last component: after the last ";" (all of a path without one).
        auto* entry = new CKeyword(path.mid(path.lastIndexOf(QLatin1Char(';')) + 1), nullptr, false);
        entry->setInternalPath(path);
        addKeyword(entry);
    }
}

void CKeywordSet::setAction(QObject* action)
{
    QObject* old = m_action.data();
    m_action = action;
    if (old != action)
        delete old;
}
