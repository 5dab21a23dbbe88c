#include "ui/steps/StepWindowParts.h"

#include "app/CacheManager.h"
#include "app/ComposeEvent.h"
#include "app/base/HDRException.h"
#include "app/controllers/merge/ComposeEngineController.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "app/scene/sources/Navigator.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QMetaMethod>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace StepWindowParts {

void frameLeftDock(QDockWidget* dock)
{
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setTitleBarWidget(new QWidget(dock));
    dock->setFixedWidth(300);
    dock->setMinimumHeight(600);
}

QDockWidget* newBottomDock()
{
    auto* dock = new QDockWidget;
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setTitleBarWidget(new QWidget(dock));
    dock->setFixedHeight(140);
    return dock;
}

void assemble(QMainWindow* window, QDockWidget* left, QDockWidget* bottom, QWidget* viewer, QWidget* toolBar,
              QWidget* slideBar)
{
    window->setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar);
    layout->addWidget(slideBar);
    bottom->setWidget(content);
    window->setCentralWidget(viewer);
    window->addDockWidget(Qt::LeftDockWidgetArea, left);
    window->addDockWidget(Qt::BottomDockWidgetArea, bottom);
}

bool postForwardRequest(QObject* navigator, QObject* dock)
{
    QObject* target = navigator ? navigator : AppUtils::retrieveNavigator();
    if (!target)
        return false;
    const QMetaObject* meta = dock->metaObject();
    QCoreApplication::postEvent(target,
                                new ForwardNavigateEvent(dock, meta->method(meta->indexOfSlot("enableInteraction()"))));
    return true;
}

PhaseHDRImageScenePivot* composeTarget(NavigateItem* next)
{
    if (!next)
        throw InvalidArgumentException(QStringLiteral("null navigate item"));
    auto* target = qobject_cast<PhaseHDRImageScenePivot*>(next->pivot());
    if (!target)
        throw InvalidArgumentException(QStringLiteral("current navigate item not support"));
    return target;
}

void composeAndHandOn(PhaseHDRImageScenePivot* target, NavigateItem* next, QList<HDRImage> const& images,
                      std::function<ComposeOptions()> const& options, QList<ImageMasks> const& masks, QObject* sender)
{
    {
        const std::unique_ptr<ComposeEngineController> composer(ComposeEngineController::acquireDefault(target));
        composer->compose(images, options(), masks);
    }
    QCoreApplication::postEvent(next, new ComposeEvent(images, options(), masks, sender));
}

void stampCache(int stepValue, bool clear)
{
    CacheManager& cache = CacheManager::getInstance();
    if (clear)
        cache.clear();
    cache.lock();
    cache.stepValue = stepValue;
    cache.unlock();
}

} // namespace StepWindowParts
