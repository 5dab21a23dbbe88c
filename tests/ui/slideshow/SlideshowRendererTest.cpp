// The slideshow renderer on grabs of real views over a catalogued
// 3000x2000 TIFF: background, frame, guides and the image tiles pixel for
// pixel; and the caption layout rules, checked against positions derived
// from the font metrics (never glyph pixels).
#include "SlideshowTestSupport.h"
#include "UiTestSupport.h"
#include "ViewerFixture.h"

#include "common/TestSupport.h"
#include "pipe/view/ViewFrame.h"
#include "pipe/view/ViewImage.h"
#include "pipe/view/ViewTile.h"
#include "pipe/view/ViewTileList.h"
#include "ui/slideshow/CSlideshowController.h"
#include "ui/slideshow/CSlideshowRenderer.h"
#include "ui/slideshow/CSlideshowSettings.h"
#include "ui/slideshow/CBasicImageView.h"

#include <QFontMetrics>
#include <QPainter>

#include <memory>
#include <utility>

namespace {

using S = CSlideshowSettings;

class SlideshowRendererTest : public ViewerFixture
{
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        slideshowtest::prepareProgramState();
        globals->userHome = m_dir.path();
        m_show = std::make_unique<CSlideshowController>();
        m_view.reset(m_show->createImageView(nullptr));
        m_view->resize(1000, 700);
        // Captions in the test's own font, so that screenshots look alike
        // on every machine; the checks derive from the metrics anyway.
        S* settings = m_show->settings();
        settings->setTitleFont(testsupport::fixtureFont(20));
        settings->setExifFont(testsupport::fixtureFont(14));
    }
    void TearDown() override
    {
        m_show->setFullScreen(false);
        m_view.reset();
        m_show.reset();
        tasktest::drainNotifications();
        ViewerFixture::TearDown();
    }
    void showTiff()
    {
        const Version tiff = catalogued(QStringLiteral("harbour.tif"), slideshowtest::flatTiff(3000, 2000, QColor(40, 90, 160)));
        ASSERT_TRUE(tiff);
        QList<Version> list{tiff};
        m_show->setVersionList(list);
    }
    // The caption rect of a text as the layout places it on the view.
    QRect placed(const QString& text, const QFont& font, S::ePosition position, bool inset)
    {
        return m_show->textRect(text, QFont(font, m_view.get()), position, inset);
    }

    testsupport::ApplicationFont m_font{testsupport::fixtureFont()};
    std::unique_ptr<CSlideshowController> m_show;
    std::unique_ptr<CBasicImageView> m_view;
};

