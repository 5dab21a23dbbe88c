// The slideshow settings panel and its four forms: the enable links and
// ranges of the forms, values shown clamped but kept, the duration pairs
// (a typed value survives the slider's echo), play and stop, the caption
// list's adding and removing, the title taken when its editing ends, and the
// font and colour choosers.
#include "SlideshowTestSupport.h"
#include "UiTestSupport.h"

#include "ui/dialogs/CExifDialog.h"
#include "ui/slideshow/CSlideshowController.h"
#include "ui/slideshow/CSlideshowSettings.h"
#include "ui/slideshow/CSlideshowSettingsView.h"
#include "ui/slideshow/CBasicImageView.h"
#include "ui/widgets/CColorWell.h"
#include "ui/widgets/CPositionGrid.h"
#include "ui/widgets/DWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

using S = CSlideshowSettings;

class SlideshowPanelTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        slideshowtest::prepareProgramState();
        globals->userHome = m_dir.path();
        m_show = std::make_unique<CSlideshowController>();
        m_view.reset(m_show->createImageView(nullptr));
    }
    void TearDown() override
    {
        m_show->setFullScreen(false);
        m_panel.reset();
        m_view.reset();
        m_show.reset();
        UiFixture::TearDown();
    }
    CSlideshowSettingsView& panel()
    {
        if (!m_panel)
            m_panel.reset(m_show->createSettingsView(nullptr));
        return *m_panel;
    }
    S& settings() { return *m_show->settings(); }
    // Answers the metadata picker with the rows of these labels.
    void pick(const QStringList& labels, bool accept)
    {
        m_runner.onExec = [labels, accept](QDialog& dialog) {
            auto& exif = static_cast<CExifDialog&>(dialog);
            QListView* list = exif.ui.listView;
            for (const QString& label : labels) {
                bool found = false;
                for (int row = 0; row < list->model()->rowCount(); ++row)
                    if (list->model()->index(row, 0).data().toString() == label) {
                        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
                        found = true;
                    }
                ASSERT_TRUE(found) << label.toStdString();
            }
            exif.ui.buttonBox->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        };
    }
    QStringList captionRows()
    {
        QStringList rows;
        QAbstractItemModel* model = panel().exifForm().listView->model();
        for (int row = 0; row < model->rowCount(); ++row)
            rows << model->index(row, 0).data().toString();
        return rows;
    }

    uitest::FakeRunner m_runner;
    std::unique_ptr<CSlideshowController> m_show;
    std::unique_ptr<CBasicImageView> m_view;
    std::unique_ptr<CSlideshowSettingsView> m_panel;
};

