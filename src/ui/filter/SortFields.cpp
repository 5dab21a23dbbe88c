#include "ui/filter/SortFields.h"

#include <QCoreApplication>

namespace {

struct SortFieldRow
{
    const char* name;
    int kind;
    const char* value;
};

// Display names are marked for translation here and translated when the
// list is built, so a language change shows at the next rebuild.
const SortFieldRow kSortFieldRows[] = {
    {QT_TRANSLATE_NOOP("SortFields", "Name"), SortField::VersionExpression, "V.name"},
    {QT_TRANSLATE_NOOP("SortFields", "Date"), SortField::VersionExpression, "V.sortdate"},
    {QT_TRANSLATE_NOOP("SortFields", "Rating"), SortField::VersionExpression, "V.rating"},
    {QT_TRANSLATE_NOOP("SortFields", "Label"), SortField::VersionExpression, "V.label"},
    {QT_TRANSLATE_NOOP("SortFields", "Flag"), SortField::VersionExpression, "V.tag"},
    {QT_TRANSLATE_NOOP("SortFields", "Custom"), SortField::ContainerExpression, "C.userOrder"},
    {QT_TRANSLATE_NOOP("SortFields", "Focal Length"), SortField::ExifField, "Focal Length"},
    {QT_TRANSLATE_NOOP("SortFields", "Shutter Speed"), SortField::ExifField, "Shutter Speed"},
    {QT_TRANSLATE_NOOP("SortFields", "F-Number"), SortField::ExifField, "F-Number"},
    {QT_TRANSLATE_NOOP("SortFields", "ISO"), SortField::ExifField, "ISO"},
    {QT_TRANSLATE_NOOP("SortFields", "Flash"), SortField::ExifField, "Flash"},
    {QT_TRANSLATE_NOOP("SortFields", "Metering Mode"), SortField::ExifField, "Metering Mode"},
    // The metadata tree files this field under its stored spelling.
    {QT_TRANSLATE_NOOP("SortFields", "White Balance Mode"), SortField::ExifField, "Whitebalance Mode"},
};

} // namespace

SortFields* SortFields::instance()
{
    static SortFields fields;
    return &fields;
}

SortFields::SortFields() : QObject(nullptr)
{
    rebuildList();
}

void SortFields::rebuildList()
{
    m_fields.clear();
    for (const SortFieldRow& row : kSortFieldRows) {
        SortField field;
        field.name = QCoreApplication::translate("SortFields", row.name);
        field.kind = row.kind;
        field.value = QVariant(QString::fromLatin1(row.value));
        m_fields.append(field);
    }
}

void SortFields::metadataUpdated()
{
    rebuildList();
    emit listChanged();
}
