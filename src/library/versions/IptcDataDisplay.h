// The catalogue of every metadata field that can be shown for a version: the
// editable IPTC, rating, label, pick, keyword, lens and GPS options of the
// develop option table, the read-only camera fields of the EXIF field table,
// and the two file-name fields. For a field id (case-sensitive) it answers
// the display name, the group, the control that edits it, the value shown for
// a version and the values already used in a catalog; it also writes an
// edited value into an option list with the option's type.
//
// Each user holds its own instance; it keeps no reference to versions or
// assets between calls, and values are read afresh on every call.
#pragma once

#include "exif/ExifList.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

class BaseOptionList;
struct IptcDataReadPlan;

struct IptcDataMiscMetadata
{
    QString id;
    QString displayName;
};

// One version's values of a set of fields, read at once (IptcDataDisplay::
// readValues): a panel showing many fields waits on the version's settings
// and EXIF assets once and reads the keyword lists in one query.
struct IptcDataValues
{
    AssetPtr<VersionAsset> version;
    // Where each field asked for is kept, and how it is read and shown.
    std::shared_ptr<const IptcDataReadPlan> plan;
    // The raw value of each field asked for, at its place in the plan;
    // invalid when absent and for the file-name fields.
    QVector<QVariant> raw;
    // The catalog's values of each keyword field asked for, as stored and in
    // the catalog's order; read only when asked for.
    QMap<QString, QStringList> keywords;
    bool keywordsRead = false;
    QString versionName;
    QString fullFileName;
};

class IptcDataDisplay
{
public:
    enum ControlType : int {
        Label = 0,
        SingleLine = 1,
        MultiLine = 2,
        DateTime = 3,
        Combo = 4,
        Rating = 5,
        LabelControl = 6,
        TagControl = 7,
        Keyword = 8,
    };

    IptcDataDisplay();

    // The option field ids, then the EXIF field ids, then the misc field ids
    // in key order.
    QStringList properties() const;
    // Null for an id the catalogue does not hold.
    QString getDisplayName(QString id) const;
    QString getGroupName(QString id) const;
    // Whether the id is in the catalogue; sets the control and whether it is
    // read-only (Label and read-only for an unknown id).
    bool getControlType(QString id, ControlType& type, bool& readOnly) const;
    // The formatted value of the field for the version: option fields from
    // its base layer, EXIF fields from its master's EXIF list, "filename" the
    // version's name, "fullfilename" the master's file path. Blocks until the
    // settings or EXIF asset is ready. Null for an unknown id or no version.
    QString getDisplayValue(QString id, const AssetPtr<VersionAsset>& version) const;
    // The same value as raw text, unformatted; null for the misc fields.
    QString getUnModulatedDisplayValue(QString id, const AssetPtr<VersionAsset>& version) const;
    // The values of the fields for the version, read at once; with
    // `keywords` the keyword fields' lists come from the catalog as well.
    // Empty for a null version. How the ids are read is worked out once and
    // kept for the next call with the same list, as a panel reads the same
    // fields on every move; that keeping makes readValues a call for one
    // thread at a time per instance.
    IptcDataValues readValues(const QStringList& ids, const AssetPtr<VersionAsset>& version, bool keywords) const;
    // getDisplayValue and getUnModulatedDisplayValue over values read before.
    QString displayValue(const QString& id, const IptcDataValues& values) const;
    QString unModulatedValue(const QString& id, const IptcDataValues& values) const;
    // The typed value of the field in the list; invalid for a null list, an
    // absent value or an option of an unexpected type.
    static QVariant variantValue(BaseOptionList* list, QString& id);
    // Stores the value with the option's type; the language alternatives
    // ("title", "rights", "description", "UsageTerms") get "x-default|".
    static void setOptionListValue(OptionList* list, QString& id, QVariant& value);
    // The display texts of the values already stored for the field in the
    // catalog, most used first (equal counts in descending text order). A
    // catalog without a connection throws the query's BError.
    QStringList autoCompleteList(QString id, unsigned long long catalogIndex) const;

private:
    std::shared_ptr<IptcDataReadPlan> makePlan(const QStringList& ids, bool keywords) const;
    IptcDataValues readPlanned(const std::shared_ptr<IptcDataReadPlan>& plan,
                               const AssetPtr<VersionAsset>& version) const;

    QStringList m_optionIds;
    QStringList m_exifIds;
    // The same ids for look-ups: a panel asks for every field on each move.
    QSet<QString> m_optionSet;
    QSet<QString> m_exifSet;
    ExifList m_exifTable;
    OptionList m_optionTable;
    QMap<QString, IptcDataMiscMetadata> m_misc;
    // The plan of the last list readValues was given.
    mutable std::shared_ptr<IptcDataReadPlan> m_plan;
};
