// The interface languages of the global state object and their translators.
#include "core/state/Globals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTranslator>

const char* const Globals::s_langs[] = {"en", "de", "fr", "it", "nl", "ja", nullptr};
const char* const Globals::s_langsForHDR[] = {"en", "de", "fr", "it", "nl", "jp", nullptr};

namespace {

// Translator files of one folder matching the filter, ordered by name
// regardless of case.
QStringList localeFiles(const QString& folder, const QString& filter)
{
    QStringList files;
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QStringList{filter}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries)
        files.append(entry.absoluteFilePath());
    return files;
}

} // namespace

int Globals::langIDforName(const QString& name)
{
    const QString code = name.left(2);
    for (int i = 0; s_langs[i]; ++i) {
        if (code.compare(QLatin1String(s_langs[i]), Qt::CaseInsensitive) == 0)
            return i;
    }
    return 0;
}

QString Globals::nameForLanguage(int index)
{
    if (index < 0 || index >= kLanguageCount)
        return QStringLiteral("en");
    return QLatin1String(s_langs[index]);
}

QString Globals::nameForHDRLanguage(int index)
{
    if (index < 0 || index >= kLanguageCount)
        return QStringLiteral("en");
    return QLatin1String(s_langsForHDR[index]);
}

void Globals::setLanguage(int index, bool applicationOnly)
{
    const QString code = nameForLanguage(index);
    for (QTranslator* translator : qAsConst(translators)) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    translators.clear();

    const QString filter = QStringLiteral("*_") + code + QStringLiteral(".qm");
    QStringList files = localeFiles(systemHome.toQString() + QStringLiteral("/locale"), filter);
    if (!applicationOnly) {
        files += localeFiles(userHome.toQString() + QStringLiteral("/locale"), filter);
        if (m_hooks.pluginLocaleFiles) {
            // The filter read as a wildcard that may match anywhere in the
            // path: the path contains "_<code>.qm".
            const QString match = filter.mid(1);
            for (const QString& path : m_hooks.pluginLocaleFiles()) {
                if (path.contains(match, Qt::CaseInsensitive)) {
                    files.append(path);
                    qDebug().noquote() << QStringLiteral("Added plugin locale file: ") + path;
                }
            }
        }
    }

    // The application asks the translator installed last first, so plug-in
    // files override the user's, which override the program's own.
    for (const QString& file : qAsConst(files)) {
        auto* translator = new QTranslator;
        const QString path = QFileInfo(file).absoluteFilePath();
        if (translator->load(path)) {
            qDebug().noquote() << QStringLiteral("Loaded ") + path;
            translators.append(translator);
            QCoreApplication::installTranslator(translator);
        } else {
            qDebug().noquote() << QStringLiteral("Failed to load ") + path;
            delete translator;
        }
    }

    language = index;
    settings.setValue(QStringLiteral("/Preferences/General/Language"), index);
}
