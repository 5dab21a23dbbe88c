// The program's own sidecar of an image: the image's full file name with
// ".xmp" appended (IMG_0001.CR2.xmp), one XMP document that carries every
// version's name and complete settings, so the versions travel with the
// image beyond the catalog. Other programs' properties in the document are
// kept: a write edits the parsed file.
//
// A write reads, edits and replaces the whole file under the path's lock
// (PathLock), which every writer of sidecars takes; the new content goes to a
// temporary file that replaces the old one only when complete, so a crash or
// a full disk leaves the previous sidecar as it was.
//
// The readers of the format (ImageMasterAsset::readLayerZeroSettings and
// ImageMasterAsset::read) are defined in OwnSidecar.cpp as well.
#pragma once

#include "core/base/DbID.h"
#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"

#include <QByteArray>
#include <QFileInfo>
#include <QSaveFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ImageMasterAsset;
class Settings;

class OwnSidecar
{
public:
    // The fields of a version item the readers accept.
    static constexpr const char* kSoftware = "tarvel";
    static constexpr const char* kSoftwareVersion = "2008.1";

    // "<image path>.xmp"; "<image path>.XMP" when only that exists.
    static QString pathFor(const QFileInfo& imageFile);
    // The settings prefix of item n (from 1): "versions[n]/dmfversion:settings/".
    static QString settingsPrefix(int item);
    // Whether item n carries the program's software and version fields.
    static bool ownItem(const TXMPMeta<XQString>& meta, int item);

    // One version item of a sidecar as the reader takes it.
    struct ReadVersion
    {
        int item = 0;       // its number in the file, from 1
        QString storedName; // the versionName field (empty for none)
        std::shared_ptr<Settings> settings;
    };
    // The program's version items of the sidecar at `path`, read within
    // bounds and in file order: of the items the file holds, at most the
    // count it claims (`claimed`, 0 without one), each with settings that
    // import. Empty for a file that cannot be read, is refused or does not
    // parse (logged with `operation`); nothing is read from a file the
    // toolkit objects to half-way.
    static QList<ReadVersion> readVersions(const QString& path, const char* operation, qint64* claimed = nullptr);

    // Writes the bytes to an open QSaveFile of a sidecar and commits it,
    // with the folder watcher told that the change is the program's own.
    static bool commit(QSaveFile& file, const QString& path, const QByteArray& bytes);

    // Writes the master's sidecar for all its versions: ImageMasterAsset's
    // own-sidecar writer. True on success; a failure to write the file has
    // been shown to the user.
    static bool write(ImageMasterAsset* master);
    // Makes write the master's writer.
    static void install();

    // The import presets that may be applied: each entry once, in list
    // order, and only when its file lies inside the presets folder (links
    // resolved). An entry is a path relative to the folder that holds the
    // presets folder; others are skipped and logged.
    static QStringList acceptedPresets(const QList<QString>& entries);
    // Two settings rows for a new version, the settings stored in both:
    // `settingsRow` the version's, `importRow` its import settings.
    static bool storeVersionSettings(Settings& settings, unsigned long long catalog, DbID& settingsRow,
                                     DbID& importRow);

    // How a write failure reaches the user: the text and its seconds on the
    // large message overlay. Installed by the command layer; without it the
    // text is only logged.
    using MessageHook = std::function<void(const QString& text, double seconds)>;
    static void installMessage(MessageHook hook);
};
