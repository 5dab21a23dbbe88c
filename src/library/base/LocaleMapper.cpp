#include "library/base/LocaleMapper.h"

#include "core/state/Globals.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>

LocaleMapper::LocaleMapper(const QString& folder, const QString& suffix) : m_folder(folder)
{
    Q_UNUSED(suffix)
    const QString path = m_folder.filePath(QStringLiteral("locale.txt"));
    if (!QFileInfo(path).isFile())
        return;
    QSettings file(path, QSettings::IniFormat);
    file.setIniCodec("UTF-8");
    for (const QString& group : file.childGroups()) {
        file.beginGroup(group);
        QMap<QString, QString> names;
        for (const QString& language : file.childKeys())
            names.insert(language, file.value(language, group).toString());
        file.endGroup();
        // A group without any language says nothing.
        if (!names.isEmpty())
            m_translations.insert(group, names);
    }
}

QString LocaleMapper::translate(const QString& name) const
{
    const auto it = m_translations.constFind(name);
    if (it == m_translations.cend())
        return name;
    const QString language = Globals::nameForLanguage(globals ? globals->language : 0);
    const auto entry = it->constFind(language);
    return entry == it->cend() ? name : *entry;
}
