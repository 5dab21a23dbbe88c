#include "ui/widgets/BToolBox.h"

#include "core/state/Globals.h"
#include "ui/widgets/BToolBoxContainer.h"
#include "ui/widgets/DWidget.h"
#include "ui/widgets/DWidgetAware.h"
#include "ui/widgets/DWidgetContainer.h"
#include "ui/base/GlobalPreferences.h"
#include "ui/base/MainWindowLink.h"
#include "ui/base/UiResources.h"
#include "ui/base/ZandrelStyle.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

bool hoverAllowed()
{
    return globals && globals->allowHover;
}

int hoverDelay()
{
    return globals ? globals->hoverTime : 500;
}

} // namespace

// ---- tab bar ----

BToolBoxTabBar::BToolBoxTabBar(QWidget* parent)
    : QFrame(parent)
    , m_button(new QToolButton)
    , m_tabs(new QTabBar)
    , m_pinned(new QTabBar)
    , m_layout(new QVBoxLayout(this))
{
    ensureUiResources();
    setObjectName(QStringLiteral("btoolbox_tabbar"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    m_tabs->setUsesScrollButtons(true);
    m_tabs->setElideMode(Qt::ElideRight);
    QFont font(tr("Segoe UI, Lucida Grande"));
    font.setPixelSize(12);
    m_tabs->setFont(font);
    m_tabs->setExpanding(false);
    m_tabs->setObjectName(QStringLiteral("tabbar_tabs"));
    m_tabs->installEventFilter(this);

    m_layout->setContentsMargins(0, 0, 0, 0);
    auto* buttonBox = new QVBoxLayout;
    buttonBox->setContentsMargins(2, 2, 2, 2);
    buttonBox->addWidget(m_button);
    m_layout->addLayout(buttonBox);
    m_layout->addWidget(m_pinned);
    m_tabs->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_layout->addWidget(m_tabs, 1);
    m_layout->addStretch();

    m_pinned->setObjectName(QStringLiteral("tabbar_pinned"));
    m_pinned->addTab(tr("Pinned"));

    setFixedWidth(qMax(buttonBox->sizeHint().width(), m_tabs->sizeHint().width()));
    setLeftPosition(false);

    connect(m_button, &QToolButton::triggered, this, &BToolBoxTabBar::discloseTriggered);
    connect(m_tabs, &QTabBar::currentChanged, this, &BToolBoxTabBar::slotCurrentChanged);
    m_pinned->hide();
}

void BToolBoxTabBar::setLeftPosition(bool left)
{
    m_leftPosition = left;
    m_button->setObjectName(left ? QStringLiteral("LeftBToolBoxDiscloseButton")
                                 : QStringLiteral("RightBToolBoxDiscloseButton"));
    if (QAction* old = m_button->defaultAction())
        m_button->removeAction(old);
    if (QAction* toggle = MainWindowLink::action(left ? QStringLiteral("Toggle Left Panel")
                                                      : QStringLiteral("Toggle Right Panel")))
        m_button->setDefaultAction(toggle);

    const QTabBar::Shape shape = left ? QTabBar::RoundedWest : QTabBar::RoundedEast;
    m_pinned->setShape(shape);
    m_pinned->setExpanding(false);
    m_pinned->resize(m_pinned->minimumSizeHint());
    // The tab's own length (a laid-out tab fills whatever the bar is given).
    m_pinned->setFixedHeight(m_pinned->sizeHint().height() + 20);

    const Qt::Alignment align = left ? Qt::AlignRight : Qt::AlignLeft;
    for (int i = 0; i < m_layout->count(); ++i)
        m_layout->itemAt(i)->setAlignment(align);
    m_layout->invalidate();

    m_tabs->setShape(shape);
    m_tabs->setSizePolicy(QSizePolicy::Fixed, left ? QSizePolicy::MinimumExpanding : QSizePolicy::Expanding);
    applyIcon();
}

void BToolBoxTabBar::applyIcon()
{
    // Left box collapsed and right box open point right, the others left.
    const bool pointsRight = m_leftPosition == m_collapsed;
    const QString file = pointsRight ? QStringLiteral("palette-slide-right.svg") : QStringLiteral("palette-slide-left.svg");
    const QPixmap pixmap = QPixmap(QStringLiteral(":/images/") + file)
                               .scaled(20, 20, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    m_button->setIcon(QIcon(pixmap));
}

void BToolBoxTabBar::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    applyIcon();
}

void BToolBoxTabBar::addTab(const QString& name, int pageIndex)
{
    m_records.append(Tab{pageIndex, name});
    showTab(pageIndex);
}

int BToolBoxTabBar::pageIndexForTab(const QString& name) const
{
    const QString wanted = name.toLower();
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (m_tabs->tabText(i).toLower() == wanted)
            return m_tabs->tabData(i).toInt();
    }
    return -1;
}

int BToolBoxTabBar::pageIndexForTab(int tabPosition) const
{
    if (tabPosition < 0 || tabPosition >= m_tabs->count())
        return -1;
    return m_tabs->tabData(tabPosition).toInt();
}

bool BToolBoxTabBar::hasTab(const QString& name) const
{
    return pageIndexForTab(name) != -1;
}

QStringList BToolBoxTabBar::tabs() const
{
    QStringList captions;
    for (int i = 0; i < m_tabs->count(); ++i)
        captions.append(m_tabs->tabText(i));
    return captions;
}

int BToolBoxTabBar::currentIndex() const
{
    return m_tabs->currentIndex();
}

void BToolBoxTabBar::setCurrentIndex(int position)
{
    m_tabs->setCurrentIndex(position);
}

void BToolBoxTabBar::showTabAt(const QPoint& globalPos)
{
    const int at = m_tabs->tabAt(m_tabs->mapFromGlobal(globalPos));
    if (at >= 0 && at != m_tabs->currentIndex())
        m_tabs->setCurrentIndex(at);
}

void BToolBoxTabBar::installEventFilterOnTabBar(QObject* filter)
{
    m_tabs->installEventFilter(filter);
}

void BToolBoxTabBar::showPinnedTab()
{
    m_pinned->show();
}

void BToolBoxTabBar::hidePinnedTab()
{
    m_pinned->hide();
}

void BToolBoxTabBar::emitCurrent()
{
    emit currentTabChanged(pageIndexForTab(m_tabs->currentIndex()));
}

void BToolBoxTabBar::showTab(int pageIndex)
{
    QString caption;
    for (const Tab& record : qAsConst(m_records)) {
        if (record.pageIndex == pageIndex) {
            caption = record.name;
            break;
        }
    }
    int position = 0;
    for (; position < m_tabs->count(); ++position) {
        const int shown = pageIndexForTab(position);
        if (shown == pageIndex)
            return;
        if (shown > pageIndex)
            break;
    }
    {
        // The tab's page index is its data: nobody may see the tab without.
        const QSignalBlocker blocker(m_tabs);
        m_tabs->insertTab(position, caption);
        m_tabs->setTabData(position, pageIndex);
    }
    emitCurrent();
}

void BToolBoxTabBar::hideTab(int pageIndex)
{
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (pageIndexForTab(i) == pageIndex) {
            {
                const QSignalBlocker blocker(m_tabs);
                m_tabs->removeTab(i);
            }
            emitCurrent();
            return;
        }
    }
}

