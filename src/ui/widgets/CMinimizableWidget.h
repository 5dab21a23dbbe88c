// Shows either a full ("maximized") widget or a narrow stand-by
// ("minimized") one; minimizing limits this widget's width and its parent's.
#pragma once

#include <QWidget>

class QStackedLayout;

class CMinimizableWidget : public QWidget
{
    Q_OBJECT

public:
    // Missing widgets are replaced by empty ones; the maximized one shows first.
    CMinimizableWidget(QWidget* parent = nullptr, QWidget* maximized = nullptr, QWidget* minimized = nullptr);

    // A different widget replaces (and destroys) the current one; it enters
    // the layout at the next maximize() or minimize().
    virtual void setMaximizedWidget(QWidget* widget);
    virtual void setMinimizedWidget(QWidget* widget);
    virtual void setMinimizedSize(int width);
    virtual int minimizedSize() const;
    virtual QWidget* minimizedWidget() const;
    virtual QWidget* maximizedWidget() const;

public slots:
    virtual void minimize();
    virtual void maximize();

private:
    void replace(QWidget*& current, QWidget* widget);
    // Takes `leaving` out of the layout and puts `coming` in.
    void swap(QWidget* leaving, QWidget* coming);
    void limitWidth(int width);

    QStackedLayout* m_layout;
    QWidget* m_maximized;
    QWidget* m_minimized;
    int m_minimizedWidth = 24;
};
