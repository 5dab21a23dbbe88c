#include "ui/keywords/KeywordWidgets.h"

#include "ui/keywords/CKeywordSetsWidget.h"
#include "ui/keywords/KeywordSettingsWidget.h"
#include "ui/tools/CustomWidgetFactory.h"

#include <QString>

void registerKeywordWidgets()
{
    // The entry panel of a tool form always edits the version's keywords.
    CustomWidgetFactory::registerClass(QStringLiteral("KeywordSettingsWidget"), [](QWidget* parent) -> QWidget* {
        return new KeywordSettingsWidget(QStringLiteral("keywordlist"), parent);
    });
    CustomWidgetFactory::registerClass(QStringLiteral("CKeywordSetsWidget"),
                                       [](QWidget* parent) -> QWidget* { return new CKeywordSetsWidget(parent); });
}
