// The settings text without the toolkit handling every option property. The
// option lists are most of a settings text, and the toolkit sets and finds
// properties one path at a time, so each options struct travels through the
// toolkit's packet as a single slot field while the text carries the list's
// properties in the slot's place. Written, a region's own fields travel the
// same way. The text is byte for byte the toolkit's;
// whatever the shortcut cannot vouch for goes the toolkit's way whole.
#pragma once

#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"
#include "options/OptionListXmp.h"

#include <QVector>

class BaseOptionList;
class Settings;

// The option lists of one text being written or read. While they are in
// use on a thread, layers hand their options to them instead of to the
// packet.
class OptionSlots
{
public:
    OptionSlots() = default;
    OptionSlots(const OptionSlots&) = delete;
    OptionSlots& operator=(const OptionSlots&) = delete;

    // Puts slots (or none) in use on this thread for its lifetime.
    class Use
    {
    public:
        explicit Use(OptionSlots* inUse);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        OptionSlots* m_previous;
    };

    // The slots in use on this thread; null when there are none.
    static OptionSlots* active();

    // Writing: puts the list's properties in a new slot and the slot field
    // into the struct at structPath ("…/jlay:options/"). False when a
    // property is not one the text can carry: the caller exports it then.
    bool store(BaseOptionList& options, const PreservedXmpOptions* preserved, TXMPMeta<XQString>& meta,
               const QByteArray& ns, const QString& structPath);
    // Writing: the same for a region's own fields ("jreg:…"), put into the
    // region's item at itemPath. False when the fields cannot be carried.
    bool storeRegion(const QVector<XmpOptionField>& fields, TXMPMeta<XQString>& meta, const QByteArray& ns,
                     const QString& itemPath);
    // Reading: the properties of the slot the struct at structPath names;
    // null when it names none.
    const QVector<XmpOptionField>* fieldsOf(const TXMPMeta<XQString>& meta, const QByteArray& ns,
                                            const QString& structPath) const;

    // The toolkit's text with each slot field replaced by its properties;
    // false when the slots and the text do not match.
    bool expand(const QString& packet, QString& text) const;
    // The packet for the toolkit to parse: the properties of every options
    // struct in the text's own form are moved into slots. Text in any other
    // form is handed on as it is.
    QByteArray collapse(const QByteArray& text);

    bool usable() const { return m_usable; }

private:
    bool place(const QVector<XmpOptionField>& fields, QLatin1String prefix, TXMPMeta<XQString>& meta,
               const QByteArray& ns, const QString& structPath);

    QVector<QVector<XmpOptionField>> m_lists;
    bool m_usable = true;
};

namespace SettingsText {

// The toolkit alone builds and parses the whole packet: the reference form,
// and the way for anything the slots cannot carry. The readers fill
// settings that hold no layers.
bool writeThroughToolkit(const Settings& settings, XQString& text);
bool readThroughToolkit(Settings& settings, const QByteArray& bytes);

bool write(const Settings& settings, XQString& text);
bool read(Settings& settings, const XQString& text);

} // namespace SettingsText
