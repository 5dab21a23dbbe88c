#include "commands/bulk/KeywordSetCommands.h"

#include "core/scribe/CKeyword.h"
#include "core/scribe/CKeywordSet.h"

#include <QCoreApplication>
#include <QObject>

#include <utility>

namespace {

QString keywordSetText(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

} // namespace

QString KeywordSetTraits::text(setcommands::Text kind, bool many)
{
    using setcommands::Text;
    switch (kind) {
    case Text::NewSetName:
        return keywordSetText("New Set");
    case Text::AddSet:
        return keywordSetText(many ? "add keyword sets" : "add keyword set");
    case Text::AddEntries:
        return keywordSetText(many ? "add keywords to set" : "add keyword to set");
    case Text::MoveSets:
        return keywordSetText(many ? "move keyword sets" : "move keyword set");
    case Text::RemoveSets:
        return QStringLiteral("remove keyword sets");
    case Text::RenameSet:
        return keywordSetText("rename set");
    }
    return QString();
}

// ---- CKWSetHotkeyCmd ----

CKWSetHotkeyCmd::CKWSetHotkeyCmd(IKeywordSetList* list, CKeywordSet* set, QKeySequence newKey)
    : m_list(list), m_name(set ? set->name() : QString()), m_oldKey(set ? set->hotkey() : QKeySequence()),
      m_newKey(std::move(newKey))
{
    setText(keywordSetText("Set shortcut"));
}

bool CKWSetHotkeyCmd::redo()
{
    CKeywordSet* set = m_list->findSet(m_name);
    if (!set)
        return false;
    m_list->setItemHotkey(set, m_newKey);
    return true;
}

bool CKWSetHotkeyCmd::undo()
{
    CKeywordSet* set = m_list->findSet(m_name);
    if (!set)
        return false;
    m_list->setItemHotkey(set, m_oldKey);
    return true;
}
