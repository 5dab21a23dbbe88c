#include "cameras/base/CameraProfileSource.h"

#include <atomic>

namespace {

std::atomic<CameraProfileSource*> s_source{nullptr};

} // namespace

CameraProfileSource::Profile::~Profile() = default;

CameraProfileSource::~CameraProfileSource() = default;

void CameraProfileSource::install(CameraProfileSource* source)
{
    s_source.store(source);
}

CameraProfileSource* CameraProfileSource::installed()
{
    return s_source.load();
}

QSharedPointer<CameraProfileSource::Profile> CameraProfileSource::profile(const BString& name)
{
    CameraProfileSource* source = s_source.load();
    if (!source || name.isEmpty())
        return {};
    return source->getProfile(name);
}
