#include "ui/dialogs/FramelessDialog.h"

#include "core/state/Globals.h"
#include "ui/base/GlobalPreferences.h"
#include "ui/base/MainWindowLink.h"
#include "ui/base/ScreenGeometry.h"
#include "ui/base/UiResources.h"
#include "ui/base/ZandrelStyle.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kBorder = 4;
constexpr int kMinWidth = 900;
constexpr int kMinHeight = 340;

QVariant stored(const char* key, const QVariant& fallback = QVariant())
{
    QSettings* settings = globalPreferences();
    return settings ? settings->value(QLatin1String(key), fallback) : fallback;
}

bool isStored(const char* key)
{
    QSettings* settings = globalPreferences();
    return settings && settings->contains(QLatin1String(key));
}

QWidget* expanding(QWidget* parent)
{
    auto* widget = new QWidget(parent);
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return widget;
}

} // namespace

// ---- borders ----

FrameBorder::FrameBorder(FramelessDialog* dialog, BorderType type)
    : QWidget(dialog)
    , m_dialog(dialog)
    , m_type(type)
{
    switch (type) {
    case Top:
    case Bottom:
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(kBorder);
        break;
    case Left:
    case Right:
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        setFixedWidth(kBorder);
        break;
    default:
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFixedSize(kBorder, kBorder);
        break;
    }
}

void FrameBorder::mousePressEvent(QMouseEvent* event)
{
    m_lastPos = event->globalPos();
}

void FrameBorder::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::NoButton || m_dialog->isMaximizedByFrame() || m_dialog->isFullScreen())
        return;
    const QPoint delta = event->globalPos() - m_lastPos;
    const QRect old = m_dialog->geometry();
    QRect r = old;
    const bool top = m_type == Top || m_type == TopLeft || m_type == TopRight;
    const bool bottom = m_type == Bottom || m_type == BottomLeft || m_type == BottomRight;
    const bool left = m_type == Left || m_type == TopLeft || m_type == BottomLeft;
    const bool right = m_type == Right || m_type == TopRight || m_type == BottomRight;
    if (top)
        r.setTop(r.top() + delta.y());
    if (bottom)
        r.setBottom(r.bottom() + delta.y());
    if (left)
        r.setLeft(r.left() + delta.x());
    if (right)
        r.setRight(r.right() + delta.x());
    if (r.width() <= kMinWidth) {
        r.setLeft(old.left());
        r.setRight(old.right());
    }
    if (r.height() <= kMinHeight) {
        r.setTop(old.top());
        r.setBottom(old.bottom());
    }
    m_dialog->setGeometry(r);
    m_dialog->setPreRect(r);
    m_lastPos = event->globalPos();
}

void FrameBorder::enterEvent(QEvent*)
{
    if (m_dialog->isMaximizedByFrame() || m_dialog->isFullScreen())
        return;
    static const Qt::CursorShape shapes[] = {Qt::SizeVerCursor,   Qt::SizeVerCursor,   Qt::SizeHorCursor,
                                             Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
                                             Qt::SizeBDiagCursor, Qt::SizeFDiagCursor};
    setCursor(shapes[m_type]);
}

void FrameBorder::leaveEvent(QEvent*)
{
    setCursor(Qt::ArrowCursor);
}

// ---- title bar ----

DragableSystemMenu::DragableSystemMenu(FramelessDialog* dialog)
    : QWidget(dialog)
    , m_dialog(dialog)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(20);
}

void DragableSystemMenu::mousePressEvent(QMouseEvent* event)
{
    m_lastPos = event->globalPos();
}

void DragableSystemMenu::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::NoButton || m_dialog->isMaximizedByFrame() || m_dialog->isFullScreen())
        return;
    const QRect old = m_dialog->geometry();
    m_dialog->move(m_dialog->pos() + event->globalPos() - m_lastPos);
    m_lastPos = event->globalPos();
    // The title bar must stay reachable on the screen.
    const int top = m_dialog->geometry().top();
    if (top >= 0 && top < ScreenGeometry::availableGeometry(-1).height() - 20)
        m_dialog->setPreRect(m_dialog->geometry());
    else
        m_dialog->setGeometry(old);
}

void DragableSystemMenu::mouseDoubleClickEvent(QMouseEvent*)
{
    if (m_dialog->isMaximizedByFrame())
        m_dialog->restoreWnd();
    else
        m_dialog->maxWnd(false);
}

// ---- the window ----

