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

IptcDataValues IptcDataDisplay::readValues(const QStringList& ids, const AssetPtr<VersionAsset>& version,
                                           bool keywords) const
{
    IptcDataValues values;
    values.version = version;
    if (!version)
        return values;
    QStringList optionIds;
    QStringList exifIds;
    QStringList keywordIds;
    for (const QString& id : ids) {
        if (m_optionSet.contains(id)) {
            optionIds.append(id);
            if (keywords && isMultiValuedField(id))
                keywordIds.append(id);
        } else if (m_exifSet.contains(id)) {
            exifIds.append(id);
        } else if (id == QLatin1String("filename")) {
            values.versionName = version->versionName();
        } else if (id == QLatin1String("fullfilename")) {
            const AssetPtr<ImageMasterAsset> master(version->imageMaster());
            values.fullFileName = master ? master->filePathName().toQString() : QString();
        }
    }
    values.raw.reserve(optionIds.size() + exifIds.size());
    AutoUser user;
    if (!optionIds.isEmpty()) {
        if (const AssetPtr<SettingsAsset> settings = version->settingsAsset()) {
            settings->waitBlock(user);
            SettingsDataLocker locker(settings.get());
            SettingsLayer* base = settings->settings.layerByID(0);
            for (QString id : qAsConst(optionIds))
                values.raw.insert(id, variantValue(base ? base->options : nullptr, id));
        }
    }
    if (!exifIds.isEmpty()) {
        const AssetPtr<ImageMasterAsset> master(version->imageMaster());
        if (const AssetPtr<ExifAsset> exifAsset = master ? master->exifAsset() : AssetPtr<ExifAsset>()) {
            exifAsset->waitBlock(user);
            if (!exifAsset->valid())
                exifAsset->runInline();
            for (QString id : qAsConst(exifIds))
                values.raw.insert(id, variantValue(exifAsset->exifList, id));
        }
    }
    if (!keywordIds.isEmpty()) {
        values.keywordsRead = true;
        BrowseTable& browse = CatalogTables::instance().browseTable();
        if (!browse.getKeywordListsForVersion(values.keywords, version->id(), keywordIds)) {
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
    if (id == QLatin1String("filename"))
        return values.versionName;
    if (id == QLatin1String("fullfilename"))
        return values.fullFileName;
    const auto read = values.raw.constFind(id);
    if (read == values.raw.cend() && !m_optionSet.contains(id) && !m_exifSet.contains(id))
        return QString();
    const QString text = BModulator::displayText(read != values.raw.cend() ? read.value() : QVariant(), id);
    // Empty rather than null, as every known field's value has been.
    return text.isNull() ? QString(QLatin1String("")) : text;
}

QString IptcDataDisplay::unModulatedValue(const QString& id, const IptcDataValues& values) const
{
    if (!values.version || (!m_optionSet.contains(id) && !m_exifSet.contains(id)))
        return QString();
    return values.raw.value(id).toString();
}

QString IptcDataDisplay::getDisplayValue(QString id, const AssetPtr<VersionAsset>& version) const
{
    return displayValue(id, readValues({id}, version, false));
}

QString IptcDataDisplay::getUnModulatedDisplayValue(QString id, const AssetPtr<VersionAsset>& version) const
{
    return unModulatedValue(id, readValues({id}, version, false));
}

QVariant IptcDataDisplay::variantValue(BaseOptionList* list, QString& id)
{
    // The name is looked up once: a panel reads every field on each move.
    const int key = list ? list->idFromName(id, 0) : -1;
    if (!list || key < 0 || !list->contains(key, 0))
        return QVariant();
    bool ok = false;
    const int type = list->getType(key, 0, ok);
    switch (type) {
    case OptionTable::eInt:
        return QVariant(list->getInt(key, 0, ok));
    case OptionTable::eDouble:
        return QVariant(list->getDouble(key, 0, ok));
    case OptionTable::eBool:
        return QVariant(list->getBool(key, 0, ok));
    case OptionTable::eString:
        return QVariant(list->getString(key, 0, ok).toQString());
    default:
        qDebug().noquote() << "Unknown option type for tag \"" + id + "\"";
        return QVariant();
    }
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
