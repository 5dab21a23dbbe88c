// The conditions that narrow a query container: one condition per catalog,
// since every catalog is a database of its own and a condition can only name
// that catalog's rows. A condition is a boolean SQL expression over the
// `Container` table under the alias `C`.
//
// Conditions are never taken from outside text. Their SQL is written by
// program code only: fixed fragments with `?` placeholders, made by the term
// kinds registered in RefinementTerms, and the values for those placeholders
// travel beside the text in placeholder order. Keywords, IPTC text, search
// words and stored descriptions therefore only ever reach SQL as bound
// values.
#pragma once

#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

struct RefinementCondition
{
    QString text;        // SQL with one `?` per value
    QVariantList values; // bound in placeholder order

    friend bool operator==(const RefinementCondition& a, const RefinementCondition& b)
    {
        return a.text == b.text && a.values == b.values;
    }
    friend bool operator!=(const RefinementCondition& a, const RefinementCondition& b) { return !(a == b); }
};

class RefinementStrings : public QMap<unsigned long long, RefinementCondition>
{
public:
    // True when there is no entry or every entry's text is empty.
    bool isEmpty() const;

    // Per catalog: both sides' conditions joined as "(a) and (b)" (or "or");
    // a catalog only one side has keeps that side's condition.
    RefinementStrings operator&(const RefinementStrings& other) const;
    RefinementStrings operator|(const RefinementStrings& other) const;
    // The condition added to every catalog that has an entry.
    RefinementStrings operator&(const RefinementCondition& condition) const;
    RefinementStrings& operator&=(const RefinementStrings& other);
    RefinementStrings& operator|=(const RefinementStrings& other);
    RefinementStrings& operator&=(const RefinementCondition& condition);

    // "(%1) and (%2)" with both texts put in at once (a "%" in a condition
    // stays literal), values of a before those of b.
    static RefinementCondition join(const RefinementCondition& a, const RefinementCondition& b, bool any);

private:
    RefinementStrings combine(const RefinementStrings& other, bool any) const;
};

// The table of term kinds from which conditions are built. A kind is a name
// and a function that writes the SQL fragment for given values: the fragment
// must carry exactly one `?` per value, and an empty fragment says that the
// values do not fit the kind.
//
// A stored description (the `description` of a query container's row) holds
// kind names and values in a small JSON form:
//   {"kind": "<name>", "values": [...]}
//   {"and": [<description>, ...]}   {"or": [<description>, ...]}
// and is read back through the same table. Anything else (plain SQL, an
// unknown kind, values a kind refuses) is logged and matches nothing.
class RefinementTerms
{
public:
    using Writer = std::function<QString(const QVariantList& values)>;

    // Installs (or replaces) a kind; any thread.
    static void registerKind(const QString& name, const Writer& writer);
    static bool hasKind(const QString& name);

    // The condition of one term. False (and a log line) for an unknown kind
    // or values that do not fit it; condition is then left alone.
    static bool term(const QString& kind, const QVariantList& values, RefinementCondition* condition);

    // The stored form of one term, and of terms joined with "and" / "or".
    static QString describe(const QString& kind, const QVariantList& values);
    static QString describeJoined(const QStringList& descriptions, bool any);

    // The condition of a stored description; a description that cannot be
    // read gives matchNothing().
    static RefinementCondition fromDescription(const QString& description);
    static RefinementCondition matchNothing();

private:
    static bool read(const QJsonValue& value, RefinementCondition* condition, QString* reason);
};
