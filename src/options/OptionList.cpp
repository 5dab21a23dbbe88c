#include "options/OptionList.h"

OptionTable* OptionList::s_table = nullptr;
OptionTable* OptionList::s_ZeroTable = nullptr;

namespace {

OptionTable* factoryTable()
{
    if (!OptionList::s_table || !OptionList::s_table->isFinal())
        qFatal("Option list created before the factory option tables were finalized");
    return OptionList::s_table;
}

void requireTables()
{
    if (!OptionList::s_table || !OptionList::s_ZeroTable)
        qFatal("Option added before the factory option tables were created");
}

} // namespace

OptionList::OptionList(bool empty)
{
    OptionTable* table = factoryTable();
    if (empty)
        init(table);
    else
        init(*table->constDefaultList());
}

OptionList::OptionList(const OptionList& other) : BaseOptionList(other) {}

OptionList::~OptionList() = default;

OptionList& OptionList::operator=(const OptionList& other)
{
    BaseOptionList::operator=(other);
    return *this;
}

OptionList& OptionList::operator=(const BaseOptionList& other)
{
    BaseOptionList::operator=(other);
    return *this;
}

OptionTable* OptionList::table() const
{
    return BaseOptionList::table();
}

const OptionTable* OptionList::constTable() const
{
    return BaseOptionList::constTable();
}

bool OptionList::madd(int id, int owner, const QString& name, const QString& displayName,
                      const QString& group, const QString& description, int defaultValue,
                      int zeroValue, unsigned flags, const QString& step)
{
    requireTables();
    const bool inDefaults = s_table->addInt(id, owner, name, displayName, group, description,
                                            step, defaultValue, flags);
    const bool inZeros = s_ZeroTable->addInt(id, owner, name, displayName, group, description,
                                             step, zeroValue, flags);
    return inDefaults && inZeros;
}

bool OptionList::madd(int id, int owner, const QString& name, const QString& displayName,
                      const QString& group, const QString& description,
                      const QString& defaultValue, const QString& zeroValue, unsigned flags,
                      const QString& step)
{
    requireTables();
    const bool inDefaults = s_table->addString(id, owner, name, displayName, group, description,
                                               step, defaultValue, flags);
    const bool inZeros = s_ZeroTable->addString(id, owner, name, displayName, group,
                                                description, step, zeroValue, flags);
    return inDefaults && inZeros;
}

bool OptionList::madd(int id, int owner, const QString& name, const QString& displayName,
                      const QString& group, const QString& description, const char* defaultValue,
                      const char* zeroValue, unsigned flags, const QString& step)
{
    return madd(id, owner, name, displayName, group, description, QString::fromUtf8(defaultValue),
                QString::fromUtf8(zeroValue), flags, step);
}

bool OptionList::madd(int id, int owner, const QString& name, const QString& displayName,
                      const QString& group, const QString& description, double defaultValue,
                      double zeroValue, unsigned flags, const QString& step)
{
    requireTables();
    const bool inDefaults = s_table->addDouble(id, owner, name, displayName, group, description,
                                               step, defaultValue, flags);
    const bool inZeros = s_ZeroTable->addDouble(id, owner, name, displayName, group,
                                                description, step, zeroValue, flags);
    return inDefaults && inZeros;
}

bool OptionList::madd(int id, int owner, const QString& name, const QString& displayName,
                      const QString& group, const QString& description, bool defaultValue,
                      bool zeroValue, unsigned flags, const QString& step)
{
    requireTables();
    const bool inDefaults = s_table->addBool(id, owner, name, displayName, group, description,
                                             step, defaultValue, flags);
    const bool inZeros = s_ZeroTable->addBool(id, owner, name, displayName, group, description,
                                              step, zeroValue, flags);
    return inDefaults && inZeros;
}

bool OptionList::madd(int id, int owner, const QString& name, const QString& displayName,
                      const QString& group, const QString& description,
                      const QVariant& defaultValue, const QVariant& zeroValue, unsigned flags,
                      const QString& step)
{
    requireTables();
    const bool inDefaults = s_table->addVariant(id, owner, name, displayName, group,
                                                description, step, defaultValue, flags);
    const bool inZeros = s_ZeroTable->addVariant(id, owner, name, displayName, group,
                                                 description, step, zeroValue, flags);
    return inDefaults && inZeros;
}

bool OptionList::similar(const OptionList* other) const
{
    const OptionTable* options = constTable();
    const int slotCount = options ? options->count() : 0;
    for (int slot = 0; slot < slotCount; ++slot) {
        int id = 0;
        int owner = 0;
        if (!options->getIdGroup(slot, id, owner))
            continue;
        if (other->contains(id, owner) != contains(slot))
            return false;
    }
    return true;
}

OptionList* OptionList::mergedWithDefault() const
{
    auto* merged = new OptionList(false);
    const OptionTable* options = constTable();
    const int slotCount = options ? options->count() : 0;
    for (int slot = 0; slot < slotCount; ++slot) {
        int id = 0;
        int owner = 0;
        if (contains(slot) && options->getIdGroup(slot, id, owner))
            merged->copyOption(this, id, owner);
    }
    return merged;
}
