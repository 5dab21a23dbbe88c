// The dictionary of options: one descriptor per option, found by key
// (id, owner; owner 0 is built in) or by name and owner. Once final, the
// table fixes where every option list of the table keeps each value and owns
// the default list, which holds every option at its default.
//
// A table is filled and finalized on one thread during start-up; a final
// table is never changed, so any thread may read it without locking.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class BaseOptionList;

// Option flags: what the rest of the program does with an option. Bits 0x4
// and 0x80 occur on some options and select nothing; they are kept as given.
enum OptionFlag : unsigned {
    OptNoDefaults = 0x00002,    // never filled in from the default develop list
    OptInternal = 0x00008,      // bookkeeping, not a user setting
    OptNotLayered = 0x00800,    // only the base layer may hold it
    OptRendered = 0x01000,      // changes the rendered image
    OptGlobal = 0x02000,        // one value per version, kept in the base layer
    OptHidden = 0x04000,        // not offered in the copy-settings tree
    OptRenderedExtra = 0x08000, // counted like OptRendered for bulk changes
    OptMetadata = 0x10000,      // a metadata field, not a develop adjustment
    OptMultiValue = 0x20000,    // comma-separated values, merged on update
    OptBrowsable = 0x40000,     // offered by the metadata browser
    OptFromBaseLayer = 0x80000, // adjustment layers show the base layer's value
};

class OptionTable
{
public:
    // Type codes of the options (stored values and getType results).
    enum optionType : int {
        eInt = 1,
        eDouble = 2,
        eBool = 3,
        eString = 4,
        eVariant = 5,
    };

    static constexpr int kMaxOptions = 2048;

    // One option's definition; created by the add operations, never changed.
    struct BaseNode
    {
        QString name;        // the key within its owner; never translated
        QString displayName; // already translated
        QString group;       // already translated
        QString description; // tool tip, or the XMP path of a metadata option
        QString step;        // pipe step the option changes, or empty
        unsigned flags;
        int id;
        int owner;
        int type;            // optionType
        QVariant defaultValue;
    };

    OptionTable();
    ~OptionTable();
    OptionTable(const OptionTable&) = delete;
    OptionTable& operator=(const OptionTable&) = delete;

    // Each adds one descriptor and returns true. A full table or a name
    // already used by the owner is refused with a debug line (false); a key
    // already used, or any addition to a final table, is a programming error
    // that ends the program.
    bool addInt(int id, int owner, const QString& name, const QString& displayName,
                const QString& group, const QString& description, const QString& step,
                int defaultValue, unsigned flags);
    bool addDouble(int id, int owner, const QString& name, const QString& displayName,
                   const QString& group, const QString& description, const QString& step,
                   double defaultValue, unsigned flags);
    bool addBool(int id, int owner, const QString& name, const QString& displayName,
                 const QString& group, const QString& description, const QString& step,
                 bool defaultValue, unsigned flags);
    bool addString(int id, int owner, const QString& name, const QString& displayName,
                   const QString& group, const QString& description, const QString& step,
                   const QString& defaultValue, unsigned flags);
    bool addVariant(int id, int owner, const QString& name, const QString& displayName,
                    const QString& group, const QString& description, const QString& step,
                    const QVariant& defaultValue, unsigned flags);
    // The same, for callers that give each option a value size (the metadata
    // field table). Cells and records are sized by type, so the size is
    // accepted and not kept.
    bool addInt(int id, int owner, const QString& name, const QString& displayName,
                const QString& group, const QString& description, const QString& step,
                int defaultValue, int /*size*/, unsigned flags)
    {
        return addInt(id, owner, name, displayName, group, description, step, defaultValue,
                      flags);
    }
    bool addDouble(int id, int owner, const QString& name, const QString& displayName,
                   const QString& group, const QString& description, const QString& step,
                   double defaultValue, int /*size*/, unsigned flags)
    {
        return addDouble(id, owner, name, displayName, group, description, step, defaultValue,
                         flags);
    }
    bool addBool(int id, int owner, const QString& name, const QString& displayName,
                 const QString& group, const QString& description, const QString& step,
                 bool defaultValue, int /*size*/, unsigned flags)
    {
        return addBool(id, owner, name, displayName, group, description, step, defaultValue,
                       flags);
    }
    bool addString(int id, int owner, const QString& name, const QString& displayName,
                   const QString& group, const QString& description, const QString& step,
                   const QString& defaultValue, int /*size*/, unsigned flags)
    {
        return addString(id, owner, name, displayName, group, description, step, defaultValue,
                         flags);
    }
    bool addVariant(int id, int owner, const QString& name, const QString& displayName,
                    const QString& group, const QString& description, const QString& step,
                    const QVariant& defaultValue, int /*size*/, unsigned flags)
    {
        return addVariant(id, owner, name, displayName, group, description, step, defaultValue,
                          flags);
    }

    // Freezes the table, lays out the value block and builds the default
    // list. Finalizing twice ends the program.
    bool finalize();

    // The slot of a key, or -1.
    int lookUp(int id, int owner) const
    {
        if (owner == 0 && id >= 0 && id < m_ownerZeroSlots.size())
            return m_ownerZeroSlots.at(id);
        return lookUpSlow(id, owner);
    }
    // The id of a name under an owner, or -1. Names are case-sensitive.
    int idFromName(const QString& name, int owner) const;
    // The key of a slot; false (outputs untouched) for a slot without one.
    bool getIdGroup(int slot, int& id, int& owner) const;

    BaseOptionList* defaultList() const { return m_defaultList; }
    const BaseOptionList* constDefaultList() const { return m_defaultList; }
    int staticBlockSize() const { return m_blockSize; }
    // The option names in slot order.
    QStringList properties() const;

    // Slots 0 .. count() - 1 hold descriptors, in the order they were added.
    int count() const { return m_count; }
    const BaseNode* node(int slot) const
    {
        return slot >= 0 && slot < m_count ? m_nodes[slot] : nullptr;
    }
    // Byte offset of a slot's cell in a list's value block; -1 before finalize.
    int cellOffset(int slot) const { return m_cellOffsets[slot]; }
    bool isFinal() const { return m_final; }

private:
    struct NameKey
    {
        QString name;
        int owner;
        bool operator==(const NameKey& other) const
        {
            return owner == other.owner && name == other.name;
        }
    };
    friend uint qHash(const NameKey& key, uint seed);

    static quint64 packKey(int id, int owner)
    {
        return (quint64(quint32(id)) << 32) | quint32(owner);
    }

    bool add(const char* operation, int type, int id, int owner, const QString& name,
             const QString& displayName, const QString& group, const QString& description,
             const QString& step, const QVariant& defaultValue, unsigned flags);
    int lookUpSlow(int id, int owner) const;
    void layOut();

    BaseNode* m_nodes[kMaxOptions];
    int m_count = 0;
    QHash<quint64, int> m_keyIndex;
    // Built-in options have small dense ids: they are found by direct index.
    QVector<int> m_ownerZeroSlots;
    // Names of built-in options are looked up without building a key.
    QHash<QString, int> m_ownerZeroNames;
    QHash<NameKey, int> m_nameIndex;
    bool m_final = false;
    int m_cellOffsets[kMaxOptions];
    int m_blockSize = 0;
    BaseOptionList* m_defaultList = nullptr;
};
