#include "library/versions/IptcDataDisplay.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/BrowseTable.h"
#include "catalog/joined/CatalogTables.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/BModulator.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSqlError>

#include <algorithm>
#include <memory>

namespace {

bool isMultiValuedField(const QString& id)
{
    return id == QLatin1String("keywordlist") || id == QLatin1String("Category")
        || id == QLatin1String("SupplementalCategory");
}

bool isLanguageAlternative(const QString& id)
{
    return id == QLatin1String("title") || id == QLatin1String("rights") || id == QLatin1String("description")
        || id == QLatin1String("UsageTerms");
}

// GPS facts come from the camera: shown, never edited. The time stamp is the
// one GPS field the user may set.
bool isReadOnlyGpsField(const QString& id)
{
    static const QStringList fields = {
        QStringLiteral("GPSVersionID"),   QStringLiteral("GPSLatitude"),        QStringLiteral("GPSLongitude"),
        QStringLiteral("GPSAltitudeRef"), QStringLiteral("GPSAltitude"),        QStringLiteral("GPSSatellites"),
        QStringLiteral("GPSStatus"),      QStringLiteral("GPSMeasureMode"),     QStringLiteral("GPSDateStamp"),
        QStringLiteral("GPSMapDatum"),    QStringLiteral("GPSAreaInformation"), QStringLiteral("GPSProcessingMethod")};
    return fields.contains(id);
}

IptcDataDisplay::ControlType optionControl(const QString& id)
{
    if (isMultiValuedField(id))
        return IptcDataDisplay::Keyword;
    if (id == QLatin1String("description"))
        return IptcDataDisplay::MultiLine;
    if (id == QLatin1String("Date") || id == QLatin1String("DigitizedDateTime") || id == QLatin1String("GPSTimeStamp"))
        return IptcDataDisplay::DateTime;
    if (id == QLatin1String("lens"))
        return IptcDataDisplay::Combo;
    if (id == QLatin1String("rating"))
        return IptcDataDisplay::Rating;
    if (id == QLatin1String("label"))
        return IptcDataDisplay::LabelControl;
    if (id == QLatin1String("tag"))
        return IptcDataDisplay::TagControl;
    return IptcDataDisplay::SingleLine;
}

const QLatin1String kLanguagePrefix("x-default|");

} // namespace

// How readValues reads one list of field ids: each id's kind, its place
// among the values, and for the option and EXIF fields whether the formatter
// words the value and the option key in the table of the list last read.
struct IptcDataReadPlan
{
    enum Kind { Unknown, Option, Exif, VersionName, FullFileName };
    struct Field
    {
        QString id;
        Kind kind = Unknown;
        bool worded = false;
        const OptionTable* table = nullptr;
        int key = -1;
    };
    QStringList ids;
    bool keywords = false;
    std::vector<Field> fields;
    // The first place of each id.
    QHash<QString, int> places;
    QStringList keywordIds;
    bool options = false;
    bool exif = false;
    bool versionName = false;
    bool fullFileName = false;
};

namespace {

// The field's key in the list's table. Tables are never replaced or freed
// and only gain names, so a key found in a table stays the field's there.
int plannedKey(IptcDataReadPlan::Field& field, const BaseOptionList* list)
{
    const OptionTable* table = list->constTable();
    if (field.table != table || field.key < 0) {
        field.table = table;
        field.key = list->idFromName(field.id, 0);
    }
    return field.key;
}

// The typed value of option `key` in the list; invalid for an absent value
// or an option of an unexpected type.
QVariant optionValue(const BaseOptionList& list, int key, const QString& id)
{
    if (key < 0 || !list.contains(key, 0))
        return QVariant();
    bool ok = false;
    switch (list.getType(key, 0, ok)) {
    case OptionTable::eInt:
        return QVariant(list.getInt(key, 0, ok));
    case OptionTable::eDouble:
        return QVariant(list.getDouble(key, 0, ok));
    case OptionTable::eBool:
        return QVariant(list.getBool(key, 0, ok));
    case OptionTable::eString:
        return QVariant(list.getText(key, 0, ok));
    default:
        qDebug().noquote() << "Unknown option type for tag \"" + id + "\"";
        return QVariant();
    }
}

} // namespace

