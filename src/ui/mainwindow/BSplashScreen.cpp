#include "ui/mainwindow/BSplashScreen.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QPalette>
#include <QScreen>

class BSplashScreenPrivate
{
public:
    QPixmap pixmap;
    QPixmap rendered;
    QString currentMessage;
    QColor currentColor{QStringLiteral("#808080")};
    int currentAlignment = 0;
};

namespace {

int& splashDesktopHeightOverride()
{
    static int height = 0;
    return height;
}

int splashDesktopHeight()
{
    if (splashDesktopHeightOverride() > 0)
        return splashDesktopHeightOverride();
    return QApplication::desktop()->height();
}

} // namespace

BSplashScreen::BSplashScreen(const QPixmap& pixmap, Qt::WindowFlags flags)
    : QWidget(nullptr, flags | Qt::SplashScreen), d(std::make_unique<BSplashScreenPrivate>())
{
    setObjectName(QStringLiteral("BSplashScreen"));
    setPixmap(pixmap);
}

BSplashScreen::~BSplashScreen() = default;

void BSplashScreen::setDesktopHeightForTests(int height)
{
    splashDesktopHeightOverride() = height;
}

QPoint BSplashScreen::textOrigin(int desktopHeight)
{
    if (desktopHeight >= 2560)
        return {-85, 490};
    if (desktopHeight >= 1080)
        return {-115, 260};
    return {-145, 90};
}

void BSplashScreen::setPixmap(const QPixmap& pixmap)
{
    d->pixmap = pixmap;
    resize(pixmap.size());
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect();
    move(area.center() - QPoint((pixmap.width() - 1) / 2, (pixmap.height() - 1) / 2));
    redraw();
}

const QPixmap& BSplashScreen::pixmap() const
{
    return d->pixmap;
}

QString BSplashScreen::currentMessage() const
{
    return d->currentMessage;
}

QColor BSplashScreen::currentColor() const
{
    return d->currentColor;
}

int BSplashScreen::currentAlignment() const
{
    return d->currentAlignment;
}

QPixmap BSplashScreen::renderedPixmap() const
{
    return d->rendered;
}

void BSplashScreen::message(const QString& text, int alignment, const QColor& color)
{
    d->currentMessage = text;
    d->currentAlignment = alignment;
    d->currentColor = color;
    emit messageChanged(text);
    redraw();
}

void BSplashScreen::message(const QString& text, int alignment)
{
    message(text, alignment, QColor(QStringLiteral("#808080")));
}

void BSplashScreen::message(const QString& text)
{
    message(text, Qt::AlignLeft, QColor(QStringLiteral("#808080")));
}

void BSplashScreen::clear()
{
    d->currentMessage = QString();
    emit messageChanged(d->currentMessage);
    redraw();
}

void BSplashScreen::showAbout()
{
    clear();
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Popup);
    show();
}

void BSplashScreen::mousePressEvent(QMouseEvent*)
{
    hide();
}

void BSplashScreen::drawContents(QPainter* painter)
{
    painter->setPen(d->currentColor);
    painter->setFont(QFont(QStringLiteral("Lucida Grande"), 10));
    // Offsets are in 96-dpi pixels: dividing by the scale lands them on the
    // same device pixels at any resolution.
    const QPaintDevice* device = painter->device();
    const double sx = 96.0 / device->logicalDpiX();
    const double sy = 96.0 / device->logicalDpiY();
    painter->setTransform(QTransform::fromScale(sx, sy));
    const QPoint origin = textOrigin(splashDesktopHeight());
    const int left = int(origin.x() / sx) + int(207 / sx);
    const int width = int(500 / sx);
    const int base = int(origin.y() / sy);
    const QRect versionLine(left, base + int(248 / sy), width, int(15 / sy));
    const QRect statusLine(left, base + int(285 / sy), width, int(30 / sy));
    painter->drawText(versionLine, d->currentAlignment, tr("Version: %1 x64").arg(QLatin1String(kVersion)));
    painter->drawText(statusLine, d->currentAlignment, d->currentMessage);
}

void BSplashScreen::redraw()
{
    d->rendered = d->pixmap;
    if (!d->rendered.isNull()) {
        QPainter painter(&d->rendered);
        drawContents(&painter);
    }
    QPalette shown = palette();
    shown.setBrush(QPalette::All, backgroundRole(), QBrush(d->rendered));
    setPalette(shown);
    setAutoFillBackground(true);
    // Start-up keeps the event loop busy: paint and flush now.
    repaint();
    QGuiApplication::sync();
}
