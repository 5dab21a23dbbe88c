// Step navigation of the merge and single RAW modes: the navigator owns the
// step items, moves one step forward or back on request, lets the steps hand
// their data on around the move and calls back the widget that asked.
// Requests arrive as posted events, so a step's hooks never run inside the
// button handler that asked for the move. GUI thread only.
#pragma once

#include <QEvent>
#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QPointer>

class HDRImageScenePivot;
class HDRStackedWidget;
class QWidget;

class NavigateItem : public QObject
{
    Q_OBJECT
public:
    explicit NavigateItem(QObject* parent = nullptr);
    ~NavigateItem() override;

    virtual HDRImageScenePivot* pivot() const = 0;
    // The step's page; may be null.
    virtual QWidget* itemWidget() const = 0;
};

class ForwardNotifiable
{
public:
    virtual ~ForwardNotifiable();
    virtual void afterForwardNavigateIn() = 0;
    virtual void beforeForwardNavigateOut() = 0;
    virtual void forwardTransfer(NavigateItem* next) = 0;
};

class BackwardNotifiable
{
public:
    virtual ~BackwardNotifiable();
    virtual void afterBackwardNavigateIn() = 0;
    virtual void beforeBackwardNavigateOut() = 0;
    // Called with the item being left.
    virtual void backwardTransfer(NavigateItem* item) = 0;
};

#define ForwardNotifiable_iid "ForwardNotifiable"
#define BackwardNotifiable_iid "BackwardNotifiable"
Q_DECLARE_INTERFACE(ForwardNotifiable, ForwardNotifiable_iid)
Q_DECLARE_INTERFACE(BackwardNotifiable, BackwardNotifiable_iid)

// A receiver's method to call once a navigation request was handled; a
// receiver deleted meanwhile makes the call do nothing.
class NavigatedNotifier
{
public:
    NavigatedNotifier();
    NavigatedNotifier(QObject* receiver, QMetaMethod const& method);

    bool isValid() const;
    void operator()() const;

private:
    QPointer<QObject> m_receiver;
    QMetaMethod m_method;
};

class ForwardNavigateEvent : public QEvent
{
public:
    static QEvent::Type Type;

    ForwardNavigateEvent();
    ForwardNavigateEvent(QObject* receiver, QMetaMethod const& method);

    NavigatedNotifier const& notifier() const { return m_notifier; }

private:
    NavigatedNotifier m_notifier;
};

class BackwardNavigateEvent : public QEvent
{
public:
    static QEvent::Type Type;

    BackwardNavigateEvent();
    BackwardNavigateEvent(QObject* receiver, QMetaMethod const& method);

    NavigatedNotifier const& notifier() const { return m_notifier; }

private:
    NavigatedNotifier m_notifier;
};

class Navigator : public QObject
{
    Q_OBJECT
public:
    // Owns the items (deleted in list order); the page container is parented
    // into the main frame and not deleted here.
    Navigator(QList<NavigateItem*> const& items, QObject* parent = nullptr);
    ~Navigator() override;

    HDRStackedWidget* stackedWidget() const { return m_pages; }
    QList<NavigateItem*> const& items() const { return m_items; }
    int currentIndex() const { return m_current; }

    bool event(QEvent* event) override;

public slots:
    void goForwards();
    void goBackwards();

signals:
    void widgetNavigateIn(QWidget* widget);

private:
    HDRStackedWidget* m_pages;
    QList<NavigateItem*> m_items;
    int m_current = 0;
};

namespace Private {
struct AppUtilsConstants
{
    static char const* const NavigatorPropertyName;
};
} // namespace Private

class AppUtils
{
public:
    // Throws std::invalid_argument "null navigator", or std::logic_error
    // "already contains navigator property" for a second registration.
    static void registerNavigatorProperty(QObject* navigator);
    // The registered navigator, or null (batch mode has none).
    static QObject* retrieveNavigator();
};
