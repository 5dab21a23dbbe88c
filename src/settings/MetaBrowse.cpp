#include "settings/MetaBrowse.h"

#include "options/BModulator.h"
#include "options/BaseOptionList.h"
#include "options/FactoryOptionTable.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QRegularExpression>

#include <mutex>
#include <shared_mutex>

namespace {

const QString kRoot = QStringLiteral("Root of All Meta;");

struct LabelRegistry
{
    std::shared_mutex lock;
    // The date is filed by the catalog itself; the EXIF fields register theirs.
    QHash<int, QString> labels{{FactoryOption::Date, QStringLiteral("Date/Time")}};
};

LabelRegistry& labelRegistry()
{
    static LabelRegistry registry;
    return registry;
}

const OptionTable::BaseNode* browsableNode(const BaseOptionList& list, int id, int owner)
{
    const OptionTable* table = list.constTable();
    const OptionTable::BaseNode* node = table ? table->node(table->lookUp(id, owner)) : nullptr;
    return node && (node->flags & OptBrowsable) ? node : nullptr;
}

bool isIptcGroup(const OptionTable::BaseNode* node)
{
    return node->group == QCoreApplication::translate("QObject", "IPTC");
}

QString labelOrRegistered(const BString& label, int id)
{
    return label.isEmpty() ? MetaBrowseLabels::label(id) : label.toQString();
}

} // namespace

void MetaBrowseLabels::registerLabel(int id, const QString& label)
{
    LabelRegistry& registry = labelRegistry();
    std::unique_lock<std::shared_mutex> locker(registry.lock);
    registry.labels.insert(id, label);
}

QString MetaBrowseLabels::label(int id)
{
    LabelRegistry& registry = labelRegistry();
    std::shared_lock<std::shared_mutex> locker(registry.lock);
    return registry.labels.value(id);
}

QString OptionListMeta::getMetaName(const BaseOptionList& list, int id, int owner)
{
    const OptionTable::BaseNode* node = browsableNode(list, id, owner);
    if (!node)
        return QString();
    switch (id) {
    case FactoryOption::Date:
        return QStringLiteral("Root of All Meta;EXIF;Date/Time");
    case FactoryOption::Category:
    case FactoryOption::SupplementalCategory:
    case FactoryOption::Headline:
        return kRoot + QLatin1String("IPTC;Content;") + node->name;
    case FactoryOption::rights:
    case FactoryOption::TransmissionReference:
    case FactoryOption::Source:
        return kRoot + QLatin1String("IPTC;Status;") + node->name;
    case FactoryOption::City:
    case FactoryOption::State:
    case FactoryOption::Country:
    case FactoryOption::IntellectualGenre:
    case FactoryOption::Location:
    case FactoryOption::Scene:
        return kRoot + QLatin1String("IPTC;Image;") + node->name;
    case FactoryOption::tag:
        return kRoot + QLatin1String("Tag");
    case FactoryOption::keywordlist:
        return kRoot + QLatin1String("Keywords");
    case FactoryOption::rating:
        return kRoot + QLatin1String("Rating");
    case FactoryOption::lens:
        return QStringLiteral("Root of All Meta;EXIF;Lens");
    case FactoryOption::label:
        return kRoot + QLatin1String("Color Label");
    default:
        break;
    }
    if (isIptcGroup(node))
        return kRoot + QLatin1String("IPTC;Other;") + node->name;
    return kRoot;
}

QString OptionListMeta::getMetaType(const BaseOptionList& list, int id, int owner)
{
    const OptionTable::BaseNode* node = browsableNode(list, id, owner);
    if (!node)
        return QString();
    if (id == FactoryOption::Category && isIptcGroup(node))
        return QStringLiteral("IPTC_CAT");
    if (id == FactoryOption::SupplementalCategory && isIptcGroup(node))
        return QStringLiteral("IPTC_SUPCAT");
    if (id == FactoryOption::keywordlist)
        return QStringLiteral("KW");
    return QString();
}

