#include "ui/widgets/CHudWidget.h"

#include "core/state/Globals.h"
#include "core/state/UserPrompt.h"
#include "ui/base/SharedIcons.h"
#include "ui/widgets/CIconButton.h"
#include "ui/base/GlobalPreferences.h"
#include "ui/base/ScreenGeometry.h"
#include "ui/base/UiResources.h"
#include "ui/base/ZandrelStyle.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const QColor kOutline(QStringLiteral("#A4A4A4"));
constexpr double kLightOpacity = 0.25;
constexpr int kRadius = 7;

} // namespace

// ---- title bars ----

void IHudTitleBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(QPoint(-1, -1), QPoint(width(), height())), QColor(QStringLiteral("#181818")));
    painter.setPen(QPen(kOutline, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRect(0, 0, width(), 3 * height()), kRadius, kRadius);
}

CIconButton* makeHudButton(QWidget* parent, const QString& image, const QString& toolTip)
{
    ensureUiResources();
    auto* button = new CIconButton(parent);
    button->setIcon(sharedIcon(QStringLiteral(":/images/") + image));
    button->setIconSize(QSize(13, 13));
    button->setFixedSize(13, 13);
    button->setToolTip(toolTip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void layoutHudTitleBar(QWidget* bar, QWidget* left, QLabel* label, QWidget* right)
{
    auto* layout = new QHBoxLayout(bar);
    if (left)
        layout->addWidget(left);
    layout->addStretch();
    layout->addWidget(label);
    layout->addStretch();
    if (right)
        layout->addWidget(right);
    else if (left)
        layout->addSpacerItem(new QSpacerItem(13, 13, QSizePolicy::Fixed, QSizePolicy::Fixed));
    layout->setContentsMargins(3, 1, 3, 0);
    layout->setSpacing(3);
}

CHudTitleBar::CHudTitleBar(const QString& title, CHudWidget* hud, unsigned int flags)
    : IHudTitleBar(hud)
{
    CIconButton* close = nullptr;
    if (!(flags & HudNoCloseButton)) {
        close = makeHudButton(this, QStringLiteral("floatClose.svg"), tr("Close"));
        connect(close, &CIconButton::clicked, this, &IHudTitleBar::closed);
    }
    m_label = new QLabel(title, this);
    layoutHudTitleBar(this, close, m_label, nullptr);
    connect(this, &IHudTitleBar::closed, hud, &CHudWidget::beginClose);
}

void CHudTitleBar::setTitle(const QString& title)
{
    m_label->setText(title);
}

QString CHudTitleBar::title() const
{
    return m_label->text();
}

// ---- the panel ----

CHudWidget::CHudWidget(const QString& title, const QString& name, QWidget* parent, unsigned int flags)
    : CHudWidget(title, name, parent, flags, OwnTitleBar())
{
    initTitleBar(layout());
}

CHudWidget::CHudWidget(const QString& title, const QString& name, QWidget* parent, unsigned int flags, OwnTitleBar)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
    , m_flags(flags)
{
    if (globals && globals->style)
        globals->style->applyTo(this);

    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!(m_flags & HudFreeSize))
        layout->setSizeConstraint(QLayout::SetFixedSize);
    setLayout(layout);

    m_title = title;
    m_name = name;
    m_alphaFades = (m_flags & HudAlphaFades) != 0;

    setWindowTitle(title);

    m_timeLine.setDuration(200);
    m_timeLine.setUpdateInterval(20);
    m_lightTimer.setInterval(7000);
    m_lightTimer.setSingleShot(true);

    setWindowOpacity(0.0);

    connect(&m_timeLine, &QTimeLine::valueChanged, this, &CHudWidget::fade);
    connect(&m_timeLine, &QTimeLine::finished, this, &CHudWidget::fadeDone);
    connect(&m_lightTimer, &QTimer::timeout, this, &CHudWidget::beginShowLight);
}

QString CHudWidget::settingsKey(const char* suffix) const
{
    return QStringLiteral("HudWidget/") + m_name + QLatin1String(suffix);
}

void CHudWidget::initTitleBar(QLayout* layout)
{
    if (m_flags & HudNoTitleBar)
        return;
    if (m_titleBar) {
        layout->removeWidget(m_titleBar);
        delete m_titleBar;
        m_titleBar = nullptr;
    }
    if (IHudTitleBar* bar = createTitleBar(m_title, this)) {
        if (auto* box = qobject_cast<QBoxLayout*>(layout))
            box->insertWidget(0, bar);
        else
            layout->addWidget(bar);
        m_titleBar = bar;
    }
}

IHudTitleBar* CHudWidget::createTitleBar(const QString& title, QWidget*)
{
    return new CHudTitleBar(title, this, m_flags);
}

void CHudWidget::setWidget(QWidget* widget)
{
    if (!widget || widget == m_widget)
        return;
    widget->setParent(this);
    layout()->addWidget(widget);
    m_widget = widget;
}

QWidget* CHudWidget::widget()
{
    if (!m_widget && m_widgetMaker) {
        // Cleared first: the maker may ask for the widget itself.
        const std::function<QWidget*()> make = std::move(m_widgetMaker);
        m_widgetMaker = nullptr;
        setWidget(make());
    }
    return m_widget;
}

void CHudWidget::setWidgetMaker(std::function<QWidget*()> make)
{
    m_widgetMaker = std::move(make);
}

void CHudWidget::setWindowTitle(const QString& title)
{
    if (m_titleBar)
        m_titleBar->setTitle(title);
}

QString CHudWidget::windowTitle() const
{
    return m_titleBar ? m_titleBar->title() : QString();
}

void CHudWidget::setFlags(unsigned int flags)
{
    const bool roundChanged = ((flags ^ m_flags) & HudRound) != 0;
    m_flags = flags;
    if (roundChanged) {
        setMask(createMask(size()));
        update();
    }
}

// ---- fading ----

void CHudWidget::startFade(double target)
{
    m_targetOpacity = target;
    m_timeLine.stop();
    m_timeLine.setCurrentTime(0);
    m_timeLine.start();
}

void CHudWidget::beginShowNormal()
{
    if (!m_closing)
        startFade(m_normalOpacity);
}

void CHudWidget::beginShowLight()
{
    if (!m_closing)
        startFade(kLightOpacity);
}

void CHudWidget::beginClose()
{
    m_closing = true;
    m_lightTimer.stop();
    startFade(0.0);
}

void CHudWidget::fade(qreal value)
{
    setWindowOpacity(m_currentOpacity + (m_targetOpacity - m_currentOpacity) * value);
}

void CHudWidget::fadeDone()
{
    m_currentOpacity = m_targetOpacity;
    if (m_targetOpacity == 0.0)
        close();
}

void CHudWidget::setAlpha(double alpha)
{
    m_normalOpacity = alpha;
    if (isVisible())
        setWindowOpacity(alpha);
}

void CHudWidget::setDoAlphaFades(bool on)
{
    m_alphaFades = on;
}

void CHudWidget::togglePinState(bool pinned)
{
    m_pinned = pinned;
}

void CHudWidget::minimizeHud()
{
    if (m_widget)
        m_widget->hide();
}

void CHudWidget::maximizeHud()
{
    if (m_widget)
        m_widget->show();
}

void CHudWidget::setVisible(bool visible)
{
    if (visible) {
        // A show during a fade-out wins over the close that was under way.
        m_closing = false;
        widget();
        QWidget::setVisible(true);
        if (m_alphaFades)
            m_lightTimer.start();
        beginShowNormal();
    } else if (m_currentOpacity != 0.0 && m_alphaFades) {
        beginClose();
    } else {
        QWidget::setVisible(false);
    }
}

void CHudWidget::closeEvent(QCloseEvent* event)
{
    writePosition();
    // While the program quits or restarts every window must go at once:
    // refusing would stop the closing of all windows half way.
    if (m_currentOpacity != 0.0 && !UserPrompt::closingAllWindows()) {
        event->ignore();
        beginClose();
        return;
    }
    event->accept();
    m_closing = false;
    emit closed();
}

bool CHudWidget::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate && (m_flags & HudHideOnDeactivate)) {
        setVisible(false);
        return true;
    }
    return QWidget::event(event);
}

void CHudWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        setVisible(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

void CHudWidget::enterEvent(QEvent*)
{
    if (m_alphaFades) {
        beginShowNormal();
        m_lightTimer.stop();
    }
    if (!m_pinned)
        maximizeHud();
}

void CHudWidget::leaveEvent(QEvent*)
{
    if (m_currentOpacity != 0.0 && m_alphaFades)
        m_lightTimer.start();
    if (!m_pinned)
        minimizeHud();
}

// ---- dragging and position ----

void CHudWidget::writePosition()
{
    if (QSettings* settings = globalPreferences())
        settings->setValue(settingsKey("/pos"), pos());
}

void CHudWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragOffset = event->globalPos() - frameGeometry().topLeft();
    m_dragging = true;
    event->accept();
}

void CHudWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPos() - m_dragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void CHudWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
        event->accept();
    }
    writePosition();
}

void CHudWidget::restorePosition()
{
    QPoint position(-100, -100);
    if (QSettings* settings = globalPreferences())
        position = settings->value(settingsKey("/pos"), position).toPoint();
    if (!isOnScreen(position))
        position = centerOnScreen(size(), -1);
    move(position);
}

bool CHudWidget::isOnScreen(const QPoint& point)
{
    return ScreenGeometry::screenAt(point) >= 0;
}

QPoint CHudWidget::centerOnScreen(const QSize& size, int screen)
{
    const QRect g = ScreenGeometry::geometry(screen);
    return QPoint(g.left() + g.width() / 2 - size.width() / 2, g.top() + g.height() / 2 - size.height() / 2);
}

// ---- shape ----

QRegion CHudWidget::createMask(const QSize& size)
{
    QBitmap bitmap(size);
    bitmap.fill(Qt::color0);
    QPainter painter(&bitmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    const QRect inside(0, 0, size.width() - 1, size.height() - 1);
    if (m_flags & HudRound)
        painter.drawEllipse(inside);
    else
        painter.drawRoundedRect(inside, kRadius, kRadius);
    painter.end();
    return QRegion(bitmap);
}

void CHudWidget::resizeEvent(QResizeEvent* event)
{
    setMask(createMask(size()));
    QWidget::resizeEvent(event);
}

void CHudWidget::paintEvent(QPaintEvent*)
{
    if (m_flags & HudRound)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kOutline, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRect(0, 0, width(), height()), kRadius, kRadius);
}

// ---- pop-up ----

CHudPopup::CHudPopup(const QString& title, const QString& name, QWidget* parent, unsigned int flags)
    : CHudWidget(title, name, parent, flags | HudNoTitleBar | HudPopupMarker | HudHideOnDeactivate)
{
}

void CHudPopup::setHideOnDeactivate(bool on)
{
    setFlags(on ? flags() | HudHideOnDeactivate : flags() & ~HudHideOnDeactivate);
}
