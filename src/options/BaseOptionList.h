// Values for the options of one option table. A list holds a presence bit
// per option and, for the options it holds, a value; reading an option the
// list does not hold gives the option's default from the table's default
// list. So a list serves both as a complete set of settings and as a sparse
// set of changes laid over another list with update().
//
// Storage is one flat allocation: the value block (the table's fixed cell
// layout), the presence bits, then the variable area where string and variant
// values are appended as records (a 32-bit byte length, then the bytes). A
// copy is one allocation and one block copy; only strings and variants grow
// the area, in whole multiples of 4096 bytes. Replaced records stay in the
// area until the list is destroyed.
//
// A list has no lock: many threads may read it while none changes it.
#pragma once

#include "core/base/BString.h"
#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"
#include "options/Array2D.h"
#include "options/OptionTable.h"
#include "options/PluginOptionListImpl.h"

#include <QDebug>
#include <QList>
#include <QVector>
#include <QString>
#include <QVariant>

#include <cstring>

struct PreservedXmpOptions;
struct XmpOptionField;

class BaseOptionList
{
public:
    // A list without table and storage; init() attaches them.
    BaseOptionList();
    // A list of a final table holding no option: all cells 0.
    explicit BaseOptionList(OptionTable* table);
    BaseOptionList(const BaseOptionList& other);
    virtual ~BaseOptionList();

    // Copies values, presence and the variable area; two lists never share
    // storage. The list keeps its own table.
    BaseOptionList& operator=(const BaseOptionList& other);
    void init(OptionTable* table);
    void init(const BaseOptionList& other);

    virtual OptionTable* table() const;
    virtual const OptionTable* constTable() const;

    // The view through which plug-ins read and change this list.
    PluginOptionList_0* proxy() { return &m_proxy; }

    // Registers int2Array, float2Array and its second name double2Array
    // with the meta-type system, their stream operators and their text
    // function. Safe to call more than once.
    static void registerArrayTypes();
    // The text form of an int2Array or float2Array variant.
    static QString myVarToString(const QVariant& value);
    // The cells column after column: separator between the rows of a
    // column, ", " between columns (a 4 x 1 array and "." give 2.2.0.0).
    static QString makeIntArrayString(const int2Array& array, const char* separator);
    // An n x 1 float2Array of the fractions "num/den" between separators,
    // each divided in single precision; a zero or missing denominator gives 0.
    static QVariant makeFloatArrayFromString(const QString& text, const char* separator);
    // Stores into the variant option targetName an n x 1 float2Array of the
    // comma-separated fractions of the string option sourceName; a piece
    // that is not "a/b" with b non-zero gives 1.0. False when this list does
    // not hold sourceName.
    bool convertStringToFloatArray(const char* sourceName, const char* targetName);

    // Values by key. An absent option reads as its default with ok false;
    // an unknown key or a getter of another type gives the zero value.
    int getInt(int id, int owner, bool& ok) const;
    double getDouble(int id, int owner, bool& ok) const;
    bool getBool(int id, int owner, bool& ok) const;
    BString getString(int id, int owner, bool& ok) const;
    // The same text without the BString copy.
    QString getText(int id, int owner, bool& ok) const;
    QVariant getVariant(int id, int owner, bool& ok) const;

    // Store the value and make the option present; with flag true the value
    // is stored but the option stays absent until add(). False, and nothing
    // changed, for an unknown key or an option of another type.
    bool setInt(int id, int owner, int value, bool flag);
    bool setDouble(int id, int owner, double value, bool flag);
    bool setBool(int id, int owner, bool value, bool flag);
    // Stores the text up to its first U+0000.
    bool setString(int id, int owner, const QString& value, bool flag);
    bool setVariant(int id, int owner, const QVariant& value, bool flag);
    // Appends a record for the option in a slot and points its cell at it.
    bool setVariableBytes(int slot, const char* bytes, int length, bool flag);

    // Presence.
    bool contains(int id, int owner) const;
    bool contains(int slot) const
    {
        return m_table && slot >= 0 && slot < m_table->count() && isPresent(slot);
    }
    // Makes the option present with whatever its cell holds.
    bool add(int id, int owner);
    bool add(int slot);
    // True if the option was present.
    bool clear(int id, int owner);
    void clearAll();
    int count() const;

    // Descriptor queries, answered from the table whatever the presence.
    int getType(int id, int owner, bool& ok) const;
    QString getName(int id, int owner) const;
    QString getDisplayName(int id, int owner) const;
    QString getGroup(int id, int owner) const;
    QString getDescription(int id, int owner, bool& ok) const;
    bool layered(int id, int owner) const;
    bool global(int id, int owner) const;
    bool isVariableSize(int id, int owner) const;
    QStringList properties() const;

