#include "ui/keywords/CKeywordsController.h"

#include "commands/selection/ActOnVersions.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "core/base/BError.h"
#include "core/scribe/CKeyword.h"
#include "core/scribe/CXMLVurivodiDiziru.h"
#include "core/scribe/KeptAside.h"
#include "core/state/Globals.h"
#include "options/OptionList.h"
#include "options/StandardMetadata.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "ui/keywords/CKeywordCompleter.h"
#include "ui/keywords/CKeywordModel.h"
#include "ui/keywords/IKeywordView.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/workspace/ShortcutSettingsModel.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

QWidget* keywordMainWindow()
{
    return globals ? globals->mainWindow : nullptr;
}

} // namespace

bool CKeywordsController::keyCarried(const QKeySequence& key)
{
    TarvelMainWindow* window = globals ? globals->mainWindow : nullptr;
    if (!window || key.isEmpty())
        return false;
    QString owner;
    if (window->hotkeyInUse(key, owner))
        return true;
    const QList<QAction*> actions = window->actions();
    return std::any_of(actions.cbegin(), actions.cend(), [&key](const QAction* each) { return each->shortcut() == key; });
}

// ---- CKeywordAction ----

CKeywordAction::CKeywordAction(CKeyword* keyword, CKeywordsController* controller)
    : QObject(keyword), m_keyword(keyword), m_controller(controller)
{
    TarvelMainWindow* window = globals ? globals->mainWindow : nullptr;
    // Without a main window (tests of the tree alone) the action is its own.
    m_action = new QAction(QStringLiteral("KW: ") + keyword->name(),
                           window ? static_cast<QObject*>(window) : static_cast<QObject*>(this));
    m_action->setShortcut(keyword->hotkey());
    m_action->setShortcutContext(Qt::WindowShortcut);
    if (window) {
        window->addAction(m_action, TarvelMainWindow::NoAction);
        // A name listed before keeps its old key in the shortcut settings,
        // which the listing would give the new action: the keyword's wins.
        window->defaultShortcuts()->setKeyforAction(m_action->text(), keyword->hotkey());
    }
    connect(m_action, &QAction::triggered, this, &CKeywordAction::trigger);
}

CKeywordAction::~CKeywordAction()
{
    if (!m_action)
        return;
    m_action->disconnect(this);
    // The shortcut settings may still point at the action: it stays, but
    // neither fires nor claims its key any more.
    m_action->setShortcut(QKeySequence());
    if (QWidget* window = keywordMainWindow())
        window->removeAction(m_action);
}

void CKeywordAction::trigger()
{
    if (m_controller && m_keyword)
        m_controller->applyKeyword(m_keyword);
}

// ---- CKeywordsController ----

CKeywordsController::CKeywordsController(QObject* parent) : QObject(parent)
{
    if (!loadKeywords()) {
        delete m_root;
        m_root = makeRoot();
    }
    registerActions(m_root);
}

CKeywordsController::~CKeywordsController()
{
    delete m_root;
}

CKeyword* CKeywordsController::makeRoot()
{
    return new CKeyword(QString(), nullptr, true);
}

QString CKeywordsController::keywordFile()
{
    const QString home = globals ? globals->userHome.toQString() : QString();
    const int language = globals ? globals->language : 0;
    return home + QStringLiteral("/locale/") + Globals::nameForLanguage(language) + QStringLiteral("/keywords.xml");
}

CKeyword* CKeywordsController::getRoot()
{
    return m_root;
}

void CKeywordsController::setView(IKeywordView* view)
{
    m_view = view;
}

IKeywordView* CKeywordsController::view() const
{
    return m_view;
}

bool CKeywordsController::loadKeywords()
{
    const QString file = keywordFile();
    CXMLVurivodiDiziru scribe;
    if (!scribe.loadDocument(file)) {
        m_unreadableFile = QFileInfo::exists(file);
        if (m_unreadableFile)
            qDebug().noquote() << "CKeywordsController::loadKeywords - Error reading" << file;
        return false;
    }
    delete m_root;
    m_root = makeRoot();
    const bool imported = scribe.importXML(m_root);
    m_root->setPrivate(true);
    if (!imported) {
        qDebug() << "CKeywordsController::loadKeywords - Error loading keywords";
        delete m_root;
        m_root = nullptr;
        m_unreadableFile = true;
        return false;
    }
    m_unreadableFile = false;
    if (!CXMLVurivodiDiziru::documentText({m_root}, &m_savedText))
        m_savedText = QByteArray();
    return true;
}