IptcDataDisplay::IptcDataDisplay() : m_optionTable(false)
{
    m_misc.clear();
    m_misc.insert(QStringLiteral("filename"),
                  {QStringLiteral("filename"), QCoreApplication::translate("IptcDataDisplay", "Filename")});
    m_misc.insert(QStringLiteral("fullfilename"),
                  {QStringLiteral("fullfilename"), QCoreApplication::translate("IptcDataDisplay", "Full Filename")});
    for (const char* const* name = OptionList::metadataNames; *name; ++name)
        m_optionIds.append(QLatin1String(*name));
    for (const char* const* name = ExifList::metadataNames; *name; ++name) {
        const QString id = QLatin1String(*name);
        if (m_optionIds.contains(id)) {
            qDebug().noquote() << "iptcdatadisplay exifmetadata contained in options " + id;
            continue;
        }
        m_exifIds.append(id);
    }
    m_optionSet = QSet<QString>(m_optionIds.cbegin(), m_optionIds.cend());
    m_exifSet = QSet<QString>(m_exifIds.cbegin(), m_exifIds.cend());
    for (auto it = m_misc.cbegin(); it != m_misc.cend(); ++it) {
        if (m_optionIds.contains(it.key()) || m_exifIds.contains(it.key()))
            qDebug().noquote() << "iptcdatadisplay miscmetadata contained in another list \"" + it.key() + "\"";
    }
}

QStringList IptcDataDisplay::properties() const
{
    return m_optionIds + m_exifIds + m_misc.keys();
}

QString IptcDataDisplay::getDisplayName(QString id) const
{
    if (m_optionSet.contains(id))
        return m_optionTable.getDisplayName(id, 0);
    if (m_exifSet.contains(id))
        return m_exifTable.getDisplayName(id, 0);
    const auto misc = m_misc.constFind(id);
    return misc == m_misc.cend() ? QString() : misc->displayName;
}

QString IptcDataDisplay::getGroupName(QString id) const
{
    if (m_optionSet.contains(id))
        return m_optionTable.groupName(id, 0);
    if (m_exifSet.contains(id))
        return m_exifTable.groupName(id, 0);
    return m_misc.contains(id) ? QCoreApplication::translate("IptcDataDisplay", "Misc") : QString();
}

bool IptcDataDisplay::getControlType(QString id, ControlType& type, bool& readOnly) const
{
    readOnly = true;
    type = Label;
    bool found = false;
    if (m_optionSet.contains(id)) {
        readOnly = false;
        type = optionControl(id);
        found = true;
    } else if (m_exifSet.contains(id)) {
        found = true;
    } else {
        found = m_misc.contains(id);
    }
    if (isReadOnlyGpsField(id)) {
        readOnly = true;
        type = Label;
    }
    return found;
}

std::shared_ptr<IptcDataReadPlan> IptcDataDisplay::makePlan(const QStringList& ids, bool keywords) const
{
    auto plan = std::make_shared<IptcDataReadPlan>();
    plan->ids = ids;
    plan->keywords = keywords;
    plan->fields.reserve(size_t(ids.size()));
    plan->places.reserve(ids.size());
    for (const QString& id : ids) {
        IptcDataReadPlan::Field field;
        field.id = id;
        if (m_optionSet.contains(id)) {
            field.kind = IptcDataReadPlan::Option;
            plan->options = true;
            if (keywords && isMultiValuedField(id))
                plan->keywordIds.append(id);
        } else if (m_exifSet.contains(id)) {
            field.kind = IptcDataReadPlan::Exif;
            plan->exif = true;
        } else if (id == QLatin1String("filename")) {
            field.kind = IptcDataReadPlan::VersionName;
            plan->versionName = true;
        } else if (id == QLatin1String("fullfilename")) {
            field.kind = IptcDataReadPlan::FullFileName;
            plan->fullFileName = true;
        }
        field.worded = BModulator::wordsValue(id);
        if (!plan->places.contains(id))
            plan->places.insert(id, int(plan->fields.size()));
        plan->fields.push_back(field);
    }
    return plan;
}

