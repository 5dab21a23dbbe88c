#include "library/versions/MetadataDisplayStandIn.h"

#include "library/versions/VersionAsset.h"
#include "options/BModulator.h"
#include "options/IptcDataDisplay.h"
#include "options/OptionList.h"
#include "settings/SettingsLayer.h"

#include <QCoreApplication>

namespace {

constexpr int kTitleOption = 128;
constexpr int kCaptionOption = 136;

int optionOf(const QString& field)
{
    if (field == QLatin1String("title"))
        return kTitleOption;
    if (field == QLatin1String("description"))
        return kCaptionOption;
    return -1;
}

QString displayName(const QString& field)
{
    if (field == QLatin1String("title"))
        return QCoreApplication::translate("QObject", "Title");
    if (field == QLatin1String("description"))
        return QCoreApplication::translate("QObject", "Caption");
    return QString();
}

QString displayValue(const QString& field, const AssetPtr<VersionAsset>& version)
{
    const int id = optionOf(field);
    if (id < 0 || !version)
        return QString();
    ProcessingSettings* settings = version->processingSettingsAcquire();
    QString text;
    const SettingsLayer* base = settings ? settings->layerByID(0) : nullptr;
    if (base && base->options && base->options->contains(id, 0)) {
        bool ok = false;
        const QString value = base->options->getString(id, 0, ok).toQString();
        if (ok)
            text = BModulator::displayString(value, base->options->getName(id, 0)).toQString();
    }
    if (settings)
        version->processingSettingsRelease(settings);
    return text;
}

} // namespace

void installMetadataDisplayStandIn()
{
    IptcDataDisplay::install(displayName, displayValue);
}
