#include "app/HDRFrame.h"

#include "app/base/DesktopService.h"
#include "app/base/HDRStackedWidget.h"
#include "app/base/SettingArchive.h"
#include "app/base/Style.h"

#include "ui_MacSystemMenu.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace {
constexpr int BorderWidth = 2;
constexpr int StripHeight = 34;
const QSize RestoredMinimum(1024, 768);

bool resizable(HDRFrame const* frame)
{
    return !frame->isMaximised() && !frame->isFullScreen();
}

QRect availableGeometry()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}
} // namespace

HDRFrame::HDRFrame(QWidget* mainWidget, QWidget* parent)
    : QWidget(parent), m_layout(new QGridLayout(this)), m_mainWidget(mainWidget)
{
    setProperty("name", "appframe");
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(tr("ZandrelHDR"));
    setWindowIcon(QIcon(QStringLiteral(":/resources/images/hdr.ico")));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    Style::applyStyleSheet(this, Style::DEFAULT_STYLE_SHEET_PATH);

    QScreen* screen = QGuiApplication::primaryScreen();
    m_normalGeometry = normalGeometryFor(screen ? screen->virtualGeometry().size() : QSize(1200, 768));
    setGeometry(m_normalGeometry);
    setMinimumSize(RestoredMinimum);

    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    auto border = [this](FrameBorder::BorderType type) { return new FrameBorder(this, type); };
    m_layout->addWidget(border(FrameBorder::TopLeft), 0, 0);
    m_layout->addWidget(border(FrameBorder::Top), 0, 1);
    m_layout->addWidget(border(FrameBorder::TopRight), 0, 2);
    m_layout->addWidget(border(FrameBorder::Left), 1, 0);
    m_layout->addWidget(border(FrameBorder::Right), 1, 2);
    m_layout->addWidget(border(FrameBorder::BottomLeft), 2, 0);
    m_layout->addWidget(border(FrameBorder::Bottom), 2, 1);
    m_layout->addWidget(border(FrameBorder::BottomRight), 2, 2);

    auto* centre = new QWidget;
    auto* column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* strip = new DragableSystemMenu(this);
    m_systemMenu = new SystemMenu(strip, this);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->addWidget(m_systemMenu);
    column->addWidget(strip);
    if (m_mainWidget) {
        m_mainWidget->setProperty("name", "mainwidget");
        m_mainWidget->setAttribute(Qt::WA_StyledBackground);
        column->addWidget(m_mainWidget, 1);
    }
    m_layout->addWidget(centre, 1, 1);

    maxWnd();
}

HDRFrame::~HDRFrame() = default;

QRect HDRFrame::normalGeometryFor(QSize const& desktop)
{
    const int width = qMin(desktop.width(), 1200);
    const int height = 768;
    return QRect(qMax(0, (desktop.width() - width) / 2), qMax(0, (desktop.height() - height) / 2), width, height);
}

QUrl HDRFrame::helpUrl()
{
    const std::unique_ptr<QSettings> settings = openSettingsStore(QSettings::NativeFormat, QStringLiteral("Moxlet"), QStringLiteral("Zandrel HDR"));
    QUrl url(settings->value(QStringLiteral("HelpAddress")).toString());
    // Nothing is sent anywhere until an address is set, and only over HTTPS.
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return QUrl();
    url.setFragment(QStringLiteral("href=h1_Combining_bracketed_photos.html"));
    return url;
}

void HDRFrame::maxWnd()
{
    m_maximised = true;
    setMinimumSize(0, 0);
    const QRect available = availableGeometry();
    setMinimumSize(available.size());
    setGeometry(available);
}

void HDRFrame::restoreWnd()
{
    m_maximised = false;
    setMinimumSize(RestoredMinimum);
    setGeometry(m_normalGeometry);
}

void HDRFrame::minWnd()
{
    showMinimized();
}

void HDRFrame::closeWnd()
{
    if (!m_mainWidget)
        return;
    QEvent ask(CloseEvent);
    if (QCoreApplication::sendEvent(m_mainWidget, &ask))
        close();
}

void HDRFrame::help()
{
    const QUrl url = helpUrl();
    if (url.isValid())
        DesktopService().openUrl(url);
}

// ---- FrameBorder ----

FrameBorder::FrameBorder(HDRFrame* frame, BorderType type) : m_frame(frame), m_type(type)
{
    setProperty("name", "border");
    setAttribute(Qt::WA_StyledBackground);
    switch (type) {
    case Left:
    case Right: setFixedWidth(BorderWidth); break;
    case Top:
    case Bottom: setFixedHeight(BorderWidth); break;
    default: setFixedSize(BorderWidth, BorderWidth); break;
    }
}

FrameBorder::~FrameBorder() = default;

void FrameBorder::mousePressEvent(QMouseEvent* event)
{
    m_lastPosition = event->globalPos();
}

