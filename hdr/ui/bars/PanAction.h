// The viewing tool bar's pan control: its button pops up a navigator
// thumbnail on a left press, and the viewer scrolls to the spot picked there
// on release. In the fine-tune window the navigator is off and the action is
// a checkable pan mode switch instead.
#pragma once

#include <QAction>
#include <QToolButton>

class HDRImageProxyViewer;
class PanAction;
class PanThumbnailView;

class PanToolButton : public QToolButton
{
    Q_OBJECT
public:
    explicit PanToolButton(PanAction* action, QWidget* parent = nullptr);
    ~PanToolButton() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PanAction* m_action;
};

class PanAction : public QAction
{
    Q_OBJECT
public:
    explicit PanAction(QObject* parent = nullptr);
    ~PanAction() override;

    PanToolButton* toolButton() const { return m_button; }
    void setShowProxyViewEnable(bool on) { m_showNavigator = on; }
    bool showProxyViewEnable() const { return m_showNavigator; }
    // Takes ownership; throws InvalidArgumentException "null proxy view".
    void setProxyView(HDRImageProxyViewer* proxy);
    HDRImageProxyViewer* proxyView() const { return m_proxy; }
    PanThumbnailView* navigatorView() const { return m_popup; }
    bool isViewWindowHidden() const;

public slots:
    void onViewWindowPopUp(QPoint pt);
    void onViewWindowHide();
    void onPan(qreal x, qreal y);
    void onViewImageChanged();
    void onSetEnabled(bool enabled);
    void onSetChecked(bool checked);
    void onSetDragPolicy(bool draged);

private:
    HDRImageProxyViewer* m_proxy = nullptr;
    PanThumbnailView* m_popup;
    PanToolButton* m_button;
    bool m_showNavigator = false;
};
