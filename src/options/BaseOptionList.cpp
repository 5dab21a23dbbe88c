#include "options/BaseOptionList.h"

#include "options/Array2D.h"
#include "options/VariantToString.h"

#include <QDataStream>
#include <QtEndian>

#include <climits>
#include <cstdlib>
#include <functional>
#include <new>
#include <set>

namespace {

int presenceBytes(const OptionTable* table)
{
    return table->count() / 8 + 1;
}

// Eight presence bytes from byte on, in slot order; bytes past the end read 0.
quint64 presenceWord(const quint8* present, int byte, int bytes)
{
    if (bytes - byte >= 8)
        return qFromLittleEndian<quint64>(present + byte);
    quint64 bits = 0;
    for (int tail = bytes - byte - 1; tail >= 0; --tail)
        bits = bits << 8 | present[byte + tail];
    return bits;
}

// The presence bits padded to whole eight-byte words. The padding stays 0
// (lists start zeroed, copies copy it, nothing sets it), so whole-list
// presence operations run word by word with no tail.
int presenceWords(const OptionTable* table)
{
    return (presenceBytes(table) + 7) / 8;
}

int fixedSizeOf(const OptionTable* table)
{
    return (table->staticBlockSize() + presenceWords(table) * 8 + 7) / 8 * 8;
}

int cellSize(int type)
{
    switch (type) {
    case OptionTable::eBool:
        return 1;
    case OptionTable::eDouble:
        return 8;
    default:
        return 4;
    }
}

} // namespace

// ---- construction, copying, storage ----

BaseOptionList::BaseOptionList() : m_proxy(this) {}

BaseOptionList::BaseOptionList(OptionTable* table) : m_proxy(this)
{
    init(table);
}

BaseOptionList::BaseOptionList(const BaseOptionList& other) : m_proxy(this)
{
    init(other);
}

BaseOptionList::~BaseOptionList()
{
    release();
}

BaseOptionList& BaseOptionList::operator=(const BaseOptionList& other)
{
    if (this != &other)
        init(other);
    return *this;
}

void BaseOptionList::init(OptionTable* table)
{
    if (!table)
        return;
    // The cell layout exists only once the table is final.
    if (!table->isFinal())
        qFatal("Option list created for an option table that is not final");
    release();
    m_table = table;
    allocate(fixedSizeOf(table), kAreaStep, true);
}

void BaseOptionList::init(const BaseOptionList& other)
{
    if (this == &other)
        return;
    if (!m_table)
        m_table = other.m_table;
    if (!sameLayout(other)) {
        qWarning("BaseOptionList: copy between lists of different option tables refused");
        return;
    }
    release();
    if (!other.hasStorage())
        return;
    m_areaUsed = other.m_areaUsed;
    allocate(other.m_fixedSize, other.m_areaCapacity, false);
    // The area follows the fixed part, so one copy takes cells, presence and records.
    std::memcpy(m_block, other.m_block, size_t(m_fixedSize) + size_t(m_areaUsed));
}

bool BaseOptionList::sameLayout(const BaseOptionList& other) const
{
    if (!other.m_table || other.m_table == m_table)
        return true;
    return m_table->count() == other.m_table->count()
        && m_table->staticBlockSize() == other.m_table->staticBlockSize();
}

void BaseOptionList::allocate(int fixedSize, int capacity, bool zeroed)
{
    const size_t bytes = size_t(fixedSize) + size_t(capacity);
    void* memory = zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
    if (!memory)
        throw std::bad_alloc();
    m_block = static_cast<char*>(memory);
    m_fixedSize = fixedSize;
    m_present = reinterpret_cast<quint8*>(m_block + m_table->staticBlockSize());
    m_area = m_block + fixedSize;
    m_areaCapacity = capacity;
    if (zeroed)
        m_areaUsed = 0;
}

void BaseOptionList::release()
{
    std::free(m_block);
    m_block = nullptr;
    m_present = nullptr;
    m_area = nullptr;
    m_fixedSize = 0;
    m_areaCapacity = 0;
    m_areaUsed = 0;
}

