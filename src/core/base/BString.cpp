#include "core/base/BString.h"

#include <utility>

std::mutex BString::s_lock;

namespace {
// QString's copy constructor shares storage; a BString must own its characters.
QString* deepCopy(const QString& text)
{
    return new QString(text.constData(), text.size());
}

// The text as it is now, taken under the lock without copying its
// characters (a shared QString, which a later change leaves as it was); the
// copy of the characters is made after, so that the lock, which every
// string of the process shares, is held for the read alone.
QString sharedText(const QString& text)
{
    std::lock_guard<std::mutex> locker(BString::s_lock);
    return text;
}
} // namespace

BString::BString() : m_text(new QString), m_stale(true) {}

BString::BString(const BString& other) : m_text(deepCopy(sharedText(*other.m_text))), m_stale(true) {}

BString::BString(const QString& text) : m_text(deepCopy(text)), m_stale(true) {}

BString::BString(QString& text) : m_text(deepCopy(text)), m_stale(true) {}

BString::BString(const char* ascii)
    : m_text(new QString(QString::fromLatin1(ascii ? ascii : ""))), m_stale(true)
{
}

BString::~BString()
{
    delete m_text;
}

BString& BString::operator=(const BString& other)
{
    if (this == &other)
        return *this;
    const QString shared = sharedText(*other.m_text);
    QString copy(shared.constData(), shared.size());
    {
        std::lock_guard<std::mutex> locker(s_lock);
        m_stale = true;
        // The old characters go with `copy`, freed after the lock.
        std::swap(*m_text, copy);
    }
    return *this;
}

void BString::refresh() const
{
    if (!m_stale)
        return;
    m_latin1 = m_text->toLatin1();
    m_local8Bit = m_text->toLocal8Bit();
    m_stale = false;
}

const char* BString::latin1() const
{
    std::lock_guard<std::mutex> locker(s_lock);
    refresh();
    return m_latin1.constData();
}

const char* BString::local8Bit() const
{
    std::lock_guard<std::mutex> locker(s_lock);
    refresh();
    return m_local8Bit.constData();
}

BString BString::upper() const
{
    return BString(toQString().toUpper());
}

BString BString::lower() const
{
    return BString(toQString().toLower());
}

BString BString::mid(int position, int count) const
{
    return BString(toQString().mid(position, count));
}

bool BString::contains(BString& other) const
{
    const QString needle = other.toQString();
    std::lock_guard<std::mutex> locker(s_lock);
    return m_text->contains(needle, Qt::CaseSensitive);
}

bool BString::operator<(const BString& other) const
{
    // Both texts read under one hold of the lock, as a copy of the other's
    // would be: the allocators' name maps compare keys many times for each
    // look-up, from several threads, and a copy each time cost more than
    // the comparison.
    std::lock_guard<std::mutex> locker(s_lock);
    return *m_text < *other.m_text;
}

int BString::length() const
{
    std::lock_guard<std::mutex> locker(s_lock);
    return m_text->size();
}

bool BString::isEmpty() const
{
    return length() == 0;
}

QString BString::toQString() const
{
    const QString shared = sharedText(*m_text);
    return QString(shared.constData(), shared.size());
}
