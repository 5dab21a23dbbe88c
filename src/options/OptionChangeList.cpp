#include "options/OptionChangeList.h"

OptionChangeList::OptionChangeList(bool) : OptionList(false), m_cursor(m_hashes.end())
{
    clearAll();
}

OptionChangeList::OptionChangeList(const OptionChangeList& other)
    : OptionList(other), m_hashes(other.m_hashes), m_cursor(m_hashes.end())
{
}

OptionChangeList& OptionChangeList::operator=(const OptionChangeList& other)
{
    if (this != &other) {
        OptionList::operator=(other);
        m_hashes = other.m_hashes;
        m_cursor = m_hashes.end();
    }
    return *this;
}

void OptionChangeList::appendHash(const BString& hash)
{
    m_hashes.push_back(hash);
}

bool OptionChangeList::containsHash(const BString* hash) const
{
    if (!hash)
        return false;
    const QString wanted = hash->toQString();
    for (const BString& entry : m_hashes) {
        if (entry.toQString() == wanted)
            return true;
    }
    return false;
}

int OptionChangeList::countHash() const
{
    return int(m_hashes.size());
}

BString* OptionChangeList::firstHash()
{
    m_cursor = m_hashes.begin();
    return m_cursor == m_hashes.end() ? nullptr : &*m_cursor;
}

BString* OptionChangeList::nextHash()
{
    if (m_cursor == m_hashes.end())
        return nullptr;
    ++m_cursor;
    return m_cursor == m_hashes.end() ? nullptr : &*m_cursor;
}
