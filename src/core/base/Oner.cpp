#include "core/base/Oner.h"

QHash<QString, const Oner*> Oner::s_ones;

Oner::Oner(const QString& name) : m_name(name) {}

Oner::~Oner()
{
    if (theOne())
        s_ones.remove(m_name);
}

void Oner::beOne()
{
    s_ones.insert(m_name, this);
}

bool Oner::theOne() const
{
    const auto it = s_ones.constFind(m_name);
    return it != s_ones.constEnd() && it.value() == this;
}