TEST_F(SlideshowRendererTest, ThePaintShowsBackgroundFrameGuidesAndTheTilesPixelForPixel)
{
    const QColor background(95, 95, 95), frame(240, 240, 240);
    const QString guide = background.lighter(150).name();
    // Without a version: the background and the guides only.
    QImage empty = m_view->grab().toImage();
    EXPECT_EQ(empty.pixelColor(300, 300), background);
    EXPECT_EQ(empty.pixelColor(60, 300), background) << "no frame";
    EXPECT_EQ(empty.pixelColor(50, 300).name(), guide);

    showTiff();
    ASSERT_TRUE(m_show->versionAsset());
    // The caption would cover part of the image.
    m_show->settings()->setExifVisible(false);
    const QImage picture = m_view->grab().toImage();
    uitest::saveScreenshot(*m_view, QStringLiteral("slideshow-view"));
    EXPECT_TRUE(m_show->isFramePainted());
    EXPECT_EQ(picture.pixelColor(20, 300), background);
    EXPECT_EQ(picture.pixelColor(60, 300), frame);
    EXPECT_EQ(picture.pixelColor(500, 645), frame);
    // The four guides, across the whole view, over the frame.
    for (const QPoint at : {QPoint(50, 300), QPoint(950, 300), QPoint(20, 50), QPoint(500, 50), QPoint(20, 650)})
        EXPECT_EQ(picture.pixelColor(at).name(), guide) << at.x() << "," << at.y();
    // Each guide is one pixel across: its neighbours either side are not.
    for (const auto& [at, across] : {std::pair{QPoint(50, 300), QPoint(1, 0)}, std::pair{QPoint(950, 300), QPoint(1, 0)},
                                     std::pair{QPoint(500, 50), QPoint(0, 1)}, std::pair{QPoint(500, 650), QPoint(0, 1)}}) {
        EXPECT_NE(picture.pixelColor(at - across).name(), guide) << at.x() << "," << at.y();
        EXPECT_NE(picture.pixelColor(at + across).name(), guide) << at.x() << "," << at.y();
    }

    // The image rect holds the frame's tiles unchanged, inside the clip of
    // one pixel less on each side.
    const QRect view = m_show->imageViewRect();
    const QRect scaled = m_show->scaledImageRect();
    EXPECT_EQ(view, QRect(QPoint(65, 60), QPoint(934, 639)));
    EXPECT_EQ(scaled.size(), QSize(870, 580));
    const AssetPtr<ViewFrame>& tiles =
        m_show->viewImage()->blockOnFrame(QRect(QPoint(0, 0), scaled.size()), m_show->zoom(), false);
    ASSERT_TRUE(tiles && tiles->tileList());
    QImage expected(scaled.size(), QImage::Format_RGB32);
    expected.fill(Qt::black);
    {
        QPainter painter(&expected);
        const int edge = tiles->tileList()->tileSize();
        for (ViewTile* tile : tiles->coreTiles() + tiles->borderTiles())
            if (!tile->image().isNull())
                painter.drawImage(tile->position(), tile->image(), QRect(0, 0, edge, edge));
    }
    // The clip: the smaller of the scaled rect and the tiles' output.
    const QSize output = tiles->tileList()->outputSize();
    const int width = std::min(scaled.width(), output.width());
    const int height = std::min(scaled.height(), output.height());
    EXPECT_GE(width, 868);
    EXPECT_GE(height, 578);
    int differing = 0, compared = 0;
    for (int y = 1; y < height - 1; ++y)
        for (int x = 1; x < width - 1; ++x) {
            ++compared;
            if (picture.pixel(view.left() + x, view.top() + y) != expected.pixel(x, y))
                ++differing;
        }
    EXPECT_EQ(differing, 0) << "of " << compared;
    // The clip keeps the image's outermost pixels the frame's.
    EXPECT_EQ(picture.pixelColor(view.left(), 300), frame);
    // And it is the photo: a flat blue.
    const QColor middle = picture.pixelColor(500, 350);
    EXPECT_NEAR(middle.blue(), 160, 12);
    EXPECT_LT(middle.red(), middle.blue());

    // Full screen: no guides, even when they are on.
    m_show->settings()->setExifVisible(true);
    m_show->setFullScreen(true);
    CBasicImageView* full = m_show->fullScreenView();
    EXPECT_EQ(full->windowTitle(), QStringLiteral("Zandrel 2 Slideshow"));
    EXPECT_TRUE(full->windowState() & Qt::WindowFullScreen);
    const QImage screen = full->grab().toImage();
    uitest::saveScreenshot(*full, QStringLiteral("slideshow-full-screen"));
    EXPECT_EQ(screen.pixelColor(50, screen.height() - 10), background);
    EXPECT_EQ(screen.pixelColor(20, screen.height() - 50), background);
    m_show->setFullScreen(false);
    EXPECT_FALSE(full->isVisible());
    EXPECT_EQ(m_show->currentView(), m_view.get());
}

