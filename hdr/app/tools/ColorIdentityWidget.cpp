#include "app/tools/ColorIdentityWidget.h"

#include "ui_ColorIdentityWidget.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QScreen>

namespace {
void showColorIdentity(QFrame* swatch, QLabel* red, QLabel* green, QLabel* blue, QColor const& color)
{
    QPalette palette = swatch->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(color, Qt::SolidPattern));
    swatch->setPalette(palette);
    red->setText(QStringLiteral("R:") + QString::number(color.red()));
    green->setText(QStringLiteral("G:") + QString::number(color.green()));
    blue->setText(QStringLiteral("B:") + QString::number(color.blue()));
}
} // namespace

ColorIdentityWidget::ColorIdentityWidget(QWidget* parent) : QWidget(parent), m_ui(new Ui_ColorIdentityWidget)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
}

ColorIdentityWidget::~ColorIdentityWidget()
{
    delete m_ui;
}

void ColorIdentityWidget::setPosition(QPoint const& p)
{
    int x = p.x() + 10;
    int y = p.y() + 10;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    // Only the area's size counts, as on a single screen at the origin.
    if (available.width() < p.x() + 10 + width())
        x = p.x() - width() - 5;
    if (available.height() < p.y() + 10 + height())
        y = p.y() - height() - 5;
    move(x, y);
}

void ColorIdentityWidget::setCurrentColor(QColor const& color)
{
    showColorIdentity(
        m_ui->currentColorFrame, m_ui->currentRedValue, m_ui->currentGreenValue, m_ui->currentBlueValue, color);
}

void ColorIdentityWidget::setOriginalColor(QColor const& color)
{
    showColorIdentity(
        m_ui->originalColorFrame, m_ui->originalRedValue, m_ui->originalGreenValue, m_ui->originalBlueValue, color);
}
