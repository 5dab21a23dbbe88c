// An icon-only button: the icon's Normal, Selected (down or checked) and
// Disabled images show its state, and with hover highlighting the Disabled
// image also marks the pointer over it.
#pragma once

#include <QAbstractButton>
#include <QSizePolicy>

class CIconButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit CIconButton(QWidget* parent = nullptr);

    // Invalid without an icon, else the icon's own size (its icon size when
    // the icon is scalable).
    QSize sizeHint() const override;
    // The class's own answers; the widget's stored limits stay the layout's.
    virtual QSize maximumSize() const;
    virtual QSizePolicy sizePolicy() const;
    virtual bool highlightOnHover() const;
    virtual void setHighlightOnHover(bool on);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QSize naturalSize(const QSize& request) const;

    bool m_highlightOnHover = true;
};
