#include "color/SoftProofingHooks.h"

#include <atomic>

namespace {

std::atomic<SoftProofingHooks*> s_softProofingHooks{nullptr};

} // namespace

void SoftProofingHooks::applyStyle(QWidget*) {}

void SoftProofingHooks::guiSettingsChanged() {}

void SoftProofingHooks::install(SoftProofingHooks* hooks)
{
    s_softProofingHooks.store(hooks);
}

SoftProofingHooks* SoftProofingHooks::current()
{
    static SoftProofingHooks none;
    SoftProofingHooks* installed = s_softProofingHooks.load();
    return installed ? installed : &none;
}

bool SoftProofingHooks::isInstalled()
{
    return s_softProofingHooks.load() != nullptr;
}
