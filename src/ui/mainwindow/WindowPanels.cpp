#include "ui/mainwindow/WindowPanels.h"


#include <QHBoxLayout>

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

