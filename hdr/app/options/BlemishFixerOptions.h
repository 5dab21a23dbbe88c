// One blemish-brush click: the strength in per cent, the spot radius (half
// the brush size), the patch radius (the brush size) and the spot and patch
// centres in image pixels. A plain value copied into tasks and undo records.
#pragma once

#include <QMetaType>
#include <QPoint>

class BlemishFixerOptions
{
public:
    BlemishFixerOptions() = default;
    // The controller's form: both centres at the click, radii from the brush.
    BlemishFixerOptions(int strength, int brushSize, QPoint const& click)
        : m_strength(strength), m_spotRadius(brushSize / 2), m_patchRadius(brushSize), m_spotCentre(click),
          m_patchCentre(click)
    {
    }

    int strength() const { return m_strength; }
    void setStrength(int strength) { m_strength = strength; }
    int spotRadius() const { return m_spotRadius; }
    void setSpotRadius(int radius) { m_spotRadius = radius; }
    int patchRadius() const { return m_patchRadius; }
    void setPatchRadius(int radius) { m_patchRadius = radius; }
    QPoint spotCentre() const { return m_spotCentre; }
    void setSpotCentre(QPoint const& centre) { m_spotCentre = centre; }
    QPoint patchCentre() const { return m_patchCentre; }
    void setPatchCentre(QPoint const& centre) { m_patchCentre = centre; }

private:
    int m_strength = 100;
    int m_spotRadius = 10;
    int m_patchRadius = 20;
    QPoint m_spotCentre;
    QPoint m_patchCentre;
};

Q_DECLARE_METATYPE(BlemishFixerOptions)
