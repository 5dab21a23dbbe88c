// The text form in which the property scribes store a Qt property value, and
// its reading back: strings, booleans, numbers, key sequences, colours and
// fonts have one; enumerations are stored by key name; other types have none.
#pragma once

#include <QMetaProperty>
#include <QString>
#include <QVariant>

namespace PropertyText {

// Whether a value of the property's type can be stored as text.
bool hasTextForm(const QMetaProperty& property);
// The text form of a value of a type that has one (not enumerations).
QString valueText(const QVariant& value);
// The stored text of a property's value (enumerations by key name).
QString toText(const QMetaProperty& property, const QVariant& value);
// The value for the stored text, converted to the property's type; invalid
// when the text does not convert. An unknown enumeration key gives -1.
QVariant fromText(const QMetaProperty& property, const QString& text);

} // namespace PropertyText
