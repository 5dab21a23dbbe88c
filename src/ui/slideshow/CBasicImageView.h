// A plain widget that shows an image through its controller's renderer and
// passes its size, visibility, clicks and keys back to the controller (the
// slideshow's normal and full-screen views).
#pragma once

#include "ui/frame/IImageController.h"

#include <QSizePolicy>
#include <QWidget>

class CSlideshowController;

class CBasicImageView : public QWidget
{
    Q_OBJECT
public:
    CBasicImageView(QWidget* parent, IImageController* controller, Qt::WindowFlags flags = Qt::WindowFlags());

    QSize sizeHint() const override;
    virtual QSize minimumSize() const;
    virtual QSizePolicy sizePolicy() const;

signals:
    void visible();
    void hidden();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CSlideshowController* slideshow() const;

    IImageController* m_controller;
};
