#include "../metadata/MetadataSetFixture.h"
#include "../UiTestSupport.h"

#include "ui/preferences/DisplayPreferencesWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>

namespace {

class DisplayPreferencesWidgetTest : public metadatatest::MetadataSetFixture
{
protected:
    void SetUp() override
    {
        metadatatest::MetadataSetFixture::SetUp();
        globals->dateFormat = QStringLiteral("yyyy-MM-dd h:mm:ss a");
        globals->exifToolIptcDataSet = QStringLiteral("Small");
        globals->imageBackground = 0xFF204060u;
    }
    QSettings& prefs() { return globals->settings; }
    static QStringList items(const QComboBox* box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    void openSets()
    {
        writeSetsFile({{QStringLiteral("Default"), {QStringLiteral(";title")}},
                       {QStringLiteral("Small"), {QStringLiteral(";filename")}},
                       {QStringLiteral("Camera"), {QStringLiteral("TIFFTAG_MAKE")}}});
        openManager();
    }

    uitest::FakeRunner m_runner;
};

TEST_F(DisplayPreferencesWidgetTest, ValuesRoundTripThroughTheGlobalState)
{
    globals->maxMultiviewImages = 9;
    globals->shadowWarn = 3;
    globals->hilightWarn = 250;
    globals->smallUI = true;
    globals->doImageViewZoomAnimation = false;
    globals->dateFormat = QStringLiteral("dd.MM.yyyy");
    DisplayPreferencesWidget page(nullptr);
    page.loadSettings();
    EXPECT_EQ(page.m_maxImages->value(), 6);
    EXPECT_EQ(page.m_shadowWarn->value(), 3);
    EXPECT_EQ(page.m_highlightWarn->value(), 250);
    EXPECT_TRUE(page.m_smallUI->isChecked());
    EXPECT_FALSE(page.m_doImageViewZoomAnimation->isChecked());
    EXPECT_EQ(page.swatchColor(), QColor(0x20, 0x40, 0x60));
    // A format not among the four shows as a fifth item and stays as it is.
    EXPECT_EQ(page.m_dateFormatCombo->count(), 5);
    EXPECT_EQ(page.m_dateFormatCombo->currentIndex(), 4);
    EXPECT_TRUE(page.m_exifToolIptcDataSetcomboBox->count() == 0) << "no manager";

    prefs().remove(QStringLiteral("/Preferences/Display"));
    page.saveSettings();
    EXPECT_EQ(prefs().value(QStringLiteral("/Preferences/Display/maxMultiviewImages")).toInt(), 6);
    EXPECT_EQ(prefs().value(QStringLiteral("/Preferences/Display/dateFormat")).toString(), QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(prefs().value(QStringLiteral("/Preferences/Display/shadowWarn")).toInt(), 3);
    EXPECT_TRUE(prefs().value(QStringLiteral("/Preferences/Display/smallUI")).toBool());
    // Unchanged: neither the background nor the mouse-over switch nor the set
    // name is written.
    for (const char* key : {"imageBackground", "metadataViewerUpdatesOnMouseOver", "exifToolIptcDataSet"})
        EXPECT_FALSE(prefs().contains(QStringLiteral("/Preferences/Display/") + QLatin1String(key))) << key;

    // The colour chooser: a cancel keeps the swatch, a choice is stored on save.
    m_runner.colorAnswer = QColor();
    page.m_imageButton->click();
    EXPECT_EQ(page.swatchColor(), QColor(0x20, 0x40, 0x60));
    m_runner.colorAnswer = QColor(10, 20, 30);
    page.m_imageButton->click();
    page.saveSettings();
    EXPECT_EQ(globals->imageBackground, QColor(10, 20, 30).rgba());
    EXPECT_EQ(prefs().value(QStringLiteral("/Preferences/Display/imageBackground")).toUInt(),
              QColor(10, 20, 30).rgba());
}

TEST_F(DisplayPreferencesWidgetTest, TheMetadataSetComesFromTheManager)
{
    openSets();
    const struct
    {
        const char* stored;
        int current;
        const char* saved;
    } cases[] = {{"Small", 1, "Small"}, {"Gone", 0, "Default"}, {"small", 0, "Default"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        globals->exifToolIptcDataSet = QString::fromLatin1(c.stored);
        DisplayPreferencesWidget page(nullptr);
        page.loadSettings();
        EXPECT_EQ(items(page.m_exifToolIptcDataSetcomboBox), (QStringList{"Default", "Small", "Camera"}));
        EXPECT_EQ(page.m_exifToolIptcDataSetcomboBox->currentIndex(), c.current);
        page.saveSettings();
        EXPECT_EQ(prefs().value(QStringLiteral("/Preferences/Display/exifToolIptcDataSet")).toString(),
                  QLatin1String(c.saved));
    }
}

TEST_F(DisplayPreferencesWidgetTest, TheSetControllerHearsOfEachChange)
{
    openSets();
    QSignalSpy heard(globals->iptcDataManager->setController(), &CIptcDataSetController::preferenceChanged);
    DisplayPreferencesWidget page(nullptr);
    page.loadSettings();
    page.saveSettings();
    EXPECT_EQ(heard.count(), 1) << "mouse-over unchanged";
    page.m_metadataViewerUpdatesOnMouseOver->toggle();
    page.saveSettings();
    EXPECT_EQ(heard.count(), 3) << "mouse-over toggled";
    EXPECT_EQ(globals->metadataViewerUpdatesOnMouseOver, page.m_metadataViewerUpdatesOnMouseOver->isChecked());

    page.resize(532, 506);
    page.show();
    uitest::saveScreenshot(page, QStringLiteral("preferences-display"));
}

} // namespace
