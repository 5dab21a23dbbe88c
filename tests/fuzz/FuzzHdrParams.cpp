// ZandrelHDR's adjustment presets (".hdrParams" files a user copies in or
// downloads): a file reads as a preset (all zeros when refused), and the
// preset saved again reads back as the same eighteen values.
#include "FuzzSupport.h"

#include "app/options/ExternalOptimizationParams.h"

#include <QFile>

#include <exception>

namespace {

using Params = ExternalOptimizationParams;

QByteArray savedBytes(const Params& params)
{
    const QString path = fuzz::writeTemp(QStringLiteral("saved.hdrParams"), QByteArray());
    try {
        PresetOptimizationParamsSaver::saveTo(path, params);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "hdrParams: save failed: %s\n", error.what());
        return QByteArray();
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Params read(const QByteArray& bytes)
{
    return Params::readFrom(fuzz::writeTemp(QStringLiteral("read.hdrParams"), bytes));
}

} // namespace

std::vector<QByteArray> fuzzSeeds()
{
    Params defaults;
    Params::COptParamData data;
    defaults.assignSelfByCOptParamData(data);
    Params edited = defaults;
    const int values[] = {-100, 100, 0, 35, 12, -7, 3, 88, 50, 16, 2, 1, -20, 3200, 250, 128, 9, 1};
    for (int key = 0; key <= Params::BWMode; ++key)
        edited.setValue(Params::OptParamType(key), values[key]);
    return {savedBytes(defaults), savedBytes(edited), savedBytes(Params())};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Params first = read(fuzz::bytesOf(data, size));
    const QByteArray saved = savedBytes(first);
    fuzz::check(!saved.isEmpty(), "a preset that was read cannot be saved");
    const Params again = read(saved);
    fuzz::check(again == first, "a preset changed on its way through its file");
    fuzz::check(savedBytes(again) == saved, "a saved preset does not save the same bytes");
    return 0;
}