IptcDataValues IptcDataDisplay::readValues(const QStringList& ids, const AssetPtr<VersionAsset>& version,
                                           bool keywords) const
{
    if (!m_plan || m_plan->keywords != keywords || m_plan->ids != ids)
        m_plan = makePlan(ids, keywords);
    return readPlanned(m_plan, version);
}

IptcDataValues IptcDataDisplay::readPlanned(const std::shared_ptr<IptcDataReadPlan>& plan,
                                            const AssetPtr<VersionAsset>& version) const
{
    IptcDataValues values;
    values.version = version;
    if (!version)
        return values;
    values.plan = plan;
    values.raw.resize(int(plan->fields.size()));
    AssetPtr<ImageMasterAsset> master;
    if (plan->exif || plan->fullFileName)
        master = version->imageMaster();
    if (plan->versionName)
        values.versionName = version->versionName();
    if (plan->fullFileName)
        values.fullFileName = master ? master->filePathName().toQString() : QString();
    AutoUser user;
    if (plan->options) {
        if (const AssetPtr<SettingsAsset> settings = version->settingsAsset()) {
            settings->waitBlock(user);
            SettingsDataLocker locker(settings.get());
            SettingsLayer* base = settings->settings.layerByID(0);
            if (const BaseOptionList* options = base ? base->options : nullptr) {
                for (size_t i = 0; i < plan->fields.size(); ++i) {
                    IptcDataReadPlan::Field& field = plan->fields[i];
                    if (field.kind == IptcDataReadPlan::Option)
                        values.raw[int(i)] = optionValue(*options, plannedKey(field, options), field.id);
                }
            }
        }
    }
    if (plan->exif) {
        if (const AssetPtr<ExifAsset> exifAsset = master ? master->exifAsset() : AssetPtr<ExifAsset>()) {
            exifAsset->waitBlock(user);
            if (!exifAsset->valid())
                exifAsset->runInline();
            if (const BaseOptionList* exif = exifAsset->exifList) {
                for (size_t i = 0; i < plan->fields.size(); ++i) {
                    IptcDataReadPlan::Field& field = plan->fields[i];
                    if (field.kind == IptcDataReadPlan::Exif)
                        values.raw[int(i)] = optionValue(*exif, plannedKey(field, exif), field.id);
                }
            }
        }
    }
    if (!plan->keywordIds.isEmpty()) {
        values.keywordsRead = true;
        BrowseTable& browse = CatalogTables::instance().browseTable();
        if (!browse.getKeywordListsForVersion(values.keywords, version->id(), plan->keywordIds)) {
            qDebug() << "IptcDataDisplay::readValues - Error the keywords of" << version->id()
                     << "could not be read";
            values.keywords.clear();
        }
    }
    return values;
}

QString IptcDataDisplay::displayValue(const QString& id, const IptcDataValues& values) const
{
    if (!values.version)
        return QString();
    const int place = values.plan ? values.plan->places.value(id, -1) : -1;
    IptcDataReadPlan::Kind kind = IptcDataReadPlan::Unknown;
    if (place >= 0)
        kind = values.plan->fields[size_t(place)].kind;
    else if (m_optionSet.contains(id))
        kind = IptcDataReadPlan::Option;
    else if (m_exifSet.contains(id))
        kind = IptcDataReadPlan::Exif;
    else if (id == QLatin1String("filename"))
        kind = IptcDataReadPlan::VersionName;
    else if (id == QLatin1String("fullfilename"))
        kind = IptcDataReadPlan::FullFileName;
    switch (kind) {
    case IptcDataReadPlan::VersionName:
        return values.versionName;
    case IptcDataReadPlan::FullFileName:
        return values.fullFileName;
    case IptcDataReadPlan::Unknown:
        return QString();
    case IptcDataReadPlan::Option:
    case IptcDataReadPlan::Exif:
        break;
    }
    static const QVariant absent;
    const QVariant& raw = place >= 0 ? values.raw.at(place) : absent;
    // A plain field's text is its trimmed value; the planned fields know
    // which those are.
    const bool worded = place >= 0 ? values.plan->fields[size_t(place)].worded : BModulator::wordsValue(id);
    const QString text = worded ? BModulator::displayText(raw, id) : raw.toString().trimmed();
    // Empty rather than null, as every known field's value has been.
    return text.isNull() ? QString(QLatin1String("")) : text;
}

