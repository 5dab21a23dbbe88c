#include "ui/keywords/CKeywordSetsController.h"

#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/selection/ActOnVersions.h"
#include "commands/selection/Commander.h"
#include "core/base/BError.h"
#include "core/scribe/CKeyword.h"
#include "core/scribe/CKeywordSet.h"
#include "core/state/Globals.h"
#include "options/OptionList.h"
#include "options/StandardMetadata.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "ui/keywords/CKeywordModel.h"
#include "ui/keywords/CKeywordSetModel.h"
#include "ui/keywords/CKeywordSetsWidget.h"
#include "ui/keywords/CKeywordsController.h"
#include "ui/keywords/IKeywordView.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/workspace/ShortcutSettingsModel.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

// ---- CKeywordSetAction ----

CKeywordSetAction::CKeywordSetAction(CKeywordSet* set, CKeywordSetsWidget* panel)
    : QObject(panel), m_set(set), m_panel(panel)
{
    TarvelMainWindow* window = globals ? globals->mainWindow : nullptr;
    // "&" would mark a mnemonic in the action's text.
    QString name = set->name();
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    m_action = new QAction(QStringLiteral("KWSet: ") + name,
                           window ? static_cast<QObject*>(window) : static_cast<QObject*>(this));
    m_action->setShortcut(set->hotkey());
    m_action->setShortcutContext(Qt::WindowShortcut);
    if (window) {
        window->addAction(m_action, TarvelMainWindow::NoAction);
        window->defaultShortcuts()->setKeyforAction(m_action->text(), set->hotkey());
    }
    connect(m_action, &QAction::triggered, this, &CKeywordSetAction::trigger);
}

CKeywordSetAction::~CKeywordSetAction()
{
    if (!m_action)
        return;
    m_action->disconnect(this);
    m_action->setShortcut(QKeySequence());
    if (QWidget* window = globals ? globals->mainWindow : nullptr)
        window->removeAction(m_action);
}

void CKeywordSetAction::trigger()
{
    if (m_panel)
        m_panel->activateSet(m_set);
}

// ---- CKeywordSetsController ----

namespace {

struct HeldKeywordEntry
{
    int setRow;
    QString setName;
    int position;
    std::unique_ptr<CKeyword> copy;
};

class HeldKeywordEntries : public KeywordHolding
{
public:
    // Ascending by set row and position, so each goes back where it stood.
    std::vector<HeldKeywordEntry> entries;
};

bool keywordPathAtOrBelow(const QString& path, const QStringList& tops)
{
    return std::any_of(tops.cbegin(), tops.cend(), [&path](const QString& top) {
        return path == top || path.startsWith(top + QLatin1Char(';'));
    });
}

} // namespace

CKeywordSetsController::CKeywordSetsController(CKeywordsController* keywords, QObject* parent)
    : QObject(parent), m_keywords(keywords)
{
    loadSets();
    synchronizeKeywords();
    connect(keywords, &CKeywordsController::keywordNameChanged, this, &CKeywordSetsController::updateKeywordName);
    connect(keywords, &CKeywordsController::keywordHotkeyChanged, this, &CKeywordSetsController::updateKeywordHotkey);
    connect(keywords, &CKeywordsController::keywordPathChanged, this, &CKeywordSetsController::updateKeywordPath);
    connect(keywords, &CKeywordsController::keywordDeleted, this, &CKeywordSetsController::keywordDeleted);
    keywords->setHolders(this);
}

KeywordHolding* CKeywordSetsController::recordHolding(const QStringList& paths)
{
    auto* holding = new HeldKeywordEntries;
    for (int row = 0; row < m_sets.size(); ++row) {
        const CKeywordSet* set = m_sets.at(row);
        for (int position = 0; position < set->keywordCount(); ++position) {
            CKeyword* entry = set->keyword(position);
            if (keywordPathAtOrBelow(entry->internalPath(), paths))
                holding->entries.push_back({row, set->name(), position, std::make_unique<CKeyword>(entry)});
        }
    }
    return holding;
}

void CKeywordSetsController::restoreHolding(const KeywordHolding* holding)
{
    const auto* held = dynamic_cast<const HeldKeywordEntries*>(holding);
    if (!held)
        return;
    // One recount for all the entries that come back.
    ++m_recountHeld;
    for (const HeldKeywordEntry& entry : held->entries) {
        CKeywordSet* set = getSet(entry.setRow);
        if (!set || set->name() != entry.setName)
            set = findSet(entry.setName);
        if (!set) {
            qDebug().noquote() << "CKeywordSetsController::restoreHolding - Error: no set" << entry.setName;
            continue;
        }
        doAddKeywords({new CKeyword(entry.copy.get())}, set, entry.position);
    }
    --m_recountHeld;
    recountSets();
}

