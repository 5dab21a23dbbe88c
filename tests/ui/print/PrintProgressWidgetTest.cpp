// The print dialog's form as generated: the texts the dialog starts from,
// the four format editors on their stack pages, and the stack following the
// entry highlighted in the format list.
#include "ui/print/PrintProgressWidget.h"

#include "PrintTestSupport.h"

#include "common/TestSupport.h"
#include "ui/print/PageFormatWidgets.h"
#include "ui/print/PrintPreviewWidget.h"

#include <QStackedWidget>
#include <gtest/gtest.h>

namespace {

class PrintProgressWidgetTest : public printtest::PrintFixture
{
};

TEST_F(PrintProgressWidgetTest, TheFormStartsAtCustomWithOnlySRGBAndNoPages)
{
    testsupport::ApplicationFont font(testsupport::fixtureFont());
    PrintProgressWidget form(nullptr);
    ASSERT_EQ(form.m_profileComboBox->count(), 1);
    EXPECT_EQ(form.m_profileComboBox->itemText(0), QStringLiteral("sRGB"));
    ASSERT_EQ(form.m_formatCombo->count(), 4);
    EXPECT_EQ(form.m_formatCombo->currentText(), QStringLiteral("Custom"));
    EXPECT_EQ(form.m_formatCombo->itemText(3), QStringLiteral("Contact Sheet"));
    EXPECT_EQ(form.m_pageLabel->text(), QStringLiteral("Page 0 of 0"));
    EXPECT_EQ(form.m_listView->headerItem()->text(0), QStringLiteral("Image"));
    EXPECT_EQ(form.m_listView->headerItem()->text(1), QStringLiteral("Status"));
    EXPECT_EQ(form.m_dpiSpinBox->minimum(), 72);
    EXPECT_EQ(form.m_dpiSpinBox->maximum(), 4000);
    EXPECT_TRUE(form.m_printToFileEdit->isReadOnly());

    // Page i of the stack holds the editor of format i.
    const QWidget* editors[] = {form.m_customFormatWidget, form.m_fixedFormatWidget, form.m_nxMFormatWidget,
                                form.m_contactFormatWidget};
    ASSERT_EQ(form.m_widgetStack->count(), 4);
    for (int page = 0; page < 4; ++page)
        EXPECT_TRUE(form.m_widgetStack->widget(page)->isAncestorOf(editors[page])) << page;
    EXPECT_EQ(form.m_widgetStack->currentIndex(), 0);

    // Highlighting an entry of the open list raises its editor.
    for (int index : {2, 3, 1, 0}) {
        emit form.m_formatCombo->highlighted(index);
        EXPECT_EQ(form.m_widgetStack->currentWidget(), form.m_widgetStack->widget(index)) << index;
    }
    emit form.m_formatCombo->highlighted(3);
    form.show();
    // Shown, the contact editor gets at least the room it asks for.
    EXPECT_GE(form.m_contactFormatWidget->height(), form.m_contactFormatWidget->minimumSizeHint().height());
    uitest::saveScreenshot(form, QStringLiteral("print-dialog-form"));
}

} // namespace
