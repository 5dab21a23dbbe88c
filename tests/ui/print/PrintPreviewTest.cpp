#include "PrintRenderFixture.h"

#include "ui/print/PrintPreviewWidget.h"
#include "ui/print/PrintProgressDialog.h"
#include "ui/print/PrintProgressWidget.h"

#include <QDir>
#include <QImage>
#include <QPrinter>

#include <gtest/gtest.h>

#include <memory>

namespace {

using printtest::meanColour;
using printtest::PrintRenderFixture;

class PrintPreviewTest : public PrintRenderFixture
{
protected:
    void SetUp() override
    {
        PrintRenderFixture::SetUp();
        m_wide = catalogued(QStringLiteral("wide.jpg"),
                            printtest::twoColourJpeg(600, 300, QColor(220, 40, 40), QColor(40, 40, 220)));
        ASSERT_TRUE(m_wide);
    }
    // The widget resized and its page rendered.
    bool settle(PrintPreviewWidget& preview)
    {
        return runUntil([&] { return !preview.rendering(); });
    }
    static void shot(QWidget& widget, const QString& name)
    {
        QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
        widget.grab().save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
    }
    // Whether the outline of the cell numbered `image` is drawn (blue) on
    // the preview: its top edge, scaled as the preview scales the page.
    static bool outlined(const PrintPreviewWidget& preview, PrintQueue* queue, int image)
    {
        QPrinter* printer = queue->printer();
        const double s = double(preview.previewImage().width()) / printer->paperRect(QPrinter::DevicePixel).width();
        for (const PrintCell& cell : queue->layout()->cells()) {
            if (cell.image != image || cell.isCaption)
                continue;
            const QRect device = PrintLayout::deviceRect(printer, cell);
            const QPoint mid(int((device.center().x()) * s), int(device.top() * s));
            for (int dy = -1; dy <= 1; ++dy) {
                // The outline's own pure blue (over white it keeps full
                // blue), not the image's darker blue of about 220.
                const QColor c = preview.previewImage().pixelColor(mid + QPoint(0, dy));
                if (c.blue() > 240 && c.red() < 100 && c.green() < 60)
                    return true;
            }
        }
        return false;
    }

