// One option's value <-> one XMP property, in the value forms of standard
// metadata: simple texts, rationals, unsigned numbers, typed values,
// language alternatives, text arrays, struct fields and 2-D arrays.
#include "options/BaseOptionList.h"

#include "options/BModulator.h"
#include "options/XmpForms.h"

#include <QDebug>

namespace {

QString nameText(const char* name)
{
    return QString::fromUtf8(name);
}

// The text of a rational "num/den" or a plain number; 0 for what does not
// read as a number and for a zero denominator.
double rationalValue(const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char('/'));
    if (pieces.size() == 1)
        return pieces.at(0).toDouble();
    const double denominator = pieces.at(1).toDouble();
    return denominator == 0.0 ? 0.0 : pieces.at(0).toDouble() / denominator;
}

template <typename Array, typename CellText>
QString columnWiseText(const Array& array, const QString& separator, CellText cellText)
{
    QString text;
    for (int col = 0; col < array.cols; ++col) {
        if (col > 0)
            text += QLatin1String(", ");
        for (int row = 0; row < array.rows; ++row) {
            if (row > 0)
                text += separator;
            text += cellText(array.get(col, row));
        }
    }
    return text;
}

const char* const kLabel = "label";

// The text an Int, Bool or String option writes, an Int's formed by
// `intText`; false, logged for `caller`, for any other type.
template <typename IntText>
bool scalarText(const BaseOptionList& list, const QString& option, const char* caller, IntText intText, QString& text)
{
    switch (list.getType(option)) {
    case OptionTable::eInt:
        text = intText(list.getInt(option));
        return true;
    case OptionTable::eBool:
        text = list.getBool(option) ? QStringLiteral("True") : QStringLiteral("False");
        return true;
    case OptionTable::eString:
        text = list.getString(option).toQString();
        return true;
    default:
        qDebug("%s - invalid option type %s", caller, qPrintable(option));
        return false;
    }
}

} // namespace

bool BaseOptionList::readXmpTag(TXMPMeta<XQString>& meta, const QString& path, XQString& value)
{
    const XmpPath property = resolveXmpPath(path);
    if (!property.isValid())
        return false;
    XMP_OptionBits options = 0;
    return meta.GetProperty(property.ns.constData(), property.name.constData(), &value, &options);
}

bool BaseOptionList::writeXmpTag(TXMPMeta<XQString>& meta, const QString& path, const XQString& value)
{
    if (isBlankText(value))
        return false;
    const XmpPath property = resolveXmpPath(path);
    if (!property.isValid())
        return false;
    // A struct or an array of the same name gives way to the simple value.
    if (meta.DoesPropertyExist(property.ns.constData(), property.name.constData()))
        meta.DeleteProperty(property.ns.constData(), property.name.constData());
    meta.SetProperty(property.ns.constData(), property.name.constData(), value, 0);
    return true;
}

bool BaseOptionList::readXmpRationalTag(TXMPMeta<XQString>& meta, const char* name, const char* path)
{
    XQString text;
    if (!readXmpTag(meta, path ? nameText(path) : getDescription(nameText(name)), text))
        return false;
    setDouble(nameText(name), 0, rationalValue(text));
    return true;
}

bool BaseOptionList::readXmpUShortTag(TXMPMeta<XQString>& meta, const char* name, const char* path)
{
    XQString text;
    if (!readXmpTag(meta, path ? nameText(path) : getDescription(nameText(name)), text))
        return false;
    // 0 for a text that is no number from 0 to 65535.
    setInt(nameText(name), 0, text.toUShort());
    return true;
}

bool BaseOptionList::readXmpStringTag(TXMPMeta<XQString>& meta, const char* name, const char* path)
{
    XQString text;
    if (!readXmpTag(meta, path ? nameText(path) : getDescription(nameText(name)), text))
        return false;
    setString(nameText(name), 0, text);
    return true;
}