bool CKeywordsController::keepUnreadableFile()
{
    if (!KeptAside::keepUnreadableFile(keywordFile(), QStringLiteral("CKeywordsController::saveKeywords")))
        return false;
    m_unreadableFile = false;
    return true;
}

bool CKeywordsController::saveKeywords()
{
    return saveKeywords(QString());
}

bool CKeywordsController::saveKeywords(QString path)
{
    const bool toKeywordFile = path.isNull() || QFileInfo(path).absoluteFilePath() == QFileInfo(keywordFile()).absoluteFilePath();
    const QString target = path.isNull() ? keywordFile() : path;
    QByteArray text;
    bool saved = CXMLVurivodiDiziru::documentText({m_root}, &text);
    // The keyword file is written only when the tree differs from what this
    // run last read or wrote there (files written by earlier versions hold
    // their attributes in another order, so the text is not compared with
    // the file).
    if (saved && toKeywordFile && !m_unreadableFile && !m_savedText.isNull() && text == m_savedText &&
        QFileInfo::exists(target))
        return true;
    if (saved && toKeywordFile)
        saved = !m_unreadableFile || keepUnreadableFile();
    if (saved)
        saved = QDir().mkpath(QFileInfo(target).absolutePath()) && CXMLVurivodiDiziru::saveText(target, text);
    if (!saved)
        qDebug() << "CKeywordsController::saveKeywords - Error saving keywords";
    else if (toKeywordFile)
        m_savedText = text;
    return saved;
}

CKeyword* CKeywordsController::findKeyword(QString path)
{
    if (path.isEmpty())
        return m_root;
    QStringList names = path.split(QLatin1Char(';'));
    if (path.startsWith(QLatin1Char(';')))
        names.removeFirst();
    return m_root->find(names);
}

CKeywordCompleter* CKeywordsController::createCompleter(QObject* parent)
{
    auto* completer = new CKeywordCompleter(parent);
    if (m_view)
        completer->setModel(m_view->keywordModel());
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    return completer;
}

void CKeywordsController::beginEdit(CKeyword* keyword)
{
    if (!keyword || !m_view || !m_view->keywordModel())
        return;
    const QModelIndex index = m_view->keywordModel()->createModelIndex(keyword);
    if (index.isValid())
        m_view->editKeyword(index);
}

CKeyword* CKeywordsController::firstSelectedKeyword() const
{
    if (!m_view || !m_view->keywordModel())
        return nullptr;
    const QModelIndexList rows = m_view->selectedKeywordRows();
    return rows.isEmpty() ? nullptr : m_view->keywordModel()->keywordOf(rows.first());
}

void CKeywordsController::addKeyword()
{
    if (!m_view)
        return;
    CKeyword* parent = m_root;
    if (!m_view->selectedKeywordRows().isEmpty()) {
        CKeyword* current = firstSelectedKeyword();
        if (!current)
            current = m_root;
        parent = current->parent() ? current->parent() : current;
    }
    pushAddKeyword(parent);
}

void CKeywordsController::addChildKeyword()
{
    if (!m_view)
        return;
    CKeyword* current = firstSelectedKeyword();
    pushAddKeyword(current ? current : m_root);
}

void CKeywordsController::removeKeyword()
{
    if (!m_view || !m_view->keywordModel())
        return;
    QList<CKeyword*> keywords;
    for (const QModelIndex& row : m_view->selectedKeywordRows()) {
        CKeyword* keyword = m_view->keywordModel()->keywordOf(row);
        if (!keyword || !keyword->parent())
            break;
        keywords.append(keyword);
    }
    if (!keywords.isEmpty())
        pushRemoveKeywords(keywords);
}

void CKeywordsController::pushAddKeyword(CKeyword* parent)
{
    auto* command = new CKeywordAddCmd(this, parent);
    if (!command->isValid()) {
        delete command;
        return;
    }
    Commander::instance()->push(command);
}

void CKeywordsController::pushRemoveKeywords(QList<CKeyword*> keywords)
{
    Commander::instance()->push(new CKeywordRemoveCmd(this, keywords));
}

void CKeywordsController::setKeywordName(const CKeyword* keyword, QString name)
{
    if (!keyword || !keyword->parent() || name == keyword->name())
        return;
    Commander::instance()->push(new CKeywordNameCmd(this, keyword, trimKeywordList(name)));
}

