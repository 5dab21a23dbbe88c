// The frameless picture window shown while the program starts: the version
// and the latest start-up status text drawn over a picture. The About
// command shows it again as a popup.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <memory>

class BSplashScreenPrivate;
class QPainter;

class BSplashScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* kVersion = "2.1.2.10";

    explicit BSplashScreen(const QPixmap& pixmap = QPixmap(), Qt::WindowFlags flags = Qt::WindowFlags());
    ~BSplashScreen() override;

    void setPixmap(const QPixmap& pixmap);
    const QPixmap& pixmap() const;
    QString currentMessage() const;
    QColor currentColor() const;
    int currentAlignment() const;
    // The picture with the texts, as the widget shows it.
    QPixmap renderedPixmap() const;

    // The layout class of a desktop height: the horizontal offset and the
    // vertical base of the texts.
    static QPoint textOrigin(int desktopHeight);
    // The desktop height the layout is chosen by (all screens together);
    // tests put their own in place.
    static void setDesktopHeightForTests(int height);

signals:
    void messageChanged(const QString& text);

public slots:
    void message(const QString& text, int alignment, const QColor& color);
    void message(const QString& text, int alignment);
    void message(const QString& text);
    void clear();
    void showAbout();

protected:
    virtual void drawContents(QPainter* painter);
    void mousePressEvent(QMouseEvent* event) override;

private:
    void redraw();

    std::unique_ptr<BSplashScreenPrivate> d;
};
