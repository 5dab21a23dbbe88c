#include "ui/widgets/BToolBoxContainer.h"

#include "core/state/Globals.h"
#include "ui/widgets/DWidget.h"
#include "ui/widgets/DWidgetContainer.h"
#include "ui/base/MainWindowLink.h"
#include "ui_BToolBoxContainer.h"

#include <QAction>
#include <QCoreApplication>
#include <QPair>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVector>

#include <algorithm>

BToolBoxContainer::BToolBoxContainer(QWidget* parent, bool withResetAll)
    : QFrame(parent)
    , m_ui(new Ui::BToolBoxContainer)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("btoolbox_container"));

    // The splitter itself fills the viewport; its holder from the form goes.
    QWidget* holder = m_ui->scrollArea->takeWidget();
    m_ui->splitter->setParent(nullptr);
    m_ui->scrollArea->setWidget(m_ui->splitter);
    delete holder;
    m_ui->scrollAreaWidgetContents = nullptr;

    adjustPanelVisibility();
    connect(m_ui->dwidgets, &BToolBoxPinPanel::adjustPinPanel, this, &BToolBoxContainer::adjustPinPanel);

    if (withResetAll) {
        auto* buttonHolder = new QWidget(this);
        auto* layout = new QVBoxLayout(buttonHolder);
        layout->setContentsMargins(0, 0, 0, 0);
        m_resetAll = new QPushButton(tr("Reset All"), buttonHolder);
        m_resetAll->setFixedSize(250, 25);
        m_resetAll->setObjectName(QStringLiteral("btoolboxContainer_ResetAllButton"));
        m_resetAll->setToolTip(tr("Reset all adjustments"));
        layout->addWidget(m_resetAll);
        connect(m_resetAll, &QPushButton::clicked, this, &BToolBoxContainer::onResetAllClicked);

        auto* separator = new QWidget(this);
        separator->setObjectName(QStringLiteral("ResetAllButtonSep"));
        separator->setFixedHeight(2);
        separator->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* spacer = new QWidget(this);
        spacer->setFixedHeight(1);
        m_ui->verticalLayout_6->addWidget(separator);
        m_ui->verticalLayout_6->addWidget(buttonHolder, 0, Qt::AlignCenter);
        m_ui->verticalLayout_6->addWidget(spacer);
    }
}

BToolBoxContainer::~BToolBoxContainer() = default;

DWidgetPage* BToolBoxContainer::page(int pageIndex) const
{
    for (int i = 0; i < m_ui->stack->count(); ++i) {
        auto* page = qobject_cast<DWidgetPage*>(m_ui->stack->widget(i));
        if (page && page->pageIndex() == pageIndex)
            return page;
    }
    return nullptr;
}

BToolBoxPinPanel* BToolBoxContainer::pinPanel() const
{
    return m_ui->dwidgets;
}

BToolBoxStackedWidget* BToolBoxContainer::stack() const
{
    return m_ui->stack;
}

QFrame* BToolBoxContainer::pinnedFrame() const
{
    return m_ui->btoolboxcontainer_outer_pinnedframe;
}

QFrame* BToolBoxContainer::tabFrame() const
{
    return m_ui->btoolboxcontainer_outer_tabframe;
}

void BToolBoxContainer::setPosition(bool left)
{
    if (left)
        return;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setMinimumWidth(globals && globals->smallUI ? 180 : 265);
}

void BToolBoxContainer::addTab(const QString&, int pageIndex)
{
    auto* page = new DWidgetPage;
    page->setPageIndex(pageIndex);
    m_ui->stack->addWidget(page);
}

void BToolBoxContainer::addDWidget(DWidget* panel, int pageIndex, int index)
{
    DWidgetPage* home = page(pageIndex);
    if (!home)
        return;
    // Only a panel made elsewhere moves: a move restyles its whole subtree.
    if (panel->parentWidget() != home)
        panel->setParent(home);
    panel->homePage = home;
    home->addDWidget(panel, index);
    // Handled after the event that changed the size.
    connect(panel, &DWidget::sizeChanged, m_ui->dwidgets, &BToolBoxPinPanel::sizeChanged, Qt::QueuedConnection);
    connect(panel, &DWidget::sizeChanged, home, &DWidgetPage::sizeChanged, Qt::QueuedConnection);
    emit showTab(pageIndex);
}

int BToolBoxContainer::indexForPageIndex(int pageIndex) const
{
    DWidgetPage* found = page(pageIndex);
    return found ? m_ui->stack->indexOf(found) : -1;
}

