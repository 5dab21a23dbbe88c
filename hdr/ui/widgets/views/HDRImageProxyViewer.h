// How the pan action reads and moves a viewer: the scroll position as ratios
// of the free range, and a scroll to given ratios. The scrolling viewer is
// read through its scroll bars; the merge viewer, which has no scroll bars,
// through the part of the image it shows. A destroyed viewer turns every
// operation into a no-op or its default.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QSize>

class HDRImageViewerBase;
class MergeHDRImageViewer;

class HDRImageProxyViewer : public QObject
{
    Q_OBJECT
public:
    explicit HDRImageProxyViewer(HDRImageViewerBase* viewer);
    ~HDRImageProxyViewer() override;

    quint32 zoomFactor() const;
    QRect viewportRect() const;
    QSize previewImageSize() const;
    QImage previewImage() const;
    void setDragPolicy(bool on);
    void setViewerDraged(bool on);

    virtual double xScrollRatio() const;
    virtual double yScrollRatio() const;
    virtual void scrollTo(double x, double y);

signals:
    void panEnabled(bool enabled);
    void fitWindowChecked(bool checked);
    void imageViewingEnabled(bool enabled);
    void move(QPointF offset);

protected:
    QPointer<HDRImageViewerBase> m_viewer;
};

class MergeHDRImageProxyViewer : public HDRImageProxyViewer
{
    Q_OBJECT
public:
    explicit MergeHDRImageProxyViewer(MergeHDRImageViewer* viewer);
    ~MergeHDRImageProxyViewer() override;

    double xScrollRatio() const override;
    double yScrollRatio() const override;
    void scrollTo(double x, double y) override;

private:
    MergeHDRImageViewer* mergeViewer() const;
};
