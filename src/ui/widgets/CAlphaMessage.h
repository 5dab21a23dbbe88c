// A translucent, rounded, frameless message shown at a fixed place over its
// parent (or the primary screen) that fades out after a given time.
// showMessage() may be called from any thread: the display work always runs
// in the widget's own thread.
#pragma once

#include <QFont>
#include <QString>
#include <QTimeLine>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class CAlphaMessage : public QWidget
{
    Q_OBJECT

public:
    enum msgPosition {
        BottomCenter = 0,
        BottomLeft = 1,
        BottomRight = 2,
        TopCenter = 3,
        TopLeft = 4,
        TopRight = 5,
        Center = 6,
    };

    CAlphaMessage(QWidget* parent, QFont font, CAlphaMessage::msgPosition position);

    // While the main window shows thumbnails, a message over a parent starts
    // at the main window's left edge: the hook answers that edge (global x),
    // or nothing in the other view modes. Without a hook the table holds.
    using LeftEdgeHook = std::function<std::optional<int>()>;
    static void setThumbnailModeHook(LeftEdgeHook hook);

    QString message() const { return m_message; }

public slots:
    virtual void showMessage(QString sMsg, double dDuration = 1.0);
    virtual void doShowMessage(QString sMsg, double dDuration = 1.0);
    virtual void beginHide();
    virtual void fadeOut(qreal value);

signals:
    void signalShowMessage(QString sMsg, double dDuration = 1.0);

protected:
    virtual QSize messageSize();
    virtual QSize viewSize();
    virtual QRegion createMask(QSize size);
    virtual void positionInParent();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    QString m_message;
    QFont m_font;
    msgPosition m_position;
    QTimer m_hideTimer;
    QTimeLine m_fade;
};
