// The program's own frameless window: a dark title strip (the system menu
// with close, minimise, maximise, restore and help buttons and the program
// name) above the main widget, and thin borders on every side and corner
// that resize the window. The strip moves the window and toggles the
// maximised state on double-click. The look comes from the style sheet,
// which selects on each widget's dynamic property "name".
#pragma once

#include <QPoint>
#include <QRect>
#include <QUrl>
#include <QWidget>

class QGridLayout;
class SystemMenu;

class HDRFrame : public QWidget
{
    Q_OBJECT
public:
    // `mainWidget` is parented into the frame's layout.
    HDRFrame(QWidget* mainWidget, QWidget* parent = nullptr);
    ~HDRFrame() override;

    bool isMaximised() const { return m_maximised; }
    QRect normalGeometry() const { return m_normalGeometry; }
    void setNormalGeometry(QRect const& rect) { m_normalGeometry = rect; }
    SystemMenu* systemMenu() const { return m_systemMenu; }
    QWidget* mainWidget() const { return m_mainWidget; }

    // The restored geometry on a desktop of `desktop` (all screens): at most
    // 1200 wide, 768 high, centred, never left of or above the origin.
    static QRect normalGeometryFor(QSize const& desktop);
    // Where the help button leads: the HTTPS address in the settings key
    // "HelpAddress" of the program's store, with the page's fragment; an
    // empty address while none is set.
    static QUrl helpUrl();

public slots:
    void maxWnd();
    void minWnd();
    void closeWnd();
    void restoreWnd();
    void help();

private:
    bool m_maximised = true;
    QGridLayout* m_layout;
    QRect m_normalGeometry;
    SystemMenu* m_systemMenu = nullptr;
    QWidget* m_mainWidget;
};

// A resize grip along one edge or at one corner of the frame.
class FrameBorder : public QWidget
{
    Q_OBJECT
public:
    enum BorderType {
        Top = 0,
        Bottom = 1,
        Left = 2,
        Right = 3,
        TopLeft = 4,
        TopRight = 5,
        BottomLeft = 6,
        BottomRight = 7,
    };

    FrameBorder(HDRFrame* frame, BorderType type);
    ~FrameBorder() override;

    BorderType borderType() const { return m_type; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    HDRFrame* m_frame;
    BorderType m_type;
    // Kept in screen coordinates: the border itself moves while it drags.
    QPoint m_lastPosition;
};

// The title strip: drags the frame and toggles maximised on double-click.
class DragableSystemMenu : public QWidget
{
    Q_OBJECT
public:
    explicit DragableSystemMenu(HDRFrame* frame);
    ~DragableSystemMenu() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    HDRFrame* m_frame;
    QPoint m_lastPosition; // screen coordinates, as for the borders
};

class QToolButton;
class Ui_MacSystemMenu;

class SystemMenu : public QWidget
{
    Q_OBJECT
public:
    SystemMenu(QWidget* parent, HDRFrame* frame);
    ~SystemMenu() override;

    QToolButton* button(char const* objectName) const;

public slots:
    void toggleMaxNormal();

private:
    HDRFrame* m_frame;
    bool m_maximised = true;
    Ui_MacSystemMenu* m_ui; // the form "MacSystemMenu"
};