TEST_F(SlideshowRendererTest, CaptionsFollowThePositionRules)
{
    showTiff();
    auto* renderer = static_cast<CSlideshowRenderer*>(m_show->imageRenderer());
    S* settings = m_show->settings();
    const QFont tf(settings->titleFont(), m_view.get());
    const QFont ef(settings->exifFont(), m_view.get());
    const int ls = QFontMetrics(ef, m_view.get()).lineSpacing();

    // Defaults: the title 5 pixels in from the view's top-left corner; four
    // lines stacked upward from the image's bottom-right corner.
    CSlideshowRenderer::Captions captions = renderer->layoutCaptions(m_view.get());
    uitest::saveScreenshot(*m_view, QStringLiteral("slideshow-captions"));
    const QRect bounds = QFontMetrics(tf, m_view.get()).boundingRect(settings->title());
    EXPECT_EQ(captions.title.rect().topLeft() + bounds.topLeft(), QPoint(5, 5));
    ASSERT_EQ(captions.lines.size(), 4);
    const QStringList keys = settings->exifProperties();
    const IptcDataDisplay catalogue;
    for (int i = 0; i < 4; ++i) {
        const QString name = catalogue.getDisplayName(keys.at(i));
        EXPECT_FALSE(name.isEmpty());
        EXPECT_TRUE(captions.lines.at(i).string().startsWith(name + QStringLiteral(":  "))) << i;
        EXPECT_EQ(captions.lines.at(i).rect().top(),
                  placed(name + QStringLiteral(":  "), ef, S::kBottomRight, true).top() - (3 - i) * ls);
    }
    // The last line's glyphs end 5 pixels inside the image rect's bottom.
    const QRect lastBounds = QFontMetrics(ef, m_view.get()).boundingRect(captions.lines.at(3).string().section(QStringLiteral(":  "), 0, 0) + QStringLiteral(":  "));
    EXPECT_EQ(captions.lines.at(3).rect().top() + lastBounds.bottom(), m_show->imageViewRect().bottom() - 5);

    // Title and caption both bottom left, same inset: the title sits above
    // the lines, n line spacings up.
    settings->setTitlePosition(S::kBottomLeft);
    settings->setTitleInset(true);
    settings->setExifPosition(S::kBottomLeft);
    captions = renderer->layoutCaptions(m_view.get());
    EXPECT_EQ(captions.title.rect().top(), placed(settings->title(), tf, S::kBottomLeft, true).top() - 4 * ls);
    // Left-aligned: the names end in one column.
    // (The drawn glyphs start at the rect's corner plus their bounds' left.)
    const QFontMetrics em(ef, m_view.get());
    QList<int> ends;
    for (int i = 0; i < 4; ++i) {
        const QRect name = em.boundingRect(catalogue.getDisplayName(keys.at(i)));
        ends << captions.lines.at(i).rect().left() + name.left() + name.width();
    }
    EXPECT_EQ(std::count(ends.begin(), ends.end(), ends.first()), 4);

    // Three keys in the middle: the colons line up and the block is centred
    // up and down.
    settings->setTitleVisible(false);
    settings->setExifProperties({QStringLiteral("TIFFTAG_ISO"), QStringLiteral("TIFFTAG_FNUMBER"), QStringLiteral("Headline")});
    settings->setExifPosition(S::kMidCenter);
    captions = renderer->layoutCaptions(m_view.get());
    ASSERT_EQ(captions.lines.size(), 3);
    const int block = 3 * em.height() + 2 * em.leading();
    QList<int> colons;
    for (int i = 0; i < 3; ++i) {
        const CTextLayout& line = captions.lines.at(i);
        const QString head = line.string().section(QStringLiteral(":  "), 0, 0) + QStringLiteral(":  ");
        colons << line.rect().left() + em.boundingRect(head).left() + em.boundingRect(head).width();
        EXPECT_EQ(line.rect().top(), placed(head, ef, S::kMidCenter, true).top() + i * ls + ls / 2 - block / 2);
    }
    EXPECT_EQ(std::count(colons.begin(), colons.end(), colons.first()), 3) << colons[0] << " " << colons[1] << " " << colons[2];
    EXPECT_TRUE(captions.title.rect().isNull());

    // An unknown key keeps its place with an empty name; no keys, no lines.
    settings->setExifProperties({QStringLiteral("TIFFTAG_ISO"), QStringLiteral("noSuchField")});
    captions = renderer->layoutCaptions(m_view.get());
    ASSERT_EQ(captions.lines.size(), 2);
    EXPECT_TRUE(captions.lines.at(1).string().startsWith(QStringLiteral(":  ")));
    settings->setExifProperties({});
    EXPECT_TRUE(renderer->layoutCaptions(m_view.get()).lines.isEmpty());
}

// With no room for the image only the background, the guides and a title
// outside the image are drawn.
TEST_F(SlideshowRendererTest, WithoutRoomOnlyTheBackgroundGuidesAndAnOuterTitleShow)
{
    showTiff();
    m_view->resize(600, 600);
    S* settings = m_show->settings();
    for (auto setter : {&S::setTopPad, &S::setBottomPad, &S::setLeftPad, &S::setRightPad})
        (settings->*setter)(300);
    auto* renderer = static_cast<CSlideshowRenderer*>(m_show->imageRenderer());
    CSlideshowRenderer::Captions captions = renderer->layoutCaptions(m_view.get());
    EXPECT_TRUE(captions.lines.isEmpty());
    EXPECT_FALSE(captions.title.rect().isNull());
    settings->setTitleInset(true);
    EXPECT_TRUE(renderer->layoutCaptions(m_view.get()).title.rect().isNull());
    const QImage picture = m_view->grab().toImage();
    EXPECT_EQ(picture.pixelColor(200, 400), QColor(95, 95, 95));
    EXPECT_EQ(picture.pixelColor(300, 450).name(), QColor(95, 95, 95).lighter(150).name());
    EXPECT_FALSE(m_show->isFramePainted()) << "no frame was asked for";
    EXPECT_EQ(settings->topPad(), 300);
}

} // namespace
