#include "commands/bulk/KeywordCommands.h"

#include "core/scribe/CKeyword.h"

#include <QCoreApplication>
#include <QObject>

#include <algorithm>

namespace {

QString keywordCommandText(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

QList<CKeyword*> freshKeywordCopies(const QList<CKeyword*>& prototypes)
{
    QList<CKeyword*> copies;
    for (CKeyword* prototype : prototypes)
        copies.append(new CKeyword(prototype));
    return copies;
}

// The path without its last ";" part: the parent's path ("" for the root).
QString keywordParentPath(const QString& path)
{
    QStringList parts = path.split(QLatin1Char(';'));
    parts.removeLast();
    return parts.join(QLatin1Char(';'));
}

bool keywordHasChildNamed(const CKeyword* parent, const QString& name)
{
    return !parent->findChild(name).isEmpty();
}

} // namespace

// ---- add ----

CKeywordAddCmd::CKeywordAddCmd(IKeywordTree* tree, CKeyword* parent)
    : m_tree(tree), m_parentPath(parent ? parent->path() : QString()), m_beginEdit(true)
{
    setText(keywordCommandText("add keyword"));
    m_valid = parent != nullptr;
    if (m_valid)
        m_prototypes.append(new CKeyword(newKeywordName(parent), nullptr, false));
}

CKeywordAddCmd::CKeywordAddCmd(IKeywordTree* tree, CKeyword* parent, const QList<QObject*>& keywords, int row)
    : m_tree(tree), m_parentPath(parent ? parent->path() : QString()), m_row(row)
{
    setText(keywordCommandText(keywords.size() < 2 ? "add keyword" : "add keywords"));
    for (QObject* object : keywords) {
        if (auto* keyword = qobject_cast<CKeyword*>(object))
            m_prototypes.append(keyword);
        else
            delete object;
    }
    m_valid = parent && !m_prototypes.isEmpty();
    QStringList names;
    for (const CKeyword* prototype : qAsConst(m_prototypes)) {
        // Two of one name would become siblings that no path tells apart.
        if (m_valid && (keywordHasChildNamed(parent, prototype->name()) || names.contains(prototype->name())))
            m_valid = false;
        names.append(prototype->name());
    }
}

CKeywordAddCmd::~CKeywordAddCmd()
{
    qDeleteAll(m_prototypes);
}

QString CKeywordAddCmd::newKeywordName(const CKeyword* parent)
{
    const QString base = QCoreApplication::translate("QObject", "New Keyword");
    QString name = base;
    for (int number = 2; parent && keywordHasChildNamed(parent, name); ++number)
        name = base + QLatin1Char(' ') + QString::number(number);
    return name;
}

bool CKeywordAddCmd::redo()
{
    QList<CKeyword*> copies = freshKeywordCopies(m_prototypes);
    CKeyword* parent = m_tree->findKeyword(m_parentPath);
    if (!parent) {
        qDeleteAll(copies);
        return false;
    }
    CKeyword* first = copies.value(0);
    m_tree->doAddKeywords(parent, copies, m_row);
    if (m_beginEdit && first)
        m_tree->beginEdit(first);
    return true;
}

bool CKeywordAddCmd::undo()
{
    if (!m_tree->findKeyword(m_parentPath))
        return false;
    QStringList paths;
    for (const CKeyword* prototype : qAsConst(m_prototypes))
        paths.append(m_parentPath + QLatin1Char(';') + prototype->name());
    m_tree->doRemoveKeywords(paths);
    return true;
}

// ---- move ----

CKeywordMoveCmd::CKeywordMoveCmd(IKeywordTree* tree, CKeyword* newParent, const QList<QObject*>& keywords, int row)
    : m_tree(tree), m_parentPath(newParent ? newParent->path() : QString()), m_row(row)
{
    setText(keywordCommandText(keywords.size() < 2 ? "move keyword" : "move keywords"));
    for (QObject* object : keywords) {
        if (auto* keyword = qobject_cast<CKeyword*>(object))
            m_copies.append(keyword);
        else
            delete object;
    }
    m_valid = newParent && !m_copies.isEmpty();
    QStringList names;
    for (const CKeyword* copy : qAsConst(m_copies)) {
        if (!m_valid)
            break;
        // Two of one name would become siblings that the undo, which finds
        // the moved keywords by name, could not tell apart.
        if (keywordHasChildNamed(newParent, copy->name()) || names.contains(copy->name())) {
            m_valid = false;
            break;
        }
        names.append(copy->name());
        CKeyword* source = m_tree->findKeyword(copy->internalPath());
        // The root is never a source: an empty stored path finds it.
        if (!source || !source->parent()) {
            m_valid = false;
            break;
        }
        for (const CKeyword* above = newParent; above; above = above->parent()) {
            if (above == source)
                m_valid = false;
        }
        m_rows.append(source->row());
    }
}

CKeywordMoveCmd::~CKeywordMoveCmd()
{
    qDeleteAll(m_copies);
}

bool CKeywordMoveCmd::redo()
{
    QList<CKeyword*> sources;
    for (const CKeyword* copy : qAsConst(m_copies)) {
        CKeyword* source = m_tree->findKeyword(copy->internalPath());
        if (!source)
            return false;
        sources.append(source);
    }
    CKeyword* newParent = m_tree->findKeyword(m_parentPath);
    if (!newParent)
        return false;
    return m_tree->doMoveKeywords(newParent, sources, m_row);
}

bool CKeywordMoveCmd::undo()
{
    CKeyword* newParent = m_tree->findKeyword(m_parentPath);
    if (!newParent)
        return false;
    // Back to their old rows from the shallowest old place and the lowest row
    // on: a keyword returning into a parent that was moved with it finds that
    // parent back already, and each keyword lands at its recorded row.
    QList<int> order;
    for (int i = 0; i < m_copies.size(); ++i)
        order.append(i);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        const int depthA = m_copies.at(a)->internalPath().count(QLatin1Char(';'));
        const int depthB = m_copies.at(b)->internalPath().count(QLatin1Char(';'));
        if (depthA != depthB)
            return depthA < depthB;
        return m_rows.at(a) < m_rows.at(b);
    });
    for (int i : qAsConst(order)) {
        const CKeyword* copy = m_copies.at(i);
        CKeyword* moved = newParent->findChild(copy->name()).value(0);
        CKeyword* oldParent = m_tree->findKeyword(keywordParentPath(copy->internalPath()));
        if (!moved || !oldParent || !m_tree->doMoveKeyword(oldParent, moved, m_rows.at(i)))
            return false;
    }
    return true;
}