// Grows the area so that a record of length bytes fits: by the smallest
// multiple of 4096 above the record's size. bytes may point into the area
// itself and is moved along with it.
bool BaseOptionList::growArea(int length, const char*& bytes)
{
    const qint64 step = (qint64(length) + 4) / kAreaStep * kAreaStep + kAreaStep;
    const qint64 capacity = qint64(m_areaCapacity) + step;
    if (capacity + m_fixedSize > INT_MAX) {
        qWarning("BaseOptionList: a value of %d bytes does not fit into an option list", length);
        return false;
    }
    const std::less<const char*> before;
    const bool inside = !before(bytes, m_area) && before(bytes, m_area + m_areaCapacity);
    const qptrdiff insideOffset = inside ? bytes - m_area : 0;

    void* memory = std::realloc(m_block, size_t(m_fixedSize) + size_t(capacity));
    if (!memory)
        throw std::bad_alloc();
    m_block = static_cast<char*>(memory);
    m_present = reinterpret_cast<quint8*>(m_block + m_table->staticBlockSize());
    m_area = m_block + m_fixedSize;
    m_areaCapacity = int(capacity);
    if (inside)
        bytes = m_area + insideOffset;
    return true;
}

OptionTable* BaseOptionList::table() const
{
    return m_table;
}

const OptionTable* BaseOptionList::constTable() const
{
    return m_table;
}

// ---- records of the variable area ----

bool BaseOptionList::record(int slot, const char*& bytes, int& length) const
{
    const qint32 offset = cell<qint32>(slot);
    if (offset < 0 || qint64(offset) + 4 > m_areaUsed)
        return false;
    qint32 size = 0;
    std::memcpy(&size, m_area + offset, 4);
    if (size < 0 || qint64(offset) + 4 + size > m_areaUsed)
        return false;
    bytes = m_area + offset + 4;
    length = size;
    return true;
}

QString BaseOptionList::stringAt(int slot) const
{
    const char* bytes = nullptr;
    int length = 0;
    if (!record(slot, bytes, length))
        return QString();
    QString text(length / 2, Qt::Uninitialized);
    std::memcpy(text.data(), bytes, size_t(length / 2) * 2);
    return text;
}

QVariant BaseOptionList::variantAt(int slot) const
{
    const char* bytes = nullptr;
    int length = 0;
    if (!record(slot, bytes, length) || length < 4)
        return QVariant();
    // The record starts with the value's type; the stream names it again.
    const QByteArray streamed = QByteArray::fromRawData(bytes + 4, length - 4);
    QDataStream stream(streamed);
    QVariant value;
    stream >> value;
    return value;
}

bool BaseOptionList::setVariableBytes(int slot, const char* bytes, int length, bool flag)
{
    if (!hasStorage() || slot < 0 || slot >= m_table->count() || length < 0)
        return false;
    if (qint64(m_areaUsed) + length + 4 > m_areaCapacity && !growArea(length, bytes))
        return false;
    const qint32 size = length;
    std::memcpy(m_area + m_areaUsed, &size, 4);
    if (length > 0)
        std::memmove(m_area + m_areaUsed + 4, bytes, size_t(length));
    setCell<qint32>(slot, m_areaUsed);
    m_areaUsed += length + 4;
    setPresent(slot, !flag);
    return true;
}

// ---- values by key ----

int BaseOptionList::getInt(int id, int owner, bool& ok) const
{
    const int slot = slotOf(id, owner);
    ok = false;
    if (slot < 0 || m_table->node(slot)->type != OptionTable::eInt)
        return 0;
    if (isPresent(slot) || isDefaultList()) {
        ok = true;
        return cell<qint32>(slot);
    }
    return m_table->constDefaultList()->cell<qint32>(slot);
}

double BaseOptionList::getDouble(int id, int owner, bool& ok) const
{
    const int slot = slotOf(id, owner);
    ok = false;
    if (slot < 0 || m_table->node(slot)->type != OptionTable::eDouble)
        return 0.0;
    if (isPresent(slot) || isDefaultList()) {
        ok = true;
        return cell<double>(slot);
    }
    return m_table->constDefaultList()->cell<double>(slot);
}

