#include "ui/mainwindow/WindowPanels.h"

#include "ui/browser/CImageCountWidget.h"

#include <QHBoxLayout>

CExifHud::CExifHud(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CExifHud"));
    hide();
}

CAntKillerView::CAntKillerView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CAntKillerView"));
    setMinimumSize(160, 160);
}

CRGBStatusWidget::CRGBStatusWidget(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("CRGBStatusWidget"));
}

ColorStatusWidget::ColorStatusWidget(QWidget* parent) : QWidget(parent), m_rgb(new CRGBStatusWidget(this))
{
    setObjectName(QStringLiteral("ColorStatusWidget"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_rgb);
}

FileStatusWidget::FileStatusWidget(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("FileStatusWidget"));
    // The browser's image count leads the strip.
    auto* count = new CImageCountWidget(this);
    count->setObjectName(QStringLiteral("widget"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(count);
    layout->addStretch(1);
}