// ---- remove ----

CKeywordRemoveCmd::CKeywordRemoveCmd(IKeywordTree* tree, const QList<CKeyword*>& keywords) : m_tree(tree)
{
    setText(keywordCommandText(keywords.size() < 2 ? "remove keyword" : "remove keywords"));
    for (CKeyword* keyword : pruneKeywords(keywords)) {
        auto* copy = new CKeyword(keyword);
        copy->setInternalPath(keyword->path());
        m_copies.append(copy);
        m_parentPaths.append(keyword->parent() ? keyword->parent()->path() : QString());
        m_rows.append(keyword->row());
    }
}

CKeywordRemoveCmd::~CKeywordRemoveCmd()
{
    qDeleteAll(m_copies);
}

QList<CKeyword*> CKeywordRemoveCmd::pruneKeywords(const QList<CKeyword*>& keywords)
{
    QList<CKeyword*> pruned;
    for (CKeyword* keyword : keywords) {
        bool covered = false;
        for (const CKeyword* above = keyword ? keyword->parent() : nullptr; above && !covered; above = above->parent())
            covered = keywords.contains(const_cast<CKeyword*>(above));
        // A keyword listed twice would come back twice on undo.
        if (keyword && !covered && !pruned.contains(keyword))
            pruned.append(keyword);
    }
    return pruned;
}

