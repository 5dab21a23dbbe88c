#include "core/scribe/PropertyText.h"

#include "core/scribe/KeySequenceText.h"

#include <QColor>
#include <QFont>
#include <QDebug>
#include <QKeySequence>

namespace PropertyText {

bool hasTextForm(const QMetaProperty& property)
{
    if (property.isEnumType())
        return true;
    switch (property.userType()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QKeySequence:
    case QMetaType::QColor:
    case QMetaType::QFont:
        return true;
    default:
        return false;
    }
}

QString valueText(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::QKeySequence:
        return value.value<QKeySequence>().toString(QKeySequence::NativeText);
    case QMetaType::QColor:
        return value.value<QColor>().name(QColor::HexRgb);
    case QMetaType::QFont:
        return value.value<QFont>().toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        // Doubles in the shortest text that reads back exactly.
        return value.toString();
    }
}

QString toText(const QMetaProperty& property, const QVariant& value)
{
    if (property.isEnumType())
        return QString::fromLatin1(property.enumerator().valueToKey(value.toInt()));
    return valueText(value);
}

QVariant fromText(const QMetaProperty& property, const QString& text)
{
    if (property.isEnumType())
        return property.enumerator().keyToValue(text.toLatin1().constData());
    switch (property.userType()) {
    case QMetaType::QString:
        return text;
    case QMetaType::Bool:
        return !(text.isEmpty() || text == QLatin1String("0") || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
    case QMetaType::QKeySequence: {
        // A text that would not read back the same after the next save is
        // dropped: the property reads as having no key.
        QKeySequence key;
        if (!keytext::read(text, QKeySequence::NativeText, &key))
            qDebug().noquote() << QStringLiteral("PropertyText::fromText: dropped the shortcut \"%1\" of %2: it does not read back as written")
                                      .arg(text, QString::fromLatin1(property.name()));
        return QVariant::fromValue(key);
    }
    case QMetaType::QColor: {
        const QColor color(text);
        return color.isValid() ? QVariant::fromValue(color) : QVariant();
    }
    case QMetaType::QFont: {
        QFont font;
        return font.fromString(text) ? QVariant::fromValue(font) : QVariant();
    }
    default: {
        QVariant value(text);
        if (!value.convert(property.userType()))
            return QVariant();
        return value;
    }
    }
}

} // namespace PropertyText
