// A HUD: a small frameless tool window floating over the main window, with a
// rounded light outline, an optional title bar and one content widget. It
// fades in and out through the window opacity, may dim to a light opacity
// after a while without the pointer, may collapse to its title bar while the
// pointer is away, is dragged anywhere with the mouse and remembers its
// position under "HudWidget/<name>/pos".
#pragma once

#include <QPoint>
#include <QTimeLine>
#include <QTimer>
#include <QWidget>

#include <functional>

class CHudWidget;
class CIconButton;
class QLabel;
class QLayout;

// The bit set given to a HUD's constructor.
enum HudFlags : unsigned int {
    HudNoTitleBar = 0x01,
    HudAlphaFades = 0x02,      // dims after inactivity and fades out on hide
    HudRound = 0x04,           // elliptic mask, no outline
    HudFreeSize = 0x08,        // the layout does not fix the size
    HudPopupMarker = 0x10,     // every CHudPopup
    HudHideOnDeactivate = 0x20,
    HudNoCloseButton = 0x40,
};

// A 13 x 13 title-bar button showing ":/images/<image>", without focus.
CIconButton* makeHudButton(QWidget* parent, const QString& image, const QString& toolTip);
// Lays a title bar out as [left] stretch label stretch [right]; with `left`
// but no `right`, a 13 x 13 spacer keeps the label centred.
void layoutHudTitleBar(QWidget* bar, QWidget* left, QLabel* label, QWidget* right);

// The title bar interface of a HUD.
class IHudTitleBar : public QWidget
{
    Q_OBJECT

public:
    explicit IHudTitleBar(QWidget* parent) : QWidget(parent) {}
    virtual void setTitle(const QString& title) = 0;
    virtual QString title() const = 0;

signals:
    void closed();

protected:
    // The dark bar whose rounded outline shows only at the top corners.
    void paintEvent(QPaintEvent* event) override;
};

class CHudTitleBar : public IHudTitleBar
{
    Q_OBJECT

public:
    CHudTitleBar(const QString& title, CHudWidget* hud, unsigned int flags);
    void setTitle(const QString& title) override;
    QString title() const override;

private:
    QLabel* m_label;
};

class CHudWidget : public QWidget
{
    Q_OBJECT

public:
    CHudWidget(const QString& title, const QString& name, QWidget* parent = nullptr,
               unsigned int flags = 0);

    virtual void setWidget(QWidget* widget);
    // The content widget; one left to a maker is made now.
    virtual QWidget* widget();
    // Leaves the content widget to `make`, run when the HUD first shows or
    // its widget is first asked for: a panel nobody opens costs nothing.
    void setWidgetMaker(std::function<QWidget*()> make);
    bool widgetMade() const { return m_widget != nullptr; }
    virtual void restorePosition();
    virtual void setWindowTitle(const QString& title);
    virtual QString windowTitle() const;

    unsigned int flags() const { return m_flags; }
    void setFlags(unsigned int flags);
    QString name() const { return m_name; }
    IHudTitleBar* titleBar() const { return m_titleBar; }
    bool isClosing() const { return m_closing; }
    bool doesAlphaFades() const { return m_alphaFades; }
    bool isPinned() const { return m_pinned; }
    // The target of the last completed fade.
    double currentOpacity() const { return m_currentOpacity; }
    double targetOpacity() const { return m_targetOpacity; }
    double normalOpacity() const { return m_normalOpacity; }
    QTimeLine& fadeTimeLine() { return m_timeLine; }
    QTimer& lightTimer() { return m_lightTimer; }

    static bool isOnScreen(const QPoint& point);
    static QPoint centerOnScreen(const QSize& size, int screen);

    // "HudWidget/" + name + suffix.
    QString settingsKey(const char* suffix) const;

signals:
    void closed();

public slots:
    virtual void beginClose();
    virtual void beginShowNormal();
    virtual void beginShowLight();
    virtual void fade(qreal value);
    virtual void fadeDone();
    virtual void setAlpha(double alpha);
    virtual void setDoAlphaFades(bool on);
    virtual void togglePinState(bool pinned);
    virtual void minimizeHud();
    virtual void maximizeHud();
    void setVisible(bool visible) override;

protected:
    // For a panel that puts in a title bar of its own (its constructor calls
    // initTitleBar): the plain bar is not made first only to be replaced.
    struct OwnTitleBar
    {
    };
    CHudWidget(const QString& title, const QString& name, QWidget* parent, unsigned int flags, OwnTitleBar);

    virtual QRegion createMask(const QSize& size);
    virtual IHudTitleBar* createTitleBar(const QString& title, QWidget* parent);
    void initTitleBar(QLayout* layout);
    void writePosition();

    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void startFade(double target);

    QWidget* m_widget = nullptr;
    std::function<QWidget*()> m_widgetMaker;
    IHudTitleBar* m_titleBar = nullptr;
    QString m_title;
    QString m_name;
    QPoint m_dragOffset;
    bool m_dragging = false;
    bool m_closing = false;
    bool m_alphaFades = false;
    QTimeLine m_timeLine;
    QTimer m_lightTimer;
    double m_currentOpacity = 0.0;
    double m_targetOpacity = 0.0;
    double m_normalOpacity = 1.0;
    unsigned int m_flags;
    bool m_pinned = true;
};

// A HUD without title bar that hides when its window is deactivated; region
// pop-ups derive from it.
class CHudPopup : public CHudWidget
{
    Q_OBJECT

public:
    CHudPopup(const QString& title, const QString& name, QWidget* parent = nullptr,
              unsigned int flags = 0);
    void setHideOnDeactivate(bool on);
};
