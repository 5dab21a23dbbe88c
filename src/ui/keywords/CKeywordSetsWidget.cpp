#include "ui/keywords/CKeywordSetsWidget.h"

#include "commands/selection/ActOnVersions.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "core/scribe/CKeyword.h"
#include "core/scribe/CKeywordSet.h"
#include "core/state/Globals.h"
#include "library/versions/VersionAsset.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/keywords/CKeywordManager.h"
#include "ui/keywords/CKeywordSetModel.h"
#include "ui/keywords/CKeywordSetsController.h"
#include "ui/widgets/DWidget.h"

#include "ui_SimpleKeywordSetsWidget.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPalette>
#include <QSignalBlocker>
#include <QStringList>

CKeywordSetsWidget::CKeywordSetsWidget(QWidget* parent)
    : QWidget(parent), m_form(std::make_unique<Ui_SimpleKeywordSetsWidget>()), m_selector(new QComboBox)
{
    m_form->setupUi(this);
    if (globals && globals->style)
        globals->style->applyTo(m_selector.data());
    m_selector->setObjectName(QStringLiteral("keywordSetSelector"));
    m_selector->setMinimumContentsLength(11);
    m_selector->setMinimumWidth(50);
    m_selector->setMaxVisibleItems(11);
    QTreeView* tree = m_form->treeView;
    tree->setAlternatingRowColors(globals && globals->altRowColor);
    QPalette palette = tree->palette();
    palette.setColor(QPalette::All, QPalette::AlternateBase, QColor(QStringLiteral("#424242")));
    tree->setPalette(palette);
    connect(m_form->btnManage, &QPushButton::clicked, this, &CKeywordSetsWidget::showManager);
    connect(m_selector.data(), QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CKeywordSetsWidget::comboSelectionChanged);
    updateEnabled();
}

CKeywordSetsWidget::~CKeywordSetsWidget()
{
    if (m_selector && !m_selector->parent())
        delete m_selector.data();
}

void CKeywordSetsWidget::showEvent(QShowEvent* event)
{
    CKeywordManager* manager = globals ? globals->keywordManager : nullptr;
    if (m_firstShow && manager) {
        m_firstShow = false;
        manager->registerSetsPanel(this);
        CKeywordSetsController* sets = manager->setsController();
        sets->registerActions(this);
        QTreeView* tree = m_form->treeView;
        tree->setModel(manager->view()->keywordSetModel());
        tree->header()->hide();
        tree->setIndentation(5);
        tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        tree->header()->setDefaultSectionSize(45);
        tree->header()->setStretchLastSection(false);
        tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        m_hot = Commander::instance()->hotness();
        connect(Commander::instance(), &Commander::hotnessChanged, this, &CKeywordSetsWidget::hotnessChanged);
        connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &CKeywordSetsWidget::treeSelectionChanged);
        connect(sets, &CKeywordSetsController::setNameChanged, this, &CKeywordSetsWidget::updateMenu);
        connect(sets, &CKeywordSetsController::setCountChanged, this, &CKeywordSetsWidget::updateMenu);
        for (QWidget* above = parentWidget(); above; above = above->parentWidget()) {
            if (auto* panel = qobject_cast<DWidget*>(above)) {
                panel->setTitleWidget(m_selector.data());
                break;
            }
        }
        // The selection decides whether a click can tag anything.
        if (SelectionList* selection = ActOnVersions::topSelection())
            connect(selection, QOverload<>::of(&SelectionList::selectionChanged), this, &CKeywordSetsWidget::updateEnabled,
                    Qt::UniqueConnection);
        updateMenu();
    }
    updateEnabled();
    QWidget::showEvent(event);
}

void CKeywordSetsWidget::updateEnabled()
{
    m_form->treeView->setEnabled(!ActOnVersions::versions().isEmpty());
}

void CKeywordSetsWidget::showManager()
{
    if (CKeywordManager* manager = globals ? globals->keywordManager : nullptr)
        manager->showView();
}

void CKeywordSetsWidget::updateMenu()
{
    CKeywordManager* manager = globals ? globals->keywordManager : nullptr;
    if (!manager)
        return;
    CKeywordSetsController* sets = manager->setsController();
    const int current = m_selector->currentIndex();
    {
        const QSignalBlocker blocker(m_selector.data());
        m_selector->clear();
        for (int i = 0; i < sets->setCount(); ++i)
            m_selector->addItem(sets->getSet(i)->name());
        const int at = current < 0 ? 0 : current;
        if (at < m_selector->count())
            m_selector->setCurrentIndex(at);
    }
    comboSelectionChanged(m_selector->currentIndex());
}

void CKeywordSetsWidget::comboSelectionChanged(int index)
{
    CKeywordManager* manager = globals ? globals->keywordManager : nullptr;
    if (!manager || !m_form->treeView->model())
        return;
    CKeywordSet* set = manager->setsController()->getSet(index);
    m_form->treeView->setRootIndex(manager->view()->keywordSetModel()->createModelIndex(set, nullptr));
}

void CKeywordSetsWidget::activateSet(const CKeywordSet* set)
{
    if (!set)
        return;
    const int at = m_selector->findText(set->name(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0)
        m_selector->setCurrentIndex(at);
}

void CKeywordSetsWidget::hotnessChanged(const AssetPtr<VersionAsset>& version)
{
    // A new top browser brings its own selection.
    updateEnabled();
    if (version == m_hot)
        return;
    m_hot = version;
    deselect();
}

void CKeywordSetsWidget::deselect()
{
    m_suppress = true;
    if (QItemSelectionModel* selection = m_form->treeView->selectionModel())
        selection->clearSelection();
    m_suppress = false;
}

void CKeywordSetsWidget::treeSelectionChanged(const QItemSelection& selected, const QItemSelection&)
{
    CKeywordManager* manager = globals ? globals->keywordManager : nullptr;
    if (m_suppress || !manager)
        return;
    const QModelIndexList indexes = selected.indexes();
    if (indexes.isEmpty())
        return;
    const bool remove = QApplication::keyboardModifiers() & Qt::ControlModifier;
    CKeywordSetModel* model = manager->view()->keywordSetModel();
    QStringList texts;
    for (const QModelIndex& index : indexes) {
        const CKeyword* entry = index.column() == 0 ? model->entryOf(index) : nullptr;
        if (!entry)
            continue;
        QStringList parts = entry->internalPath().split(QLatin1Char(';'));
        parts.removeFirst();
        texts.append((remove ? QStringLiteral("-") : QString()) + parts.join(QLatin1Char(';')));
    }
    if (!texts.isEmpty())
        manager->setsController()->postKeywords(texts.join(QStringLiteral(", ")));
}