bool BaseOptionList::getBool(int id, int owner, bool& ok) const
{
    const int slot = slotOf(id, owner);
    ok = false;
    if (slot < 0 || m_table->node(slot)->type != OptionTable::eBool)
        return false;
    if (isPresent(slot) || isDefaultList()) {
        ok = true;
        return cell<quint8>(slot) != 0;
    }
    return m_table->constDefaultList()->cell<quint8>(slot) != 0;
}

BString BaseOptionList::getString(int id, int owner, bool& ok) const
{
    return BString(getText(id, owner, ok));
}

QString BaseOptionList::getText(int id, int owner, bool& ok) const
{
    const int slot = slotOf(id, owner);
    ok = false;
    if (slot < 0 || m_table->node(slot)->type != OptionTable::eString)
        return QString();
    if (isPresent(slot) || isDefaultList()) {
        ok = true;
        return stringAt(slot);
    }
    return m_table->constDefaultList()->stringAt(slot);
}

QVariant BaseOptionList::getVariant(int id, int owner, bool& ok) const
{
    const int slot = slotOf(id, owner);
    ok = false;
    if (slot < 0 || m_table->node(slot)->type != OptionTable::eVariant)
        return QVariant();
    if (isPresent(slot) || isDefaultList()) {
        ok = true;
        return variantAt(slot);
    }
    return m_table->constDefaultList()->variantAt(slot);
}

QString BaseOptionList::currentString(int slot) const
{
    if (isPresent(slot) || isDefaultList())
        return stringAt(slot);
    return m_table->constDefaultList()->stringAt(slot);
}

bool BaseOptionList::setInt(int id, int owner, int value, bool flag)
{
    const int slot = slotOf(id, owner);
    if (slot < 0 || m_table->node(slot)->type != OptionTable::eInt)
        return false;
    setCell<qint32>(slot, value);
    setPresent(slot, !flag);
    return true;
}

bool BaseOptionList::setDouble(int id, int owner, double value, bool flag)
{
    const int slot = slotOf(id, owner);
    if (slot < 0 || m_table->node(slot)->type != OptionTable::eDouble)
        return false;
    setCell<double>(slot, value);
    setPresent(slot, !flag);
    return true;
}

bool BaseOptionList::setBool(int id, int owner, bool value, bool flag)
{
    const int slot = slotOf(id, owner);
    if (slot < 0 || m_table->node(slot)->type != OptionTable::eBool)
        return false;
    setCell<quint8>(slot, value ? 1 : 0);
    setPresent(slot, !flag);
    return true;
}

bool BaseOptionList::setString(int id, int owner, const QString& value, bool flag)
{
    const int slot = slotOf(id, owner);
    if (slot < 0 || m_table->node(slot)->type != OptionTable::eString)
        return false;
    int units = value.indexOf(QChar(0));
    if (units < 0)
        units = value.size();
    if (qint64(units) * 2 > INT_MAX - 4)
        return false;
    return setVariableBytes(slot, reinterpret_cast<const char*>(value.utf16()), units * 2, flag);
}

bool BaseOptionList::setVariant(int id, int owner, const QVariant& value, bool flag)
{
    const int slot = slotOf(id, owner);
    if (slot < 0 || m_table->node(slot)->type != OptionTable::eVariant)
        return false;
    QByteArray bytes;
    const qint32 type = value.type();
    bytes.append(reinterpret_cast<const char*>(&type), sizeof(type));
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly | QIODevice::Append);
        stream << value;
        if (stream.status() != QDataStream::Ok)
            return false;
    }
    return setVariableBytes(slot, bytes.constData(), bytes.size(), flag);
}

// ---- presence ----

bool BaseOptionList::contains(int id, int owner) const
{
    const int slot = slotOf(id, owner);
    return slot >= 0 && isPresent(slot);
}

bool BaseOptionList::add(int id, int owner)
{
    return add(slotOf(id, owner));
}

bool BaseOptionList::add(int slot)
{
    if (!hasStorage() || slot < 0 || slot >= m_table->count())
        return false;
    setPresent(slot, true);
    return true;
}

bool BaseOptionList::clear(int id, int owner)
{
    const int slot = slotOf(id, owner);
    if (slot < 0 || !isPresent(slot))
        return false;
    setPresent(slot, false);
    return true;
}

void BaseOptionList::clearAll()
{
    if (hasStorage())
        std::memset(m_present, 0, size_t(presenceBytes(m_table)));
}

