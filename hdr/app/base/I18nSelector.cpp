#include "app/base/I18nSelector.h"

#include <QTranslator>

namespace Private {

TranslationSelectionHelper& TranslationSelectionHelper::getHelper()
{
    static TranslationSelectionHelper helper;
    return helper;
}

TranslationSelectionHelper::TranslationSelectionHelper()
    : m_defaultPath(QStringLiteral(":/resources/translations/locale/hdr_en.qm"))
{
    const QString prefix = QStringLiteral(":/resources/translations/locale/hdr_");
    m_paths.insert(QLocale::C, m_defaultPath);
    m_paths.insert(QLocale::English, m_defaultPath);
    m_paths.insert(QLocale::German, prefix + QStringLiteral("de.qm"));
    m_paths.insert(QLocale::French, prefix + QStringLiteral("fr.qm"));
    m_paths.insert(QLocale::Japanese, prefix + QStringLiteral("jp.qm"));
    m_paths.insert(QLocale::Dutch, prefix + QStringLiteral("nl.qm"));
    m_paths.insert(QLocale::Italian, prefix + QStringLiteral("it.qm"));
}

QString TranslationSelectionHelper::mapToTrFilePath(QLocale::Language language) const
{
    return m_paths.value(language, m_defaultPath);
}

} // namespace Private

void I18nSelector::selectFromLocale(QLocale const& locale, QTranslator& translator)
{
    (void)translator.load(Private::TranslationSelectionHelper::getHelper().mapToTrFilePath(locale.language()));
}
