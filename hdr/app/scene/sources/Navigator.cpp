#include "app/scene/sources/Navigator.h"

#include "app/base/HDRException.h"
#include "app/base/HDRStackedWidget.h"

#include <QCoreApplication>
#include <QVariant>

#include <stdexcept>

NavigateItem::NavigateItem(QObject* parent) : QObject(parent) {}

NavigateItem::~NavigateItem() = default;

ForwardNotifiable::~ForwardNotifiable() = default;

BackwardNotifiable::~BackwardNotifiable() = default;

NavigatedNotifier::NavigatedNotifier() = default;

NavigatedNotifier::NavigatedNotifier(QObject* receiver, QMetaMethod const& method)
    : m_receiver(receiver), m_method(method)
{
}

bool NavigatedNotifier::isValid() const
{
    return m_receiver && m_method.methodIndex() != -1;
}

void NavigatedNotifier::operator()() const
{
    if (isValid())
        m_method.invoke(m_receiver.data(), Qt::AutoConnection);
}

QEvent::Type ForwardNavigateEvent::Type = QEvent::None;
QEvent::Type BackwardNavigateEvent::Type = QEvent::None;

ForwardNavigateEvent::ForwardNavigateEvent() : QEvent(Type) {}

ForwardNavigateEvent::ForwardNavigateEvent(QObject* receiver, QMetaMethod const& method)
    : QEvent(Type), m_notifier(receiver, method)
{
}

BackwardNavigateEvent::BackwardNavigateEvent() : QEvent(Type) {}

BackwardNavigateEvent::BackwardNavigateEvent(QObject* receiver, QMetaMethod const& method)
    : QEvent(Type), m_notifier(receiver, method)
{
}

Navigator::Navigator(QList<NavigateItem*> const& items, QObject* parent)
    : QObject(parent), m_pages(new HDRStackedWidget), m_items(items)
{
    for (NavigateItem* item : m_items)
        if (QWidget* page = item->itemWidget())
            m_pages->addWidget(page);
    if (m_pages->count() > 0)
        m_pages->setCurrentIndex(0);
    connect(this, &Navigator::widgetNavigateIn, m_pages, &QStackedWidget::setCurrentWidget);
}

Navigator::~Navigator()
{
    qDeleteAll(m_items);
}

void Navigator::goForwards()
{
    if (m_current + 1 >= m_items.size())
        return;
    NavigateItem* item = m_items.at(m_current);
    NavigateItem* next = m_items.at(m_current + 1);
    try {
        if (auto* out = qobject_cast<ForwardNotifiable*>(item)) {
            out->beforeForwardNavigateOut();
            out->forwardTransfer(next);
            if (auto* in = qobject_cast<ForwardNotifiable*>(next))
                in->afterForwardNavigateIn();
        }
    } catch (HDRException const&) {
        // The step reports why it cannot be left; the move is abandoned.
        return;
    }
    emit widgetNavigateIn(next->itemWidget());
    ++m_current;
}

void Navigator::goBackwards()
{
    if (m_current <= 0)
        return;
    NavigateItem* item = m_items.at(m_current);
    NavigateItem* previous = m_items.at(m_current - 1);
    try {
        if (auto* out = qobject_cast<BackwardNotifiable*>(item)) {
            out->beforeBackwardNavigateOut();
            out->backwardTransfer(item);
            if (auto* in = qobject_cast<BackwardNotifiable*>(previous))
                in->afterBackwardNavigateIn();
        }
    } catch (HDRException const&) {
        return;
    }
    emit widgetNavigateIn(previous->itemWidget());
    --m_current;
}

bool Navigator::event(QEvent* e)
{
    const bool forward = ForwardNavigateEvent::Type != QEvent::None && e->type() == ForwardNavigateEvent::Type;
    const bool backward = BackwardNavigateEvent::Type != QEvent::None && e->type() == BackwardNavigateEvent::Type;
    if (!forward && !backward)
        return QObject::event(e);
    NavigatedNotifier notifier;
    if (forward) {
        notifier = static_cast<ForwardNavigateEvent*>(e)->notifier();
        goForwards();
    } else {
        notifier = static_cast<BackwardNavigateEvent*>(e)->notifier();
        goBackwards();
    }
    if (notifier.isValid())
        notifier();
    e->accept();
    return true;
}

char const* const Private::AppUtilsConstants::NavigatorPropertyName = "navigator";

void AppUtils::registerNavigatorProperty(QObject* navigator)
{
    if (!navigator)
        throw std::invalid_argument("null navigator");
    QCoreApplication* app = QCoreApplication::instance();
    if (app->property(Private::AppUtilsConstants::NavigatorPropertyName).isValid())
        throw std::logic_error("already contains navigator property");
    app->setProperty(Private::AppUtilsConstants::NavigatorPropertyName, QVariant::fromValue(navigator));
}

QObject* AppUtils::retrieveNavigator()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app ? app->property(Private::AppUtilsConstants::NavigatorPropertyName).value<QObject*>() : nullptr;
}
