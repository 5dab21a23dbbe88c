#include "ui/keywords/CKeywordManager.h"

#include "core/scribe/CKeyword.h"
#include "core/scribe/CKeywordSet.h"
#include "core/state/Globals.h"
#include "ui/base/ModalRunner.h"
#include "ui/keywords/CKeywordModel.h"
#include "ui/keywords/CKeywordSetModel.h"
#include "ui/keywords/CKeywordsController.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/workspace/ShortcutSettingsModel.h"
#include "ui/workspace/ShortcutWidget.h"

#include "ui_KeywordManager.h"

#include <QAction>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QSettings>
#include <QSignalBlocker>
#include <QTreeView>

namespace {

QString keywordManagerIcon(const char* name)
{
    const QString folder = globals ? globals->systemHome.toQString() : QString();
    return folder + QStringLiteral("/images/") + QString::fromLatin1(name);
}

void setUpKeywordManagerTree(QTreeView* tree, QAbstractItemModel* model, ShortcutSettingsDelegate* delegate)
{
    tree->setModel(model);
    tree->setAlternatingRowColors(globals && globals->altRowColor);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setDragEnabled(true);
    tree->setDragDropMode(QAbstractItemView::DragDrop);
    tree->setDropIndicatorShown(true);
    tree->setItemDelegateForColumn(1, delegate);
    tree->setEditTriggers(tree->editTriggers() | QAbstractItemView::SelectedClicked);
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree->header()->setStretchLastSection(false);
    tree->setColumnWidth(1, 85);
}

QModelIndexList keywordManagerRows(const QTreeView* tree)
{
    QModelIndexList rows;
    for (const QModelIndex& index : tree->selectionModel()->selectedIndexes()) {
        if (index.column() == 0)
            rows.append(index);
    }
    return rows;
}

} // namespace

// ---- CKeywordManagerWidget ----

CKeywordManagerWidget::CKeywordManagerWidget(QWidget* parent, CKeywordManager* manager)
    : QWidget(parent), m_manager(manager), m_form(std::make_unique<Ui_KeywordManager>()),
      m_keywordModel(new CKeywordModel(manager->keywordsController(), this)),
      m_setModel(new CKeywordSetModel(manager->setsController(), this)),
      m_keywordDelegate(new ShortcutSettingsDelegate), m_setDelegate(new ShortcutSettingsDelegate)
{
    m_form->setupUi(this);
    // The program ends when its main window closes, whether or not this
    // window is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_form->btnAddKeyword->setIcon(QIcon(keywordManagerIcon("addButton.svg")));
    m_form->btnAddChildKeyword->setIcon(QIcon(keywordManagerIcon("addChildButton.svg")));
    m_form->btnRemoveKeyword->setIcon(QIcon(keywordManagerIcon("removeButton.svg")));
    m_form->btnAddSet->setIcon(QIcon(keywordManagerIcon("addButton.svg")));
    m_form->btnRemoveSet->setIcon(QIcon(keywordManagerIcon("removeButton.svg")));

    QTreeView* keywords = m_form->keywordTreeView;
    setUpKeywordManagerTree(keywords, m_keywordModel, m_keywordDelegate);
    // A plain drag re-files a keyword; Ctrl+drag copies it.
    keywords->setDefaultDropAction(Qt::MoveAction);
    keywords->setColumnHidden(2, true);
    keywords->setColumnWidth(3, 60);
    QTreeView* sets = m_form->setsTreeView;
    setUpKeywordManagerTree(sets, m_setModel, m_setDelegate);
    sets->viewport()->installEventFilter(this);

    connect(m_form->btnAddKeyword, &QPushButton::clicked, this, &CKeywordManagerWidget::addKeyword);
    connect(m_form->btnAddChildKeyword, &QPushButton::clicked, this, &CKeywordManagerWidget::addChildKeyword);
    connect(m_form->btnRemoveKeyword, &QPushButton::clicked, this, &CKeywordManagerWidget::removeKeyword);
    connect(m_form->btnAddSet, &QPushButton::clicked, this, &CKeywordManagerWidget::addSet);
    connect(m_form->btnRemoveSet, &QPushButton::clicked, this, &CKeywordManagerWidget::removeSets);
    connect(m_form->btnExport, &QPushButton::clicked, this, &CKeywordManagerWidget::exportKeywords);
    connect(keywords, &QTreeView::expanded, this, &CKeywordManagerWidget::expandedKeyword);
    connect(keywords, &QTreeView::collapsed, this, &CKeywordManagerWidget::collapsedKeyword);
    connect(sets, &QTreeView::expanded, this, &CKeywordManagerWidget::expandedSet);
    connect(sets, &QTreeView::collapsed, this, &CKeywordManagerWidget::collapsedSet);
    // The remove buttons act only on a selection.
    connect(keywords->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CKeywordManagerWidget::updateButtons);
    connect(sets->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CKeywordManagerWidget::updateButtons);
    connect(m_keywordModel, &QAbstractItemModel::rowsRemoved, this, &CKeywordManagerWidget::updateButtons);
    connect(m_setModel, &QAbstractItemModel::rowsRemoved, this, &CKeywordManagerWidget::updateButtons);
    updateButtons();

    expandKeywords();
    expandSets();
    readSettings();
    m_form->btnLoad->hide();
}