    // Lays other (a list of the same table) over this one: every option
    // other holds takes other's value here. With merge, multi-value string
    // options combine their comma lists instead ("-x" removes x, "--" clears).
    void update(const BaseOptionList* other, bool merge);
    // Makes absent here every option that other holds.
    void removeUpdate(const BaseOptionList* other);
    // Makes present here every option that other holds and copies no value:
    // records which options a run of changes touched. An option made present
    // this way reads its cell as it stands, so such a list serves only to
    // ask about presence.
    void addPresence(const BaseOptionList& other);
    // Whether this list holds any option that mask holds; a list of the same
    // table is tested eight presence bytes at a time.
    bool holdsAnyOf(const BaseOptionList& mask) const;
    // Stores source's value of the option (its default when source does not
    // hold it) here, present.
    void copyOption(const BaseOptionList* source, int id, int owner);

    // any: OR of the flags of the present options; none: the bits below bit
    // 27 that no present option carries.
    void flagsPresent(unsigned& any, unsigned& none) const;
    // Whether a present option has exactly this group; every owner counts.
    bool groupPresent(const QString& group, int owner) const;
    // Step names of the present options, sorted, each once, none empty.
    QList<QString> filtersPresent() const;

    // Name-keyed forms: the id is resolved with the table's idFromName
    // (owner 0 where no owner is given), then the key form runs; setters
    // pass flag false. An unknown name acts as an unknown key.
    int idFromName(const QString& name, int owner) const;
    int getInt(const QString& name) const;
    int getInt(const QString& name, int owner, bool& ok) const;
    double getDouble(const QString& name) const;
    double getDouble(const QString& name, int owner, bool& ok) const;
    bool getBool(const QString& name) const;
    bool getBool(const QString& name, int owner, bool& ok) const;
    BString getString(const QString& name) const;
    BString getString(const QString& name, int owner, bool& ok) const;
    QVariant getVariant(const QString& name) const;
    QVariant getVariant(const QString& name, int owner, bool& ok) const;
    QString getDescription(const QString& name) const;
    QString getDescription(const QString& name, int owner, bool& ok) const;
    int getType(const QString& name) const;
    int getType(const QString& name, int owner, bool& ok) const;
    QString getDisplayName(const QString& name, int owner) const;
    QString groupName(const QString& name, int owner) const;
    bool setInt(const QString& name, int owner, int value);
    bool setDouble(const QString& name, int owner, double value);
    bool setBool(const QString& name, int owner, bool value);
    bool setString(const QString& name, int owner, const QString& value);
    bool setVariant(const QString& name, int owner, const QVariant& value);
    // False for an unknown name, without a lookup.
    bool contains(const QString& name, int owner) const;
    // Present with the text of the table's stored default: a list made from
    // the defaults holds such a value whether or not anybody said it, so it
    // tells nothing of the photo.
    bool holdsStoredDefault(const QString& name, int owner) const;
    bool clear(const QString& name, int owner);

    // Writes the present options to the debug log, one message per line.
    void printOptions();

    // ---- XMP ----
    // Property paths are "prefix:name" or "prefix:struct:field" with a
    // standard prefix of g_schemas (XmpNamespaces.h); a null path means the
    // option's description. Options are named with owner 0. A path whose
    // prefix g_schemas does not hold reads as absent and writes nothing.
    // Errors of the XMP toolkit pass to the caller.

    // Whether this is the EXIF field list: its date fields become ISO dates
    // and its coded values XMP words when written.
    virtual bool isExifList() const { return false; }

    // One property as text; false when it does not exist.
    static bool readXmpTag(TXMPMeta<XQString>& meta, const QString& path, XQString& value);
    // One simple property, replacing whatever the path held; false and
    // nothing changed for a blank value.
    static bool writeXmpTag(TXMPMeta<XQString>& meta, const QString& path, const XQString& value);
    // Readers: true when the property exists (the option is then set).
    bool readXmpRationalTag(TXMPMeta<XQString>& meta, const char* name, const char* path);
    bool readXmpUShortTag(TXMPMeta<XQString>& meta, const char* name, const char* path);
    bool readXmpStringTag(TXMPMeta<XQString>& meta, const char* name, const char* path);
    // Converts with BModulator::fromXmpString; true when a value was stored.
    bool readStdXMPTag(TXMPMeta<XQString>& meta, const char* name, const char* path, int owner);
    // Writers: an option this list does not hold is never written.
    bool writeXmpUShortTag(TXMPMeta<XQString>& meta, const char* name, const char* path);
    bool writeXmpUShortTagModulate(TXMPMeta<XQString>& meta, const char* name, const char* path);
    bool writeXmpStringTag(TXMPMeta<XQString>& meta, const char* name, const char* path, bool force);
    bool writeStdXmpTag(TXMPMeta<XQString>& meta, const char* name, const char* path);
    bool writeXmpStructTag(TXMPMeta<XQString>& meta, const char* name);
    // "lang|text" goes to the item of that language, any other text to
    // "x-default".
    bool writeXmpAltLangTag(TXMPMeta<XQString>& meta, const QString& name);
    // Appends the comma-separated pieces the array does not hold yet.
    bool writeXmpOrderedStringArray(TXMPMeta<XQString>& meta, const QString& name);
    bool writeXmpUnorderedStringArray(TXMPMeta<XQString>& meta, const QString& name);
    // 2-D arrays as comma lists, column after column.
    bool writeXmpIntArrayTag(TXMPMeta<XQString>& meta, const char* name, const char* path);
    bool readXmpIntArrayTag(TXMPMeta<XQString>& meta, const char* name, const char* path);
    bool writeXmpFloatArrayTag(TXMPMeta<XQString>& meta, const char* name, const char* path);