FramelessDialog::FramelessDialog(QWidget* parent)
    : QWidget(parent)
    , m_body(new QWidget)
{
    ensureUiResources();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(QStringLiteral("#272727")));
    setPalette(palette);
    setAutoFillBackground(true);
    setObjectName(QStringLiteral("FramelessDialog"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setWindowIcon(QIcon(QStringLiteral(":/images/Zandrel.icns")));
    setWindowTitle(tr("Moxlet Zandrel"));

    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    m_titleBar = new DragableSystemMenu(this);
    if (globals && globals->style)
        globals->style->applyTo(m_titleBar);
    auto* titleLayout = new QHBoxLayout(m_titleBar);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(0);

    auto* buttons = new QWidget(m_titleBar);
    buttons->setObjectName(QStringLiteral("SystemButtons"));
    auto* buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->setSpacing(0);

    const bool offerMaximize = stored("FramelessWindow/Maximize", true).toBool();
    m_closeButton = new QToolButton(buttons);
    m_maxButton = new QToolButton(buttons);
    m_maxButton->setVisible(offerMaximize);
    m_restoreButton = new QToolButton(buttons);
    m_restoreButton->setVisible(!offerMaximize);
    m_minButton = new QToolButton(buttons);
    if (!offerMaximize) {
        m_maximized = true;
        setSizeGrip(false);
    }

    auto* gap = new QWidget(buttons);
    gap->setFixedWidth(8);
    gap->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    buttonLayout->addWidget(gap);
    buttonLayout->addWidget(m_closeButton);
    buttonLayout->addWidget(m_minButton);
    buttonLayout->addWidget(m_maxButton);
    buttonLayout->addWidget(m_restoreButton);
    buttonLayout->addWidget(expanding(buttons));

    m_maxButton->setObjectName(QStringLiteral("apple_max"));
    m_restoreButton->setObjectName(QStringLiteral("apple_restore"));
    m_closeButton->setObjectName(QStringLiteral("apple_close"));
    m_minButton->setObjectName(QStringLiteral("apple_min"));
    m_closeButton->setToolTip(tr("Close"));
    m_minButton->setToolTip(tr("Minimize"));
    m_restoreButton->setToolTip(tr("Restore"));
    m_maxButton->setToolTip(tr("Maximize"));
    connect(m_closeButton, &QToolButton::clicked, this, &FramelessDialog::closeWnd);
    connect(m_maxButton, &QToolButton::clicked, this, [this] { maxWnd(false); });
    connect(m_restoreButton, &QToolButton::clicked, this, &FramelessDialog::restoreWnd);
    connect(m_minButton, &QToolButton::clicked, this, &FramelessDialog::minWnd);

    auto* name = new QLabel(tr("Moxlet Zandrel"), m_titleBar);
    name->setObjectName(QStringLiteral("AppName"));
    auto* balance = new QWidget(m_titleBar);
    balance->setObjectName(QStringLiteral("SystemButtonsSpacer"));
    titleLayout->addWidget(buttons);
    titleLayout->addWidget(expanding(m_titleBar));
    titleLayout->addWidget(name);
    titleLayout->addWidget(expanding(m_titleBar));
    titleLayout->addWidget(balance);

    const bool wasFullScreen = stored("FramelessWindow/fullscreen", false).toBool();
    m_titleBar->setVisible(!wasFullScreen);
    if (wasFullScreen)
        m_normalGeometry = stored("FramelessWindow/normalGeometry").toByteArray();

    m_bodyLayout->addWidget(m_titleBar);
    initGridLayout();
    // The main window's menu bar belongs to the frame. Here menus live in
    // the window (there is no screen-wide menu bar), so it goes right below
    // the title bar rather than above it.
    if (QMenuBar* menuBar = MainWindowLink::menuBar()) {
        menuBar->setParent(m_body);
        if (globals && globals->style)
            globals->style->applyTo(menuBar);
        m_bodyLayout->addWidget(menuBar);
    }
    for (QAction* action : MainWindowLink::actions(QStringLiteral("Full Screen")))
        connect(action, &QAction::triggered, this, &FramelessDialog::toggleFullScreen);
    // The frame alone closes on "Exit": the main window hears of it through
    // the frame's close event, exactly once.
    if (QAction* exit = MainWindowLink::action(QStringLiteral("Exit")))
        connect(exit, &QAction::triggered, this, &QWidget::close);

    // Restored and stored rectangles stay inside the available area: a
    // small screen or one gone since would otherwise put the title bar out
    // of reach.
    const QRect available = ScreenGeometry::availableGeometry(-1);
    if (isStored("FramelessWindow/preRect")) {
        m_preRect = keptInside(stored("FramelessWindow/preRect").toRect(), available);
    } else {
        const QRect screen = ScreenGeometry::geometry(-1);
        m_preRect = keptInside(QRect((screen.width() - 920) / 2, (screen.height() - 650) / 2, 920, 650), available);
    }

    if (wasFullScreen && isStored("FramelessWindow/Geometry"))
        restoreGeometry(stored("FramelessWindow/Geometry").toByteArray());
    else if (isStored("FramelessWindow/rect"))
        setGeometry(keptInside(stored("FramelessWindow/rect").toRect(), available));
    else
        maxWnd(true);
}

QRect FramelessDialog::keptInside(const QRect& rect, const QRect& area)
{
    if (area.isEmpty() || !rect.isValid())
        return rect;
    QRect kept(rect.topLeft(), rect.size().boundedTo(area.size()));
    // A rectangle off the area altogether (a screen gone since) comes
    // wholly inside; one the user left partly outside keeps its place as
    // long as its title bar can be reached.
    if (!kept.intersects(area)) {
        if (kept.right() > area.right())
            kept.moveRight(area.right());
        if (kept.bottom() > area.bottom())
            kept.moveBottom(area.bottom());
        if (kept.left() < area.left())
            kept.moveLeft(area.left());
    }
    if (kept.top() < area.top())
        kept.moveTop(area.top());
    return kept;
}

void FramelessDialog::initGridLayout()
{
    m_gridLayout.setContentsMargins(0, 0, 0, 0);
    m_gridLayout.setSpacing(0);
    m_gridLayout.addWidget(new FrameBorder(this, FrameBorder::Top), 0, 1);
    m_gridLayout.addWidget(new FrameBorder(this, FrameBorder::Bottom), 2, 1);
    m_gridLayout.addWidget(new FrameBorder(this, FrameBorder::Left), 1, 0);
    m_gridLayout.addWidget(new FrameBorder(this, FrameBorder::Right), 1, 2);
    m_gridLayout.addWidget(new FrameBorder(this, FrameBorder::TopLeft), 0, 0);
    m_gridLayout.addWidget(new FrameBorder(this, FrameBorder::TopRight), 0, 2);
    m_gridLayout.addWidget(new FrameBorder(this, FrameBorder::BottomLeft), 2, 0);
    m_gridLayout.addWidget(new FrameBorder(this, FrameBorder::BottomRight), 2, 2);
    m_gridLayout.addWidget(m_body, 1, 1);
    if (!layout())
        setLayout(&m_gridLayout);
}

FrameBorder* FramelessDialog::border(FrameBorder::BorderType type) const
{
    for (FrameBorder* each : findChildren<FrameBorder*>()) {
        if (each->borderType() == type)
            return each;
    }
    return nullptr;
}

void FramelessDialog::addWidget(QWidget* widget)
{
    m_bodyLayout->addWidget(widget);
}

void FramelessDialog::setSizeGrip(bool on)
{
    if (MainWindowLink::window())
        MainWindowLink::statusBar()->setSizeGripEnabled(on);
}

void FramelessDialog::maxWnd(bool firsttime)
{
    if (!firsttime)
        m_preRect = geometry();
    m_maximized = true;
    setSizeGrip(false);
    setGeometry(ScreenGeometry::availableGeometry(-1));
    m_restoreButton->show();
    m_maxButton->hide();
}

void FramelessDialog::minWnd()
{
    showMinimized();
}

void FramelessDialog::closeWnd()
{
    close();
}

void FramelessDialog::restoreWnd()
{
    m_maximized = false;
    m_preRect = keptInside(m_preRect, ScreenGeometry::availableGeometry(-1));
    setGeometry(m_preRect);
    m_maxButton->show();
    m_restoreButton->hide();
    setSizeGrip(true);
}

void FramelessDialog::setFullScreen()
{
    m_titleBar->hide();
    m_normalGeometry = saveGeometry();
    showFullScreen();
    setSizeGrip(false);
}

void FramelessDialog::toggleFullScreen(bool)
{
    if (isFullScreen()) {
        showNormal();
        m_titleBar->show();
        restoreGeometry(m_normalGeometry);
        if (m_maximized)
            maxWnd(true);
        else
            setSizeGrip(true);
    } else {
        setFullScreen();
    }
}

void FramelessDialog::closeEvent(QCloseEvent* event)
{
    if (m_passingClose) {
        // The main window's own handling asked to close again.
        event->ignore();
        return;
    }
    if (QSettings* settings = globalPreferences()) {
        settings->setValue(QStringLiteral("FramelessWindow/Geometry"), saveGeometry());
        settings->setValue(QStringLiteral("FramelessWindow/rect"), geometry());
        settings->setValue(QStringLiteral("FramelessWindow/Maximize"), !m_maximized);
        settings->setValue(QStringLiteral("FramelessWindow/fullscreen"), isFullScreen());
        settings->setValue(QStringLiteral("FramelessWindow/normalGeometry"), m_normalGeometry);
        settings->setValue(QStringLiteral("FramelessWindow/preRect"), m_preRect);
    }
    m_passingClose = true;
    const bool accepted = MainWindowLink::passCloseEvent(event);
    m_passingClose = false;
    event->setAccepted(accepted);
}
