#include "commands/bulk/IptcDataSetCommands.h"

#include <QCoreApplication>

QString IptcDataSetTraits::text(setcommands::Text kind, bool many)
{
    using setcommands::Text;
    const auto translated = [](const char* text) { return QCoreApplication::translate("QObject", text); };
    switch (kind) {
    case Text::NewSetName:
        return translated("New Set");
    case Text::AddSet:
        return translated(many ? "add Iptc Data sets" : "add Iptc Data set");
    case Text::AddEntries:
        return translated("add IptcData to set");
    case Text::MoveSets:
        return translated(many ? "move IptcData sets" : "move IptcData set");
    case Text::RemoveSets:
        return QStringLiteral("remove Iptc Data sets");
    case Text::RenameSet:
        return translated("rename set");
    }
    return QString();
}
