// The gallery page: the metadata sets it offers (as their owner last
// published them), the size rule its saving applies, and the metadata-set
// combo following "Display MetaData".
#include "../../UiTestSupport.h"

#include "common/TestSupport.h"
#include "core/scribe/IptcDataSetSnapshot.h"
#include "ui/output/pages/GallerySettingsWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include <memory>

namespace {

class GallerySettingsWidgetTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        m_font = std::make_unique<testsupport::ApplicationFont>(testsupport::fixtureFont(10));
        m_before = IptcDataSetSnapshot::current();
        IptcDataSetSnapshot::publish(std::make_shared<const IptcDataSetSnapshot>(
            QList<IptcDataSetSnapshot::Set>{{QStringLiteral("Basic"), {}}, {QStringLiteral("Contact"), {}}}));
    }
    void TearDown() override
    {
        IptcDataSetSnapshot::publish(m_before);
        m_font.reset();
        UiFixture::TearDown();
    }
    template <class T> static T* child(QWidget& page, const char* name)
    {
        T* found = page.findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }

    std::shared_ptr<const IptcDataSetSnapshot> m_before;
    std::unique_ptr<testsupport::ApplicationFont> m_font;
};

TEST_F(GallerySettingsWidgetTest, SavedSizesFollowTheSizeRule)
{
    const struct
    {
        int thumbW, thumbH, previewW, previewH;
        QSize thumb, preview;
    } cases[] = {
        {16, 600, 2000, 240, {32, 512}, {2000, 240}},
        {64, 64, 320, 240, {64, 64}, {320, 240}},
        {10240, 20, 16, 10240, {512, 32}, {32, 10240}},
    };
    for (const auto& c : cases) {
        GallerySettingsWidget page(OutputFormat::eGallery, nullptr);
        child<QSpinBox>(page, "m_thumbWidth")->setValue(c.thumbW);
        child<QSpinBox>(page, "m_thumbHeight")->setValue(c.thumbH);
        child<QSpinBox>(page, "m_previewWidth")->setValue(c.previewW);
        child<QSpinBox>(page, "m_previewHeight")->setValue(c.previewH);
        GalleryOutputFormat saved;
        page.SaveConfig(&saved);
        EXPECT_EQ(saved.thumbSize, c.thumb) << c.thumbW << "x" << c.thumbH;
        EXPECT_EQ(saved.previewSize, c.preview) << c.previewW << "x" << c.previewH;
    }
}

TEST_F(GallerySettingsWidgetTest, TheMetadataSetFollowsItsCheckBoxAndItsName)
{
    GallerySettingsWidget page(OutputFormat::eGallery, nullptr);
    auto* sets = child<QComboBox>(page, "m_metaDataSetComboBox");
    ASSERT_EQ(sets->count(), 2);
    EXPECT_EQ(sets->itemText(1), QStringLiteral("Contact"));

    GalleryOutputFormat stored;
    stored.galleryStyle = GalleryOutputFormat::eGrid;
    stored.galleryHeading = BString(QStringLiteral("<b>&"));
    stored.galleryOutputMetaData = false;
    stored.galleryMetaDataSet = BString(QStringLiteral("Contact"));
    stored.showThumbnailName = true;
    stored.thumbSize = QSize(128, 96);
    stored.previewSize = QSize(800, 600);
    page.SetConfig(&stored);
    EXPECT_FALSE(sets->isEnabled());
    EXPECT_EQ(sets->currentText(), QStringLiteral("Contact"));
    child<QCheckBox>(page, "m_displayMetaDataCheckBox")->setChecked(true);
    EXPECT_TRUE(sets->isEnabled());
    GalleryOutputFormat saved;
    page.SaveConfig(&saved);
    EXPECT_EQ(saved.galleryStyle, int(GalleryOutputFormat::eGrid));
    EXPECT_EQ(saved.galleryHeading.toQString(), QStringLiteral("<b>&"));
    EXPECT_TRUE(saved.galleryOutputMetaData);
    EXPECT_EQ(saved.galleryMetaDataSet.toQString(), QStringLiteral("Contact"));
    EXPECT_EQ(saved.thumbSize, QSize(128, 96));
    EXPECT_EQ(saved.previewSize, QSize(800, 600));
    page.resize(600, 357);
    uitest::saveScreenshot(page, QStringLiteral("output-settings-gallery-page"));

    // A name no set has (a case differs) keeps the current entry, which is
    // what is saved; a file output's page binds nothing.
    GallerySettingsWidget other(OutputFormat::eGallery, nullptr);
    stored.galleryMetaDataSet = BString(QStringLiteral("contact"));
    other.SetConfig(&stored);
    other.SaveConfig(&saved);
    EXPECT_EQ(saved.galleryMetaDataSet.toQString(), QStringLiteral("Basic"));
    GallerySettingsWidget wrongType(OutputFormat::eFile, nullptr);
    GalleryOutputFormat untouched;
    untouched.galleryTitle = BString(QStringLiteral("kept"));
    wrongType.SaveConfig(&untouched);
    EXPECT_EQ(untouched.galleryTitle.toQString(), QStringLiteral("kept"));
    EXPECT_EQ(untouched.thumbSize, QSize(-1, -1));
}

} // namespace
