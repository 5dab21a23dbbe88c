#include "ui/frame/ThumbZoomBar.h"

#include "core/state/Globals.h"
#include "ui/base/ZandrelStyle.h"

#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QSlider>

namespace {

QPixmap thumbBarPixmap(const QString& file)
{
    const QString folder = globals ? globals->systemHome.toQString() : QString();
    QPixmap pixmap(folder + QStringLiteral("/images/") + file);
    if (globals && globals->smallUI && !pixmap.isNull())
        pixmap = pixmap.scaledToHeight(14, Qt::SmoothTransformation);
    return pixmap;
}

QLabel* makeThumbBarLabel()
{
    auto* label = new QLabel;
    label->setAlignment(Qt::AlignVCenter | Qt::AlignHCenter);
    label->setMargin(1);
    return label;
}

} // namespace

ThumbZoomBar::ThumbZoomBar(QWidget*) : QToolBar(nullptr), m_slider(new QSlider(Qt::Horizontal))
{
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(2);
    if (globals && globals->style)
        globals->style->applyTo(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setWindowTitle(tr("Thumb Zoom Toolbar"));
    setObjectName(QStringLiteral("ThumbZoomBar"));
    m_first = makeThumbBarLabel();
    m_second = makeThumbBarLabel();
    setIcons(QStringLiteral("thumb-small.svg"), QStringLiteral("thumb.svg"));
    m_slider->setFixedWidth(55);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(32);
    m_slider->setRange(kMinSize, kMaxSize);
    m_slider->setToolTip(tr("Thumbnail Size"));
    setAutoFillBackground(true);
    addWidget(spacer);
    addWidget(m_first);
    addWidget(m_slider);
    addWidget(m_second);
}

void ThumbZoomBar::setIcons(const QString& first, const QString& second)
{
    m_first->setPixmap(thumbBarPixmap(first));
    m_second->setPixmap(thumbBarPixmap(second));
}

void ThumbZoomBar::setOrientation(Qt::Orientation orientation)
{
    QToolBar::setOrientation(orientation);
    m_slider->setOrientation(orientation);
    if (orientation == Qt::Horizontal) {
        m_slider->setFixedWidth(48);
        m_slider->setMinimumHeight(0);
        m_slider->setMaximumHeight(QWIDGETSIZE_MAX);
        setIcons(QStringLiteral("thumb-small.svg"), QStringLiteral("thumb.svg"));
    } else {
        m_slider->setFixedHeight(55);
        m_slider->setMinimumWidth(0);
        m_slider->setMaximumWidth(QWIDGETSIZE_MAX);
        setIcons(QStringLiteral("thumb.svg"), QStringLiteral("thumb-small.svg"));
    }
}
