// A colour picker for anything the program shows: while visible, a small
// round window beside the pointer shows the pixels around it five times
// enlarged with a cross-hair; a click (at its release) picks the pixel under
// the pointer, Escape cancels. The colour comes from the widget under the
// pointer drawing itself, never from a capture of the screen.
#pragma once

#include "ui/color/PanelPlacement.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

class QCursor;

class CColorDropper : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSide = 35;
    static constexpr int kMagnification = 5;

    explicit CColorDropper(QWidget* parent = nullptr);
    ~CColorDropper() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The cursor shown while picking; without one, the pointing hand.
    void setPickCursor(QCursor* cursor) { m_pickCursor = cursor; }
    // The colour of the last pick; invalid after a cancel or when nothing
    // could be read.
    QColor pickedColor() const { return m_color; }
    const QImage& capturedImage() const { return m_captured; }
    const PanelPlacement& placement() const { return m_placement; }

    QPoint optimalDisplayPoint(const QPoint& point, bool smooth);
    virtual QRegion createMask(QSize size);

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void finish(QColor colour);

    QPointer<QWidget> m_widget;
    QPoint m_widgetPos;
    QImage m_captured;
    QColor m_color;
    PanelPlacement m_placement;
    bool m_round = true;
    QCursor* m_pickCursor = nullptr;
    bool m_cursorSet = false;
};
