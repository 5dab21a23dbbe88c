#include "library/containers/RefinementStrings.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

bool RefinementStrings::isEmpty() const
{
    for (auto it = cbegin(); it != cend(); ++it) {
        if (!it.value().text.isEmpty())
            return false;
    }
    return true;
}

RefinementCondition RefinementStrings::join(const RefinementCondition& a, const RefinementCondition& b, bool any)
{
    RefinementCondition result;
    // One arg() call with both texts: a "%1" inside a is not seen again.
    result.text = (any ? QStringLiteral("(%1) or (%2)") : QStringLiteral("(%1) and (%2)")).arg(a.text, b.text);
    result.values = a.values + b.values;
    return result;
}

RefinementStrings RefinementStrings::combine(const RefinementStrings& other, bool any) const
{
    RefinementStrings result = *this;
    for (auto it = other.cbegin(); it != other.cend(); ++it) {
        auto mine = result.find(it.key());
        if (mine == result.end())
            result.insert(it.key(), it.value());
        else
            mine.value() = join(mine.value(), it.value(), any);
    }
    return result;
}

RefinementStrings RefinementStrings::operator&(const RefinementStrings& other) const
{
    return combine(other, false);
}

RefinementStrings RefinementStrings::operator|(const RefinementStrings& other) const
{
    return combine(other, true);
}

RefinementStrings RefinementStrings::operator&(const RefinementCondition& condition) const
{
    RefinementStrings result = *this;
    for (auto it = result.begin(); it != result.end(); ++it)
        it.value() = join(it.value(), condition, false);
    return result;
}

RefinementStrings& RefinementStrings::operator&=(const RefinementStrings& other)
{
    return *this = *this & other;
}

RefinementStrings& RefinementStrings::operator|=(const RefinementStrings& other)
{
    return *this = *this | other;
}

RefinementStrings& RefinementStrings::operator&=(const RefinementCondition& condition)
{
    return *this = *this & condition;
}

// Term kinds ----------------------------------------------------------------

namespace {

struct KindTable
{
    std::mutex lock;
    QHash<QString, RefinementTerms::Writer> writers;
};

KindTable& kinds()
{
    static KindTable table;
    return table;
}

RefinementTerms::Writer writerOf(const QString& name)
{
    KindTable& table = kinds();
    std::lock_guard<std::mutex> locker(table.lock);
    return table.writers.value(name);
}

// Values are plain scalars: text, numbers, booleans.
bool scalar(const QVariant& value)
{
    switch (value.type()) {
    case QVariant::String:
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
    case QVariant::Double:
    case QVariant::Bool:
        return true;
    default:
        return false;
    }
}

} // namespace

void RefinementTerms::registerKind(const QString& name, const Writer& writer)
{
    KindTable& table = kinds();
    std::lock_guard<std::mutex> locker(table.lock);
    table.writers.insert(name, writer);
}

bool RefinementTerms::hasKind(const QString& name)
{
    return bool(writerOf(name));
}

bool RefinementTerms::term(const QString& kind, const QVariantList& values, RefinementCondition* condition)
{
    const Writer writer = writerOf(kind);
    if (!writer) {
        qDebug().noquote() << "RefinementTerms::term() - unknown kind" << kind;
        return false;
    }
    for (const QVariant& value : values) {
        if (!scalar(value)) {
            qDebug().noquote() << "RefinementTerms::term() - a value of" << kind << "is not a plain value";
            return false;
        }
    }
    const QString fragment = writer(values);
    if (fragment.isEmpty() || fragment.count(QLatin1Char('?')) != values.size()) {
        qDebug().noquote() << "RefinementTerms::term() - values do not fit" << kind;
        return false;
    }
    condition->text = fragment;
    condition->values = values;
    return true;
}

QString RefinementTerms::describe(const QString& kind, const QVariantList& values)
{
    QJsonObject object;
    object.insert(QStringLiteral("kind"), kind);
    object.insert(QStringLiteral("values"), QJsonArray::fromVariantList(values));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString RefinementTerms::describeJoined(const QStringList& descriptions, bool any)
{
    QJsonArray parts;
    for (const QString& description : descriptions)
        parts.append(QJsonDocument::fromJson(description.toUtf8()).object());
    QJsonObject object;
    object.insert(any ? QStringLiteral("or") : QStringLiteral("and"), parts);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

RefinementCondition RefinementTerms::matchNothing()
{
    return {QStringLiteral("0"), {}};
}

bool RefinementTerms::read(const QJsonValue& value, RefinementCondition* condition, QString* reason)
{
    if (!value.isObject()) {
        *reason = QStringLiteral("not a term");
        return false;
    }
    const QJsonObject object = value.toObject();
    if (object.size() == 1 && (object.contains(QStringLiteral("and")) || object.contains(QStringLiteral("or")))) {
        const bool any = object.contains(QStringLiteral("or"));
        const QJsonValue parts = object.value(any ? QStringLiteral("or") : QStringLiteral("and"));
        if (!parts.isArray() || parts.toArray().isEmpty()) {
            *reason = QStringLiteral("an empty join");
            return false;
        }
        bool first = true;
        RefinementCondition joined;
        for (const QJsonValue& part : parts.toArray()) {
            RefinementCondition one;
            if (!read(part, &one, reason))
                return false;
            joined = first ? one : RefinementStrings::join(joined, one, any);
            first = false;
        }
        *condition = joined;
        return true;
    }
    const QJsonValue kind = object.value(QStringLiteral("kind"));
    const QJsonValue values = object.value(QStringLiteral("values"));
    if (object.size() != 2 || !kind.isString() || !values.isArray()) {
        *reason = QStringLiteral("not a term");
        return false;
    }
    if (!term(kind.toString(), values.toArray().toVariantList(), condition)) {
        *reason = QStringLiteral("unknown kind or unfit values");
        return false;
    }
    return true;
}

RefinementCondition RefinementTerms::fromDescription(const QString& description)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(description.toUtf8(), &error);
    QString reason = error.error == QJsonParseError::NoError ? QString() : QStringLiteral("not readable");
    RefinementCondition condition;
    if (reason.isEmpty() && read(document.object(), &condition, &reason) && document.isObject())
        return condition;
    if (reason.isEmpty())
        reason = QStringLiteral("not a term");
    qDebug().noquote() << "RefinementTerms::fromDescription() - description refused:" << reason;
    return matchNothing();
}