MetaChildItem OptionListMeta::getMetaItem(const BaseOptionList& list, int id, int owner)
{
    const OptionTable::BaseNode* node = browsableNode(list, id, owner);
    if (!node)
        return MetaChildItem();
    QString kind;
    if (isIptcGroup(node)) {
        if (id == FactoryOption::SupplementalCategory)
            kind = QStringLiteral("IPTC_SUPCAT");
        else if (id == FactoryOption::Category)
            kind = QStringLiteral("IPTC_CAT");
        else if (id == FactoryOption::Date)
            kind = QStringLiteral("DATETIME");
        else
            kind = QStringLiteral("STRING");
    } else {
        switch (id) {
        case FactoryOption::tag:
            kind = QStringLiteral("TAG");
            break;
        case FactoryOption::keywordlist:
            kind = QStringLiteral("KW");
            break;
        case FactoryOption::rating:
            kind = QStringLiteral("RATING");
            break;
        case FactoryOption::lens:
            kind = QStringLiteral("LENSINFO");
            break;
        case FactoryOption::label:
            kind = QStringLiteral("LABEL");
            break;
        default:
            qDebug() << "getMetaItem: no browse kind for option" << id << owner
                     << list.constTable()->lookUp(id, owner) << node->name << node->group
                     << node->flags;
            break;
        }
    }
    return MetaChildItem(DbID(), BString(getMetaName(list, id, owner)), BString(kind), 0);
}

bool OptionListMeta::appendMetaString(const BaseOptionList& list, int id, int,
                                      MetaPathInserter& inserter, const BString& prefix,
                                      const BString& label)
{
    bool ok = false;
    QString text = list.getString(id, 0, ok).toQString();
    if (!ok || text.trimmed().isEmpty())
        return true;

    // Language-tagged texts are filed without their language.
    const QString name = list.getName(id, 0);
    if (name == QLatin1String("title") || name == QLatin1String("description")
        || name == QLatin1String("UsageTerms") || name == QLatin1String("rights")) {
        const int bar = text.indexOf(QLatin1Char('|'));
        static const QRegularExpression languageTag(
            QStringLiteral("^[A-Za-z]{1,8}-[0-9A-Za-z]{1,8}$"));
        if (bar >= 0 && languageTag.match(text.left(bar)).hasMatch())
            text = text.mid(bar + 1);
    }
    int leading = 0;
    while (leading < text.size() && text.at(leading) == QLatin1Char(';'))
        ++leading;
    text.remove(0, leading);

    const QString path = prefix.isEmpty()
        ? getMetaName(list, id, 0) + QLatin1Char(';') + text
        : prefix.toQString() + labelOrRegistered(label, id) + QLatin1Char(';') + text;
    return inserter.insert(path, QStringLiteral("STRING"));
}

bool OptionListMeta::appendMetaDate(const BaseOptionList& list, int id, int,
                                    MetaPathInserter& inserter, const BString& prefix)
{
    bool ok = false;
    const QString text = list.getString(id, 0, ok).toQString().simplified();
    if (!ok || text.isEmpty())
        return true;

    QString path = prefix.isEmpty() ? QStringLiteral("Root of All Meta;EXIF;") : prefix.toQString();
    path += MetaBrowseLabels::label(id) + QLatin1Char(';');
    const QDateTime time = BModulator::toQDateTime(BString(text));
    if (time.isValid())
        path += time.toString(QStringLiteral("yyyy;MM;dd;HH"));
    else
        path += QString(text).remove(QLatin1Char(';'));
    return inserter.insert(path, QStringLiteral("DATETIME"));
}

bool OptionListMeta::appendMetaInteger(const BaseOptionList& list, int id, int,
                                       MetaPathInserter& inserter, const BString& prefix)
{
    if (!list.contains(id, 0))
        return true;
    bool ok = false;
    const QString path = prefix.toQString() + MetaBrowseLabels::label(id) + QLatin1Char(';')
        + QString::number(list.getInt(id, 0, ok));
    return inserter.insert(path, QStringLiteral("INTEGER"));
}

bool OptionListMeta::appendMetaRational(const BaseOptionList& list, int id, int,
                                        MetaPathInserter& inserter, const BString& prefix)
{
    if (!list.contains(id, 0))
        return true;
    bool ok = false;
    // Browse values are single precision, so near-equal rationals share a node.
    const float value = float(list.getDouble(id, 0, ok));
    const QString path = prefix.toQString() + MetaBrowseLabels::label(id) + QLatin1Char(';')
        + QString::number(double(value), 'g', 6);
    return inserter.insert(path, QStringLiteral("RATIONAL"));
}