int BaseOptionList::count() const
{
    if (!hasStorage())
        return 0;
    int present = 0;
    const int bytes = presenceBytes(m_table);
    for (int i = 0; i < bytes; ++i)
        present += qPopulationCount(m_present[i]);
    return present;
}

// ---- descriptor queries ----

int BaseOptionList::getType(int id, int owner, bool& ok) const
{
    const OptionTable::BaseNode* descriptor = m_table ? m_table->node(m_table->lookUp(id, owner)) : nullptr;
    ok = descriptor != nullptr;
    return descriptor ? descriptor->type : 0;
}

QString BaseOptionList::getName(int id, int owner) const
{
    const OptionTable::BaseNode* descriptor = m_table ? m_table->node(m_table->lookUp(id, owner)) : nullptr;
    return descriptor ? descriptor->name : QString();
}

QString BaseOptionList::getDisplayName(int id, int owner) const
{
    if (id < 0 || !m_table)
        return QString();
    const OptionTable::BaseNode* descriptor = m_table->node(m_table->lookUp(id, owner));
    return descriptor ? descriptor->displayName : QString();
}

QString BaseOptionList::getGroup(int id, int owner) const
{
    if (id < 0 || !m_table)
        return QString();
    const OptionTable::BaseNode* descriptor = m_table->node(m_table->lookUp(id, owner));
    return descriptor ? descriptor->group : QString();
}

QString BaseOptionList::getDescription(int id, int owner, bool& ok) const
{
    if (id < 0 || !m_table)
        return QString();
    const OptionTable::BaseNode* descriptor = m_table->node(m_table->lookUp(id, owner));
    ok = descriptor != nullptr;
    return descriptor ? descriptor->description : QString();
}

bool BaseOptionList::layered(int id, int owner) const
{
    const OptionTable::BaseNode* descriptor = m_table ? m_table->node(m_table->lookUp(id, owner)) : nullptr;
    return !descriptor || !(descriptor->flags & OptNotLayered);
}

bool BaseOptionList::global(int id, int owner) const
{
    const OptionTable::BaseNode* descriptor = m_table ? m_table->node(m_table->lookUp(id, owner)) : nullptr;
    return descriptor && (descriptor->flags & OptGlobal);
}

bool BaseOptionList::isVariableSize(int id, int owner) const
{
    bool ok = false;
    const int type = getType(id, owner, ok);
    return type == OptionTable::eString || type == OptionTable::eVariant;
}

QStringList BaseOptionList::properties() const
{
    return m_table ? m_table->properties() : QStringList();
}

// ---- layering ----

int BaseOptionList::slotIn(const BaseOptionList& other, int slot) const
{
    if (!other.hasStorage())
        return -1;
    if (other.m_table == m_table)
        return slot;
    const OptionTable::BaseNode* mine = m_table->node(slot);
    const OptionTable::BaseNode* theirs = other.m_table->node(slot);
    // Tables built side by side (default and zero table) share their slotCount.
    if (theirs && theirs->id == mine->id && theirs->owner == mine->owner)
        return theirs->type == mine->type ? slot : -1;
    const int otherSlot = other.m_table->lookUp(mine->id, mine->owner);
    if (otherSlot < 0 || other.m_table->node(otherSlot)->type != mine->type)
        return -1;
    return otherSlot;
}

// Copies the option's own value in other (same type) into the slot here,
// present. Records are copied byte for byte.
void BaseOptionList::copyValue(const BaseOptionList& other, int otherSlot, int slot)
{
    const int type = m_table->node(slot)->type;
    if (type == OptionTable::eString || type == OptionTable::eVariant) {
        const char* bytes = nullptr;
        int length = 0;
        if (other.record(otherSlot, bytes, length)) {
            setVariableBytes(slot, bytes, length, false);
        } else {
            // A cell without a record reads as an empty value.
            setVariableBytes(slot, nullptr, 0, false);
        }
        return;
    }
    std::memcpy(m_block + m_table->cellOffset(slot),
                other.m_block + other.m_table->cellOffset(otherSlot), size_t(cellSize(type)));
    setPresent(slot, true);
}

