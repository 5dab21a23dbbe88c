#include "ui/bars/PanAction.h"

#include "app/base/HDRException.h"
#include "ui/widgets/views/HDRImageProxyViewer.h"
#include "ui/widgets/views/PanThumbnailView.h"

#include <QMouseEvent>

PanToolButton::PanToolButton(PanAction* action, QWidget* parent) : QToolButton(parent), m_action(action)
{
    setDefaultAction(action);
}

PanToolButton::~PanToolButton() = default;

void PanToolButton::mousePressEvent(QMouseEvent* event)
{
    // The button's own press handling is skipped: it never shows itself
    // pressed and emits no pressed().
    if (event->button() == Qt::LeftButton)
        m_action->onViewWindowPopUp(event->globalPos());
    event->accept();
}

void PanToolButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_action->isViewWindowHidden())
        m_action->navigatorView()->selectionEnd();
    emit m_action->triggered(false);
    event->accept();
}

PanAction::PanAction(QObject* parent) : QAction(parent), m_popup(new PanThumbnailView), m_button(new PanToolButton(this)) {}

PanAction::~PanAction()
{
    delete m_button;
    delete m_proxy;
    delete m_popup;
}

void PanAction::setProxyView(HDRImageProxyViewer* proxy)
{
    if (!proxy)
        throw InvalidArgumentException(QStringLiteral("null proxy view"));
    if (m_proxy)
        m_proxy->deleteLater();
    m_proxy = proxy;
    connect(m_popup, &PanThumbnailView::panAtChanged, this, &PanAction::onPan);
}

bool PanAction::isViewWindowHidden() const
{
    return m_popup->isHidden();
}

void PanAction::onViewWindowPopUp(QPoint pt)
{
    if (!m_showNavigator)
        return;
    if (m_proxy) {
        m_popup->setPanSize(m_proxy->previewImageSize(), m_proxy->viewportRect(), int(m_proxy->zoomFactor()));
        m_popup->setPanPosition(pt, m_proxy->xScrollRatio(), m_proxy->yScrollRatio());
    }
    m_popup->show();
}

void PanAction::onViewWindowHide()
{
    m_popup->selectionEnd();
}

void PanAction::onPan(qreal x, qreal y)
{
    if (m_proxy)
        m_proxy->scrollTo(x, y);
    m_popup->hide();
}

void PanAction::onViewImageChanged()
{
    if (m_showNavigator && m_proxy)
        m_popup->setImage(m_proxy->previewImage());
}

void PanAction::onSetEnabled(bool enabled)
{
    if (m_showNavigator)
        setEnabled(enabled);
}

void PanAction::onSetChecked(bool checked)
{
    if (m_proxy)
        m_proxy->setViewerDraged(checked);
    setChecked(checked);
}

void PanAction::onSetDragPolicy(bool draged)
{
    if (m_proxy)
        m_proxy->setDragPolicy(draged);
    setChecked(false);
}
