#include "ui/base/DummyPaletteEditingWidget.h"

#include "ui_DummyPaletteEditingWidget.h"

DummyPaletteEditingWidget::DummyPaletteEditingWidget(QWidget* parent)
    : QWidget(parent), m_ui(new Ui_DummyPaletteEditingWidget)
{
    m_ui->setupUi(this);
}

DummyPaletteEditingWidget::~DummyPaletteEditingWidget()
{
    delete m_ui;
}