bool CKeywordRemoveCmd::redo()
{
    QStringList paths;
    for (const CKeyword* copy : qAsConst(m_copies))
        paths.append(copy->internalPath());
    IKeywordHolders* holders = m_tree->holders();
    m_holding.reset(holders ? holders->recordHolding(paths) : nullptr);
    m_tree->doRemoveKeywords(paths);
    return true;
}

bool CKeywordRemoveCmd::undo()
{
    // Lowest recorded row first within each parent: a keyword then goes back
    // where it stood whatever order the selection listed the keywords in.
    QList<int> order;
    for (int i = 0; i < m_copies.size(); ++i)
        order.append(i);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        if (m_parentPaths.at(a) != m_parentPaths.at(b))
            return m_parentPaths.at(a) < m_parentPaths.at(b);
        return m_rows.at(a) < m_rows.at(b);
    });
    for (int i : qAsConst(order)) {
        CKeyword* parent = m_tree->findKeyword(m_parentPaths.at(i));
        if (!parent)
            return false;
        QList<CKeyword*> fresh{new CKeyword(m_copies.at(i))};
        m_tree->doAddKeywords(parent, fresh, m_rows.at(i));
    }
    if (IKeywordHolders* holders = m_tree->holders())
        holders->restoreHolding(m_holding.get());
    return true;
}

// ---- name, private flag, shortcut ----

CKeywordNameCmd::CKeywordNameCmd(IKeywordTree* tree, const CKeyword* keyword, QString newName)
    : m_tree(tree), m_oldPath(keyword ? keyword->path() : QString()), m_newName(std::move(newName))
{
    setText(keywordCommandText("rename keyword"));
}

bool CKeywordNameCmd::redo()
{
    CKeyword* keyword = m_tree->findKeyword(m_oldPath);
    if (!keyword || !keyword->parent())
        return false;
    m_tree->setItemName(keyword, m_newName);
    return true;
}

bool CKeywordNameCmd::undo()
{
    QStringList parts = m_oldPath.split(QLatin1Char(';'));
    const QString oldName = parts.takeLast();
    parts.append(m_newName);
    CKeyword* keyword = m_tree->findKeyword(parts.join(QLatin1Char(';')));
    if (!keyword || !keyword->parent())
        return false;
    m_tree->setItemName(keyword, oldName);
    return true;
}

CKeywordPrivateCmd::CKeywordPrivateCmd(IKeywordTree* tree, QString path, bool isPrivate)
    : m_tree(tree), m_path(std::move(path)), m_private(isPrivate)
{
    setText(keywordCommandText("keyword private state"));
}

bool CKeywordPrivateCmd::redo()
{
    CKeyword* keyword = m_tree->findKeyword(m_path);
    if (!keyword)
        return false;
    m_tree->setItemPrivate(keyword, m_private);
    return true;
}

bool CKeywordPrivateCmd::undo()
{
    CKeyword* keyword = m_tree->findKeyword(m_path);
    if (!keyword)
        return false;
    m_tree->setItemPrivate(keyword, !m_private);
    return true;
}

CKeywordHotkeyCmd::CKeywordHotkeyCmd(IKeywordTree* tree, QString path, QKeySequence newKey)
    : m_tree(tree), m_path(std::move(path)), m_newKey(std::move(newKey))
{
    setText(keywordCommandText("keyword shortcut"));
    if (const CKeyword* keyword = m_tree->findKeyword(m_path))
        m_oldKey = keyword->hotkey();
}

bool CKeywordHotkeyCmd::redo()
{
    CKeyword* keyword = m_tree->findKeyword(m_path);
    if (!keyword)
        return false;
    m_tree->setItemHotkey(keyword, m_newKey);
    return true;
}

bool CKeywordHotkeyCmd::undo()
{
    CKeyword* keyword = m_tree->findKeyword(m_path);
    if (!keyword)
        return false;
    m_tree->setItemHotkey(keyword, m_oldKey);
    return true;
}
