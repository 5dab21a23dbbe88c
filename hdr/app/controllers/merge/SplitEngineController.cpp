#include "app/controllers/merge/SplitEngineController.h"

#include "app/base/HDRException.h"
#include "app/scene/sources/ImageLoader.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "app/scene/sources/PhasePivotsRepository.h"

SplitEngineController::~SplitEngineController() = default;

SplitEngineCallableWrapper::SplitEngineCallableWrapper() = default;

void SplitEngineCallableWrapper::setScenePivot(PhasePivotsRepository* repository)
{
    m_repository = repository;
}

QList<HDRImage> SplitEngineCallableWrapper::split(double const& centerExposure, double const& evInterval)
{
    PhaseHDRImageScenePivot* active = m_repository ? m_repository->activatedPivot() : nullptr;
    if (!active)
        throw LogicException(QStringLiteral("no pivot to split"));
    const QString path = active->current().getFilePath();
    QList<ImageLoader::LoadParameter> parameters;
    for (double exposure : {centerExposure - evInterval, centerExposure, centerExposure + evInterval}) {
        ImageLoader::LoadParameter parameter;
        parameter.path = path;
        parameter.exposure = exposure;
        parameters << parameter;
    }
    ImageLoader loader;
    return loader.loadImages(parameters);
}
