#include "options/VariantToString.h"

#include <QDebug>
#include <QHash>

#include <mutex>
#include <shared_mutex>

namespace {

// A standard read-write lock rather than QReadWriteLock: the thread
// sanitizer sees through it, so the registry's use stays checkable.
struct Registry
{
    std::shared_mutex lock;
    QHash<int, VariantToStringFunction> functions;
};

// Created on first use; C++ guarantees one instance under concurrent first use.
Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

void registerVariantToStringFunction(int typeId, VariantToStringFunction function)
{
    Registry& reg = registry();
    std::unique_lock<std::shared_mutex> locker(reg.lock);
    reg.functions.insert(typeId, function);
}

QString variantToString(const QVariant& value)
{
    if (value.userType() < QMetaType::User)
        return value.toString();

    Registry& reg = registry();
    std::shared_lock<std::shared_mutex> locker(reg.lock);
    const VariantToStringFunction function = reg.functions.value(value.userType(), nullptr);
    if (function)
        return function(value);
    qDebug("No registered function to convert Variant of type \"%s\" to QString", value.typeName());
    return QString();
}
