#include "PrintTestSupport.h"

#include "core/base/BSettings.h"
#include "common/TestSupport.h"
#include "ui/print/PrintFormat.h"
#include "ui/print/PrintQueue.h"

#include <QPainter>
#include <QPrinter>
#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using printtest::PrintFixture;

struct ExpectedCell
{
    QRect rect;
    int image;
};

void expectCells(const PrintLayout& layout, const QList<ExpectedCell>& expected, const char* what)
{
    ASSERT_EQ(layout.cells().size(), expected.size()) << what;
    for (int i = 0; i < expected.size(); ++i) {
        const PrintCell& cell = layout.cells().at(i);
        EXPECT_EQ(cell.rect, expected.at(i).rect) << what << " cell " << i;
        EXPECT_EQ(cell.image, expected.at(i).image) << what << " cell " << i;
        EXPECT_TRUE(cell.absolute) << what;
        EXPECT_FALSE(cell.isCaption) << what;
    }
}

TEST(PrintFormatTest, NUpCellsRunDownTheColumnsAndAreNumberedAlongTheRows)
{
    NxMPrintFormat format;
    format.rows = 4;
    format.cols = 2;
    format.insets = 10;
    format.bestfit = true;
    PrintLayout layout;
    format.fill(layout, 200, 280);
    expectCells(layout,
                {{QRect(0, 0, 95, 62), 0}, {QRect(0, 72, 95, 62), 2}, {QRect(0, 144, 95, 62), 4},
                 {QRect(0, 216, 95, 62), 6}, {QRect(105, 0, 95, 62), 1}, {QRect(105, 72, 95, 62), 3},
                 {QRect(105, 144, 95, 62), 5}, {QRect(105, 216, 95, 62), 7}},
                "2x4");
    EXPECT_TRUE(layout.cells().at(0).bestFit);
    EXPECT_EQ(layout.cells().at(0).fontSize, -1);
    EXPECT_EQ(layout.numImages(), 8);
}

TEST(PrintFormatTest, RowsOrColumnsBelowOneAndCellsWithoutAreaGiveAnEmptyLayout)
{
    struct Case
    {
        int rows, cols, insets;
    } cases[] = {{0, 2, 10}, {4, 0, 10}, {-3, 2, 0}, {2, 2, 500}};
    for (const Case& c : cases) {
        NxMPrintFormat nup;
        nup.rows = c.rows;
        nup.cols = c.cols;
        nup.insets = c.insets;
        ContactPrintFormat contact;
        contact.rows = c.rows;
        contact.cols = c.cols;
        contact.insets = c.insets;
        PrintLayout a, b;
        nup.fill(a, 200, 280);
        contact.fill(b, 200, 280);
        EXPECT_TRUE(a.isEmpty()) << c.rows << "x" << c.cols;
        EXPECT_TRUE(b.isEmpty()) << c.rows << "x" << c.cols;
        EXPECT_EQ(a.numImages(), 0);
    }
}

TEST(PrintFormatTest, FixedSizeArrangementsFollowTheTable)
{
    struct Case
    {
        const char* what;
        double width, height;
        int units, scalemode, pageW, pageH;
        QList<ExpectedCell> cells;
    } cases[] = {
        {"5x7 in: one column of two landscape prints", 5, 7, 0, 0, 200, 280,
         {{QRect(0, 0, 177, 127), 0}, {QRect(0, 127, 177, 127), 1}}},
        {"2x2 mm is raised to 13x13", 2, 2, 1, 0, 26, 13, {{QRect(0, 0, 13, 13), 0}, {QRect(13, 0, 13, 13), 1}}},
        {"too large, reduce: shrunk in proportion", 300, 400, 1, 1, 200, 280, {{QRect(0, 0, 200, 266), 0}}},
        {"too large, crop: nothing", 300, 400, 1, 0, 200, 280, {}},
        {"equal totals take the landscape cells and their strip", 40, 60, 1, 0, 100, 100,
         {{QRect(0, 0, 60, 40), 0}, {QRect(0, 40, 60, 40), 1}, {QRect(60, 0, 40, 60), 2}}},
        {"portrait with a landscape strip below", 40, 60, 1, 0, 80, 170,
         {{QRect(0, 0, 40, 60), 0},
          {QRect(0, 60, 40, 60), 2},
          {QRect(40, 0, 40, 60), 1},
          {QRect(40, 60, 40, 60), 3},
          {QRect(0, 120, 60, 40), 4}}},
    };
    for (const Case& c : cases) {
        FixedSizePrintFormat format;
        format.width = c.width;
        format.height = c.height;
        format.units = c.units;
        format.scalemode = c.scalemode;
        PrintLayout layout;
        format.fill(layout, c.pageW, c.pageH);
        expectCells(layout, c.cells, c.what);
        for (const PrintCell& cell : layout.cells()) {
            EXPECT_TRUE(cell.bestFit) << c.what;
            EXPECT_EQ(cell.scaleMode, c.scalemode) << c.what;
        }
    }
}

