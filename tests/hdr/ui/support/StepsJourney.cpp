#include "StepsJourney.h"

#include "AdjustmentsRig.h"
#include "FineTuneRig.h"

#include "app/CacheManager.h"
#include "app/base/AppEntryEvent.h"
#include "app/base/HDRStackedWidget.h"
#include "app/scene/sources/Navigator.h"
#include "ui/panels/ThumbnailSlideBar.h"
#include "ui/steps/AdjustmentsStep.h"
#include "ui/steps/FineTuneStep.h"
#include "ui/steps/FineTuneWindow.h"
#include "ui/steps/MergeStep.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSettings>
#include <QThreadPool>
#include <QWindow>

namespace uitest {

StepsJourney::StepsJourney(QSize size)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    merge = new MergeNavigateItem;
    adjustments = new AdjustmentsNavigateItem;
    fineTune = new FineTuneNavigateItem;
    navigator = std::make_unique<Navigator>(QList<NavigateItem*>{merge, adjustments, fineTune});
    pages.reset(navigator->stackedWidget());
    merge->window().leftDock()->setNavigator(navigator.get());
    adjustments->dock()->setNavigator(navigator.get());
    fineTune->window().leftDock()->setNavigator(navigator.get());
    pages->resize(size);
    pages->show();
    m_exposed = waitFor([this] { return pages->windowHandle() && pages->windowHandle()->isExposed(); }, 5000);
}

StepsJourney::~StepsJourney()
{
    // The loaders' notifiees go with deleteLater and hold their dialog's
    // parent window: they must go before the windows do.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    navigator.reset();
    pages.reset();
    // The steps stamped the process-wide cache; leave it as a fresh one.
    CacheManager& cache = CacheManager::getInstance();
    cache.lock();
    cache.stepValue = 5;
    cache.unlock();
}

void StepsJourney::load(QStringList const& paths)
{
    QCoreApplication::postEvent(merge->slideWidget(), new AppEntryEvent(paths));
    QCoreApplication::sendPostedEvents(merge->slideWidget());
}

void StepsJourney::press(QPushButton* button, int step)
{
    QElapsedTimer clock;
    clock.start();
    // The controls enable once the photos' loading has told them.
    while (!button->isEnabled() && clock.elapsed() < 10000) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone(10);
    }
    button->click();
    clock.restart();
    do {
        QCoreApplication::sendPostedEvents(navigator.get());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone(10);
    } while (navigator->currentIndex() != step && clock.elapsed() < 10000);
}

bool StepsJourney::processTwice()
{
    press(merge->window().leftDock()->processButton(), 1);
    if (navigator->currentIndex() != 1 || !settleAdjustments(adjustments))
        return false;
    press(adjustments->dock()->processButton(), 2);
    return navigator->currentIndex() == 2;
}

} // namespace uitest
