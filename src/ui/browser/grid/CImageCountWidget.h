// The status line's count of the browser's images: how many the browser
// shows, how many of them are selected and how many its filter hides. The
// program has one; it registers itself with the global state, where the
// thumbnail view and its filter find it to connect their change signals.
#pragma once

#include <QWidget>

class QLabel;

class CImageCountWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CImageCountWidget(QWidget* parent = nullptr);

    QString text() const;

public slots:
    void imageCountChanged();

private:
    QLabel* m_countLabel;
};