void BaseOptionList::update(const BaseOptionList* other, bool merge)
{
    if (!other || !hasStorage() || !other->hasStorage())
        return;
    if (other->m_table == m_table) {
        // Changes are sparse: visit only the options other holds, eight
        // presence bytes at a time so that empty stretches cost one test.
        const int bytes = presenceBytes(m_table);
        for (int byte = 0; byte < bytes; byte += 8) {
            for (quint64 bits = presenceWord(other->m_present, byte, bytes); bits; bits &= bits - 1) {
                const int slot = byte * 8 + qCountTrailingZeroBits(bits);
                updateSlot(*other, slot, slot, merge);
            }
        }
        return;
    }
    const int slotCount = m_table->count();
    for (int slot = 0; slot < slotCount; ++slot) {
        const int otherSlot = slotIn(*other, slot);
        if (otherSlot >= 0 && other->isPresent(otherSlot))
            updateSlot(*other, otherSlot, slot, merge);
    }
}

void BaseOptionList::updateSlot(const BaseOptionList& other, int otherSlot, int slot, bool merge)
{
    const OptionTable::BaseNode* descriptor = m_table->node(slot);
    if (merge && descriptor->type == OptionTable::eString && (descriptor->flags & OptMultiValue))
        mergeMultiValue(slot, other.stringAt(otherSlot));
    else
        copyValue(other, otherSlot, slot);
}

// Lays a comma list over the current one: "--" empties it (and cancels the
// removals), "-x" removes x, other entries are added; the result is sorted
// and free of duplicates.
void BaseOptionList::mergeMultiValue(int slot, const QString& incoming)
{
    const QStringList current = currentString(slot).split(QLatin1Char(','), Qt::SkipEmptyParts);
    std::set<QString> entries(current.begin(), current.end());
    const QStringList changes = incoming.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QString clearAllEntries = QStringLiteral("--");
    if (changes.contains(clearAllEntries)) {
        entries.clear();
    } else {
        for (const QString& change : changes) {
            if (change.startsWith(QLatin1Char('-')))
                entries.erase(change.mid(1));
        }
    }
    for (const QString& change : changes) {
        if (change != clearAllEntries && !change.startsWith(QLatin1Char('-')))
            entries.insert(change);
    }
    QStringList merged;
    merged.reserve(int(entries.size()));
    for (const QString& entry : entries)
        merged.append(entry);
    const OptionTable::BaseNode* descriptor = m_table->node(slot);
    setString(descriptor->id, descriptor->owner, merged.join(QLatin1Char(',')), false);
}

void BaseOptionList::removeUpdate(const BaseOptionList* other)
{
    if (!other || !hasStorage() || !other->hasStorage())
        return;
    if (other->m_table == m_table) {
        const int bytes = presenceBytes(m_table);
        for (int byte = 0; byte < bytes; ++byte)
            m_present[byte] &= quint8(~other->m_present[byte]);
        return;
    }
    const int slotCount = m_table->count();
    for (int slot = 0; slot < slotCount; ++slot) {
        const int otherSlot = slotIn(*other, slot);
        if (otherSlot >= 0 && other->isPresent(otherSlot))
            setPresent(slot, false);
    }
}

void BaseOptionList::addPresence(const BaseOptionList& other)
{
    if (!hasStorage() || !other.hasStorage())
        return;
    if (other.m_table == m_table) {
        // Local pointers: stores through m_present could alias the members.
        quint8* const mine = m_present;
        const quint8* const theirs = other.m_present;
        const int bytes = presenceWords(m_table) * 8;
        for (int byte = 0; byte < bytes; byte += 8)
            qToUnaligned(qFromUnaligned<quint64>(mine + byte) | qFromUnaligned<quint64>(theirs + byte), mine + byte);
        return;
    }
    const int slotCount = m_table->count();
    for (int slot = 0; slot < slotCount; ++slot) {
        const int otherSlot = slotIn(other, slot);
        if (otherSlot >= 0 && other.isPresent(otherSlot))
            setPresent(slot, true);
    }
}

