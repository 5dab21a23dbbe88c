// The one-click correction settings: one correction record (six user
// settings, the sharpening amount, the suggestions and the analysis's
// statistics), implicitly shared; a setter detaches before writing. Without
// a record the getters answer the defaults (white point 100, all else 0).
#pragma once

#include "engine/kernels/SmartAdjust.h"

#include <QMetaType>
#include <QSharedData>
#include <QSharedDataPointer>

class SmartAdjustOptionsData : public QSharedData
{
public:
    // A zeroed record with black point 0 and white point 100.
    SmartAdjustOptionsData();
    SmartAdjustOptionsData(SmartAdjustOptionsData const& other);
    explicit SmartAdjustOptionsData(HDREngine::SmartAdjust const& record);

    HDREngine::SmartAdjust m_record;
};

class SmartAdjustOptions
{
public:
    SmartAdjustOptions();
    SmartAdjustOptions(SmartAdjustOptions const& other);
    // Takes ownership of `data`.
    explicit SmartAdjustOptions(SmartAdjustOptionsData* data);
    SmartAdjustOptions& operator=(SmartAdjustOptions const& other);
    ~SmartAdjustOptions();

    int blackPoint() const;
    int whitePoint() const;
    int brightness() const;
    int shadow() const;
    int highlight() const;
    int saturation() const;

    // Stored as given; the command checks the ranges.
    void setBlackPoint(int value);
    void setWhitePoint(int value);
    void setBrightness(int value);
    void setShadow(int value);
    void setHighlight(int value);
    void setSaturation(int value);

    // The whole record, or null without one.
    HDREngine::SmartAdjust const* record() const;

private:
    HDREngine::SmartAdjust& writable();

    QSharedDataPointer<SmartAdjustOptionsData> m_data;
};

Q_DECLARE_METATYPE(SmartAdjustOptions)
