// Turns the split step's one RAW photograph into three virtual exposures.
#pragma once

#include "app/images/HDRImage.h"

#include <QList>

class PhasePivotsRepository;

class SplitEngineController
{
public:
    virtual ~SplitEngineController();

    // The pictures at centre − interval, centre and centre + interval EV.
    virtual QList<HDRImage> split(double const& centerExposure, double const& evInterval) = 0;
};

class SplitEngineCallableWrapper : public SplitEngineController
{
public:
    SplitEngineCallableWrapper();

    // Not owned.
    void setScenePivot(PhasePivotsRepository* repository);
    // LogicException "no pivot to split" without an active pivot; the RAW file
    // is decoded again for each exposure while the processing dialog waits.
    QList<HDRImage> split(double const& centerExposure, double const& evInterval) override;

private:
    PhasePivotsRepository* m_repository = nullptr;
};