TEST(PrintFormatTest, FixedSizeLimitKeepsEveryNumberBelowItAndSingleImageRepeatsImageZero)
{
    // 5x7 in on 260x360 mm: two columns of two portrait prints, numbered
    // along the rows while the cells run down the columns.
    for (int limit = 1; limit <= 5; ++limit) {
        FixedSizePrintFormat format;
        format.picsperpage = limit;
        PrintLayout layout;
        format.fill(layout, 260, 360);
        const int expected = std::min(limit, 4);
        ASSERT_EQ(layout.cells().size(), expected) << limit;
        QSet<int> numbers;
        for (const PrintCell& cell : layout.cells())
            numbers.insert(cell.image);
        for (int n = 0; n < expected; ++n)
            EXPECT_TRUE(numbers.contains(n)) << "limit " << limit << " lacks " << n;
        EXPECT_EQ(layout.numImages(), expected) << limit;
    }
    FixedSizePrintFormat single;
    single.singleimage = true;
    PrintLayout layout;
    single.fill(layout, 260, 360);
    EXPECT_EQ(layout.cells().size(), 4);
    EXPECT_EQ(layout.numImages(), 1);
}

TEST(PrintFormatTest, ContactSheetSplitsEveryCellIntoImageAndCaption)
{
    struct Case
    {
        int position;
        QRect image, caption;
    } cases[] = {
        {0, QRect(0, 12, 95, 50), QRect(0, 0, 95, 12)},
        {1, QRect(0, 0, 95, 50), QRect(0, 50, 95, 12)},
        {2, QRect(19, 0, 76, 62), QRect(0, 0, 19, 62)},
        {3, QRect(0, 0, 76, 62), QRect(76, 0, 19, 62)},
        {7, QRect(0, 0, 76, 62), QRect(76, 0, 19, 62)},
    };
    for (const Case& c : cases) {
        ContactPrintFormat format;
        format.position = c.position;
        format.fontsize = 5;
        PrintLayout layout;
        format.fill(layout, 200, 280);
        ASSERT_EQ(layout.cells().size(), 16) << c.position;
        const PrintCell& image = layout.cells().at(0);
        const PrintCell& caption = layout.cells().at(1);
        EXPECT_EQ(image.rect, c.image) << c.position;
        EXPECT_FALSE(image.isCaption);
        EXPECT_EQ(caption.rect, c.caption) << c.position;
        EXPECT_TRUE(caption.isCaption);
        EXPECT_EQ(caption.image, image.image);
        EXPECT_EQ(caption.renameString, QStringLiteral("caption"));
        EXPECT_EQ(caption.fontSize, -1);
        EXPECT_FALSE(caption.bestFit);
        EXPECT_EQ(layout.numImages(), 8);
    }
    ContactPrintFormat sized;
    sized.fontsize = 6;
    PrintLayout layout;
    sized.fill(layout, 200, 280);
    EXPECT_EQ(layout.cells().at(1).fontSize, 6);
    // The renderer takes every image before any caption.
    QList<PrintCell> sorted = layout.cells();
    std::stable_sort(sorted.begin(), sorted.end());
    EXPECT_FALSE(sorted.at(7).isCaption);
    EXPECT_TRUE(sorted.at(8).isCaption);
    EXPECT_EQ(sorted.at(8).image, 0);
}

class PrintLayoutFileTest : public PrintFixture
{
};

