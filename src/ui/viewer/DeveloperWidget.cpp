#include "ui/viewer/DeveloperWidget.h"

#include "core/state/Globals.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/viewer/CameraProfilingWidget.h"
#include "ui/viewer/DevelStats.h"

#include <QFont>
#include <QTabWidget>
#include <QVBoxLayout>

DeveloperWidget::DeveloperWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DeveloperWidget"));
    setWindowTitle(tr("Developer"));
    resize(400, 300);
    if (globals && globals->style)
        globals->style->applyTo(this);
    QFont small = font();
    small.setPointSize(11);
    setFont(small);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    tabWidget = new QTabWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    // The application sheet sizes top tabs for short words; these titles
    // are longer.
    tabWidget->setStyleSheet(QStringLiteral("QTabBar::tab:top { min-width: 110px; }"));
    layout->addWidget(tabWidget);
    stats = new DevelStats(tabWidget);
    tabWidget->addTab(stats, QStringLiteral("RAW Stats"));
    if (globals && globals->profilerMode) {
        profiling = new CameraProfilingWidget(tabWidget);
        tabWidget->addTab(profiling, QStringLiteral("Camera Profiling"));
    }
}
