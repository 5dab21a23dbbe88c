#include "ui/mainwindow/TarvelToolBar.h"

#include "core/state/Globals.h"
#include "ui/viewer/ImageViewportItem.h"

#include <QLabel>
#include <QSettings>
#include <QSizePolicy>
#include <QSlider>

namespace {

const QString kToolBarCursorModeKey = QStringLiteral("LastRun/CursorMode");

} // namespace

TarvelToolBar::TarvelToolBar(QWidget* parent)
    : QToolBar(parent), m_zoomSlider(new QSlider(Qt::Horizontal, this)), m_zoomLabel(new QLabel(this))
{
    qRegisterMetaType<TarvelToolBar::cursorModes>();
    setObjectName(QStringLiteral("TarvelToolBar"));
    setWindowTitle(tr("Image Toolbar"));
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);
    m_zoomSlider->setPageStep(1);
    m_zoomSlider->setFixedWidth(120);
    m_zoomSlider->setRange(ImageViewportItem::kMinLevel, ImageViewportItem::kMaxLevel);
    m_zoomSlider->setToolTip(tr("Image Zoom"));
    addWidget(m_zoomSlider);
    m_zoomLabel->setObjectName(QStringLiteral("test"));
    m_zoomLabel->setMinimumWidth(40);
    m_zoomLabel->setToolTip(tr("Image Zoom"));
    m_zoomLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_zoomLabel->setStyleSheet(QStringLiteral("color:#6D6D6D;"));
    addWidget(m_zoomLabel);
}

TarvelToolBar::cursorModes TarvelToolBar::cursorMode() const
{
    if (m_mode != 0)
        return cursorModes(m_mode);
    return cursorModes(globals ? globals->settings.value(kToolBarCursorModeKey, 1).toInt() : 1);
}

void TarvelToolBar::setCursorMode(TarvelToolBar::cursorModes mode, bool)
{
    const cursorModes old = cursorMode();
    m_mode = mode;
    if (globals)
        globals->settings.setValue(kToolBarCursorModeKey, int(mode));
    if ((old == CropMode) != (mode == CropMode))
        emit cropToolEnabled(mode == CropMode);
    if ((old == RedeyeMode) != (mode == RedeyeMode))
        emit redeyeToolEnabled(mode == RedeyeMode);
    if ((old == StraightenMode) != (mode == StraightenMode))
        emit straightenEnabled(mode == StraightenMode);
    if (mode != old)
        emit cursorModeChanged(mode);
}

QString TarvelToolBar::zoomString(int index)
{
    const ImageViewportItem::ZoomValues& table = ImageViewportItem::zoomValues();
    const int at = index + table.oneToOne;
    if (at < 0 || at >= table.values.size())
        return QString();
    return QString::number(int(table.values[at] * 100 + 0.5)) + QLatin1Char('%');
}

void TarvelToolBar::zoomChanged(int index)
{
    // Not blocked: a changed value travels back to the bound viewport.
    m_zoomSlider->setValue(index);
    m_zoomLabel->setText(zoomString(index));
}

void TarvelToolBar::zoomRangeChanged(int min, int max)
{
    m_zoomLabel->setText(zoomString(m_zoomSlider->value()));
    m_zoomSlider->setMinimum(min);
    m_zoomSlider->setMaximum(max);
}
