// Step navigation, the page stack's close question and the navigator
// property.
#include "../../ShellTestSupport.h"

#include "app/base/HDRException.h"
#include "app/base/HDRStackedWidget.h"
#include "app/scene/sources/Navigator.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

QStringList g_log;

class Step : public NavigateItem, public ForwardNotifiable, public BackwardNotifiable
{
    Q_OBJECT
    Q_INTERFACES(ForwardNotifiable BackwardNotifiable)
public:
    Step(QString name, bool withPage) : m_name(std::move(name)), m_page(withPage ? new QWidget : nullptr) {}
    ~Step() override
    {
        g_log << "delete " + m_name;
        delete m_page;
    }

    HDRImageScenePivot* pivot() const override { return nullptr; }
    QWidget* itemWidget() const override { return m_page; }

    void afterForwardNavigateIn() override { g_log << m_name + " in"; }
    void beforeForwardNavigateOut() override { g_log << m_name + " out"; }
    void forwardTransfer(NavigateItem* next) override
    {
        g_log << m_name + " transfer";
        if (refuse)
            throw HDRException("not ready");
        if (other)
            throw std::runtime_error("broken");
        Q_UNUSED(next);
    }
    void afterBackwardNavigateIn() override { g_log << m_name + " back in"; }
    void beforeBackwardNavigateOut() override { g_log << m_name + " back out"; }
    void backwardTransfer(NavigateItem*) override { g_log << m_name + " back transfer"; }

    bool refuse = false;
    bool other = false;

private:
    QString m_name;
    QPointer<QWidget> m_page; // the page stack may have deleted it
};

// A step that takes part in none of the hooks.
class PlainStep : public NavigateItem
{
    Q_OBJECT
public:
    HDRImageScenePivot* pivot() const override { return nullptr; }
    QWidget* itemWidget() const override { return nullptr; }
};

class Requester : public QObject
{
    Q_OBJECT
public:
    int enabled = 0;
public slots:
    void enableInteraction() { ++enabled; }
};

QMetaMethod enableSlot()
{
    const QMetaObject& meta = Requester::staticMetaObject;
    return meta.method(meta.indexOfSlot("enableInteraction()"));
}

struct Steps
{
    Step* merge = new Step("merge", true);
    Step* adjust = new Step("adjust", true);
    Step* fine = new Step("fine", false);
    std::unique_ptr<Navigator> navigator{new Navigator({merge, adjust, fine})};
    std::unique_ptr<HDRStackedWidget> pages{navigator->stackedWidget()};
};

TEST(NavigatorTest, MovesOneStepWithHooksInOrder)
{
    Steps s;
    EXPECT_EQ(s.pages->count(), 2); // the page-less step is not added
    EXPECT_EQ(s.pages->currentWidget(), s.merge->itemWidget());

    g_log.clear();
    s.navigator->goForwards();
    EXPECT_EQ(g_log, QStringList({"merge out", "merge transfer", "adjust in"}));
    EXPECT_EQ(s.pages->currentWidget(), s.adjust->itemWidget());
    EXPECT_EQ(s.navigator->currentIndex(), 1);

    s.navigator->goForwards(); // to the page-less step: a null widget
    EXPECT_EQ(s.navigator->currentIndex(), 2);
    EXPECT_EQ(s.pages->currentWidget(), s.adjust->itemWidget());

    g_log.clear();
    s.navigator->goForwards(); // last: nothing
    EXPECT_TRUE(g_log.isEmpty());
    EXPECT_EQ(s.navigator->currentIndex(), 2);

    s.navigator->goBackwards();
    s.navigator->goBackwards();
    EXPECT_EQ(g_log, QStringList({"fine back out", "fine back transfer", "adjust back in", "adjust back out",
                                  "adjust back transfer", "merge back in"}));
    EXPECT_EQ(s.pages->currentWidget(), s.merge->itemWidget());
    g_log.clear();
    s.navigator->goBackwards(); // first: nothing
    EXPECT_TRUE(g_log.isEmpty());
}

