#include "core/state/StoredSetting.h"

namespace {

// Whether `stored`, as the settings give it back, is `value`. Read back from
// the file, numbers and flags come as text: such a text counts as the value
// when it converts to the value's type and that converts back to the same
// text, so "3" is 3 and "true" is true, while "1" is not taken for true nor
// "03" for 3 (writing those again is never wrong).
bool sameStored(const QVariant& stored, const QVariant& value)
{
    if (stored.userType() == value.userType())
        return stored == value;
    QVariant converted = stored;
    return converted.convert(value.userType()) && converted.toString() == stored.toString() && converted == value;
}

} // namespace

bool storeSetting(QSettings& settings, const QString& key, const QVariant& value)
{
    if (settings.contains(key) && sameStored(settings.value(key), value))
        return false;
    settings.setValue(key, value);
    return true;
}
