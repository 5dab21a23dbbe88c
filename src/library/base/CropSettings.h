// A crop preset: a named width and height, either an aspect ratio (with
// the pixels per aspect unit that scale it) or a size in pixels, and its
// one-line text form "name;width;height;pixelsPerUnit;Aspect|Size". The
// user's presets live in "cropsize.txt", one line each, in the folder of the
// interface language under the user folder's "locale"; the crop panel and
// the preferences' crop page read and write that file through
// CropPresetFile only.
#pragma once

#include <QList>
#include <QString>

class CropSettings
{
public:
    // The text of the built-in free entry that heads every preset list; it
    // is never written to the file.
    static const char* const kCustomText;

    QString toString() const;
    // False, and the value unchanged, unless the text holds exactly five
    // non-empty fields. Numbers are read in single precision; text that is
    // not a number reads as 0. The kind word is compared case-sensitively.
    bool fromString(const QString& text);
    // A name a preset may carry: not blank, and neither a field separator
    // nor a line break in it (either would split the preset's line).
    static bool nameAllowed(const QString& name);

    QString name;
    double width = 0.0;
    double height = 0.0;
    float pixelsPerUnit = 300.0f;
    bool aspect = true;
    // Always the inverse of aspect.
    int pixels = 0;
};

namespace CropPresetFile
{
// The file of the interface language `language` (an index of
// Globals::nameForLanguage) under `userFolder`.
QString path(const QString& userFolder, int language);

// Limits for a file that may have been written by anything: what lies
// past them is not read (and logged).
constexpr qint64 kMaxBytes = 1 << 20;
constexpr int kMaxLineLength = 4096;
constexpr int kMaxPresets = 2000;

// The presets of the file in order. A missing file gives none and is not
// reported; a file that cannot be opened, a line that does not parse and
// anything past the limits are logged and skipped.
QList<CropSettings> read(const QString& path);
// Every preset's text and a line feed, replacing the file only once all of
// it is written (the folder is made when missing). False, logged, when the
// file cannot be written: the old file stays as it was.
bool write(const QString& path, const QList<CropSettings>& presets);
} // namespace CropPresetFile