TEST(NavigatorTest, RequestsByEventAlwaysCallTheRequesterBack)
{
    struct Case
    {
        const char* name;
        int start;     // steps forward before the request
        bool forward;
        bool refuse;   // the current step's transfer throws
        bool deleteRequester;
        int index;     // afterwards
        int calls;     // of the requester's slot
    };
    const std::vector<Case> cases{
        {"forward", 0, true, false, false, 1, 1},
        {"forward refused", 0, true, true, false, 0, 1},
        {"forward on the last", 2, true, false, false, 2, 1},
        {"back on the first", 0, false, false, false, 0, 1},
        {"back", 1, false, false, false, 0, 1},
        {"requester gone", 0, true, false, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Steps s;
        for (int i = 0; i < c.start; ++i)
            s.navigator->goForwards();
        s.merge->refuse = c.refuse;
        auto* requester = new Requester;
        int calls = 0;
        QObject::connect(requester, &QObject::destroyed, [] {});
        if (c.forward)
            QCoreApplication::postEvent(s.navigator.get(), new ForwardNavigateEvent(requester, enableSlot()));
        else
            QCoreApplication::postEvent(s.navigator.get(), new BackwardNavigateEvent(requester, enableSlot()));
        if (c.deleteRequester)
            delete requester;
        QCoreApplication::sendPostedEvents(s.navigator.get());
        if (!c.deleteRequester) {
            calls = requester->enabled;
            delete requester;
        }
        EXPECT_EQ(s.navigator->currentIndex(), c.index);
        EXPECT_EQ(calls, c.calls);
    }
    // Without a notifier the request is still handled.
    Steps s;
    ForwardNavigateEvent bare;
    EXPECT_TRUE(QCoreApplication::sendEvent(s.navigator.get(), &bare));
    EXPECT_EQ(s.navigator->currentIndex(), 1);
}

TEST(NavigatorTest, OtherFailuresPropagateAndItemsDieInOrder)
{
    {
        PlainStep* plain = new PlainStep;
        Step* first = new Step("first", false);
        Navigator navigator({first, plain});
        // A step without hooks is entered without calls.
        g_log.clear();
        navigator.goForwards();
        EXPECT_EQ(g_log, QStringList({"first out", "first transfer"}));
        navigator.goBackwards(); // the plain step offers no hooks
        EXPECT_EQ(navigator.currentIndex(), 0);
        // Only the shell's own failures abandon a move quietly.
        first->other = true;
        EXPECT_THROW(navigator.goForwards(), std::runtime_error);
        EXPECT_EQ(navigator.currentIndex(), 0);
        delete navigator.stackedWidget();
    }
    g_log.clear();
    {
        Steps s;
    }
    EXPECT_EQ(g_log, QStringList({"delete merge", "delete adjust", "delete fine"}));

    NavigatedNotifier empty;
    EXPECT_FALSE(empty.isValid());
    Requester requester;
    EXPECT_FALSE(NavigatedNotifier(&requester, QMetaMethod()).isValid());
    EXPECT_TRUE(NavigatedNotifier(&requester, enableSlot()).isValid());
}

TEST(NavigatorTest, NavigatorProperty)
{
    EXPECT_EQ(AppUtils::retrieveNavigator(), nullptr);
    try {
        AppUtils::registerNavigatorProperty(nullptr);
        ADD_FAILURE();
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "null navigator");
    }
    QObject navigator;
    AppUtils::registerNavigatorProperty(&navigator);
    EXPECT_EQ(AppUtils::retrieveNavigator(), &navigator);
    QObject second;
    try {
        AppUtils::registerNavigatorProperty(&second);
        ADD_FAILURE();
    } catch (std::logic_error const& e) {
        EXPECT_STREQ(e.what(), "already contains navigator property");
    }
    EXPECT_EQ(AppUtils::retrieveNavigator(), &navigator);
    qApp->setProperty(Private::AppUtilsConstants::NavigatorPropertyName, QVariant());
}

// A page child that answers the close question.
class Asked : public QObject
{
public:
    Asked(QObject* parent, bool accept, QStringList* log) : QObject(parent), m_accept(accept), m_log(log) {}
    bool event(QEvent* e) override
    {
        if (e->type() == CloseEvent) {
            *m_log << objectName();
            return m_accept;
        }
        return QObject::event(e);
    }

private:
    bool m_accept;
    QStringList* m_log;
};

TEST(HDRStackedWidgetTest, CloseQuestionStopsAtTheFirstRefusal)
{
    struct Case
    {
        QList<bool> answers; // per child; empty: no children
        bool result;
        int asked;
    };
    const std::vector<Case> cases{
        {{}, true, 0},
        {{true, true, true}, true, 3},
        {{true, false, true}, false, 2},
        {{false}, false, 1},
    };
    for (const Case& c : cases) {
        HDRStackedWidget stack;
        QStringList log;
        auto* page = new QWidget;
        for (int i = 0; i < c.answers.size(); ++i)
            (new Asked(page, c.answers[i], &log))->setObjectName(QString::number(i));
        stack.addWidget(page);
        QEvent close(CloseEvent);
        EXPECT_EQ(QCoreApplication::sendEvent(&stack, &close), c.result);
        EXPECT_EQ(log.size(), c.asked);
    }
    HDRStackedWidget none; // no current page
    QEvent close(CloseEvent);
    EXPECT_TRUE(QCoreApplication::sendEvent(&none, &close));
}

} // namespace

#include "NavigatorTest.moc"