TEST_F(SlideshowPanelTest, ThePagesFormsLinksAndRanges)
{
    CSlideshowSettingsView& view = panel();
    // Four pages in their order, each a collapsible panel named by its title.
    QStringList titles;
    for (DWidget* page : view.findChildren<DWidget*>())
        titles << page->objectName();
    EXPECT_EQ(titles, (QStringList{"Playback", "Layout", "Title", "EXIF"}));
    EXPECT_EQ(view.playButton()->text(), QStringLiteral("Play"));
    EXPECT_TRUE(view.fullScreenBox()->isChecked());
    view.resize(view.sizeHint().width(), 1000);
    view.show();
    uitest::saveScreenshot(view, QStringLiteral("slideshow-settings-panel"));

    Ui_SlideshowPlayback& play = view.playbackForm();
    Ui_SlideshowLayout& layout = view.layoutForm();
    Ui_SlideshowTitle& title = view.titleForm();
    Ui_SlideshowExif& exif = view.exifForm();
    const struct
    {
        const char* name;
        QCheckBox* box;
        QList<QWidget*> linked, free;
    } links[] = {
        {"auto advance", play.chkAutoAdvance, {play.sldrSlideDuration, play.label}, {play.txtSlideDuration}},
        {"frame",
         layout.chkFrame,
         {layout.label, layout.sldrFrameWidth, layout.label_2, layout.sldrFrameHeight},
         {layout.txtFrameWidth, layout.txtFrameHeight, layout.clrFrame, layout.sldrBackgroundLeft, layout.chkShowGuides,
          layout.clrBackground}},
        {"title",
         title.chkTitle,
         {title.chkInset, title.label, title.btnFont, title.txtTitle, title.positionGrid},
         {title.clrColor}},
        {"exif",
         exif.chkExif,
         {exif.chkInset, exif.label, exif.positionGrid, exif.btnFont, exif.listView, exif.btnAdd, exif.btnRemove},
         {exif.clrColor}},
    };
    for (const auto& link : links) {
        SCOPED_TRACE(link.name);
        for (bool on : {false, true, false}) {
            link.box->setChecked(on);
            for (QWidget* widget : link.linked)
                EXPECT_EQ(widget->isEnabled(), on) << widget->objectName().toStdString();
            for (QWidget* widget : link.free)
                EXPECT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
        }
    }
    // The transition controls never appear.
    for (bool on : {true, false}) {
        play.chkTransitionEffect->setChecked(on);
        for (QWidget* widget : std::initializer_list<QWidget*>{play.chkTransitionEffect, play.label_3, play.cbbxTransition,
                                                                play.label_2, play.sldrTransitionDuration,
                                                                play.txtTransitionDuration})
            EXPECT_TRUE(widget->isHidden()) << widget->objectName().toStdString();
    }
    const struct
    {
        QSpinBox* box;
        QSlider* slider;
        int maximum;
    } ranges[] = {{layout.txtFrameWidth, layout.sldrFrameWidth, 99},
                  {layout.txtFrameHeight, layout.sldrFrameHeight, 99},
                  {layout.txtBackgroundLeft, layout.sldrBackgroundLeft, 300},
                  {layout.txtBackgroundRight, layout.sldrBackgroundRight, 300},
                  {layout.txtBackgroundTop, layout.sldrBackgroundTop, 300},
                  {layout.txtBackgroundBottom, layout.sldrBackgroundBottom, 300}};
    for (const auto& range : ranges) {
        EXPECT_EQ(range.box->minimum(), 0) << range.box->objectName().toStdString();
        EXPECT_EQ(range.box->maximum(), range.maximum) << range.box->objectName().toStdString();
        EXPECT_EQ(range.slider->minimum(), 0) << range.slider->objectName().toStdString();
        EXPECT_EQ(range.slider->maximum(), range.maximum) << range.slider->objectName().toStdString();
        EXPECT_EQ(range.box->size(), QSize(48, 20));
    }
    EXPECT_EQ(play.sldrSlideDuration->maximum(), 3000);
    EXPECT_EQ(play.txtSlideDuration->maximum(), 30.0);
    EXPECT_EQ(play.txtSlideDuration->decimals(), 2);
    EXPECT_EQ(layout.clrFrame->toolTip(), QStringLiteral("Color Well. Select an adjustment color."));
    EXPECT_EQ(title.positionGrid->toolTip(), QStringLiteral("Position Grid"));
}

