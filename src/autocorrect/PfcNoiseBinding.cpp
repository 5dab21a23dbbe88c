#include "autocorrect/PfcNoiseBinding.h"

#include <QLibrary>
#include <QtDebug>

PfcNoiseBinding& pfcNoiseBinding()
{
    static PfcNoiseBinding binding;
    return binding;
}

void bindNoiseLibrary(PfcNoiseBinding& binding, const QString& fileName)
{
    binding.prefillParams = &PrefillParams;
    binding.noiseDetect = &NoiseDetect;
    binding.noiseFilter = &NoiseFilter;
    delete binding.library;
    binding.library = new QLibrary(fileName);
    if (!binding.library->load())
        return;
    auto* detect = reinterpret_cast<decltype(binding.noiseDetect)>(binding.library->resolve("NoiseDetect"));
    auto* filter = reinterpret_cast<decltype(binding.noiseFilter)>(binding.library->resolve("NoiseFilter"));
    auto* prefill = reinterpret_cast<decltype(binding.prefillParams)>(binding.library->resolve("PrefillParams"));
    if (!detect || !filter || !prefill) {
        qDebug("One or more the PFC noise functions failed to resolve even though the library loaded");
        delete binding.library;
        binding.library = nullptr;
        return;
    }
    binding.noiseDetect = detect;
    binding.noiseFilter = filter;
    binding.prefillParams = prefill;
}
