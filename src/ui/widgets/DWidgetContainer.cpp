#include "ui/widgets/DWidgetContainer.h"

#include "ui/widgets/DWidget.h"
#include "ui_DWidgetContainer.h"

#include <QSpacerItem>

// ---- container ----

DWidgetContainer::DWidgetContainer(QWidget* parent)
    : QFrame(parent)
    , m_ui(new Ui::DWidgetContainer)
{
    m_ui->setupUi(this);
    m_ui->splitter->hide();
}

DWidgetContainer::~DWidgetContainer() = default;

QSplitter* DWidgetContainer::splitter() const
{
    return m_ui->splitter;
}

QVBoxLayout* DWidgetContainer::columnLayout() const
{
    return m_ui->verticalLayout;
}

QList<DWidget*> DWidgetContainer::dWidgets(bool fromLayout) const
{
    QList<DWidget*> panels;
    if (fromLayout) {
        for (int i = 0; i < m_ui->verticalLayout->count(); ++i) {
            if (auto* panel = qobject_cast<DWidget*>(m_ui->verticalLayout->itemAt(i)->widget()))
                panels.append(panel);
        }
    } else {
        for (int i = 0; i < m_ui->splitter->count(); ++i) {
            if (auto* panel = qobject_cast<DWidget*>(m_ui->splitter->widget(i)))
                panels.append(panel);
        }
    }
    return panels;
}

int DWidgetContainer::dWidgetCount() const
{
    return findChildren<DWidget*>().size();
}

void DWidgetContainer::addDWidget(DWidget* panel, int index)
{
    int count = 0;
    for (DWidget* each : dWidgets(true)) {
        if (each == panel)
            continue;
        if (each->homePosition > index && !each->isPinned())
            break;
        ++count;
    }
    insertDWidget(panel, true, count);
}

void DWidgetContainer::insertDWidget(DWidget* panel, bool toLayout, int position)
{
    if (toLayout)
        m_ui->verticalLayout->insertWidget(position + 1, panel);
    else
        m_ui->splitter->insertWidget(position, panel);
    // A panel taken from elsewhere was hidden by the move.
    panel->show();
    m_ui->splitter->setVisible(m_ui->splitter->count() > 0);
}

void DWidgetContainer::sizeChanged(QWidget* who)
{
    const int at = who ? m_ui->splitter->indexOf(who) : -1;
    if (at < 0)
        return;
    QList<int> sizes = m_ui->splitter->sizes();
    sizes[at] = who->sizeHint().height();
    m_ui->splitter->setSizes(sizes);
    updateGeometry();
}

// ---- page ----

DWidgetPage::DWidgetPage(QWidget* parent)
    : DWidgetContainer(parent)
{
    setObjectName(QStringLiteral("btoolbox_page"));
    columnLayout()->addStretch(1);
}

void DWidgetPage::insertDWidget(DWidget* panel, bool, int position)
{
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (QWidget* content = panel->widget())
        content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    DWidgetContainer::insertDWidget(panel, true, position);
    updateGeometry();
}

// ---- pin panel ----

BToolBoxPinPanel::BToolBoxPinPanel(QWidget* parent)
    : DWidgetContainer(parent)
{
    setObjectName(QStringLiteral("btoolbox_pinpanel"));
}

void BToolBoxPinPanel::insertDWidget(DWidget* panel, bool toLayout, int position)
{
    DWidgetContainer::insertDWidget(panel, toLayout, position);
}

bool BToolBoxPinPanel::hasPinnedWidgets() const
{
    return dWidgetCount() > 0;
}

void BToolBoxPinPanel::pinDWidget(DWidget* panel)
{
    const bool fixed = panel->fixedHeightWhenOpen();
    if (!fixed) {
        panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
        if (QWidget* content = panel->widget())
            content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    }
    QList<DWidget*> group = dWidgets(fixed);
    group.removeAll(panel); // pinned again: its own old place does not count
    if (panel->pinnedOrder() < 0) {
        int largest = 0;
        for (DWidget* each : qAsConst(group))
            largest = qMax(largest, each->pinnedOrder());
        panel->setPinnedOrder(largest + 1);
    }
    panel->savePinnedOrder(panel->pinnedOrder());

    int count = 0;
    for (DWidget* each : qAsConst(group)) {
        if (each->pinnedOrder() > panel->pinnedOrder())
            break;
        ++count;
    }
    panel->setParent(nullptr);
    insertDWidget(panel, fixed, count);
    sizeChanged(panel);
}

void BToolBoxPinPanel::unpinDWidget(DWidget* panel)
{
    panel->setPinnedOrder(-1);
    sizeChanged(panel);
}

void BToolBoxPinPanel::enableSpacer()
{
    QVBoxLayout* layout = columnLayout();
    const int last = layout->count() - 1;
    if (last >= 0 && layout->itemAt(last)->spacerItem())
        return;
    layout->addStretch();
}

void BToolBoxPinPanel::disableSpacer()
{
    QVBoxLayout* layout = columnLayout();
    const int last = layout->count() - 1;
    if (last >= 0 && layout->itemAt(last)->spacerItem())
        delete layout->takeAt(last);
}

void BToolBoxPinPanel::sizeChanged(QWidget* who)
{
    DWidgetContainer::sizeChanged(who);
    bool noneOpen = true;
    bool allFixed = true;
    for (DWidget* panel : findChildren<DWidget*>()) {
        if (panel->isOpened())
            noneOpen = false;
        if (!panel->fixedHeightWhenOpen())
            allFixed = false;
    }
    if (noneOpen || allFixed) {
        const int height = sizeHint().height();
        setMaximumHeight(height);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        emit adjustPinPanel(true, height);
    } else {
        setMaximumHeight(QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        emit adjustPinPanel(false, QWIDGETSIZE_MAX);
    }
    updateGeometry();
}

// ---- page stack ----

BToolBoxStackedWidget::BToolBoxStackedWidget(QWidget* parent)
    : QStackedWidget(parent)
{
}

QSize BToolBoxStackedWidget::sizeHint() const
{
    const QWidget* page = currentWidget();
    return page ? page->sizeHint() : QSize(-1, -1);
}

QSize BToolBoxStackedWidget::minimumSizeHint() const
{
    const QWidget* page = currentWidget();
    return page ? page->minimumSizeHint() : QSize(-1, -1);
}