TEST_F(SlideshowPanelTest, StoredValuesShowClampedAndStayUntilAControlMoves)
{
    settings().setFrameWidth(150);
    settings().setTopPad(1000);
    settings().setTitlePosition(S::kBottomCenter);
    settings().setDoAutoAdvance(false);
    Ui_SlideshowLayout& layout = panel().layoutForm();
    EXPECT_EQ(layout.sldrFrameWidth->value(), 99);
    EXPECT_EQ(layout.txtFrameWidth->value(), 99);
    EXPECT_EQ(layout.txtBackgroundTop->value(), 300);
    EXPECT_EQ(settings().frameWidth(), 150) << "building the panel writes nothing back";
    EXPECT_EQ(settings().topPad(), 1000);
    EXPECT_EQ(panel().titleForm().positionGrid->position(), int(S::kBottomCenter));
    EXPECT_FALSE(panel().playbackForm().chkAutoAdvance->isChecked());
    EXPECT_FALSE(panel().playbackForm().sldrSlideDuration->isEnabled());

    // Each control of a pair moves the other and the setting.
    layout.sldrFrameWidth->setValue(40);
    EXPECT_EQ(layout.txtFrameWidth->value(), 40);
    EXPECT_EQ(settings().frameWidth(), 40);
    layout.txtBackgroundLeft->setValue(120);
    EXPECT_EQ(layout.sldrBackgroundLeft->value(), 120);
    EXPECT_EQ(settings().leftPad(), 120);
    layout.txtFrameHeight->setValue(0);
    EXPECT_EQ(layout.sldrFrameHeight->value(), 0);
    EXPECT_EQ(settings().frameHeight(), 0);
    panel().playbackForm().chkAutoAdvance->setChecked(true);
    EXPECT_TRUE(settings().doesAutoAdvance());
    // Colours, positions, check boxes.
    m_runner.colorAnswer = QColor(12, 34, 56);
    QTest::mouseClick(layout.clrFrame, Qt::LeftButton);
    EXPECT_EQ(settings().frameColor(), QColor(12, 34, 56));
    m_runner.colorAnswer = QColor();
    QTest::mouseClick(panel().exifForm().clrColor, Qt::LeftButton);
    EXPECT_EQ(settings().exifColor(), QColor(255, 255, 255)) << "a cancelled chooser changes nothing";
    panel().exifForm().positionGrid->setPosition(int(S::kTopRight));
    EXPECT_EQ(settings().exifPosition(), S::kTopRight);
    layout.chkShowGuides->setChecked(false);
    EXPECT_FALSE(settings().isGuidesVisible());
    panel().titleForm().chkInset->setChecked(true);
    EXPECT_TRUE(settings().doesTitleInset());
}

TEST_F(SlideshowPanelTest, DurationsTypedOrSlidKeepTheirHundredths)
{
    Ui_SlideshowPlayback& play = panel().playbackForm();
    play.sldrSlideDuration->setValue(250);
    EXPECT_DOUBLE_EQ(play.txtSlideDuration->value(), 2.5);
    EXPECT_EQ(play.txtSlideDuration->text(), QStringLiteral("2.50"));
    EXPECT_DOUBLE_EQ(settings().slideTime(), 2.5);
    play.txtSlideDuration->setValue(0.29);
    EXPECT_EQ(play.sldrSlideDuration->value(), 29);
    EXPECT_DOUBLE_EQ(play.txtSlideDuration->value(), 0.29);
    EXPECT_DOUBLE_EQ(settings().slideTime(), 0.29);
    // Every hundredth from 0 to 30, typed, survives the slider's echo.
    int changed = 0;
    for (int hundredths = 0; hundredths <= 3000; ++hundredths) {
        play.txtSlideDuration->setValue(hundredths / 100.0);
        if (std::lround(play.txtSlideDuration->value() * 100) != hundredths ||
            std::lround(settings().slideTime() * 100) != hundredths || play.sldrSlideDuration->value() != hundredths)
            ++changed;
    }
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(CSlideshowSettingsView::sliderValue(0.29, 0, 30, 0, 3000), 29);
    EXPECT_EQ(CSlideshowSettingsView::sliderValue(std::nan(""), 0, 30, 0, 3000), 0);
    EXPECT_DOUBLE_EQ(CSlideshowSettingsView::valueFromSlider(250, 0, 30, 0, 3000), 2.5);
    // The transition pair works alike, though hidden.
    play.txtTransitionDuration->setValue(1.37);
    EXPECT_EQ(play.sldrTransitionDuration->value(), 137);
    EXPECT_DOUBLE_EQ(settings().transitionTime(), 1.37);
}