void BToolBoxTabBar::slotCurrentChanged(int)
{
    emitCurrent();
}

bool BToolBoxTabBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tabs && event->type() == QEvent::MouseButtonRelease && m_collapsed && m_discloseOnClick
        && !hoverAllowed()) {
        emit discloseTriggered(nullptr);
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// ---- tool box ----

BToolBox::BToolBox(bool left, QWidget* parent, const char* name, Qt::WindowFlags, bool withResetAll)
    : QFrame(parent)
    , m_container(new BToolBoxContainer(nullptr, withResetAll))
    , m_tabBar(new BToolBoxTabBar(nullptr))
    , m_left(left)
{
    m_savedContainerWidth = m_container->width();
    setObjectName(QString::fromLatin1(name));
    m_tabBar->setObjectName(left ? QStringLiteral("left_ToolBoxBar") : QStringLiteral("right_ToolBoxBar"));
    if (globals && globals->style)
        globals->style->applyTo(this);

    m_tabBar->setLeftPosition(left);
    setMinimumWidth(openMinimumWidth());

    connect(m_tabBar, &BToolBoxTabBar::discloseTriggered, this, &BToolBox::discloseAction);
    connect(m_container, &BToolBoxContainer::showPinnedTab, m_tabBar, &BToolBoxTabBar::showPinnedTab);
    connect(m_container, &BToolBoxContainer::hidePinnedTab, m_tabBar, &BToolBoxTabBar::hidePinnedTab);
    connect(m_container, &BToolBoxContainer::showTab, m_tabBar, &BToolBoxTabBar::showTab);
    connect(m_container, &BToolBoxContainer::hideTab, m_tabBar, &BToolBoxTabBar::hideTab);

    // Connected whatever the preference says now, so turning hover on later
    // works without rebuilding the box; the delay is read at each entry.
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(hoverDelay());
    connect(&m_hoverTimer, &QTimer::timeout, this, &BToolBox::hoverDisclose);

    m_container->setPosition(left);
    connect(m_tabBar, &BToolBoxTabBar::currentTabChanged, this, &BToolBox::tabChanged);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (left) {
        layout->addWidget(m_tabBar);
        layout->addWidget(m_container);
    } else {
        layout->addWidget(m_container);
        layout->addWidget(m_tabBar);
    }
}

QString BToolBox::settingsKey(const char* suffix) const
{
    return QStringLiteral("LastRun/") + objectName() + QLatin1String(suffix);
}

int BToolBox::openMinimumWidth() const
{
    const int extra = m_left ? (smallUIChosen() ? 229 : 254) : (smallUIChosen() ? 279 : 304);
    return m_tabBar->minimumWidth() + extra;
}

void BToolBox::addTab(const QString& name, int pageIndex)
{
    m_addingTab = true;
    m_container->addTab(name, pageIndex);
    m_tabBar->addTab(name, pageIndex);
    m_addingTab = false;
}

bool BToolBox::hasTab(const QString& name) const
{
    return m_tabBar->hasTab(name);
}

int BToolBox::addWidget(QWidget* widget, const QString& tab, int index, bool fixedHeightWhenOpen, bool noUnderline)
{
    if (!hasTab(tab)) {
        qDebug("Can't find tab %s to add widget %s to", qPrintable(tab), qPrintable(widget->objectName()));
        return -1;
    }
    return addWidget(newPanel(tab), widget, tab, index, fixedHeightWhenOpen, noUnderline);
}

DWidget* BToolBox::newPanel(const QString& tab) const
{
    return new DWidget(m_container->page(m_tabBar->pageIndexForTab(tab)), nullptr, {}, nullptr);
}

int BToolBox::addWidget(DWidget* panel, QWidget* widget, const QString& tab, int index, bool fixedHeightWhenOpen,
                        bool noUnderline)
{
    panel->setWidget(widget);
    panel->resize(widget->sizeHint());
    if (panel->objectName().isEmpty() && !widget->objectName().isEmpty())
        panel->setObjectName(widget->objectName());
    panel->setFixedHeightWhenOpen(fixedHeightWhenOpen);
    for (QWidget* each : widget->findChildren<QWidget*>()) {
        if (auto* aware = dynamic_cast<DWidgetAware*>(each)) {
            aware->addedToDWidget(panel);
            break;
        }
    }
    return addDWidget(panel, tab, index, noUnderline);
}

int BToolBox::addDWidget(DWidget* panel, const QString& tab, int index, bool noUnderline)
{
    if (noUnderline) {
        QFrame* frame = panel->contentFrame();
        frame->setProperty("underline", false);
        panel->underline = false;
        frame->style()->unpolish(frame);
        frame->style()->polish(frame);
        // As when Qt restyles a widget: a frame polished before (for its
        // panel's size hint) takes its new border width on a style change.
        QEvent restyled(QEvent::StyleChange);
        QCoreApplication::sendEvent(frame, &restyled);
    }
    const int pageIndex = m_tabBar->pageIndexForTab(tab);
    if (pageIndex < 0) {
        qDebug("Can't find tab %s to add widget %s to", qPrintable(tab), qPrintable(panel->objectName()));
        return -1;
    }
    connect(panel, &DWidget::pinned, this, &BToolBox::pinned);
    connect(panel, &DWidget::sizeChanged, this, qOverload<QWidget*>(&BToolBox::sizeChanged));
    panel->location = objectName() + QLatin1Char('/') + tab;
    panel->homePosition = index;
    panel->setOpenHelper(panel->getSavedOpenedState());
    m_container->addDWidget(panel, pageIndex, index);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return 0;
}

void BToolBox::restorePinned()
{
    m_container->restorePinned();
}

bool BToolBox::isDisclosed() const
{
    return !m_container->isHidden();
}

void BToolBox::undisclose()
{
    m_savedContainerWidth = m_container->width();
    if (globals)
        globals->settings.setValue(settingsKey("/isVisible"), false);
    m_container->hide();
    m_tabBar->setCollapsed(true);
    setFixedWidth(m_tabBar->width());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    updateGeometry();
    emit minimized();
    emit widthChanged();
    m_collapsed = true;
}

void BToolBox::disclose()
{
    if (globals)
        globals->settings.setValue(settingsKey("/isVisible"), true);
    setMaximumWidth(QWIDGETSIZE_MAX);
    setMinimumWidth(openMinimumWidth());
    m_container->show();
    m_tabBar->setCollapsed(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    updateGeometry();
    emit maximized();
    if (m_collapsed) {
        m_container->resize(m_savedContainerWidth, m_container->height());
        m_container->updateGeometry();
        resize(m_container->width() + m_tabBar->width(), height());
        updateGeometry();
        emit widthChanged();
        m_collapsed = false;
    }
}

void BToolBox::discloseAction(QAction* action)
{
    if (m_floating)
        return;
    if (action && m_hoverOpened) {
        // A click while hovering open keeps the box open for good.
        m_hoverOpened = false;
        return;
    }
    const bool visible = globals ? globals->settings.value(settingsKey("/isVisible"), true).toBool() : isDisclosed();
    if (visible)
        undisclose();
    else
        disclose();
}

void BToolBox::hoverDisclose()
{
    discloseAction(nullptr);
}

void BToolBox::setFloating(bool floating)
{
    m_floating = floating;
}

void BToolBox::setCurrentTabIndex(int position)
{
    m_tabBar->setCurrentIndex(position);
}

void BToolBox::setEventFilterOnSelfAndTabBar(QObject* filter)
{
    m_tabBar->installEventFilterOnTabBar(filter);
    installEventFilter(filter);
}

void BToolBox::tabChanged(int pageIndex)
{
    m_container->setCurrentPage(pageIndex);
    // No tab current: keep the last choice for the next start.
    if (!m_addingTab && pageIndex >= 0 && globals)
        globals->settings.setValue(settingsKey("/currentTab"), pageIndex);
    emit sizeChanged();
}

void BToolBox::pinned(DWidget* who, bool pinState)
{
    if (pinState)
        m_container->pinDWidget(who);
    else
        m_container->unpinDWidget(who);
}

void BToolBox::sizeChanged(QWidget*)
{
    emit sizeChanged();
}

void BToolBox::enterEvent(QEvent* event)
{
    m_hoverTimer.stop();
    QFrame::enterEvent(event);
    if (isDisclosed() || !hoverAllowed())
        return;
    m_hoverOpened = true;
    const int delay = hoverDelay();
    if (delay > 0)
        m_hoverTimer.start(delay);
    else
        discloseAction(nullptr);
}

void BToolBox::leaveEvent(QEvent* event)
{
    m_hoverTimer.stop();
    QFrame::leaveEvent(event);
    const bool wasHoverOpened = m_hoverOpened;
    // Cleared also when the hover was cut short before the box opened, so
    // a later click on the button is not swallowed.
    m_hoverOpened = false;
    if (isDisclosed() && wasHoverOpened)
        discloseAction(nullptr);
}

void BToolBox::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    if (!globals)
        return;
    // The key holds a page index: find the tab that carries it.
    const int stored = globals->settings.value(settingsKey("/currentTab"), 0).toInt();
    for (int i = 0; i < m_tabBar->tabsBar()->count(); ++i) {
        if (m_tabBar->pageIndexForTab(i) == stored) {
            if (i != m_tabBar->currentIndex())
                m_tabBar->setCurrentIndex(i);
            break;
        }
    }
}
