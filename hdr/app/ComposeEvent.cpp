#include "app/ComposeEvent.h"

QEvent::Type CollectEvent = QEvent::None;
QEvent::Type ComposeEvent::EventType = QEvent::None;

ComposeEvent::ComposeEvent(QList<HDRImage> const& images, ComposeOptions const& options, QList<ImageMasks> const& masks,
                           QObject* reply)
    : QEvent(EventType), replyObject(reply), m_images(images), m_options(options), m_masks(masks)
{
}

ComposeEvent::~ComposeEvent() = default;
