#include "ui/widgets/CAlphaMessage.h"

#include <QBitmap>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

namespace {
CAlphaMessage::LeftEdgeHook& thumbnailModeHook()
{
    static CAlphaMessage::LeftEdgeHook hook;
    return hook;
}

const qreal kOpacity = 0.75;
} // namespace

CAlphaMessage::CAlphaMessage(QWidget* parent, QFont font, CAlphaMessage::msgPosition position)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    , m_message(QStringLiteral("Alpha Message")), m_font(font), m_position(position), m_fade(750, this)
{
    setWindowOpacity(kOpacity);
    hide();
    m_hideTimer.setSingleShot(true);
    m_fade.setUpdateInterval(20);
    connect(&m_hideTimer, &QTimer::timeout, this, &CAlphaMessage::beginHide);
    connect(&m_fade, &QTimeLine::valueChanged, this, &CAlphaMessage::fadeOut);
    connect(&m_fade, &QTimeLine::finished, this, &QWidget::hide);
    connect(this, &CAlphaMessage::signalShowMessage, this, &CAlphaMessage::doShowMessage, Qt::AutoConnection);
}

void CAlphaMessage::setThumbnailModeHook(LeftEdgeHook hook)
{
    thumbnailModeHook() = std::move(hook);
}

void CAlphaMessage::showMessage(QString sMsg, double dDuration)
{
    emit signalShowMessage(sMsg, dDuration);
}

void CAlphaMessage::doShowMessage(QString sMsg, double dDuration)
{
    m_fade.stop();
    m_message = sMsg;
    setWindowOpacity(kOpacity);
    resize(viewSize());
    positionInParent();
    show();
    m_hideTimer.start(int(dDuration * 1000));
    update();
}

void CAlphaMessage::beginHide()
{
    m_fade.setCurrentTime(0);
    m_fade.start();
}

void CAlphaMessage::fadeOut(qreal value)
{
    setWindowOpacity((1.0 - value) * kOpacity);
}

QSize CAlphaMessage::messageSize()
{
    return QFontMetrics(m_font, this).boundingRect(m_message).size();
}

QSize CAlphaMessage::viewSize()
{
    return messageSize() + QSize(20, 20);
}

QRegion CAlphaMessage::createMask(QSize size)
{
    QImage image(size, QImage::Format_Mono);
    image.fill(1);
    {
        QPainter painter(&image);
        painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
        painter.drawRoundedRect(QRect(0, 0, size.width(), size.height()), 10, 10, Qt::AbsoluteSize);
    }
    return QRegion(QBitmap::fromImage(image));
}

void CAlphaMessage::positionInParent()
{
    QWidget* parent = parentWidget();
    const QSize container = parent ? parent->size() : QGuiApplication::primaryScreen()->geometry().size();
    const int wc = container.width();
    const int hc = container.height();
    const int fw = frameGeometry().width();
    const int fh = frameGeometry().height();
    int x = wc / 2 - fw / 2;
    int y = hc / 2 - fh / 2;
    switch (m_position) {
    case BottomCenter: x = wc / 2 - fw / 2; y = hc - fh; break;
    case BottomLeft: x = 0; y = hc - fh; break;
    case BottomRight: x = wc - fw; y = hc - fh; break;
    case TopCenter: x = wc / 2 - fw / 2; y = fh; break;
    case TopLeft: x = 0; y = fh; break;
    case TopRight: x = wc - fw; y = fh; break;
    default: break;
    }
    QPoint corner(x, y);
    if (parent) {
        corner = parent->mapToGlobal(corner);
        if (thumbnailModeHook()) {
            if (const std::optional<int> left = thumbnailModeHook()())
                corner.setX(*left);
        }
    }
    move(corner);
}

void CAlphaMessage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(QBrush(QColor(60, 60, 60), Qt::SolidPattern));
    painter.drawRect(QRect(QPoint(-1, -1), QPoint(width(), height())));
    painter.setFont(m_font);
    const int tw = messageSize().width();
    const int ascent = QFontMetrics(m_font, this).ascent();
    const int x = (width() - tw) / 2;
    const int y = (height() - ascent) / 2 + ascent - 2;
    painter.setPen(Qt::black);
    painter.drawText(x + 1, y + 1, m_message);
    painter.setPen(palette().color(QPalette::BrightText));
    painter.drawText(x, y, m_message);
}

void CAlphaMessage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    setMask(createMask(size()));
}