CKeywordSetsController::~CKeywordSetsController()
{
    qDeleteAll(m_sets);
    m_sets.clear();
    // The tree may outlive the sets: it keeps no pointer to them.
    if (m_keywords)
        m_keywords->setHolders(nullptr);
    recountSets();
}

bool CKeywordSetsController::saveSets()
{
    return writeSets();
}
// ---- edits ----

void CKeywordSetsController::addSet()
{
    pushNewSet();
}
void CKeywordSetsController::removeSets()
{
    pushRemoveSelected();
}
bool CKeywordSetsController::addKeywords(const QList<QObject*>& keywords, CKeywordSet* set, int row)
{
    return pushAddEntries(keywords, set, row);
}
bool CKeywordSetsController::moveKeywords(const QList<QObject*>& keywords, CKeywordSet* set, int row)
{
    Q_UNUSED(set)
    Q_UNUSED(row)
    qDeleteAll(keywords);
    return false;
}

bool CKeywordSetsController::removeKeywords(const QList<QObject*>& keywords)
{
    qDeleteAll(keywords);
    return false;
}

void CKeywordSetsController::setHotkey(CKeywordSet* set, QKeySequence key)
{
    if (!set || set->hotkey() == key)
        return;
    Commander::instance()->push(new CKWSetHotkeyCmd(this, set, key));
}

// ---- do-operations ----

bool CKeywordSetsController::doAddKeywords(const QList<QObject*>& keywords, CKeywordSet* set, int row)
{
    return addEntriesNow(keywords, set, row);
}
bool CKeywordSetsController::doRemoveKeyword(QString setName, QString path)
{
    return doRemoveKeywordAt(setName, -1, path);
}

bool CKeywordSetsController::doRemoveKeywordAt(QString setName, int position, QString path)
{
    return removeEntryNow(setName, position, path);
}
void CKeywordSetsController::setItemHotkey(CKeywordSet* set, QKeySequence key)
{
    if (!set || set->hotkey() == key)
        return;
    set->setHotkey(key);
    set->setAction(key.isEmpty() ? nullptr : new CKeywordSetAction(set, m_panel));
    if (CKeywordSetModel* setModel = model())
        setModel->dataChanged(set, nullptr);
    emit hotkeyChanged(set);
}

void CKeywordSetsController::registerFreeAction(CKeywordSet* set)
{
    if (!set->hotkey().isEmpty() && !set->action() && !CKeywordsController::keyCarried(set->hotkey()))
        set->setAction(new CKeywordSetAction(set, m_panel));
}

void CKeywordSetsController::setAdded(CKeywordSet* set)
{
    registerFreeAction(set);
}

void CKeywordSetsController::setRenamed(CKeywordSet* set, const QString& name, const QString& oldName)
{
    Q_UNUSED(oldName)
    emit setNameChanged(set, name);
}

void CKeywordSetsController::setCountWasChanged(int count)
{
    emit setCountChanged(count);
}
void CKeywordSetsController::registerActions(CKeywordSetsWidget* panel)
{
    m_panel = panel;
    for (CKeywordSet* set : qAsConst(m_sets)) {
        if (!set->hotkey().isEmpty())
            set->setAction(new CKeywordSetAction(set, panel));
    }
}

// ---- following the tree ----

void CKeywordSetsController::synchronizeKeywords()
{
    for (CKeywordSet* set : qAsConst(m_sets))
        synchronizeSet(set);
    recountSets();
}

void CKeywordSetsController::synchronizeSet(CKeywordSet* set)
{
    if (!set)
        return;
    QList<CKeyword*> gone;
    for (CKeyword* entry : set->keywords()) {
        CKeyword* keyword = m_keywords->findKeyword(entry->internalPath());
        if (!keyword || !keyword->parent()) {
            gone.append(entry);
            continue;
        }
        entry->setHotkey(keyword->hotkey());
        entry->setPrivate(keyword->isPrivate());
        entry->setParentKeyword(keyword->parent());
    }
    CKeywordSetModel* setModel = model();
    for (CKeyword* entry : qAsConst(gone)) {
        if (setModel)
            setModel->beginRemove(entry);
        set->removeKeyword(entry);
        if (setModel)
            setModel->endRemove();
    }
}

