// What the adjustments step holds to save the merged radiance map.
#pragma once

#include <QString>

class HDRFileEngineController
{
public:
    virtual ~HDRFileEngineController();

    virtual void saveToFile(QString const& path) = 0;
};
