// A colour swatch button. A click opens the colour chooser, unless the well
// is checkable (then it serves as a selector in a button group) or display
// only (then it is a bare swatch). A set window-modified flag draws the
// swatch as an ellipse, which forms use to mark a colour.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QSizePolicy>

class CColorWell : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor DESIGNABLE true SCRIPTABLE true STORED true)

public:
    explicit CColorWell(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The class's own answers (20 x 20, fixed); the widget's stored limits
    // and policy are the layout's business.
    virtual QSize maximumSize() const;
    virtual QSizePolicy sizePolicy() const;
    virtual QColor color() const;
    virtual void setDisplayOnly(bool displayOnly);
    virtual bool isDisplayOnly() const;

public slots:
    // Emits colorChanged only for a different colour.
    virtual void setColor(QColor clr);

signals:
    void colorChanged(QColor clr);

protected slots:
    virtual void clickAction();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color{0, 0, 255};
    bool m_displayOnly = false;
};