TEST_F(PrintLayoutFileTest, LayoutFilesAreListedByNameAndReadUpToTheFirstGap)
{
    writeText(layoutsFolder() + QStringLiteral("/b.layout"),
              "[layout]\nname=Two up\nname-de=Zwei\n"
              "[cell1]\ntype=image\nimage=0\ncoordinates=percent\nx=500\ny=0\nwidth=500\nheight=1000\n"
              "scalemode=crop\nbestfit=true\n"
              "[cell2]\ntype=caption\nimage=0\nx=10\ny=20\nwidth=30\nheight=40\nfontname=Serif\nfontsize=9\n"
              "renamestring=[Filename]\nrenamestring-en=[Title]\n"
              "[cell4]\ntype=image\nimage=1\n");
    writeText(layoutsFolder() + QStringLiteral("/A.layout"), "[layout]\nname-en=First\n[cell1]\ntype=image\n");
    writeText(layoutsFolder() + QStringLiteral("/nameless.layout"), "[cell1]\ntype=image\n");

    CustomPrintFormat format;
    EXPECT_EQ(format.displayNames, QStringList({QStringLiteral("First"), QStringLiteral("Two up")}));
    EXPECT_EQ(format.fileNames, QStringList({QStringLiteral("A.layout"), QStringLiteral("b.layout")}));

    format.filename = QStringLiteral("b.layout");
    EXPECT_TRUE(format.regenLayout(nullptr));
    const QList<PrintCell> cells = format.layout()->cells();
    ASSERT_EQ(cells.size(), 2);
    EXPECT_FALSE(cells.at(0).absolute);
    EXPECT_EQ(cells.at(0).scaleMode, 0);
    EXPECT_TRUE(cells.at(0).bestFit);
    EXPECT_TRUE(cells.at(1).isCaption);
    EXPECT_TRUE(cells.at(1).absolute);
    EXPECT_EQ(cells.at(1).rect, QRect(10, 20, 30, 40));
    EXPECT_EQ(cells.at(1).scaleMode, 1);
    EXPECT_EQ(cells.at(1).fontName, QStringLiteral("Serif"));
    EXPECT_EQ(cells.at(1).fontSize, 9);
    EXPECT_EQ(cells.at(1).renameString, QStringLiteral("[Title]"));

    // A percent cell at x 500 starts at half the printable width; a
    // millimetre cell goes by the printer's resolution.
    QPrinter printer(QPrinter::HighResolution);
    printtest::setPdfPage(printer, 200, 280);
    printer.setResolution(254);
    const QRect half = PrintLayout::deviceRect(&printer, cells.at(0));
    EXPECT_EQ(half.x(), printer.width() / 2);
    EXPECT_EQ(half.height(), printer.height());
    EXPECT_EQ(PrintLayout::deviceRect(&printer, cells.at(1)), QRect(100, 200, 300, 400));
    EXPECT_TRUE(PrintLayout::deviceRect(nullptr, cells.at(1)).isNull());
}

TEST_F(PrintLayoutFileTest, NamesLeavingTheLayoutsFolderAndMissingFilesGiveAnEmptyLayout)
{
    writeText(userFolder() + QStringLiteral("/outside.layout"), "[layout]\nname=Out\n[cell1]\ntype=image\n");
    for (const char* name : {"../outside.layout", "/etc/passwd", "missing.layout", "", "."}) {
        CustomPrintFormat format;
        format.filename = QString::fromUtf8(name);
        EXPECT_TRUE(format.regenLayout(nullptr)) << name;
        ASSERT_NE(format.layout(), nullptr);
        EXPECT_TRUE(format.layout()->isEmpty()) << name;
    }
}

TEST_F(PrintLayoutFileTest, FormatsRegenerateForThePrintersPageAndRefuseAPageWithoutSize)
{
    QPrinter printer(QPrinter::HighResolution);
    printtest::setPdfPage(printer, 200, 280);
    ASSERT_EQ(printer.widthMM(), 200);
    ASSERT_EQ(printer.heightMM(), 280);
    NxMPrintFormat nup;
    EXPECT_EQ(nup.layout(), nullptr);
    EXPECT_TRUE(nup.regenLayout(&printer));
    ASSERT_EQ(nup.layout()->cells().size(), 8);
    EXPECT_EQ(nup.layout()->cells().at(6).rect, QRect(105, 144, 95, 62));
    EXPECT_FALSE(nup.regenLayout(nullptr));
    EXPECT_TRUE(nup.layout()->isEmpty());

    // Outlines: blue for images, grey for captions, in device pixels.
    printer.setResolution(25);
    QImage page(printer.width(), printer.height(), QImage::Format_RGB32);
    page.fill(Qt::white);
    ContactPrintFormat contact;
    ASSERT_TRUE(contact.regenLayout(&printer));
    {
        QPainter painter(&page);
        for (const PrintCell& cell : contact.layout()->cells())
            PrintLayout::paintCell(&painter, &printer, cell);
    }
    const QRect image = PrintLayout::deviceRect(&printer, contact.layout()->cells().at(0));
    const QRect caption = PrintLayout::deviceRect(&printer, contact.layout()->cells().at(1));
    EXPECT_EQ(page.pixelColor(image.left() + image.width() / 2, image.top()), QColor(Qt::blue));
    EXPECT_EQ(page.pixelColor(caption.left(), caption.center().y()), QColor(Qt::gray));
    EXPECT_EQ(page.pixelColor(image.center()), QColor(Qt::white));
}

