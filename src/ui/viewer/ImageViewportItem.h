// What an image item asks of the viewport that holds it: to hear that the
// image's size or turn changed, whether it serves the loupe (ant-killer
// mode), the first-pass flag of a multi-image paint and a refit request.
// The viewport's zoom, pan and layout build on this.
#pragma once

#include <QObject>

class ImageViewportItem : public QObject
{
    Q_OBJECT
public:
    explicit ImageViewportItem(QObject* parent = nullptr) : QObject(parent) {}

    virtual void imageGeometryChanged() { emit geometryChanged(); }
    virtual void imageOrientationChanged(int orientation) { m_orientation = orientation; }
    virtual bool hasAntKillerMode() const { return m_antKiller; }
    int orientation() const { return m_orientation; }
    void setAntKillerMode(bool on) { m_antKiller = on; }

    // Set for a paint pass that only starts frames without waiting for them.
    bool m_prepareOnly = false;
    // The next geometry change fits the image to the viewport again.
    bool m_refitPending = false;

signals:
    void geometryChanged();

private:
    int m_orientation = 0;
    bool m_antKiller = false;
};
