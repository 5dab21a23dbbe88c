#include "ui/tools/HistogramWidget.h"

#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "ui/color/CRGBStatusWidget.h"
#include "ui/color/ColorStatusWidget.h"
#include "ui/frame/TarvelMainWindow.h"

#include <QFrame>
#include <QShowEvent>

namespace {
constexpr int kHistogramRequestorPriority = 200000;
}

HistogramWidget::HistogramWidget(QWidget* parent, const char* name, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    Commander* hub = Commander::instance();
    connect(hub, &Commander::hotnessChanged, this, &HistogramWidget::hotnessChanged);
    connect(hub, &Commander::hotnessChangedAWhileAgo, this, &HistogramWidget::hotnessChangedAWhileAgo);
    setBasePriority(kHistogramRequestorPriority);
}

QFrame* HistogramWidget::line() const
{
    return findChild<QFrame*>(QStringLiteral("line"));
}

void HistogramWidget::hotnessChanged(const AssetPtr<VersionAsset>&)
{
    hotnessChangedAWhileAgo(AssetPtr<VersionAsset>());
}

void HistogramWidget::hotnessChangedAWhileAgo(const AssetPtr<VersionAsset>& version)
{
    if (version)
        return;
    if (QFrame* marker = line())
        marker->hide();
    update();
}

void HistogramWidget::rgbHover(int, int, int, int l)
{
    QFrame* marker = line();
    if (!marker)
        return;
    const int across = marker->parentWidget() ? marker->parentWidget()->width() : 0;
    marker->show();
    marker->move(int(double((l >> 8) * across) / 256.0), 0);
}

void HistogramWidget::showEvent(QShowEvent* event)
{
    // The readout lives in the main window's colour strip; a widget shown
    // before the window has one connects at a later show.
    if (!m_hoverConnected && globals && globals->mainWindow) {
        ColorStatusWidget* strip = globals->mainWindow->colorStatus();
        if (strip && strip->rgb()) {
            m_hoverConnected = bool(connect(strip->rgb(), SIGNAL(rgbHover(int, int, int, int)), this,
                                            SLOT(rgbHover(int, int, int, int))));
        }
    }
    QWidget::showEvent(event);
}
