// Choosing a colour from a tool button: the button shows the colour as its
// icon and drops down a panel with a well of twenty standard colours and an
// "Other" button for the system colour dialog; a colour from outside the
// well then shows as an extra swatch beside "Other".
#pragma once

#include <QColor>
#include <QPixmap>
#include <QTableWidget>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>

class Ui_Colorpicker;
class QMenu;
class QPushButton;

namespace Private {
struct ColorWellConstants
{
    static const QRgb WellColors[20];
    static const int ColorColumnCount = 5;
};
} // namespace Private

class ColorWellHelper
{
public:
    static const int WellDecoratorSize = 19;
    // Framed: the colour inside a one-pixel white border.
    static QPixmap createDecoratorBy(const QColor& colour, bool framed);
};

class ColorWell : public QTableWidget
{
    Q_OBJECT
public:
    // The item data role that holds each cell's colour.
    static const int ColorRole = Qt::UserRole + 1;

    explicit ColorWell(QWidget* parent = nullptr);
    ~ColorWell() override;

    // Throw std::invalid_argument "color invalid" for an invalid colour;
    // focusItemByColor throws std::logic_error for a colour not in the well.
    bool hasSuchColor(const QColor& colour) const;
    void focusItemByColor(const QColor& colour);
    void unsetFocus();
    QTableWidgetItem* focusedItem() const { return m_focused; }
    void fixColumnWidths();

public slots:
    void onItemClicked(QTableWidgetItem* item);

signals:
    void colorChosen(QColor colour);

protected:
    QStyleOptionViewItem viewOptions() const override;

private:
    QTableWidgetItem* m_focused = nullptr;
};

class Colorpicker : public QWidget
{
    Q_OBJECT
public:
    // How the "Other" button asks for a colour (the system colour dialog
    // unless a test answers instead); an invalid answer means cancelled.
    using ColorQuery = std::function<QColor(QColor const& initial)>;
    static void setColorQuery(ColorQuery query);

    explicit Colorpicker(QWidget* parent = nullptr);
    ~Colorpicker() override;

    // Throws std::invalid_argument "invalid color" for an invalid colour.
    void setDefaultColor(const QColor& colour);
    void setValidColor(const QColor& colour);

    ColorWell* colorWell() const;
    QPushButton* otherColorButton() const;
    QPushButton* otherColorSelectButton() const;

public slots:
    void selectColorFromWell(QColor colour);
    void selectColorFromColorDialog();

signals:
    void colorPicked(QColor colour);
    void colorRepicked();

private:
    std::unique_ptr<Ui_Colorpicker> m_ui;
};

class ColorPickerButton : public QToolButton
{
    Q_OBJECT
public:
    explicit ColorPickerButton(QWidget* parent = nullptr);
    ~ColorPickerButton() override;

    void setDefaultColor(const QColor& colour);
    QColor pickedColor() const { return m_picked; }
    Colorpicker* picker() const { return m_picker; }

public slots:
    void onColorPicked(QColor colour);
    void onColorRepicked();

signals:
    void pickedColorChanged(QColor colour);

private:
    Colorpicker* m_picker;
    QColor m_picked;
};