bool BaseOptionList::readStdXMPTag(TXMPMeta<XQString>& meta, const char* name, const char* path,
                                   int owner)
{
    if (!name) {
        qDebug() << "BaseOptionList::readStdXMPTag - no option passed in";
        return false;
    }
    const QString option = nameText(name);
    bool ok = false;
    XQString text;
    if (!readXmpTag(meta, path ? nameText(path) : getDescription(option, owner, ok), text)
        || isBlankText(text))
        return false;

    const int id = idFromName(option, owner);
    const int type = getType(id, owner, ok);
    const QVariant value =
        BModulator::fromXmpString(BString(text), id, static_cast<OptionTable::optionType>(type));
    // A coded value that names nothing (an unknown colour, no sub-seconds)
    // leaves the option as it was.
    if (!value.isValid())
        return false;
    switch (type) {
    case OptionTable::eInt:
        return setInt(id, owner, value.toInt(), false);
    case OptionTable::eDouble:
        return setDouble(id, owner, value.toDouble(), false);
    case OptionTable::eBool:
        return setBool(id, owner, value.toBool(), false);
    case OptionTable::eString:
        return setString(id, owner, value.toString(), false);
    default:
        qDebug() << "readStdXMPTag - invalid option type";
        return false;
    }
}

bool BaseOptionList::writeXmpUShortTag(TXMPMeta<XQString>& meta, const char* name, const char* path)
{
    const QString option = nameText(name);
    if (!contains(option, 0))
        return false;
    const quint16 value = quint16(getInt(option));
    const XQString text = TXMPUtils<XQString>::ConvertFromInt(value, "%d");
    writeXmpTag(meta, path ? nameText(path) : getDescription(option), text);
    return true;
}

bool BaseOptionList::writeXmpUShortTagModulate(TXMPMeta<XQString>& meta, const char* name,
                                               const char* path)
{
    const QString option = nameText(name);
    if (!contains(option, 0))
        return false;
    const quint16 value = quint16(getInt(option));
    const int id = idFromName(option, 0);
    const XQString text = BModulator::xmpString(QVariant(int(value)), id).toQString();
    writeXmpTag(meta, path ? nameText(path) : getDescription(option), text);
    return true;
}

bool BaseOptionList::writeXmpStringTag(TXMPMeta<XQString>& meta, const char* name, const char* path,
                                       bool force)
{
    const QString option = nameText(name);
    if (!contains(option, 0))
        return false;
    QString text;
    switch (getType(option)) {
    case OptionTable::eString:
        text = getString(option).toQString();
        break;
    case OptionTable::eInt:
        text = QString::number(getInt(option));
        break;
    default:
        break;
    }
    if (text.isEmpty() && !force)
        return true;

    if (option == QLatin1String(kLabel)) {
        // XMP readers know the colour names in English only.
        text = BModulator::labelName(text.toInt());
    }
    writeXmpTag(meta, path ? nameText(path) : getDescription(option), text);
    return true;
}

bool BaseOptionList::writeStdXmpTag(TXMPMeta<XQString>& meta, const char* name, const char* path)
{
    const QString option = nameText(name);
    if (!contains(option, 0))
        return false;
    // XMP readers know the colour names in English only, whatever the
    // language of the user interface.
    const auto intText = [&option](int value) {
        return option == QLatin1String(kLabel) ? BModulator::labelName(value) : QString::number(value);
    };
    QString text;
    if (!scalarText(*this, option, "writeStdXmpTag", intText, text) || isBlankText(text))
        return false;

    const QString property = path ? nameText(path) : getDescription(option);
    const int id = idFromName(option, 0);
    if (isExifList()) {
        // Each timestamp with its own sub-seconds: the EXIF reader stores
        // the original time's in field 131 ("TIFFTAG_SUBSECTIMEDIGITIZED")
        // and the digitized time's in field 99, a layout stored lists keep.
        int subsecId = -1;
        switch (id) {
        case 4:
            subsecId = 98;
            break;
        case 5:
            subsecId = 131;
            break;
        case 6:
            subsecId = 99;
            break;
        default:
            break;
        }
        if (subsecId >= 0) {
            bool ok = false;
            text = BModulator::exifToISODate(BString(text), getString(subsecId, 0, ok)).toQString();
        } else {
            text = BModulator::xmpString(QVariant(text), id).toQString();
        }
    }
    if (text.isEmpty())
        return false;
    return writeXmpTag(meta, property, text.trimmed());
}

bool BaseOptionList::writeXmpStructTag(TXMPMeta<XQString>& meta, const char* name)
{
    const QString option = nameText(name);
    if (!contains(option, 0))
        return false;
    QString text;
    const auto intText = [](int value) { return QString::number(value); };
    if (!scalarText(*this, option, "writeXmpStructTag", intText, text) || isBlankText(text))
        return false;

    const XmpPath property = resolveXmpPath(getDescription(option));
    if (!property.isValid() || property.field.isEmpty())
        return false;
    const char* ns = property.ns.constData();
    if (!meta.DoesPropertyExist(ns, property.name.constData()))
        meta.SetProperty(ns, property.name.constData(), "", kXMP_PropValueIsStruct);
    // The field lies in the struct's own namespace.
    meta.SetStructField(ns, property.name.constData(), ns, property.field.constData(),
                        XQString(text), 0);
    return true;
}