void CKeywordSetsController::recountSets()
{
    // Every change of the entries ends here.
    m_pathIndexValid = false;
    CKeyword* root = m_keywords ? m_keywords->getRoot() : nullptr;
    if (!root || m_recountHeld > 0)
        return;
    QHash<CKeyword*, int> before;
    QList<CKeyword*> pending{root};
    while (!pending.isEmpty()) {
        CKeyword* node = pending.takeLast();
        if (!node->sets().isEmpty())
            before.insert(node, node->sets().size());
        node->sets().clear();
        pending.append(node->children());
    }
    for (CKeywordSet* set : qAsConst(m_sets)) {
        for (CKeyword* entry : set->keywords()) {
            CKeyword* keyword = m_keywords->findKeyword(entry->internalPath());
            // The link is taken anew, so an entry never points at a node
            // the tree no longer holds.
            entry->setParentKeyword(keyword ? keyword->parent() : nullptr);
            if (keyword && keyword->parent() && !keyword->sets().contains(set))
                keyword->sets().append(set);
        }
    }
    IKeywordView* view = m_keywords->view();
    CKeywordModel* keywordModel = view ? view->keywordModel() : nullptr;
    if (!keywordModel)
        return;
    QSet<CKeyword*> changed;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it.key()->sets().size() != it.value())
            changed.insert(it.key());
    }
    pending = {root};
    while (!pending.isEmpty()) {
        CKeyword* node = pending.takeLast();
        if (!node->sets().isEmpty() && !before.contains(node))
            changed.insert(node);
        pending.append(node->children());
    }
    for (CKeyword* keyword : qAsConst(changed))
        keywordModel->dataChanged(keyword, keyword);
}

QList<CKeyword*> CKeywordSetsController::findKeywords(const QString& path) const
{
    return firstEntriesAt(path);
}
QList<CKeyword*> CKeywordSetsController::entriesAt(const QString& path) const
{
    if (!m_pathIndexValid) {
        m_pathIndex.clear();
        for (const CKeywordSet* set : m_sets) {
            for (CKeyword* entry : set->keywords())
                m_pathIndex[entry->internalPath()].append(entry);
        }
        m_pathIndexValid = true;
    }
    return m_pathIndex.value(path);
}

void CKeywordSetsController::refileEntries(const QList<CKeyword*>& entries, const QString& oldPath)
{
    if (!m_pathIndexValid || entries.isEmpty())
        return;
    m_pathIndex.remove(oldPath);
    const QString now = entries.first()->internalPath();
    m_pathIndex[now].append(entries);
}

void CKeywordSetsController::updateKeywordName(const CKeyword* keyword, QString oldName)
{
    if (!keyword)
        return;
    QStringList parts = keyword->path().split(QLatin1Char(';'));
    parts.last() = oldName;
    CKeywordSetModel* setModel = model();
    const QString oldPath = parts.join(QLatin1Char(';'));
    const QList<CKeyword*> entries = entriesAt(oldPath);
    for (CKeyword* entry : entries) {
        entry->setName(keyword->name());
        entry->setInternalPath(keyword->path());
        if (setModel)
            setModel->dataChanged(entry);
    }
    refileEntries(entries, oldPath);
}

void CKeywordSetsController::updateKeywordHotkey(const CKeyword* keyword)
{
    if (!keyword)
        return;
    CKeywordSetModel* setModel = model();
    for (CKeyword* entry : entriesAt(keyword->path())) {
        entry->setHotkey(keyword->hotkey());
        if (setModel)
            setModel->dataChanged(entry);
    }
}

void CKeywordSetsController::updateKeywordPath(const CKeyword* keyword, QString oldPath)
{
    // The same tree keywords hold the same sets: no count changes.
    if (!keyword)
        return;
    CKeywordSetModel* setModel = model();
    const QList<CKeyword*> entries = entriesAt(oldPath);
    for (CKeyword* entry : entries) {
        entry->setInternalPath(keyword->path());
        entry->setParentKeyword(keyword->parent());
        if (setModel)
            setModel->dataChanged(entry);
    }
    refileEntries(entries, oldPath);
}

void CKeywordSetsController::keywordDeleted(QString path)
{
    CKeywordSetModel* setModel = model();
    for (CKeyword* entry : entriesAt(path)) {
        if (setModel)
            setModel->beginRemove(entry);
        entry->keywordSet()->removeKeyword(entry);
        if (setModel)
            setModel->endRemove();
    }
    // The other tree keywords keep their sets; the deleted one goes.
    m_pathIndexValid = false;
}

// ---- applying ----

void CKeywordSetsController::postKeywords(const QString& text)
{
    try {
        Settings change(true);
        OptionList* options = change.layerByID(Settings::kBaseLayerId)->options;
        options->setBool(QStringLiteral("metaDirty"), 0, true);
        // The keyword-list rule after the blanks are simplified: the
        // catalog keeps no blank after the separating commas.
        options->setString(QStringLiteral("keywordlist"), 0, trimKeywordList(text.simplified()));
        QList<DbID> versions = ActOnVersions::versions();
        if (!versions.isEmpty())
            Commander::instance()->push(new BulkSettingsChangedCmd(
                versions, &change, QCoreApplication::translate("QObject", "Add Keywords"), QString()));
        qDebug().noquote() << QStringLiteral("Sets Added Keywords: \"%1\"").arg(text);
    } catch (const BError& error) {
        qDebug().noquote() << QStringLiteral("CKeywordSetsController::postKeywords - Error adding keywords: \"%1\"").arg(text)
                           << error.message();
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("CKeywordSetsController::postKeywords - Error adding keywords: \"%1\"").arg(text)
                           << error.what();
    }
}
