// The option list of the factory option table: a version's develop settings,
// bookkeeping values and metadata fields, and the options plug-ins add.
#pragma once

#include "options/BaseOptionList.h"

class OptionList : public BaseOptionList
{
public:
    // empty: no option present. Otherwise a copy of the default list: every
    // option present at its default. Needs the finalized factory tables.
    explicit OptionList(bool empty);
    OptionList(const OptionList& other);
    ~OptionList() override;

    // The source may also be a list of the zero table, which shares the
    // default table's layout: every option then reads its zero value.
    OptionList& operator=(const OptionList& other);
    OptionList& operator=(const BaseOptionList& other);

    OptionTable* table() const override;
    const OptionTable* constTable() const override;

    // Defines one option in both tables: defaultValue in the default table,
    // zeroValue in the zero table. True only if both tables took it.
    static bool madd(int id, int owner, const QString& name, const QString& displayName,
                     const QString& group, const QString& description, int defaultValue,
                     int zeroValue, unsigned flags, const QString& step);
    static bool madd(int id, int owner, const QString& name, const QString& displayName,
                     const QString& group, const QString& description,
                     const QString& defaultValue, const QString& zeroValue, unsigned flags,
                     const QString& step);
    // Text literals are strings; without this overload they would be taken
    // as bools.
    static bool madd(int id, int owner, const QString& name, const QString& displayName,
                     const QString& group, const QString& description, const char* defaultValue,
                     const char* zeroValue, unsigned flags, const QString& step);
    static bool madd(int id, int owner, const QString& name, const QString& displayName,
                     const QString& group, const QString& description, double defaultValue,
                     double zeroValue, unsigned flags, const QString& step);
    static bool madd(int id, int owner, const QString& name, const QString& displayName,
                     const QString& group, const QString& description, bool defaultValue,
                     bool zeroValue, unsigned flags, const QString& step);
    static bool madd(int id, int owner, const QString& name, const QString& displayName,
                     const QString& group, const QString& description,
                     const QVariant& defaultValue, const QVariant& zeroValue, unsigned flags,
                     const QString& step);

    // Whether both lists hold exactly the same options; values are not compared.
    bool similar(const OptionList* other) const;
    // A new list, owned by the caller: every option present, with this
    // list's value where it holds one and the default elsewhere.
    OptionList* mergedWithDefault() const;

    // The default table (defaults) and the zero table (neutral values of
    // adjustment layers); built once at start-up, never freed.
    static OptionTable* s_table;
    static OptionTable* s_ZeroTable;
};
