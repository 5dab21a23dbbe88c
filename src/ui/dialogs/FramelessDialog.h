// The main program's top-level window: a frame of its own in place of the
// platform's. A 20-pixel title bar with close, minimise, maximise and restore
// buttons and the centred application name; eight 4-pixel borders resize it;
// dragging the title bar moves it, a double-click maximises it to the
// available screen area; the main window's "Full Screen" actions switch full
// screen. Geometry and state are kept under "FramelessWindow/*" and written
// on close. The main window sits in the body and decides whether a close
// goes ahead.
#pragma once

#include <QGridLayout>
#include <QWidget>

class FramelessDialog;
class QToolButton;
class QVBoxLayout;

class FrameBorder : public QWidget
{
    Q_OBJECT

public:
    enum BorderType { Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight };

    FrameBorder(FramelessDialog* dialog, BorderType type);
    BorderType borderType() const { return m_type; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    FramelessDialog* m_dialog;
    BorderType m_type;
    QPoint m_lastPos;
};

class DragableSystemMenu : public QWidget
{
    Q_OBJECT

public:
    explicit DragableSystemMenu(FramelessDialog* dialog);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    FramelessDialog* m_dialog;
    QPoint m_lastPos;
};

class FramelessDialog : public QWidget
{
    Q_OBJECT

public:
    explicit FramelessDialog(QWidget* parent = nullptr);

    void addWidget(QWidget* widget);
    void setFullScreen();
    void initGridLayout();

    bool isMaximizedByFrame() const { return m_maximized; }
    QRect preRect() const { return m_preRect; }
    void setPreRect(const QRect& rect) { m_preRect = rect; }
    DragableSystemMenu* titleBar() const { return m_titleBar; }
    QToolButton* maxButton() const { return m_maxButton; }
    QToolButton* restoreButton() const { return m_restoreButton; }
    QToolButton* closeButton() const { return m_closeButton; }
    QToolButton* minButton() const { return m_minButton; }
    FrameBorder* border(FrameBorder::BorderType type) const;
    // `rect` shrunk to fit `area`, moved inside when it lies off it, and
    // with its top (the title bar) never above the area.
    static QRect keptInside(const QRect& rect, const QRect& area);

public slots:
    void maxWnd(bool firsttime = false);
    void minWnd();
    void closeWnd();
    void restoreWnd();
    void toggleFullScreen(bool checked = false);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setSizeGrip(bool on);

    QVBoxLayout* m_bodyLayout;
    QToolButton* m_maxButton;
    QToolButton* m_restoreButton;
    QToolButton* m_closeButton;
    QToolButton* m_minButton;
    QRect m_preRect;
    bool m_maximized = false;
    QByteArray m_normalGeometry;
    DragableSystemMenu* m_titleBar;
    QGridLayout m_gridLayout;
    QWidget* m_body;
    // Set while a close is handed to the main window, whose own handling
    // may ask to close again (a second "Confirm Quit" otherwise).
    bool m_passingClose = false;
};
