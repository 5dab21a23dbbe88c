#include "ui/viewer/panels/DeveloperWidget.h"

#include "core/state/Globals.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/viewer/panels/CameraProfilingWidget.h"
#include "ui/viewer/panels/DevelStats.h"

#include <QCoreApplication>
#include <QFont>
#include <QTabWidget>
#include <QVBoxLayout>

void Ui_DeveloperWidget::setupUi(QWidget* form)
{
    form->setObjectName(QStringLiteral("DeveloperWidget"));
    form->resize(400, 300);
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    tabWidget = new QTabWidget(form);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    verticalLayout->addWidget(tabWidget);
    retranslateUi(form);
}

void Ui_DeveloperWidget::retranslateUi(QWidget* form)
{
    form->setWindowTitle(QCoreApplication::translate("DeveloperWidget", "Developer"));
}

DeveloperWidget::DeveloperWidget(QWidget* parent) : QWidget(parent)
{
    if (globals && globals->style)
        globals->style->applyTo(this);
    QFont small = font();
    small.setPointSize(11);
    setFont(small);
    setupUi(this);
    // The application sheet sizes top tabs for short words; these titles
    // are longer.
    tabWidget->setStyleSheet(QStringLiteral("QTabBar::tab:top { min-width: 110px; }"));
    stats = new DevelStats(tabWidget);
    tabWidget->addTab(stats, QStringLiteral("RAW Stats"));
    if (globals && globals->profilerMode) {
        profiling = new CameraProfilingWidget(tabWidget);
        tabWidget->addTab(profiling, QStringLiteral("Camera Profiling"));
    }
}