TEST_F(SlideshowPanelTest, PlayAndStopFollowTheControllerWithOrWithoutFullScreen)
{
    CSlideshowSettingsView& view = panel();
    struct Case
    {
        bool fullScreenBox;
    };
    for (const Case& c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.fullScreenBox);
        view.fullScreenBox()->setChecked(c.fullScreenBox);
        view.playButton()->click();
        EXPECT_TRUE(m_show->isPlaying());
        EXPECT_EQ(m_show->isFullScreen(), c.fullScreenBox);
        EXPECT_EQ(view.playButton()->text(), QStringLiteral("Stop"));
        view.playButton()->click();
        EXPECT_FALSE(m_show->isPlaying());
        EXPECT_FALSE(m_show->isFullScreen());
        EXPECT_EQ(view.playButton()->text(), QStringLiteral("Play"));
    }
    // Stopping from elsewhere (a click in the view) shows "Play" too.
    view.playButton()->click();
    m_show->stopShow();
    EXPECT_EQ(view.playButton()->text(), QStringLiteral("Play"));
}

TEST_F(SlideshowPanelTest, TheCaptionListAddsOnceRemovesSelectedRowsAndShowsUnknownIdsEmpty)
{
    settings().setExifProperties({QStringLiteral("TIFFTAG_ISO"), QStringLiteral("noSuchField")});
    EXPECT_EQ(captionRows(), (QStringList{"ISO Rating", ""}));
    // Fields already listed are not added twice; new ones follow in the
    // order chosen.
    pick({QStringLiteral("IPTC:City"), QStringLiteral("EXIF:ISO Rating"), QStringLiteral("IPTC:Headline")}, true);
    panel().exifForm().btnAdd->click();
    EXPECT_EQ(settings().exifProperties(), (QStringList{"TIFFTAG_ISO", "noSuchField", "City", "Headline"}));
    EXPECT_EQ(captionRows(), (QStringList{"ISO Rating", "", "City", "Headline"}));
    // A cancelled picker stores the list unchanged.
    QFile::remove(CSlideshowController::settingsPath());
    pick({QStringLiteral("IPTC:Country")}, false);
    panel().exifForm().btnAdd->click();
    EXPECT_EQ(settings().exifProperties().size(), 4);
    EXPECT_TRUE(QFile::exists(CSlideshowController::settingsPath())) << "stored again";

    // Rows 1 and 3 of five go; rows 0, 2 and 4 stay in order.
    settings().setExifProperties({"TIFFTAG_ISO", "City", "Headline", "Country", "TIFFTAG_FNUMBER"});
    panel().updateExifList();
    QListView* list = panel().exifForm().listView;
    list->selectionModel()->select(list->model()->index(3, 0), QItemSelectionModel::Select);
    list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::Select);
    panel().exifForm().btnRemove->click();
    EXPECT_EQ(settings().exifProperties(), (QStringList{"TIFFTAG_ISO", "Headline", "TIFFTAG_FNUMBER"}));
    EXPECT_EQ(captionRows().size(), 3);
    // Nothing selected: nothing removed.
    list->clearSelection();
    panel().exifForm().btnRemove->click();
    EXPECT_EQ(settings().exifProperties().size(), 3);
}

TEST_F(SlideshowPanelTest, TheTitleIsTakenWhenEditingEndsAndFontsWhenChosen)
{
    QLineEdit* title = panel().titleForm().txtTitle;
    EXPECT_EQ(title->text(), QStringLiteral("Slideshow"));
    title->setFocus();
    title->selectAll();
    QTest::keyClicks(title, QStringLiteral("Harbour"));
    EXPECT_EQ(settings().title(), QStringLiteral("Slideshow")) << "not with every key";
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_EQ(settings().title(), QStringLiteral("Harbour"));
    title->clear();
    emit title->editingFinished();
    EXPECT_EQ(settings().title(), QString()) << "an empty title is a title";

    const QFont before = settings().titleFont();
    panel().titleForm().btnFont->click();
    EXPECT_EQ(m_runner.fontRequests, 1);
    EXPECT_EQ(m_runner.fontAsked, before);
    EXPECT_EQ(settings().titleFont(), before) << "cancelled";
    m_runner.fontAnswer = QFont(QStringLiteral("Chosen Sans"), 33);
    panel().exifForm().btnFont->click();
    EXPECT_EQ(settings().exifFont(), QFont(QStringLiteral("Chosen Sans"), 33));
    EXPECT_EQ(settings().titleFont(), before);
}

} // namespace
