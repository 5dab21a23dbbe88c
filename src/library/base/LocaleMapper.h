// Translations of stored file names into the interface language, read from
// the optional "locale.txt" of a presets or copy-sets folder: an INI file
// (UTF-8) whose groups are stored names (a file's complete base name or the
// folder's own name) and whose keys are two-letter language codes.
#pragma once

#include <QDir>
#include <QMap>
#include <QString>

class LocaleMapper
{
public:
    // Reads "locale.txt" in `folder` when it exists; the suffix names the
    // kind of file whose names are translated and does not change the
    // translation.
    LocaleMapper(const QString& folder, const QString& suffix);

    // The name in the current interface language, or the name itself when
    // the file has no entry for it in that language.
    QString translate(const QString& name) const;

    const QDir& folder() const { return m_folder; }
    const QMap<QString, QMap<QString, QString>>& translations() const { return m_translations; }

private:
    QDir m_folder;
    QMap<QString, QMap<QString, QString>> m_translations;
};
