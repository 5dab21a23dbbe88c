#include "core/files/CameraExtensionHook.h"

#include <atomic>

namespace {

std::atomic<CameraExtensionHook::Test> s_test{nullptr};

} // namespace

void CameraExtensionHook::install(Test test)
{
    s_test.store(test);
}

bool CameraExtensionHook::supportedExtension(const QString& fileName)
{
    const Test test = s_test.load();
    return test && test(fileName);
}
