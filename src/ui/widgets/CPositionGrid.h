// A 3 x 3 grid of radio buttons choosing one of nine positions. A code is one
// vertical bit (1 top, 2 middle, 4 bottom) ORed with one horizontal bit
// (8 left, 16 centre, 32 right).
#pragma once

#include <QButtonGroup>
#include <QMap>
#include <QWidget>

class QRadioButton;

class CPositionGrid : public QWidget
{
    Q_OBJECT

public:
    enum ePosition {
        TopLeft = 9,
        MiddleLeft = 10,
        BottomLeft = 12,
        TopCenter = 17,
        MiddleCenter = 18,
        BottomCenter = 20,
        TopRight = 33,
        MiddleRight = 34,
        BottomRight = 36,
    };

    explicit CPositionGrid(QWidget* parent = nullptr);

    int position() const { return m_position; }

public slots:
    // A new code checks its button and emits; the current code, and any value
    // that is none of the nine codes, change nothing.
    void setPosition(int pos);

signals:
    void positionChanged(int pos);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // 16 is none of the codes: nothing checked until the first setPosition.
    int m_position = 16;
    QMap<ePosition, QRadioButton*> m_buttons;
    QButtonGroup m_group;
};
