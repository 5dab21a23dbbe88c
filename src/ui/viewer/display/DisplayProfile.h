// The display's ICC profile on X11: the bytes of the root window's
// "_ICC_PROFILE" property (set by colour managers following the X ICC
// profile convention), kept in the user's cache folder under a name made
// from their hash. Stands in for asking the operating system for the main
// display's profile.
#pragma once

#include <QByteArray>
#include <QString>

class DisplayProfile
{
public:
    // The path of the display's profile, or empty when the display has none
    // or cannot be reached. `display` names the X display (empty: $DISPLAY);
    // `cacheFolder` is where the bytes are kept (empty: the user's cache).
    static QString path(const QByteArray& display = QByteArray(), const QString& cacheFolder = QString());
    // The raw property bytes; empty without them.
    static QByteArray rootWindowProfile(const QByteArray& display);
};