CKeywordManagerWidget::~CKeywordManagerWidget()
{
    m_form->setsTreeView->viewport()->removeEventFilter(this);
    saveKeywords();
    // The views lay out their rows while the window closes: they must not
    // reach the delegates after these go.
    hide();
    m_form->keywordTreeView->setItemDelegateForColumn(1, nullptr);
    m_form->setsTreeView->setItemDelegateForColumn(1, nullptr);
    delete m_keywordDelegate;
    delete m_setDelegate;
}

QTreeView* CKeywordManagerWidget::keywordTree() const
{
    return m_form->keywordTreeView;
}

QTreeView* CKeywordManagerWidget::setsTree() const
{
    return m_form->setsTreeView;
}

void CKeywordManagerWidget::updateButtons()
{
    m_form->btnRemoveKeyword->setEnabled(!selectedKeywordRows().isEmpty());
    m_form->btnRemoveSet->setEnabled(!selectedSetRows().isEmpty());
}

QModelIndexList CKeywordManagerWidget::selectedKeywordRows() const
{
    return keywordManagerRows(m_form->keywordTreeView);
}

QModelIndexList CKeywordManagerWidget::selectedSetRows() const
{
    return keywordManagerRows(m_form->setsTreeView);
}

void CKeywordManagerWidget::editKeyword(const QModelIndex& index)
{
    m_form->keywordTreeView->setCurrentIndex(index);
    m_form->keywordTreeView->edit(index);
}

void CKeywordManagerWidget::editSet(const QModelIndex& index)
{
    m_form->setsTreeView->setCurrentIndex(index);
    m_form->setsTreeView->edit(index);
}

void CKeywordManagerWidget::dataWillChange(CKeyword* first, CKeyword* last)
{
    m_keywordModel->dataWillChange(first, last);
}

void CKeywordManagerWidget::dataChanged(CKeyword* first, CKeyword* last)
{
    m_keywordModel->dataChanged(first, last);
}

void CKeywordManagerWidget::applyExpansion(CKeyword* keyword)
{
    const QModelIndex index = m_keywordModel->createModelIndex(keyword);
    if (index.isValid())
        m_form->keywordTreeView->setExpanded(index, keyword->isExpanded());
    for (CKeyword* child : keyword->children())
        applyExpansion(child);
}

void CKeywordManagerWidget::expandKeyword(CKeyword* keyword)
{
    if (keyword)
        applyExpansion(keyword);
}

void CKeywordManagerWidget::expandKeywords()
{
    const QSignalBlocker blocker(m_form->keywordTreeView);
    expandKeyword(m_manager->keywordsController()->getRoot());
}

void CKeywordManagerWidget::expandSets()
{
    const QSignalBlocker blocker(m_form->setsTreeView);
    CKeywordSetsController* sets = m_manager->setsController();
    for (int i = 0; i < sets->setCount(); ++i) {
        CKeywordSet* set = sets->getSet(i);
        m_form->setsTreeView->setExpanded(m_setModel->createModelIndex(set, nullptr), set->isExpanded());
    }
}

void CKeywordManagerWidget::expandedKeyword(const QModelIndex& index)
{
    if (CKeyword* keyword = m_keywordModel->keywordOf(index))
        keyword->setExpanded(true);
}

void CKeywordManagerWidget::collapsedKeyword(const QModelIndex& index)
{
    if (CKeyword* keyword = m_keywordModel->keywordOf(index))
        keyword->setExpanded(false);
}