void CKeywordsController::setKeywordPrivate(QString path, bool isPrivate)
{
    Commander::instance()->push(new CKeywordPrivateCmd(this, path, isPrivate));
}

void CKeywordsController::setKeywordHotkey(QString path, QKeySequence keys)
{
    Commander::instance()->push(new CKeywordHotkeyCmd(this, path, keys));
}

bool CKeywordsController::addKeywords(QList<QObject*> keywords, CKeyword* parent, int row)
{
    auto* command = new CKeywordAddCmd(this, parent, keywords, row);
    if (!command->isValid()) {
        delete command;
        return false;
    }
    Commander::instance()->push(command);
    return true;
}

bool CKeywordsController::moveKeywords(QList<QObject*> keywords, CKeyword* parent, int row)
{
    auto* command = new CKeywordMoveCmd(this, parent, keywords, row);
    if (!command->isValid()) {
        delete command;
        return false;
    }
    return Commander::instance()->push(command);
}

void CKeywordsController::removeWithNotice(CKeyword* keyword, bool announce)
{
    CKeyword* parent = keyword->parent();
    CKeywordModel* model = m_view ? m_view->keywordModel() : nullptr;
    if (announce)
        postKeywordDeleted(keyword);
    if (model)
        model->beginRemove(keyword);
    parent->removeChild(keyword);
    if (model) {
        model->endRemove();
        model->dataChanged(parent, parent);
    }
}

bool CKeywordsController::removeKeywords(QList<QObject*> keywords)
{
    for (QObject* object : keywords) {
        auto* given = qobject_cast<CKeyword*>(object);
        if (!given)
            continue;
        const QString path = given->internalPath().isEmpty() ? given->path() : given->internalPath();
        QStringList names = path.split(QLatin1Char(';'));
        names.removeFirst();
        CKeyword* keyword = names.isEmpty() ? nullptr : m_root->find(names);
        if (keyword && keyword->parent())
            removeWithNotice(keyword, false);
    }
    return true;
}

void CKeywordsController::doAddKeywords(CKeyword* parent, QList<CKeyword*>& keywords, int row)
{
    if (!parent || keywords.isEmpty())
        return;
    const int first = row < 0 || row > parent->childCount() ? parent->childCount() : row;
    CKeywordModel* model = m_view ? m_view->keywordModel() : nullptr;
    if (model)
        model->beginInsert(parent, first, first + keywords.size() - 1);
    parent->addChildren(keywords, first);
    if (model) {
        model->endInsert();
        model->dataChanged(parent, parent);
    }
    for (CKeyword* keyword : keywords) {
        // A copy carries the path of the keyword it was made from; from here
        // on it is filed under its own.
        CKeyword::resetInternalPath(keyword);
        registerFreeActions(keyword);
    }
}

void CKeywordsController::doRemoveKeywords(QStringList& paths)
{
    for (const QString& path : qAsConst(paths)) {
        CKeyword* keyword = findKeyword(path);
        if (keyword && keyword->parent())
            removeWithNotice(keyword, true);
    }
}

bool CKeywordsController::doMoveKeyword(CKeyword* newParent, CKeyword* keyword, int row)
{
    if (!newParent || !keyword || !keyword->parent())
        return false;
    for (const CKeyword* above = newParent; above; above = above->parent()) {
        if (above == keyword)
            return false;
    }
    CKeyword::resetInternalPath(keyword);
    CKeywordModel* model = m_view ? m_view->keywordModel() : nullptr;
    if (model)
        model->beginRemove(keyword);
    keyword->parent()->takeChild(keyword);
    if (model)
        model->endRemove();
    const int at = row < 0 || row > newParent->childCount() ? newParent->childCount() : row;
    if (model)
        model->beginInsert(newParent, at, at);
    newParent->addChild(keyword, at);
    if (model)
        model->endInsert();
    postKeywordPathChanged(keyword, newParent);
    CKeyword::resetInternalPath(keyword);
    return true;
}

bool CKeywordsController::doMoveKeywords(CKeyword* newParent, QList<CKeyword*>& keywords, int row)
{
    for (CKeyword* keyword : qAsConst(keywords)) {
        if (!doMoveKeyword(newParent, keyword, row))
            return false;
    }
    return true;
}

void CKeywordsController::postKeywordPathChanged(CKeyword* keyword, CKeyword* newParent)
{
    if (!keyword || !newParent)
        return;
    const QString oldPath = keyword->internalPath();
    CKeyword* moved = newParent->findChild(keyword->name()).value(0);
    if (!moved)
        return;
    emit keywordPathChanged(moved, oldPath);
    for (CKeyword* child : keyword->children())
        postKeywordPathChanged(child, keyword);
}

