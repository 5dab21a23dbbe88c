// A straighten request: the line drawn on the picture (image pixels, y down),
// the axis it is to be made parallel to, and whether the turned picture is
// trimmed to the largest upright rectangle. Implicitly shared, copied on
// write; an object never set answers the defaults.
#pragma once

#include <QLineF>
#include <QMetaType>
#include <QSharedDataPointer>

class StraightenOptionsData;

class StraightenOptions
{
public:
    enum RotateMode { Auto = 0, MakeVertical = 1, MakeHorizontal = 2 };

    StraightenOptions();
    StraightenOptions(StraightenOptions const& other);
    StraightenOptions& operator=(StraightenOptions const& other);
    ~StraightenOptions();

    bool isCropImage() const;
    RotateMode mode() const;
    QLineF line() const;
    void setCropImage(bool crop);
    void setMode(RotateMode mode);
    void setLine(QLineF const& line);

private:
    StraightenOptionsData& data();

    QSharedDataPointer<StraightenOptionsData> d;
};

Q_DECLARE_METATYPE(StraightenOptions)
