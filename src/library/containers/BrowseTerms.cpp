#include "library/containers/BrowseTerms.h"

#include <mutex>

namespace {

QString placeholders(int count, const QString& column)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts.append(column + QStringLiteral(" LIKE ?"));
    return parts.join(QStringLiteral(" OR "));
}

QString writeTextSearch(const QVariantList& values)
{
    if (values.isEmpty() || values.size() % 2 != 0)
        return QString();
    const int words = values.size() / 2;
    return QStringLiteral("C.childid IN (SELECT b.childid FROM browse b JOIN metadata m ON m.id = b.id "
                          "WHERE m.type IN ('KW', 'IPTC') AND (%1) "
                          "UNION SELECT v.id FROM Version v WHERE %2)")
        .arg(placeholders(words, QStringLiteral("b.value")), placeholders(words, QStringLiteral("v.name")));
}

QString writeMetadataNodes(const QVariantList& values)
{
    if (values.isEmpty())
        return QString();
    QStringList marks;
    for (const QVariant& value : values) {
        bool ok = false;
        value.toULongLong(&ok);
        if (!ok)
            return QString();
        marks.append(QStringLiteral("?"));
    }
    return QStringLiteral("C.childid IN (SELECT n.childid FROM browse n WHERE n.remove = 0 AND n.id IN (%1))")
        .arg(marks.join(QStringLiteral(", ")));
}

} // namespace

namespace BrowseTerms {

void install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RefinementTerms::registerKind(kTextSearch, writeTextSearch);
        RefinementTerms::registerKind(kMetadataNodes, writeMetadataNodes);
    });
}

RefinementCondition search(const QStringList& words)
{
    install();
    RefinementCondition condition;
    if (words.isEmpty())
        return condition;
    QVariantList values;
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString& word : words)
            values.append(QLatin1Char('%') + word + QLatin1Char('%'));
    }
    RefinementTerms::term(kTextSearch, values, &condition);
    return condition;
}

RefinementCondition metadataNodes(const QList<quint64>& nodeIds)
{
    install();
    RefinementCondition condition;
    QVariantList values;
    for (quint64 id : nodeIds)
        values.append(id);
    if (!values.isEmpty())
        RefinementTerms::term(kMetadataNodes, values, &condition);
    return condition;
}

} // namespace BrowseTerms