void CKeywordsController::postKeywordDeleted(CKeyword* keyword)
{
    if (!keyword)
        return;
    emit keywordDeleted(keyword->path());
    for (CKeyword* child : keyword->children())
        postKeywordDeleted(child);
}

void CKeywordsController::setItemName(CKeyword* keyword, QString name)
{
    if (!keyword || keyword->name() == name)
        return;
    const QString oldName = keyword->name();
    const QString oldPath = keyword->path();
    keyword->setName(name);
    CKeyword::resetInternalPath(keyword);
    if (m_view && m_view->keywordModel())
        m_view->keywordModel()->dataChanged(keyword, keyword);
    emit keywordNameChanged(keyword, oldName);
    // Whatever keeps the descendants by path (the keyword sets) follows them
    // as it follows a move.
    postDescendantPathsChanged(keyword, oldPath);
}

void CKeywordsController::postDescendantPathsChanged(CKeyword* keyword, const QString& oldPath)
{
    for (CKeyword* child : keyword->children()) {
        const QString childOldPath = oldPath + QLatin1Char(';') + child->name();
        emit keywordPathChanged(child, childOldPath);
        postDescendantPathsChanged(child, childOldPath);
    }
}

void CKeywordsController::setItemPrivate(CKeyword* keyword, bool isPrivate)
{
    if (!keyword)
        return;
    keyword->setPrivate(isPrivate);
    if (m_view && m_view->keywordModel())
        m_view->keywordModel()->dataChanged(keyword, keyword);
}

void CKeywordsController::setItemHotkey(CKeyword* keyword, QKeySequence keys)
{
    if (!keyword || keyword->hotkey() == keys)
        return;
    keyword->setHotkey(keys);
    CKeywordAction* old = keyword->hotkeyAction();
    keyword->setHotkeyAction(nullptr);
    delete old;
    if (!keys.isEmpty())
        keyword->setHotkeyAction(new CKeywordAction(keyword, this));
    if (m_view && m_view->keywordModel())
        m_view->keywordModel()->dataChanged(keyword, keyword);
    emit keywordHotkeyChanged(keyword);
}

void CKeywordsController::registerActions(CKeyword* keyword)
{
    if (!keyword)
        return;
    if (!keyword->hotkey().isEmpty()) {
        CKeywordAction* old = keyword->hotkeyAction();
        keyword->setHotkeyAction(nullptr);
        delete old;
        keyword->setHotkeyAction(new CKeywordAction(keyword, this));
    }
    for (CKeyword* child : keyword->children())
        registerActions(child);
}

void CKeywordsController::registerFreeActions(CKeyword* keyword)
{
    if (!keyword->hotkey().isEmpty() && !keyword->hotkeyAction() && !keyCarried(keyword->hotkey()))
        keyword->setHotkeyAction(new CKeywordAction(keyword, this));
    for (CKeyword* child : keyword->children())
        registerFreeActions(child);
}

void CKeywordsController::applyKeyword(CKeyword* keyword)
{
    if (!keyword)
        return;
    const QString path = keyword->internalPath().isEmpty() ? keyword->path() : keyword->internalPath();
    QStringList parts = path.split(QLatin1Char(';'));
    parts.removeFirst();
    applyKeywords(parts.join(QLatin1Char(';')));
}

void CKeywordsController::applyKeywords(QString keywordList)
{
    try {
        Settings change(true);
        OptionList* options = change.layerByID(Settings::kBaseLayerId)->options;
        options->setBool(QStringLiteral("metaDirty"), 0, true);
        options->setString(QStringLiteral("keywordlist"), 0, trimKeywordList(keywordList));
        QList<DbID> versions = ActOnVersions::versions();
        if (!versions.isEmpty())
            Commander::instance()->push(new BulkSettingsChangedCmd(
                versions, &change, QCoreApplication::translate("CKeywordsController", "Add Keywords"), QString()));
        qDebug().noquote() << "Added Keywords: " + keywordList;
    } catch (const BError& error) {
        qDebug().noquote() << "CKeywordsController::applyKeywords - Error adding keywords: " + keywordList
                           << error.message();
    } catch (const std::exception& error) {
        qDebug().noquote() << "CKeywordsController::applyKeywords - Error adding keywords: " + keywordList
                           << error.what();
    }
}