TEST_F(PrintLayoutFileTest, SettingsRoundTripAndMissingKeysReadAsTheirDefaults)
{
    const QString path = userFolder() + QStringLiteral("/formats.queue");
    {
        FixedSizePrintFormat fixed;
        fixed.width = 4.5;
        fixed.units = 1;
        fixed.customunits = 1;
        fixed.scalemode = 0;
        fixed.picsperpage = 3;
        fixed.singleimage = true;
        ContactPrintFormat contact;
        contact.caption = QStringLiteral("[Title] = [Filename]");
        contact.position = 2;
        CustomPrintFormat custom;
        custom.filename = QStringLiteral("b.layout");
        BSettings store;
        store.setFilename(path);
        EXPECT_TRUE(fixed.writeConfig(store));
        EXPECT_TRUE(contact.writeConfig(store));
        EXPECT_TRUE(custom.writeConfig(store));
    }
    BSettings store;
    store.setFilename(path);
    FixedSizePrintFormat fixed;
    ContactPrintFormat contact;
    CustomPrintFormat custom;
    NxMPrintFormat nup;
    EXPECT_TRUE(fixed.readConfig(store));
    EXPECT_TRUE(contact.readConfig(store));
    EXPECT_TRUE(custom.readConfig(store));
    EXPECT_TRUE(nup.readConfig(store));
    EXPECT_DOUBLE_EQ(fixed.width, 4.5);
    EXPECT_EQ(fixed.units, 1);
    EXPECT_EQ(fixed.customunits, 1);
    EXPECT_EQ(fixed.scalemode, 0);
    EXPECT_EQ(fixed.picsperpage, 3);
    EXPECT_TRUE(fixed.singleimage);
    EXPECT_EQ(contact.caption, QStringLiteral("[Title] = [Filename]"));
    EXPECT_EQ(contact.position, 2);
    EXPECT_EQ(contact.rows, 4);
    EXPECT_EQ(custom.filename, QStringLiteral("b.layout"));
    // The N-up group was never written: its keys read as 0, reduce, no fit.
    EXPECT_EQ(nup.rows, 0);
    EXPECT_EQ(nup.cols, 0);
    EXPECT_EQ(nup.insets, 0);
    EXPECT_FALSE(nup.bestfit);
    EXPECT_EQ(nup.scalemode, 1);
    CustomPrintFormat unnamed;
    BSettings empty;
    empty.setFilename(userFolder() + QStringLiteral("/none.queue"));
    EXPECT_FALSE(unnamed.readConfig(empty));
}

// The layouts and the Print queue the program ships read as meant: named,
// every image number with its cell, the captions after their images.
TEST_F(PrintLayoutFileTest, TheShippedLayoutsAndPrintQueueRead)
{
    const QDir shipped(testsupport::sourceDir() + QStringLiteral("/resources/defaults"));
    QDir(layoutsFolder()).mkpath(QStringLiteral("."));
    for (const QString& name : QDir(shipped.filePath(QStringLiteral("layouts"))).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(shipped.filePath(QStringLiteral("layouts/") + name), layoutsFolder() + QLatin1Char('/') + name));
    CustomPrintFormat format;
    EXPECT_EQ(format.displayNames, QStringList({QStringLiteral("Quarters"), QStringLiteral("Two prints with captions")}));
    const int expected[] = {4, 2};
    for (int i = 0; i < format.fileNames.size(); ++i) {
        format.filename = format.fileNames.at(i);
        ASSERT_TRUE(format.regenLayout(nullptr));
        EXPECT_EQ(format.layout()->numImages(), expected[i]) << format.filename.toStdString();
        QSet<int> images;
        for (const PrintCell& cell : format.layout()->cells()) {
            EXPECT_GT(cell.rect.width(), 0);
            if (!cell.isCaption)
                images.insert(cell.image);
        }
        EXPECT_EQ(images.size(), expected[i]);
    }
    std::unique_ptr<PrintQueue> queue(PrintQueue::loadQueue(shipped.filePath(QStringLiteral("Print.queue"))));
    EXPECT_EQ(queue->name(), QStringLiteral("Print"));
    EXPECT_EQ(queue->formatIndex(), PrintQueue::eNxM);
    EXPECT_EQ(static_cast<NxMPrintFormat*>(queue->format(PrintQueue::eNxM))->rows, 2);
    EXPECT_EQ(static_cast<ContactPrintFormat*>(queue->format(PrintQueue::eContact))->caption, QStringLiteral("[oname]"));
}

} // namespace