bool BaseOptionList::holdsAnyOf(const BaseOptionList& mask) const
{
    if (!hasStorage() || !mask.hasStorage())
        return false;
    if (mask.m_table == m_table) {
        // No early exit: the loop runs branch-free over a few dozen words.
        const quint8* const mine = m_present;
        const quint8* const masked = mask.m_present;
        const int bytes = presenceWords(m_table) * 8;
        quint64 common = 0;
        for (int byte = 0; byte < bytes; byte += 8)
            common |= qFromUnaligned<quint64>(mine + byte) & qFromUnaligned<quint64>(masked + byte);
        return common != 0;
    }
    const int slotCount = m_table->count();
    for (int slot = 0; slot < slotCount; ++slot) {
        const int maskSlot = slotIn(mask, slot);
        if (maskSlot >= 0 && mask.isPresent(maskSlot) && isPresent(slot))
            return true;
    }
    return false;
}

void BaseOptionList::copyOption(const BaseOptionList* source, int id, int owner)
{
    bool ok = false;
    const int type = source ? getType(id, owner, ok) : 0;
    switch (type) {
    case OptionTable::eInt:
        setInt(id, owner, source->getInt(id, owner, ok), false);
        break;
    case OptionTable::eDouble:
        setDouble(id, owner, source->getDouble(id, owner, ok), false);
        break;
    case OptionTable::eBool:
        setBool(id, owner, source->getBool(id, owner, ok), false);
        break;
    case OptionTable::eString:
        setString(id, owner, source->getString(id, owner, ok).toQString(), false);
        break;
    case OptionTable::eVariant:
        setVariant(id, owner, source->getVariant(id, owner, ok), false);
        break;
    default:
        break;
    }
}

// ---- queries over the present options ----

void BaseOptionList::flagsPresent(unsigned& any, unsigned& none) const
{
    any = 0;
    const int slotCount = hasStorage() ? m_table->count() : 0;
    for (int slot = 0; slot < slotCount; ++slot) {
        if (isPresent(slot))
            any |= m_table->node(slot)->flags;
    }
    none = 0x7FFFFFFu & ~any;
}

bool BaseOptionList::groupPresent(const QString& group, int) const
{
    const int slotCount = hasStorage() ? m_table->count() : 0;
    for (int slot = 0; slot < slotCount; ++slot) {
        if (isPresent(slot) && m_table->node(slot)->group == group)
            return true;
    }
    return false;
}

QList<QString> BaseOptionList::filtersPresent() const
{
    QStringList steps;
    const int slotCount = hasStorage() ? m_table->count() : 0;
    for (int slot = 0; slot < slotCount; ++slot) {
        if (!isPresent(slot))
            continue;
        const QString& step = m_table->node(slot)->step;
        if (!step.isEmpty())
            steps.append(step);
    }
    steps.sort();
    steps.removeDuplicates();
    return steps;
}

// ---- name-keyed forms ----

int BaseOptionList::idFromName(const QString& name, int owner) const
{
    return m_table ? m_table->idFromName(name, owner) : -1;
}

int BaseOptionList::getInt(const QString& name) const
{
    bool ok = false;
    return getInt(idFromName(name, 0), 0, ok);
}

int BaseOptionList::getInt(const QString& name, int owner, bool& ok) const
{
    return getInt(idFromName(name, owner), owner, ok);
}

double BaseOptionList::getDouble(const QString& name) const
{
    bool ok = false;
    return getDouble(idFromName(name, 0), 0, ok);
}

double BaseOptionList::getDouble(const QString& name, int owner, bool& ok) const
{
    return getDouble(idFromName(name, owner), owner, ok);
}

bool BaseOptionList::getBool(const QString& name) const
{
    bool ok = false;
    return getBool(idFromName(name, 0), 0, ok);
}

bool BaseOptionList::getBool(const QString& name, int owner, bool& ok) const
{
    return getBool(idFromName(name, owner), owner, ok);
}

BString BaseOptionList::getString(const QString& name) const
{
    bool ok = false;
    return getString(idFromName(name, 0), 0, ok);
}

BString BaseOptionList::getString(const QString& name, int owner, bool& ok) const
{
    return getString(idFromName(name, owner), owner, ok);
}

QVariant BaseOptionList::getVariant(const QString& name) const
{
    bool ok = false;
    return getVariant(idFromName(name, 0), 0, ok);
}

