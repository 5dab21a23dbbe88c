// What kind of value a scribed property holds, for the readers and writers
// that treat lists of strings apart.
#pragma once

#include <QMetaProperty>
#include <QMetaType>

inline bool isStringListProperty(const QMetaProperty& property)
{
    return property.userType() == QMetaType::QStringList;
}