void BToolBoxContainer::setCurrentPage(int pageIndex)
{
    if (pageIndex != -1) {
        if (DWidgetPage* found = page(pageIndex))
            m_ui->stack->setCurrentWidget(found);
        m_ui->btoolboxcontainer_outer_tabframe->show();
    } else {
        m_ui->btoolboxcontainer_outer_tabframe->hide();
    }
    adjustPanelVisibility();
}

void BToolBoxContainer::adjustPanelVisibility()
{
    if (m_ui->dwidgets->hasPinnedWidgets()) {
        m_ui->btoolboxcontainer_outer_pinnedframe->show();
        m_ui->dwidgets->enableSpacer();
        emit showPinnedTab();
    } else {
        m_ui->btoolboxcontainer_outer_pinnedframe->hide();
        m_ui->dwidgets->disableSpacer();
        emit hidePinnedTab();
    }
    updateGeometry();
}

void BToolBoxContainer::setUnderline(DWidget* panel, bool on)
{
    QFrame* frame = panel->contentFrame();
    frame->setProperty("underline", on);
    // The sheet reads the property when the frame is polished.
    frame->style()->unpolish(frame);
    frame->style()->polish(frame);
    frame->update();
}

void BToolBoxContainer::pinDWidget(DWidget* panel)
{
    setUnderline(panel, false);
    m_ui->dwidgets->pinDWidget(panel);
    auto* home = qobject_cast<DWidgetPage*>(panel->homePage);
    if (home && home->dWidgetCount() == 0)
        emit hideTab(home->pageIndex());
    adjustPanelVisibility();
}

void BToolBoxContainer::unpinDWidget(DWidget* panel)
{
    setUnderline(panel, panel->underline);
    m_ui->dwidgets->unpinDWidget(panel);
    auto* home = qobject_cast<DWidgetPage*>(panel->homePage);
    if (!home)
        return;
    panel->setParent(home);
    panel->setPinnedOrder(-1);
    home->addDWidget(panel, panel->homePosition);
    // The pinned area's height without the panel that just left.
    m_ui->dwidgets->sizeChanged(nullptr);
    adjustPanelVisibility();
    emit showTab(home->pageIndex());
}

void BToolBoxContainer::restorePinned()
{
    const QList<DWidget*> panels = findChildren<DWidget*>();
    for (DWidget* panel : panels) {
        const int order = panel->getSavedPinnedOrder(-1);
        if (panel->getSavedPinnedState() && order >= 0) {
            panel->setPinnedOrder(order);
            panel->setPinned(true);
        }
    }
}

void BToolBoxContainer::adjustPinPanel(bool fixSize, int height)
{
    QFrame* outer = m_ui->btoolboxcontainer_outer_pinnedframe;
    if (fixSize) {
        outer->setFixedHeight(height + 2 * (outer->frameWidth() + m_ui->btoolboxcontainer_inner_pinnedframe->frameWidth()) + 4);
    } else {
        outer->setMinimumHeight(0);
        outer->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    updateGeometry();
}

void BToolBoxContainer::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // A show activates the layouts from the top down, and every child's
    // activation invalidates its parent's again: the request then climbs
    // the pages, frames and splitter one level per event-loop turn, and
    // each time it reaches the viewport the scroll area sets its bars again
    // and raises both, repainting them, with nothing changed in size.
    // Delivering the show's requests here, deepest first, settles them in
    // one pass, with the viewport's and the scroll area's last.
    QVector<QPair<int, QWidget*>> byDepth;
    for (QWidget* each : m_ui->scrollArea->findChildren<QWidget*>()) {
        int depth = 0;
        for (QWidget* up = each; up != m_ui->scrollArea; up = up->parentWidget())
            ++depth;
        byDepth.append({depth, each});
    }
    byDepth.append({0, m_ui->scrollArea});
    std::stable_sort(byDepth.begin(), byDepth.end(),
                     [](const QPair<int, QWidget*>& a, const QPair<int, QWidget*>& b) { return a.first > b.first; });
    for (const QPair<int, QWidget*>& each : byDepth)
        QCoreApplication::sendPostedEvents(each.second, QEvent::LayoutRequest);
}

void BToolBoxContainer::onResetAllClicked()
{
    if (QAction* action = MainWindowLink::action(QStringLiteral("Reset all settings")))
        action->trigger();
}