    Version m_wide;
};

TEST_F(PrintPreviewTest, TheSheetFitsTheWidgetWithAFrameAndTwoPixelsAround)
{
    PrintQueue* queue = nupQueue(QStringLiteral("Sheet"), 2, 2, 300);
    ASSERT_EQ(queue->printer()->paperRect(QPrinter::DevicePixel).size().toSize(), QSize(2550, 3300));
    PrintPreviewWidget preview;
    preview.resize(404, 304);
    preview.setQueue(queue);
    preview.regenPreview();
    EXPECT_EQ(preview.previewImage().size(), QSize(231, 300));
    EXPECT_FALSE(preview.rendering()) << "an empty queue starts no page";
    // Every cell of the empty queue is outlined.
    for (int n = 0; n < 4; ++n)
        EXPECT_TRUE(outlined(preview, queue, n)) << n;
    const QImage picture = preview.grab().toImage();
    EXPECT_EQ(picture.pixelColor(86, 2), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(86 + 230, 2 + 299), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(86 + 100, 2 + 100), QColor(Qt::white));
    shot(preview, QStringLiteral("print-preview-outlines"));

    // Before a queue is set nothing is drawn.
    PrintPreviewWidget bare;
    bare.resize(300, 300);
    bare.regenPreview();
    EXPECT_TRUE(bare.previewImage().isNull());
}

TEST_F(PrintPreviewTest, ALayoutWithoutCellsSaysSo)
{
    PrintQueue* queue = nupQueue(QStringLiteral("Nothing"), 1, 1, 100);
    queue->changeFormat(PrintQueue::eCustom);
    queueVersion(queue, m_wide, QStringLiteral("wide"));
    PrintPreviewWidget preview;
    preview.resize(304, 404);
    preview.setQueue(queue);
    preview.regenPreview();
    EXPECT_FALSE(preview.rendering());
    const QImage& image = preview.previewImage();
    ASSERT_FALSE(image.isNull());
    // Dark text in the middle of the white sheet, nothing at its edges.
    const QColor middle = meanColour(image, QRect(image.width() / 4, image.height() / 2 - 8, image.width() / 2, 16));
    EXPECT_LT(middle.red(), 250);
    EXPECT_EQ(meanColour(image, QRect(0, 0, image.width(), image.height() / 4)), QColor(Qt::white));
    shot(preview, QStringLiteral("print-preview-no-images-fit"));
}

TEST_F(PrintPreviewTest, PagesShowTheirItemsAndOutlineTheCellsLeftOver)
{
    PrintQueue* queue = nupQueue(QStringLiteral("Pages"), 2, 2, 100);
    QList<PrintItem*> items;
    for (int i = 0; i < 6; ++i)
        items << queueVersion(queue, m_wide, QStringLiteral("wide %1").arg(i));
    PrintPreviewWidget preview;
    preview.setQueue(queue);
    preview.setCurrentPage(2);
    preview.resize(404, 504);
    preview.show();
    ASSERT_TRUE(settle(preview));
    EXPECT_EQ(queue->previewItems(), (QList<PrintItem*>{items.at(4), items.at(5)}));
    EXPECT_FALSE(outlined(preview, queue, 0));
    EXPECT_FALSE(outlined(preview, queue, 1));
    EXPECT_TRUE(outlined(preview, queue, 2));
    EXPECT_TRUE(outlined(preview, queue, 3));
    shot(preview, QStringLiteral("print-preview-nup-page2"));

    // While a page prints, page 1 is that page and page 2 the first waiting.
    queue->makeActiveItem(items.at(0));
    preview.setCurrentPage(1);
    preview.regenPreview();
    ASSERT_TRUE(settle(preview));
    EXPECT_EQ(queue->previewItems(), QList<PrintItem*>{items.at(0)});
    preview.setCurrentPage(2);
    preview.regenPreview();
    ASSERT_TRUE(settle(preview));
    EXPECT_EQ(queue->previewItems(), (QList<PrintItem*>{items.at(1), items.at(2), items.at(3), items.at(4)}));
}

TEST_F(PrintPreviewTest, AResizeWhileAPageRendersRedrawsOnceAfterwards)
{
    PrintQueue* queue = nupQueue(QStringLiteral("Resize"), 2, 2, 100);
    for (int i = 0; i < 4; ++i)
        queueVersion(queue, m_wide, QStringLiteral("wide %1").arg(i));
    PrintPreviewWidget preview;
    preview.setQueue(queue);
    preview.resize(304, 404);
    preview.show();
    ASSERT_TRUE(preview.rendering());
    preview.resize(404, 504);
    preview.regenPreview();
    // 300 × 400 available: the sheet is 300 wide.
    EXPECT_EQ(preview.previewImage().size(), QSize(300, 388)) << "the first page is still drawn at the old size";
    ASSERT_TRUE(settle(preview));
    EXPECT_EQ(preview.previewImage().size(), QSize(386, 500));
    // The redrawn page shows both halves of the images.
    int reds = 0;
    int blues = 0;
    const QImage& image = preview.previewImage();
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            reds += c.red() > c.blue() + 100 ? 1 : 0;
            // The image's blue half, not the pure blue of a cell outline.
            blues += c.blue() > c.red() + 100 && c.blue() < 240 ? 1 : 0;
        }
    EXPECT_GT(reds, image.width() * image.height() / 40);
    EXPECT_GT(blues, image.width() * image.height() / 40);
}

TEST_F(PrintPreviewTest, TheContactSheetPreviewShowsImagesAndCaptions)
{
    PrintQueue* queue = nupQueue(QStringLiteral("Contact"), 2, 2, 100);
    auto* contact = static_cast<ContactPrintFormat*>(queue->format(PrintQueue::eContact));
    contact->rows = 3;
    contact->cols = 2;
    contact->caption = QStringLiteral("[oname]");
    queue->changeFormat(PrintQueue::eContact);
    for (int i = 0; i < 4; ++i)
        queueVersion(queue, m_wide, QStringLiteral("wide %1").arg(i));
    PrintProgressDialog* dialog = queue->dialog();
    dialog->resize(420, 800);
    dialog->show();
    ASSERT_TRUE(runUntil([&] { return !dialog->form()->m_previewWidget->rendering(); }));
    EXPECT_EQ(queue->previewItems().size(), 4);
    EXPECT_TRUE(outlined(*dialog->form()->m_previewWidget, queue, 4));
    shot(*dialog, QStringLiteral("print-dialog-contact-sheet"));
    dialog->hide();
}

} // namespace
