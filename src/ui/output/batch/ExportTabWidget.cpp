#include "ui/output/batch/ExportTabWidget.h"

#include "ui/base/ModalRunner.h"

#include <QIcon>
#include <QMenu>
#include <QMouseEvent>

ExportTabBar::ExportTabBar(QWidget* parent) : QTabBar(parent), m_addMenu(new QMenu(this))
{
}

ExportTabBar::~ExportTabBar() = default;

void ExportTabBar::mousePressEvent(QMouseEvent* event)
{
    if (!m_addMenuEnabled) {
        event->ignore();
        return;
    }
    const int last = count() - 1;
    if (last >= 0 && tabAt(event->pos()) == last) {
        if (QAction* chosen = ModalRunner::current().execMenu(*m_addMenu, event->globalPos()))
            emit addActionChosen(chosen);
    }
    QTabBar::mousePressEvent(event);
}

ExportTabWidget::ExportTabWidget(QWidget* parent) : QTabWidget(parent), m_bar(new ExportTabBar(this))
{
    setTabBar(m_bar);
}

bool ExportTabWidget::createAddTab()
{
    if (m_addTab)
        return false;
    m_addTab = new QWidget;
    m_addTab->setObjectName(QStringLiteral("addTab"));
    const int index = addTab(m_addTab, QIcon(QStringLiteral(":/images/addtab.svg")), QString());
    m_bar->setTabButton(index, QTabBar::LeftSide, nullptr);
    m_bar->setTabButton(index, QTabBar::RightSide, nullptr);
    setTabEnabled(index, false);
    return true;
}

void ExportTabWidget::setAddTabEnable(bool on)
{
    m_addTabEnabled = on;
    m_bar->setAddMenuEnable(on);
    if (on) {
        createAddTab();
    } else if (m_addTab) {
        QWidget* gone = m_addTab;
        m_addTab = nullptr;
        removeTab(indexOf(gone));
        delete gone;
    }
}

int ExportTabWidget::outputCount() const
{
    return count() - (m_addTab ? 1 : 0);
}

void ExportTabWidget::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    if (!m_addTabEnabled || !m_addTab)
        return;
    const int addIndex = indexOf(m_addTab);
    if (addIndex == index || addIndex < 0)
        return;
    // The add tab moves to the end, and the output inserted before it is
    // the one the user sees.
    m_bar->moveTab(addIndex, count() - 1);
    setCurrentIndex(count() - 2);
}

void ExportTabWidget::tabRemoved(int index)
{
    QTabWidget::tabRemoved(index);
    if (m_addTabEnabled && m_addTab && currentWidget() == m_addTab && index - 1 >= 0)
        setCurrentIndex(index - 1);
}