bool BaseOptionList::writeXmpAltLangTag(TXMPMeta<XQString>& meta, const QString& name)
{
    if (!contains(name, 0))
        return false;
    const QString stored = getString(name).toQString();
    if (isBlankText(stored))
        return false;
    const XmpPath property = resolveXmpPath(getDescription(name));
    if (!property.isValid())
        return false;
    QString text;
    QString language = splitLanguageText(stored, &text);
    if (language.isNull())
        language = QStringLiteral("x-default");
    meta.SetLocalizedText(property.ns.constData(), property.name.constData(), "",
                          language.toUtf8().constData(), XQString(text), 0);
    return true;
}

namespace {

bool appendMissingItems(TXMPMeta<XQString>& meta, const XmpPath& property, const QString& list,
                        XMP_OptionBits form)
{
    const char* ns = property.ns.constData();
    const char* array = property.name.constData();
    QStringList present;
    const XMP_Index count = meta.CountArrayItems(ns, array);
    for (XMP_Index index = 1; index <= count; ++index) {
        XQString item;
        XMP_OptionBits options = 0;
        if (meta.GetArrayItem(ns, array, index, &item, &options))
            present.append(item);
    }
    bool appended = false;
    // Pieces are not trimmed: what the user typed after a comma stays.
    for (const QString& piece : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (present.contains(piece))
            continue;
        meta.AppendArrayItem(ns, array, form, XQString(piece), 0);
        appended = true;
    }
    return appended;
}

} // namespace

bool BaseOptionList::writeXmpOrderedStringArray(TXMPMeta<XQString>& meta, const QString& name)
{
    if (!contains(name, 0))
        return false;
    const XmpPath property = resolveXmpPath(getDescription(name));
    if (!property.isValid())
        return false;
    return appendMissingItems(meta, property, getString(name).toQString(), kXMP_PropArrayIsOrdered);
}

bool BaseOptionList::writeXmpUnorderedStringArray(TXMPMeta<XQString>& meta, const QString& name)
{
    if (!contains(name, 0))
        return false;
    const XmpPath property = resolveXmpPath(getDescription(name));
    if (!property.isValid())
        return false;
    return appendMissingItems(meta, property, getString(name).toQString(), kXMP_PropValueIsArray);
}

// ---- 2-D arrays ----

bool BaseOptionList::writeXmpIntArrayTag(TXMPMeta<XQString>& meta, const char* name, const char* path)
{
    const QString option = nameText(name);
    if (!contains(option, 0))
        return false;
    const QVariant value = getVariant(option);
    if (!value.isValid())
        return false;
    const int2Array array = qvariant_cast<int2Array>(value);
    writeXmpTag(meta, path ? nameText(path) : getDescription(option),
                makeIntArrayString(array, ","));
    return true;
}

bool BaseOptionList::writeXmpFloatArrayTag(TXMPMeta<XQString>& meta, const char* name,
                                           const char* path)
{
    const QString option = nameText(name);
    if (!contains(option, 0))
        return false;
    const QVariant value = getVariant(option);
    if (!value.isValid())
        return false;
    const float2Array array = qvariant_cast<float2Array>(value);
    const QString text = columnWiseText(array, QStringLiteral(","), [](double cell) {
        return QString::number(cell, 'g', 6);
    });
    writeXmpTag(meta, path ? nameText(path) : getDescription(option), text);
    return true;
}

bool BaseOptionList::readXmpIntArrayTag(TXMPMeta<XQString>& meta, const char* name, const char* path)
{
    const QString option = nameText(name);
    XQString text;
    if (!readXmpTag(meta, path ? nameText(path) : getDescription(option), text))
        return false;
    const QStringList pieces = text.split(QLatin1Char(','));
    // The row count is 16 bits wide; pieces beyond it are dropped.
    const quint16 rows = quint16(qMin(pieces.size(), int(0xffff)));
    int2Array array(rows, 1);
    for (int row = 0; row < rows; ++row)
        array.set(0, row, static_cast<unsigned short>(pieces.at(row).trimmed().toInt()));
    setVariant(option, 0, QVariant::fromValue(array));
    return true;
}