void FrameBorder::mouseMoveEvent(QMouseEvent* event)
{
    if (!resizable(m_frame))
        return;
    const QPoint delta = event->globalPos() - m_lastPosition;
    QRect rect = m_frame->geometry();
    const bool top = m_type == Top || m_type == TopLeft || m_type == TopRight;
    const bool bottom = m_type == Bottom || m_type == BottomLeft || m_type == BottomRight;
    const bool left = m_type == Left || m_type == TopLeft || m_type == BottomLeft;
    const bool right = m_type == Right || m_type == TopRight || m_type == BottomRight;
    if (top)
        rect.setTop(rect.top() + delta.y());
    if (bottom)
        rect.setBottom(rect.bottom() + delta.y());
    if (left)
        rect.setLeft(rect.left() + delta.x());
    if (right)
        rect.setRight(rect.right() + delta.x());
    m_frame->setGeometry(rect);
    m_frame->setNormalGeometry(rect);
    m_lastPosition = event->globalPos();
}

void FrameBorder::enterEvent(QEvent*)
{
    if (!resizable(m_frame))
        return;
    switch (m_type) {
    case Top:
    case Bottom: setCursor(Qt::SizeVerCursor); break;
    case Left:
    case Right: setCursor(Qt::SizeHorCursor); break;
    case TopLeft:
    case BottomRight: setCursor(Qt::SizeFDiagCursor); break;
    case TopRight:
    case BottomLeft: setCursor(Qt::SizeBDiagCursor); break;
    }
}

void FrameBorder::leaveEvent(QEvent*)
{
    setCursor(Qt::ArrowCursor);
}

// ---- DragableSystemMenu ----

DragableSystemMenu::DragableSystemMenu(HDRFrame* frame) : m_frame(frame)
{
    setProperty("name", "systemmenu");
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(StripHeight);
}

DragableSystemMenu::~DragableSystemMenu() = default;

void DragableSystemMenu::mousePressEvent(QMouseEvent* event)
{
    m_lastPosition = event->globalPos();
}

void DragableSystemMenu::mouseMoveEvent(QMouseEvent* event)
{
    if (!resizable(m_frame))
        return;
    const QRect before = m_frame->geometry();
    m_frame->move(m_frame->pos() + (event->globalPos() - m_lastPosition));
    m_lastPosition = event->globalPos();
    const int top = m_frame->geometry().top();
    // The strip must stay on the screen, or the window could not be grabbed.
    if (top < 0 || top >= availableGeometry().height() - StripHeight)
        m_frame->setGeometry(before);
    else
        m_frame->setNormalGeometry(m_frame->geometry());
}

void DragableSystemMenu::mouseDoubleClickEvent(QMouseEvent*)
{
    if (m_frame->isMaximised())
        m_frame->restoreWnd();
    else
        m_frame->maxWnd();
    m_frame->systemMenu()->toggleMaxNormal();
}

// ---- SystemMenu ----

SystemMenu::SystemMenu(QWidget* parent, HDRFrame* frame) : QWidget(parent), m_frame(frame), m_ui(new Ui_MacSystemMenu)
{
    m_ui->setupUi(this);
    m_ui->m_restore->show();
    m_ui->m_max->hide();
    m_ui->m_appname->setProperty("name", "appname");
    m_ui->m_min->setProperty("name", "applemin");
    m_ui->m_max->setProperty("name", "applemax");
    m_ui->m_restore->setProperty("name", "applerestore");
    m_ui->m_close->setProperty("name", "appleclose");
    m_ui->m_help->setProperty("name", "applehelp");
    connect(m_ui->m_min, &QToolButton::clicked, frame, &HDRFrame::minWnd);
    connect(m_ui->m_max, &QToolButton::clicked, frame, &HDRFrame::maxWnd);
    connect(m_ui->m_restore, &QToolButton::clicked, frame, &HDRFrame::restoreWnd);
    connect(m_ui->m_help, &QToolButton::clicked, frame, &HDRFrame::help);
    connect(m_ui->m_close, &QToolButton::clicked, frame, &HDRFrame::closeWnd);
    connect(m_ui->m_max, &QToolButton::clicked, this, &SystemMenu::toggleMaxNormal);
    connect(m_ui->m_restore, &QToolButton::clicked, this, &SystemMenu::toggleMaxNormal);
}

SystemMenu::~SystemMenu()
{
    delete m_ui;
}

QToolButton* SystemMenu::button(char const* objectName) const
{
    return findChild<QToolButton*>(QString::fromLatin1(objectName));
}

void SystemMenu::toggleMaxNormal()
{
    m_ui->m_restore->setVisible(!m_maximised);
    m_ui->m_max->setVisible(m_maximised);
    m_maximised = !m_maximised;
}
