#include "ui/viewer/display/DisplayProfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <cstdlib>

QByteArray DisplayProfile::rootWindowProfile(const QByteArray& display)
{
    xcb_connection_t* connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return QByteArray();
    }
    QByteArray bytes;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    static const char kAtom[] = "_ICC_PROFILE";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof(kAtom) - 1, kAtom), nullptr);
    if (screens.rem > 0 && atom && atom->atom != XCB_ATOM_NONE) {
        // Profiles are at most a few megabytes: ask for up to 16 MB (in 32-bit units).
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, screens.data->root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 4 << 20),
            nullptr);
        if (reply) {
            const int length = xcb_get_property_value_length(reply);
            if (reply->format == 8 && length > 0)
                bytes = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), length);
            std::free(reply);
        }
    }
    std::free(atom);
    xcb_disconnect(connection);
    return bytes;
}

QString DisplayProfile::path(const QByteArray& display, const QString& cacheFolder)
{
    if (display.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY"))
        return QString();
    const QByteArray bytes = rootWindowProfile(display);
    if (bytes.isEmpty())
        return QString();
    const QString folder = cacheFolder.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/icc")
                               : cacheFolder;
    if (!QDir().mkpath(folder))
        return QString();
    const QString file = QDir(folder).filePath(
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) + QStringLiteral(".icc"));
    if (!QFile::exists(file)) {
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            return QString();
    }
    return file;
}