QVariant BaseOptionList::getVariant(const QString& name, int owner, bool& ok) const
{
    return getVariant(idFromName(name, owner), owner, ok);
}

QString BaseOptionList::getDescription(const QString& name) const
{
    bool ok = false;
    return getDescription(idFromName(name, 0), 0, ok);
}

QString BaseOptionList::getDescription(const QString& name, int owner, bool& ok) const
{
    return getDescription(idFromName(name, owner), owner, ok);
}

int BaseOptionList::getType(const QString& name) const
{
    bool ok = false;
    return getType(idFromName(name, 0), 0, ok);
}

int BaseOptionList::getType(const QString& name, int owner, bool& ok) const
{
    return getType(idFromName(name, owner), owner, ok);
}

QString BaseOptionList::getDisplayName(const QString& name, int owner) const
{
    return getDisplayName(idFromName(name, owner), owner);
}

QString BaseOptionList::groupName(const QString& name, int owner) const
{
    return getGroup(idFromName(name, owner), owner);
}

bool BaseOptionList::setInt(const QString& name, int owner, int value)
{
    return setInt(idFromName(name, owner), owner, value, false);
}

bool BaseOptionList::setDouble(const QString& name, int owner, double value)
{
    return setDouble(idFromName(name, owner), owner, value, false);
}

bool BaseOptionList::setBool(const QString& name, int owner, bool value)
{
    return setBool(idFromName(name, owner), owner, value, false);
}

bool BaseOptionList::setString(const QString& name, int owner, const QString& value)
{
    return setString(idFromName(name, owner), owner, value, false);
}

bool BaseOptionList::setVariant(const QString& name, int owner, const QVariant& value)
{
    return setVariant(idFromName(name, owner), owner, value, false);
}

bool BaseOptionList::contains(const QString& name, int owner) const
{
    const int id = idFromName(name, owner);
    return id >= 0 && contains(id, owner);
}

bool BaseOptionList::holdsStoredDefault(const QString& name, int owner) const
{
    const int id = idFromName(name, owner);
    const BaseOptionList* defaults = m_table ? m_table->constDefaultList() : nullptr;
    if (id < 0 || !defaults || !contains(id, owner))
        return false;
    bool held = false;
    bool stored = false;
    return getString(id, owner, held).toQString() == defaults->getString(id, owner, stored).toQString();
}

bool BaseOptionList::clear(const QString& name, int owner)
{
    return clear(idFromName(name, owner), owner);
}

// ---- 2-D array value types ----

void BaseOptionList::registerArrayTypes()
{
    static const bool registered = [] {
        int2Array::s_vtype = qRegisterMetaType<int2Array>("int2Array");
        qRegisterMetaTypeStreamOperators<int2Array>("int2Array");
        registerVariantToStringFunction(int2Array::s_vtype, &BaseOptionList::myVarToString);

        float2Array::s_vtype = qRegisterMetaType<float2Array>("float2Array");
        qRegisterMetaTypeStreamOperators<float2Array>("float2Array");
        registerVariantToStringFunction(float2Array::s_vtype, &BaseOptionList::myVarToString);

        // A second name of the same type, with the same id and operators.
        double2Array::s_vtype = qRegisterMetaType<double2Array>("double2Array");
        qRegisterMetaTypeStreamOperators<double2Array>("double2Array");
        registerVariantToStringFunction(double2Array::s_vtype, &BaseOptionList::myVarToString);
        return true;
    }();
    Q_UNUSED(registered);
}

QString BaseOptionList::myVarToString(const QVariant& value)
{
    const int type = value.userType();
    if (type == qMetaTypeId<int2Array>())
        return value.value<int2Array>().toString();
    if (type == qMetaTypeId<float2Array>())
        return value.value<float2Array>().toString();
    qDebug("Unknown variant in strieng func");
    return QString();
}

QString BaseOptionList::makeIntArrayString(const int2Array& array, const char* separator)
{
    const QString rowSeparator = QString::fromLatin1(separator);
    QString text;
    for (int col = 0; col < array.cols; ++col) {
        if (col > 0)
            text += QLatin1String(", ");
        for (int row = 0; row < array.rows; ++row) {
            if (row > 0)
                text += rowSeparator;
            text += QString::number(array.get(col, row));
        }
    }
    return text;
}