QString IptcDataDisplay::unModulatedValue(const QString& id, const IptcDataValues& values) const
{
    if (!values.version)
        return QString();
    const int place = values.plan ? values.plan->places.value(id, -1) : -1;
    if (place < 0)
        return QString();
    const IptcDataReadPlan::Kind kind = values.plan->fields[size_t(place)].kind;
    if (kind != IptcDataReadPlan::Option && kind != IptcDataReadPlan::Exif)
        return QString();
    return values.raw.at(place).toString();
}

// One field read on its own: its plan is made for the call and not kept, so
// the plan of a panel's list stays.
QString IptcDataDisplay::getDisplayValue(QString id, const AssetPtr<VersionAsset>& version) const
{
    return displayValue(id, readPlanned(makePlan({id}, false), version));
}

QString IptcDataDisplay::getUnModulatedDisplayValue(QString id, const AssetPtr<VersionAsset>& version) const
{
    return unModulatedValue(id, readPlanned(makePlan({id}, false), version));
}

QVariant IptcDataDisplay::variantValue(BaseOptionList* list, QString& id)
{
    return list ? optionValue(*list, list->idFromName(id, 0), id) : QVariant();
}

void IptcDataDisplay::setOptionListValue(OptionList* list, QString& id, QVariant& value)
{
    if (!list)
        return;
    bool ok = false;
    switch (list->getType(id, 0, ok)) {
    case OptionTable::eInt:
        list->setInt(id, 0, value.toInt());
        break;
    case OptionTable::eDouble:
        list->setDouble(id, 0, value.toDouble());
        break;
    case OptionTable::eBool:
        list->setBool(id, 0, value.toBool());
        break;
    case OptionTable::eString: {
        QString text = value.toString();
        if (isLanguageAlternative(id))
            text.prepend(kLanguagePrefix);
        list->setString(id, 0, text);
        break;
    }
    default:
        qDebug().noquote() << "Unknown option type for tag \"" + id + "\"";
        break;
    }
}

QStringList IptcDataDisplay::autoCompleteList(QString id, unsigned long long catalogIndex) const
{
    BSqlQuery query(catalogIndex, true);
    const QString table = isMultiValuedField(id) ? QStringLiteral("NewSettingsMulti") : QStringLiteral("NewSettings");
    query.prepare(QStringLiteral("SELECT value, count(*) FROM %1 WHERE name = ? GROUP BY value").arg(table));
    query.addBindValue(id);
    if (!query.exec()) {
        qDebug().noquote() << "IptcDataDisplay::autoCompleteList - Error " + query.lastError().text();
        return QStringList();
    }
    struct Suggestion
    {
        int count;
        QString text;
    };
    std::vector<Suggestion> found;
    while (query.next()) {
        QString value = query.value(0).toString();
        const int count = query.value(1).toInt();
        if (value.isEmpty() || count <= 0)
            continue;
        if (value.startsWith(kLanguagePrefix))
            value.remove(0, kLanguagePrefix.size());
        const QString text = BModulator::displayString(QVariant(value), id).toQString();
        if (text.isEmpty())
            continue;
        found.push_back({count, text});
    }
    std::sort(found.begin(), found.end(), [](const Suggestion& a, const Suggestion& b) {
        return a.count != b.count ? a.count > b.count : a.text > b.text;
    });
    QStringList texts;
    for (const Suggestion& suggestion : found)
        texts.append(suggestion.text);
    return texts;
}
