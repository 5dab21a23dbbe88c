#include "options/OptionTable.h"

#include "options/BaseOptionList.h"

#include <QDebug>

#include <algorithm>
#include <iterator>

namespace {
// Owner-0 ids below this are indexed directly; the built-in ids stay far below.
constexpr int kDenseIdLimit = 8192;
} // namespace

uint qHash(const OptionTable::NameKey& key, uint seed)
{
    return qHash(key.name, seed) ^ uint(key.owner);
}

OptionTable::OptionTable()
{
    std::fill(std::begin(m_nodes), std::end(m_nodes), nullptr);
    std::fill(std::begin(m_cellOffsets), std::end(m_cellOffsets), -1);
}

OptionTable::~OptionTable()
{
    delete m_defaultList;
    for (int slot = 0; slot < m_count; ++slot)
        delete m_nodes[slot];
}

bool OptionTable::addInt(int id, int owner, const QString& name, const QString& displayName,
                         const QString& group, const QString& description, const QString& step,
                         int defaultValue, unsigned flags)
{
    return add("addInt()", eInt, id, owner, name, displayName, group, description, step,
               QVariant(defaultValue), flags);
}

bool OptionTable::addDouble(int id, int owner, const QString& name, const QString& displayName,
                            const QString& group, const QString& description,
                            const QString& step, double defaultValue, unsigned flags)
{
    return add("addDouble()", eDouble, id, owner, name, displayName, group, description, step,
               QVariant(defaultValue), flags);
}

bool OptionTable::addBool(int id, int owner, const QString& name, const QString& displayName,
                          const QString& group, const QString& description, const QString& step,
                          bool defaultValue, unsigned flags)
{
    return add("addBool()", eBool, id, owner, name, displayName, group, description, step,
               QVariant(defaultValue), flags);
}

bool OptionTable::addString(int id, int owner, const QString& name, const QString& displayName,
                            const QString& group, const QString& description,
                            const QString& step, const QString& defaultValue, unsigned flags)
{
    return add("addString()", eString, id, owner, name, displayName, group, description, step,
               QVariant(defaultValue), flags);
}

bool OptionTable::addVariant(int id, int owner, const QString& name, const QString& displayName,
                             const QString& group, const QString& description,
                             const QString& step, const QVariant& defaultValue, unsigned flags)
{
    return add("addVariant()", eVariant, id, owner, name, displayName, group, description, step,
               defaultValue, flags);
}

bool OptionTable::add(const char* operation, int type, int id, int owner, const QString& name,
                      const QString& displayName, const QString& group,
                      const QString& description, const QString& step,
                      const QVariant& defaultValue, unsigned flags)
{
    if (m_count >= kMaxOptions) {
        qDebug("%s - no room left in the option table", operation);
        return false;
    }
    if (m_keyIndex.contains(packKey(id, owner)))
        qFatal("Tried to index the same option twice: %s", name.toLocal8Bit().constData());
    if (m_final)
        qFatal("Tried to add an index to a final table: %s", name.toLocal8Bit().constData());
    const bool nameTaken = owner == 0 ? m_ownerZeroNames.contains(name)
                                      : m_nameIndex.contains(NameKey{name, owner});
    if (nameTaken) {
        qDebug() << "Option group - " << group << " - already contains an option with name - "
                 << name;
        qDebug("  Option was not registered.");
        return false;
    }

    const int slot = m_count;
    m_nodes[slot] = new BaseNode{name,  displayName, group, description, step,
                                 flags, id,          owner, type,        defaultValue};
    m_keyIndex.insert(packKey(id, owner), slot);
    if (owner == 0 && id >= 0 && id < kDenseIdLimit) {
        const int oldSize = m_ownerZeroSlots.size();
        if (id >= oldSize) {
            m_ownerZeroSlots.resize(id + 1);
            std::fill(m_ownerZeroSlots.begin() + oldSize, m_ownerZeroSlots.end(), -1);
        }
        m_ownerZeroSlots[id] = slot;
    }
    if (owner == 0)
        m_ownerZeroNames.insert(name, id);
    else
        m_nameIndex.insert(NameKey{name, owner}, id);
    ++m_count;
    return true;
}

int OptionTable::lookUpSlow(int id, int owner) const
{
    if (id < 0 || owner < 0)
        qDebug() << "id or owner < in lookup" << id << owner;
    if (m_keyIndex.isEmpty())
        return -1;
    return m_keyIndex.value(packKey(id, owner), -1);
}

int OptionTable::idFromName(const QString& name, int owner) const
{
    if (owner == 0)
        return m_ownerZeroNames.value(name, -1);
    return m_nameIndex.value(NameKey{name, owner}, -1);
}

bool OptionTable::getIdGroup(int slot, int& id, int& owner) const
{
    const BaseNode* descriptor = node(slot);
    if (!descriptor)
        return false;
    id = descriptor->id;
    owner = descriptor->owner;
    return true;
}

QStringList OptionTable::properties() const
{
    QStringList names;
    names.reserve(m_count);
    for (int slot = 0; slot < m_count; ++slot)
        names.append(m_nodes[slot]->name);
    return names;
}

// Four runs of cells, each in slot order: bools (one byte), string and
// variant record offsets (4 bytes, from the first multiple of 4 above the
// bool count), ints (4 bytes), doubles (8 bytes, 8-aligned).
void OptionTable::layOut()
{
    int offset = 0;
    for (int slot = 0; slot < m_count; ++slot) {
        if (m_nodes[slot]->type == eBool)
            m_cellOffsets[slot] = offset++;
    }
    offset = (offset / 4 + 1) * 4;
    for (int slot = 0; slot < m_count; ++slot) {
        const int type = m_nodes[slot]->type;
        if (type == eString || type == eVariant) {
            m_cellOffsets[slot] = offset;
            offset += 4;
        }
    }
    for (int slot = 0; slot < m_count; ++slot) {
        if (m_nodes[slot]->type == eInt) {
            m_cellOffsets[slot] = offset;
            offset += 4;
        }
    }
    offset = (offset + 7) / 8 * 8;
    for (int slot = 0; slot < m_count; ++slot) {
        if (m_nodes[slot]->type == eDouble) {
            m_cellOffsets[slot] = offset;
            offset += 8;
        }
    }
    m_blockSize = offset;
}

bool OptionTable::finalize()
{
    if (m_final)
        qFatal("Tried to finalize a final table");
    layOut();
    m_final = true;
    m_ownerZeroNames.squeeze();
    m_nameIndex.squeeze();
    m_keyIndex.squeeze();

    m_defaultList = new BaseOptionList(this);
    for (int slot = 0; slot < m_count; ++slot) {
        const BaseNode* descriptor = m_nodes[slot];
        const QVariant& value = descriptor->defaultValue;
        switch (descriptor->type) {
        case eInt:
            m_defaultList->setInt(descriptor->id, descriptor->owner, value.toInt(), false);
            break;
        case eBool:
            m_defaultList->setBool(descriptor->id, descriptor->owner, value.toBool(), false);
            break;
        case eString:
            m_defaultList->setString(descriptor->id, descriptor->owner, value.toString(), false);
            break;
        case eVariant:
            m_defaultList->setVariant(descriptor->id, descriptor->owner, value, false);
            break;
        case eDouble:
            m_defaultList->setDouble(descriptor->id, descriptor->owner, value.toDouble(), false);
            break;
        }
    }
    return true;
}