void CKeywordManagerWidget::expandedSet(const QModelIndex& index)
{
    if (CKeywordSet* set = m_setModel->setOf(index))
        set->setExpanded(true);
}

void CKeywordManagerWidget::collapsedSet(const QModelIndex& index)
{
    if (CKeywordSet* set = m_setModel->setOf(index))
        set->setExpanded(false);
}

void CKeywordManagerWidget::addKeyword()
{
    m_manager->keywordsController()->addKeyword();
}

void CKeywordManagerWidget::addChildKeyword()
{
    m_manager->keywordsController()->addChildKeyword();
}

void CKeywordManagerWidget::removeKeyword()
{
    m_manager->keywordsController()->removeKeyword();
}

void CKeywordManagerWidget::addSet()
{
    m_manager->setsController()->addSet();
}

void CKeywordManagerWidget::removeSets()
{
    m_manager->setsController()->removeSets();
}

void CKeywordManagerWidget::saveKeywords()
{
    m_manager->save();
}

void CKeywordManagerWidget::exportKeywords()
{
    QString path = ModalRunner::current().chooseSaveFile(this, tr("Save Zandrel 2 Keywords"), QString(),
                                                         QStringLiteral("*.xml"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().toLower() != QLatin1String("xml"))
        path += QStringLiteral(".xml");
    m_manager->keywordsController()->saveKeywords(path);
}

void CKeywordManagerWidget::readSettings()
{
    if (!globals)
        return;
    globals->settings.beginGroup(QStringLiteral("KeywordManagerWidget"));
    const QSize size = globals->settings.value(QStringLiteral("size"), QSize(0, 0)).toSize();
    globals->settings.endGroup();
    if (size.width() > 0 && size.height() > 0)
        resize(size);
}

void CKeywordManagerWidget::writeSettings()
{
    if (!globals)
        return;
    globals->settings.beginGroup(QStringLiteral("KeywordManagerWidget"));
    globals->settings.setValue(QStringLiteral("size"), size());
    globals->settings.endGroup();
}

bool CKeywordManagerWidget::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate)
        saveKeywords();
    return QWidget::event(event);
}

bool CKeywordManagerWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Keywords dragged into a set are copies, whatever the drag proposes:
    // the tree keeps them.
    if (watched == m_form->setsTreeView->viewport() &&
        (event->type() == QEvent::DragMove || event->type() == QEvent::Drop)) {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->mimeData()->hasFormat(QString::fromLatin1(CKeywordModel::kMimeType)) &&
            (drop->possibleActions() & Qt::CopyAction))
            drop->setDropAction(Qt::CopyAction);
    }
    return QWidget::eventFilter(watched, event);
}

void CKeywordManagerWidget::showEvent(QShowEvent* event)
{
    if (m_firstShow) {
        m_firstShow = false;
        TarvelMainWindow* window = globals ? globals->mainWindow : nullptr;
        ShortcutSettingsModel* shortcuts = window ? window->defaultShortcuts() : nullptr;
        for (const QString& name : {tr("Undo"), tr("Redo")}) {
            if (QAction* action = shortcuts ? shortcuts->getAction(name) : nullptr)
                addAction(action);
        }
    }
    QWidget::showEvent(event);
}

void CKeywordManagerWidget::hideEvent(QHideEvent* event)
{
    writeSettings();
    QWidget::hideEvent(event);
}

// ---- CKeywordManager ----

CKeywordManager::CKeywordManager()
    : m_keywords(new CKeywordsController(this)), m_sets(new CKeywordSetsController(m_keywords, this)),
      m_view(new CKeywordManagerWidget(nullptr, this))
{
    m_keywords->setView(m_view);
    m_sets->setView(m_view);
}

CKeywordManager::~CKeywordManager()
{
    m_keywords->setView(nullptr);
    m_sets->setView(nullptr);
    delete m_view;
    delete m_sets;
    delete m_keywords;
}

void CKeywordManager::save()
{
    m_keywords->saveKeywords();
    m_sets->saveSets();
}

void CKeywordManager::showView()
{
    m_view->show();
    m_view->raise();
    m_view->activateWindow();
}

void initKeywordManager()
{
    // Never deleted: the window may outlive the application object's
    // event loop, and the shut-down step has saved both files by then.
    if (globals && !globals->keywordManager)
        globals->keywordManager = new CKeywordManager;
}
