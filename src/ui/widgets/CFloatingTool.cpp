#include "ui/widgets/CFloatingTool.h"

#include "core/state/Globals.h"
#include "core/state/StoredSetting.h"
#include "ui/widgets/CIconButton.h"
#include "ui/base/QWidgetAnimator.h"
#include "ui/base/ScreenGeometry.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMoveEvent>

CFloatingTitleBar::CFloatingTitleBar(const QString& title, CFloatingTool* tool)
    : IHudTitleBar(tool)
{
    CIconButton* close = makeHudButton(this, QStringLiteral("floatClose.svg"), tr("Close"));
    CIconButton* revert = makeHudButton(this, QStringLiteral("floatRevert.svg"), tr("Revert to default position"));
    m_label = new QLabel(title, this);
    layoutHudTitleBar(this, close, m_label, revert);
    connect(close, &CIconButton::clicked, this, &IHudTitleBar::closed);
    connect(revert, &CIconButton::clicked, this, &CFloatingTitleBar::revertClicked);
    connect(this, &IHudTitleBar::closed, tool, &CHudWidget::beginClose);
    connect(this, &CFloatingTitleBar::revertClicked, tool, &CFloatingTool::revertToDefaultPosition);
}

void CFloatingTitleBar::setTitle(const QString& title)
{
    m_label->setText(title);
}

QString CFloatingTitleBar::title() const
{
    return m_label->text();
}

CFloatingTool::CFloatingTool(const QString& title, const QString& name, QWidget* parent, unsigned int flags)
    : CHudWidget(title, name, parent, flags, OwnTitleBar())
    , m_animator(new QWidgetAnimator(this, false))
{
    if (globals) {
        m_useDefaultPosition = globals->settings.value(settingsKey("/DefaultPos"), true).toBool();
        m_position = globals->settings.value(settingsKey("/pos"), QPoint(-100, -100)).toPoint();
    } else {
        m_position = QPoint(-100, -100);
    }
    if (!isOnScreen(m_position)) {
        m_useDefaultPosition = true;
        m_position = centerOnScreen(size(), -1);
    }
    initTitleBar(layout());
    setWindowTitle(title);
    connect(m_animator, &QWidgetAnimator::finished, this, &CFloatingTool::moveAnimationFinished);
}

CFloatingTool::~CFloatingTool()
{
    writeDefaultPlace();
}

IHudTitleBar* CFloatingTool::createTitleBar(const QString& title, QWidget*)
{
    // Reached from this class's constructor (the base's own call gets the
    // standard bar, which this one replaces).
    return new CFloatingTitleBar(title, this);
}

void CFloatingTool::setFloatingTarget(QWidget* target, int side)
{
    m_target = target;
    m_side = side;
}

void CFloatingTool::writeDefaultPlace()
{
    if (globals)
        storeSetting(globals->settings, settingsKey("/DefaultPos"), m_useDefaultPosition);
}

void CFloatingTool::showEvent(QShowEvent* event)
{
    m_movingByProgram = true;
    if (m_target && m_useDefaultPosition)
        m_position = getDefaultPosition();
    move(m_position);
    m_movingByProgram = false;
    CHudWidget::showEvent(event);
}

void CFloatingTool::moveEvent(QMoveEvent* event)
{
    if (!m_movingByProgram) {
        m_position = event->pos();
        m_position.ry() -= frameGeometry().height() - height();
        m_useDefaultPosition = false;
    }
    CHudWidget::moveEvent(event);
}

void CFloatingTool::resizeEvent(QResizeEvent* event)
{
    CHudWidget::resizeEvent(event);
    if (isVisible() && m_useDefaultPosition && m_target)
        revertToDefaultPosition();
}

void CFloatingTool::mouseReleaseEvent(QMouseEvent* event)
{
    writeDefaultPlace();
    CHudWidget::mouseReleaseEvent(event);
}

void CFloatingTool::closeEvent(QCloseEvent* event)
{
    writeDefaultPlace();
    CHudWidget::closeEvent(event);
}

void CFloatingTool::revertToDefaultPosition()
{
    QRect rect = frameGeometry();
    m_movingByProgram = true;
    m_position = getDefaultPosition();
    rect.moveTopLeft(m_position);
    m_animator->animate(this, rect, true);
    m_useDefaultPosition = true;
}

void CFloatingTool::moveAnimationFinished(QWidget*)
{
    m_movingByProgram = false;
}

QPoint CFloatingTool::getDefaultPosition()
{
    if (!m_target)
        return QPoint(0, 0);
    const QRect frame = frameGeometry();
    const QPoint targetTopLeft = m_target->mapToGlobal(QPoint(0, 0));
    const int screenHeight = ScreenGeometry::geometryAt(targetTopLeft).height();
    QPoint offset;
    switch (m_side) {
    case 0:
    case 1:
        offset = targetTopLeft.y() < screenHeight / 2 ? QPoint(0, m_target->height() + 2)
                                                      : QPoint(0, -frame.height() - 3);
        break;
    case 2:
        offset = QPoint(-frame.width() - 3, 0);
        break;
    case 3:
        offset = QPoint(m_target->width() + 2, 0);
        break;
    default:
        offset = QPoint(0, -frame.height() - 3);
        break;
    }
    QPoint p = m_target->mapToGlobal(offset);
    const QRect s = ScreenGeometry::geometryAt(p);
    if (!QRect(p, frame.size()).intersects(s))
        return p;
    if (p.x() + frame.width() > s.right())
        p.setX(s.right() - frame.width() - 3);
    else if (p.x() < s.left())
        p.setX(s.left() + 3);
    if (p.y() < s.top())
        p.setY(s.top() + 3);
    else if (p.y() + frame.height() > s.bottom())
        p.setY(s.bottom() - frame.height() - 3);
    return p;
}
