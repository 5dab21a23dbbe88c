#include "ui/slideshow/CBasicImageView.h"

#include "ui/slideshow/CSlideshowController.h"

#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

CBasicImageView::CBasicImageView(QWidget* parent, IImageController* controller, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_controller(controller)
{
    setFocusPolicy(Qt::StrongFocus);
}

CSlideshowController* CBasicImageView::slideshow() const
{
    return dynamic_cast<CSlideshowController*>(m_controller);
}

void CBasicImageView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!m_controller)
        return;
    if (IImageRenderer* renderer = m_controller->imageRenderer())
        renderer->paint(painter, event->rect());
}

void CBasicImageView::resizeEvent(QResizeEvent* event)
{
    if (m_controller)
        m_controller->viewResized();
    QWidget::resizeEvent(event);
}

void CBasicImageView::showEvent(QShowEvent* event)
{
    emit visible();
    QWidget::showEvent(event);
}

void CBasicImageView::hideEvent(QHideEvent* event)
{
    emit hidden();
    QWidget::hideEvent(event);
}

void CBasicImageView::mousePressEvent(QMouseEvent* event)
{
    CSlideshowController* show = slideshow();
    if (!show) {
        event->ignore();
        return;
    }
    if (show->isPlaying())
        show->stopShow();
    else
        show->startShow();
    event->accept();
}

void CBasicImageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (CSlideshowController* show = slideshow())
        show->setFullScreen(!show->isFullScreen());
    event->accept();
}

void CBasicImageView::keyPressEvent(QKeyEvent* event)
{
    CSlideshowController* show = slideshow();
    if (!show) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        if (show->isFullScreen())
            show->setFullScreen(false);
        if (show->isPlaying())
            show->stopShow();
        event->accept();
        break;
    case Qt::Key_Right:
        show->nextImage();
        event->accept();
        break;
    case Qt::Key_Left:
        show->prevImage();
        event->accept();
        break;
    default:
        event->ignore();
        break;
    }
}

QSize CBasicImageView::sizeHint() const
{
    QSize hint;
    if (m_controller) {
        const QSize image = m_controller->imageSize();
        if (image.width() != -1 && image.height() != -1)
            return image;
        hint = QSize(800, 600);
    } else {
        hint = minimumSize();
    }
    qDebug().nospace() << "SizeHint = " << hint.width() << ", " << hint.height();
    return hint;
}

QSize CBasicImageView::minimumSize() const
{
    return QSize(400, 300);
}

QSizePolicy CBasicImageView::sizePolicy() const
{
    QSizePolicy policy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    policy.setHorizontalStretch(255);
    policy.setVerticalStretch(255);
    return policy;
}