QVariant BaseOptionList::makeFloatArrayFromString(const QString& text, const char* separator)
{
    const QStringList pieces = text.split(QString::fromLatin1(separator));
    // Like every array count, the row count keeps the low 16 bits.
    float2Array array(quint16(pieces.size()), 1);
    for (int row = 0; row < array.rows; ++row) {
        const QStringList parts = pieces.at(row).split(QLatin1Char('/'));
        const int numerator = parts.at(0).toInt();
        const int denominator = parts.size() > 1 ? parts.at(1).toInt() : 0;
        const float quotient = denominator == 0 ? 0.0f : float(numerator) / float(denominator);
        array.set(0, row, quotient);
    }
    return QVariant::fromValue(array);
}

bool BaseOptionList::convertStringToFloatArray(const char* sourceName, const char* targetName)
{
    const QString source = QString::fromLatin1(sourceName);
    if (!contains(source, 0))
        return false;
    const QStringList pieces = getString(source).toQString().split(QLatin1Char(','));
    float2Array array(quint16(pieces.size()), 1);
    for (int row = 0; row < array.rows; ++row) {
        const QStringList parts = pieces.at(row).split(QLatin1Char('/'));
        bool readDenominator = false;
        const double denominator = parts.size() == 2 ? parts.at(1).toDouble(&readDenominator) : 0.0;
        const bool fraction = readDenominator && denominator != 0.0;
        array.set(0, row, fraction ? parts.at(0).toDouble() / denominator : 1.0);
    }
    setVariant(QString::fromLatin1(targetName), 0, QVariant::fromValue(array));
    return true;
}

// ---- debug dump ----

namespace {

const char* const kDumpHeader = "------- Option List -------------------------------------";
const char* const kDumpFooter = "---------------------------------------------------------\n\n";

// The value of a present option as dump text; false for one that cannot be read.
bool dumpValue(const BaseOptionList& list, const OptionTable::BaseNode& descriptor,
               QString& text)
{
    bool ok = false;
    QVariant value;
    switch (descriptor.type) {
    case OptionTable::eInt:
        value = list.getInt(descriptor.id, descriptor.owner, ok);
        break;
    case OptionTable::eDouble:
        value = list.getDouble(descriptor.id, descriptor.owner, ok);
        break;
    case OptionTable::eBool:
        value = list.getBool(descriptor.id, descriptor.owner, ok);
        break;
    case OptionTable::eString:
        value = list.getString(descriptor.id, descriptor.owner, ok).toQString();
        break;
    case OptionTable::eVariant: {
        value = list.getVariant(descriptor.id, descriptor.owner, ok);
        const QByteArray typeName = value.typeName();
        if (typeName == "int2Array")
            value = value.value<int2Array>().toString();
        else if (typeName == "float2Array")
            value = value.value<float2Array>().toString();
        break;
    }
    default:
        return false;
    }
    text = value.toString();
    return ok;
}

} // namespace

void BaseOptionList::printOptions()
{
    qDebug() << kDumpHeader;
    const int slotCount = hasStorage() ? m_table->count() : 0;
    for (int slot = 0; slot < slotCount; ++slot) {
        const OptionTable::BaseNode& descriptor = *m_table->node(slot);
        QString value;
        if (!isPresent(slot) || !dumpValue(*this, descriptor, value))
            continue;
        qDebug() << "ID: " << descriptor.id << "\tName: " << descriptor.name << "\tGroup: "
                 << descriptor.group << "\tValue: " << value;
    }
    qDebug() << kDumpFooter;
}

QDebug operator<<(QDebug debug, BaseOptionList& list)
{
    debug << kDumpHeader;
    const int slotCount = list.hasStorage() ? list.m_table->count() : 0;
    for (int slot = 0; slot < slotCount; ++slot) {
        const OptionTable::BaseNode& descriptor = *list.m_table->node(slot);
        QString value;
        if (!list.isPresent(slot) || !dumpValue(list, descriptor, value))
            continue;
        debug << "ID: " << descriptor.id << "\tName: " << descriptor.name << "\tGroup: "
              << descriptor.group << "\tValue: " << value << "\n";
    }
    debug << kDumpFooter;
    return debug;
}
