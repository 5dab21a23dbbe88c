// A tool box: the collapsible side column of the workspace. A narrow
// vertical tab bar sits on the outer edge and the body beside it shows one
// page of panels at a time plus the pinned panels. The box collapses to its
// tab bar and opens again by its button, the main window's panel toggles,
// a tab click, hovering or a drag over it; it remembers under
// "LastRun/<name>/isVisible" whether it was open and under
// "LastRun/<name>/currentTab" which page was current.
#pragma once

#include <QFrame>
#include <QTimer>
#include <QVector>

class BToolBoxContainer;
class DWidget;
class QAction;
class QTabBar;
class QToolButton;
class QVBoxLayout;

class BToolBoxTabBar : public QFrame
{
    Q_OBJECT

public:
    struct Tab
    {
        int pageIndex;
        QString name;
    };

    explicit BToolBoxTabBar(QWidget* parent = nullptr);

    void setLeftPosition(bool left);
    bool leftPosition() const { return m_leftPosition; }
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return m_collapsed; }
    void setDiscloseOnClick(bool on) { m_discloseOnClick = on; }
    bool discloseOnClick() const { return m_discloseOnClick; }

    void addTab(const QString& name, int pageIndex);
    bool hasTab(const QString& name) const;
    int pageIndexForTab(const QString& name) const;
    int pageIndexForTab(int tabPosition) const;
    // The visible captions in order.
    QStringList tabs() const;
    int currentIndex() const;
    void setCurrentIndex(int position);
    void showTabAt(const QPoint& globalPos);
    void installEventFilterOnTabBar(QObject* filter);

    QToolButton* collapseButton() const { return m_button; }
    QTabBar* tabsBar() const { return m_tabs; }
    QTabBar* pinnedBar() const { return m_pinned; }

public slots:
    void showPinnedTab();
    void hidePinnedTab();
    void showTab(int pageIndex);
    void hideTab(int pageIndex);

signals:
    void discloseTriggered(QAction* action);
    void currentTabChanged(int pageIndex);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void slotCurrentChanged(int position);

private:
    void applyIcon();
    void emitCurrent();

    QToolButton* m_button;
    QTabBar* m_tabs;
    QTabBar* m_pinned;
    QVBoxLayout* m_layout;
    bool m_leftPosition = false;
    bool m_collapsed = false;
    bool m_discloseOnClick = false;
    QVector<Tab> m_records;
};

class BToolBox : public QFrame
{
    Q_OBJECT

public:
    BToolBox(bool left, QWidget* parent, const char* name, Qt::WindowFlags f = {},
             bool withResetAll = false);

    void addTab(const QString& name, int pageIndex);
    bool hasTab(const QString& name) const;
    int addWidget(QWidget* widget, const QString& tab, int index, bool fixedHeightWhenOpen,
                  bool noUnderline);
    // An empty panel already on the tab's page (unparented for a tab the box
    // lacks), for content made in its contentParent() and then given to the
    // overload below: the content takes the box's style once, as it is
    // made, rather than again for every move into place.
    DWidget* newPanel(const QString& tab) const;
    int addWidget(DWidget* panel, QWidget* widget, const QString& tab, int index, bool fixedHeightWhenOpen,
                  bool noUnderline);
    int addDWidget(DWidget* panel, const QString& tab, int index, bool noUnderline);
    void restorePinned();
    void disclose();
    void undisclose();
    bool isDisclosed() const;
    void setFloating(bool floating);
    bool isFloating() const { return m_floating; }
    bool isHoverOpened() const { return m_hoverOpened; }
    void setCurrentTabIndex(int position);
    void setEventFilterOnSelfAndTabBar(QObject* filter);
    BToolBoxTabBar* tabBar() const { return m_tabBar; }
    BToolBoxContainer* container() const { return m_container; }
    QTimer& hoverTimer() { return m_hoverTimer; }

    QString settingsKey(const char* suffix) const;
    // The open box's minimum width for its side and the small-UI setting.
    int openMinimumWidth() const;

public slots:
    void discloseAction(QAction* action);
    void hoverDisclose();
    void tabChanged(int pageIndex);
    void pinned(DWidget* who, bool pinState);
    void sizeChanged(QWidget* who);

signals:
    void sizeChanged();
    void minimized();
    void maximized();
    void widthChanged();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool m_hoverOpened = false;
    bool m_addingTab = false;
    bool m_floating = false;
    QTimer m_hoverTimer;
    BToolBoxContainer* m_container;
    BToolBoxTabBar* m_tabBar;
    int m_savedContainerWidth;
    bool m_collapsed = false;
    bool m_left;
};
