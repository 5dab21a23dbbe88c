#include "AdjustmentsRig.h"

#include "app/images/HDRImage.h"
#include "ui/panels/AdjustmentsControlPanel.h"
#include "ui/steps/AdjustmentsStep.h"
#include "ui/steps/AdjustmentsWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include <cstring>

namespace uitest {

bool settleAdjustments(AdjustmentsControlPanel* panel)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QThreadPool::globalInstance()->waitForDone(10);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const bool idle = !panel->hasPendingTask() && QThreadPool::globalInstance()->activeThreadCount() == 0;
        if (idle) {
            // What the last task posted on its way out.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            if (!panel->hasPendingTask())
                return true;
        }
        if (clock.elapsed() > 20000)
            return false;
    }
}

bool settleAdjustments(AdjustmentsNavigateItem* step)
{
    return settleAdjustments(step->window().controlPanel());
}

bool samePixels(HDRImage const& a, HDRImage const& b)
{
    if (a.isNull() || b.isNull() || a.width() != b.width() || a.height() != b.height() ||
        a.isHDRImage() != b.isHDRImage())
        return false;
    const int rowBytes = a.width() * (a.isHDRImage() ? 6 : 3);
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), std::size_t(rowBytes)) != 0)
            return false;
    }
    return true;
}

} // namespace uitest