    // GPS coordinates: EXIF rationals "D/Dd,M/Md,S/Sd" plus a reference
    // option <-> the XMP form "D,M,SN" or "D,M.mmN". Null string or false
    // when the text cannot be converted.
    QString makeXMPLongLatString(const QString& valueName, const QString& refName) const;
    static bool makeEXIFLongLatStrings(const QString& xmpText, QString& exifText, QString& ref);
    bool writeXmpLongLatTag(TXMPMeta<XQString>& meta, const char* valueName, const char* refName,
                            const char* path, bool force);

    // The options this list holds, as simple properties pathPrefix + "jopt:"
    // + name (plug-in options "group.name"), in table order. With
    // preserved, the properties of absent plug-ins that a preserving import
    // kept are written back too. Returns true.
    bool exportXMP(TXMPMeta<XQString>& meta, const QString& pathPrefix,
                   const QString& namespaceName, const PreservedXmpOptions* preserved = nullptr);
    // Reads the fields of the struct structPath back. Without merge the list
    // is emptied first. With preserved, the properties of plug-ins that are
    // not installed are collected there for the export that follows.
    bool importXMP(TXMPMeta<XQString>& meta, const QString& structPath,
                   const QString& namespaceName, int settingsVersion, bool merge,
                   PreservedXmpOptions* preserved = nullptr);
    // The properties exportXMP writes, in the order it writes them.
    QVector<XmpOptionField> xmpFields(const PreservedXmpOptions* preserved = nullptr);
    // importXMP over a struct's fields read by the caller, in struct order.
    bool importXMPFields(const QVector<XmpOptionField>& fields, int settingsVersion, bool merge,
                         PreservedXmpOptions* preserved = nullptr);

    // Null-terminated names of the IPTC and GPS text fields that the EXIF
    // copy takes over by name.
    static const char* const iptcnames[];
    static const char* const gpsnames[];

    // Size in bytes of the variable area and of the records in it.
    int variableAreaCapacity() const { return m_areaCapacity; }
    int variableAreaUsed() const { return m_areaUsed; }

private:
    static constexpr int kAreaStep = 4096;

    bool hasStorage() const { return m_block != nullptr; }
    bool isPresent(int slot) const { return m_present[slot >> 3] & (1u << (slot & 7)); }
    void setPresent(int slot, bool present)
    {
        if (present)
            m_present[slot >> 3] |= quint8(1u << (slot & 7));
        else
            m_present[slot >> 3] &= quint8(~(1u << (slot & 7)));
    }
    bool isDefaultList() const { return this == m_table->constDefaultList(); }
    // The slot of a key, or -1 (also for a list without storage).
    int slotOf(int id, int owner) const { return hasStorage() ? m_table->lookUp(id, owner) : -1; }

    template <typename T>
    T cell(int slot) const
    {
        T value;
        std::memcpy(&value, m_block + m_table->cellOffset(slot), sizeof(T));
        return value;
    }
    template <typename T>
    void setCell(int slot, T value)
    {
        std::memcpy(m_block + m_table->cellOffset(slot), &value, sizeof(T));
    }
    // The bytes of a slot's record; false when its cell points at no record.
    bool record(int slot, const char*& bytes, int& length) const;
    QString stringAt(int slot) const;
    QVariant variantAt(int slot) const;
    // Own value, or the default when absent.
    QString currentString(int slot) const;
    void mergeMultiValue(int slot, const QString& incoming);
    void updateSlot(const BaseOptionList& other, int otherSlot, int slot, bool merge);
    // The slot of this list's option slot in another list, or -1.
    int slotIn(const BaseOptionList& other, int slot) const;
    void copyValue(const BaseOptionList& other, int otherSlot, int slot);

    void allocate(int fixedSize, int capacity, bool zeroed);
    void release();
    bool growArea(int length, const char*& bytes);
    bool sameLayout(const BaseOptionList& other) const;

    friend QDebug operator<<(QDebug debug, BaseOptionList& list);

    // [value block | presence bits | padding to 8 | variable area]
    char* m_block = nullptr;
    quint8* m_present = nullptr;
    char* m_area = nullptr;
    int m_fixedSize = 0;
    OptionTable* m_table = nullptr;
    int m_areaCapacity = 0;
    int m_areaUsed = 0;
    PluginOptionListImpl m_proxy;
};

// Writes the same lines as printOptions into one debug stream.
QDebug operator<<(QDebug debug, BaseOptionList& list);
