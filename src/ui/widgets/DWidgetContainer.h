// Columns of collapsible panels (DWidget) in a tool box: the container base
// (a splitter for panels the user resizes, then panels of their own height),
// a page of a tool box, the pin panel holding the pinned panels in their
// remembered order, and the page stack sized by its current page only.
#pragma once

#include <QFrame>
#include <QStackedWidget>

#include <memory>

class DWidget;
class QSplitter;
class QVBoxLayout;
namespace Ui {
class DWidgetContainer;
}

class DWidgetContainer : public QFrame
{
    Q_OBJECT

public:
    explicit DWidgetContainer(QWidget* parent = nullptr);
    ~DWidgetContainer() override;

    // Inserts the panel into the layout after the panels whose index is not
    // greater (or that are pinned); equal indexes keep their adding order.
    void addDWidget(DWidget* panel, int index);
    // The layout's panels in layout order, or the splitter's.
    QList<DWidget*> dWidgets(bool fromLayout) const;
    int dWidgetCount() const;

    QSplitter* splitter() const;
    QVBoxLayout* columnLayout() const;

    virtual void insertDWidget(DWidget* panel, bool toLayout, int position);

public slots:
    virtual void sizeChanged(QWidget* who);

private:
    std::unique_ptr<Ui::DWidgetContainer> m_ui;
};

class DWidgetPage : public DWidgetContainer
{
    Q_OBJECT

public:
    explicit DWidgetPage(QWidget* parent = nullptr);
    void setPageIndex(int index) { m_pageIndex = index; }
    int pageIndex() const { return m_pageIndex; }

    // Pages hold every panel in the layout at its own height.
    void insertDWidget(DWidget* panel, bool toLayout, int position) override;

private:
    int m_pageIndex = -1;
};

class BToolBoxPinPanel : public DWidgetContainer
{
    Q_OBJECT

public:
    explicit BToolBoxPinPanel(QWidget* parent = nullptr);

    void pinDWidget(DWidget* panel);
    void unpinDWidget(DWidget* panel);
    bool hasPinnedWidgets() const;
    // One trailing stretch while panels are pinned.
    void enableSpacer();
    void disableSpacer();

    void insertDWidget(DWidget* panel, bool toLayout, int position) override;

public slots:
    void sizeChanged(QWidget* who) override;

signals:
    void adjustPinPanel(bool fixSize, int height);
};

class BToolBoxStackedWidget : public QStackedWidget
{
    Q_OBJECT

public:
    explicit BToolBoxStackedWidget(QWidget* parent = nullptr);
    // The current page's hints, (-1, -1) without one: hidden pages never
    // make the box wider or taller.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
