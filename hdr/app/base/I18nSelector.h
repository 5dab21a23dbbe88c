// The interface language: one compiled translation among the program's
// resources per language, English for any language without one.
#pragma once

#include <QLocale>
#include <QMap>
#include <QString>

class QTranslator;

namespace Private {
class TranslationSelectionHelper
{
public:
    static TranslationSelectionHelper& getHelper();
    // The translation file of `language`, or the English one.
    QString mapToTrFilePath(QLocale::Language language) const;

private:
    TranslationSelectionHelper();

    QString m_defaultPath;
    QMap<QLocale::Language, QString> m_paths;
};
} // namespace Private

class I18nSelector
{
public:
    // Loads the file of `locale`'s language (the country does not matter).
    // A file that cannot be loaded leaves the translator empty: the texts
    // stay English.
    static void selectFromLocale(QLocale const& locale, QTranslator& translator);
};
