#include "core/scribe/CTreeObjectFactory.h"

#include "core/scribe/CKeyword.h"

#include <cstring>

ITreeObject* CTreeObjectFactory::create(ITreeObject* parent)
{
    if (!parent || std::strcmp(parent->metaObject()->className(), "CKeyword") != 0)
        return nullptr;
    return new CKeyword(QString(), static_cast<CKeyword*>(parent), false);
}
