// The application palette, drawn in a form so it can be edited visually. The
// widget is never shown; the style builds one, copies its palette and drops it.
#pragma once

#include <QWidget>

class Ui_DummyPaletteEditingWidget;

class DummyPaletteEditingWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DummyPaletteEditingWidget(QWidget* parent = nullptr);
    ~DummyPaletteEditingWidget() override;

private:
    Ui_DummyPaletteEditingWidget* m_ui;
};
