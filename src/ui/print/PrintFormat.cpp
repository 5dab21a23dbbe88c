#include "ui/print/PrintFormat.h"

#include "core/base/BSettings.h"
#include "core/files/ConfinedPath.h"
#include "core/state/Globals.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>

#include <algorithm>

namespace {

QString scaleWord(int mode)
{
    return mode == 0 ? QStringLiteral("crop") : QStringLiteral("reduce");
}

int scaleOfWord(const QString& word)
{
    return word == QLatin1String("crop") ? 0 : 1;
}

QString unitWord(int units)
{
    return units == 1 ? QStringLiteral("mm") : QStringLiteral("in");
}

int unitOfWord(const QString& word)
{
    return word == QLatin1String("mm") ? 1 : 0;
}

// The cell grid shared by the N-up format and the contact sheet: the
// rectangles in column-major order, each with its row-major number. Nothing
// for rows or columns below 1 or cells without area.
struct PrintGridCell
{
    QRect rect;
    int number;
};

QList<PrintGridCell> printGrid(int pageWidth, int pageHeight, int rows, int cols, int insets)
{
    QList<PrintGridCell> grid;
    if (rows < 1 || cols < 1)
        return grid;
    const int gap = std::max(0, insets);
    const int cw = (pageWidth - (cols - 1) * gap) / cols;
    const int ch = (pageHeight - (rows - 1) * gap) / rows;
    if (cw < 1 || ch < 1)
        return grid;
    for (int i = 0; i < cols; ++i)
        for (int j = 0; j < rows; ++j)
            grid.append({QRect(i * (cw + gap), j * (ch + gap), cw, ch), i + j * cols});
    return grid;
}

PrintCell millimetreImageCell(const QRect& rect, int number, bool bestFit, int scaleMode)
{
    PrintCell cell;
    cell.absolute = true;
    cell.image = number;
    cell.rect = rect;
    cell.bestFit = bestFit;
    cell.scaleMode = scaleMode;
    cell.fontSize = -1;
    return cell;
}

QString languageCode()
{
    return Globals::nameForLanguage(globals ? globals->language : 0);
}

} // namespace

PrintFormat::~PrintFormat() = default;

PrintLayout& PrintFormat::freshLayout()
{
    if (!m_layout)
        m_layout = std::make_unique<PrintLayout>();
    m_layout->clear();
    return *m_layout;
}

bool PrintFormat::pageMillimetres(QPrinter* printer, int* width, int* height)
{
    if (!printer || printer->width() <= 0 || printer->height() <= 0)
        return false;
    *width = printer->widthMM();
    *height = printer->heightMM();
    return true;
}

// ---- custom ----

CustomPrintFormat::CustomPrintFormat()
{
    updateFileList();
}

QString CustomPrintFormat::layoutsFolder()
{
    return (globals ? globals->userHome.toQString() : QString()) + QStringLiteral("/layouts");
}

bool CustomPrintFormat::regenLayout(QPrinter*)
{
    freshLayout();
    loadLayout(filename);
    return true;
}

bool CustomPrintFormat::readConfig(BSettings& settings)
{
    filename.clear();
    settings.beginGroup(QStringLiteral("custom"));
    filename = settings.readEntry(QStringLiteral("filename"), QString());
    settings.endGroup();
    return !filename.isEmpty();
}

bool CustomPrintFormat::writeConfig(BSettings& settings)
{
    settings.beginGroup(QStringLiteral("custom"));
    settings.writeEntry(QStringLiteral("filename"), filename);
    settings.endGroup();
    return true;
}

void CustomPrintFormat::updateFileList()
{
    displayNames.clear();
    fileNames.clear();
    const QDir folder(layoutsFolder());
    if (!folder.exists())
        return;
    const QFileInfoList files =
        folder.entryInfoList({QStringLiteral("*.layout")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : files) {
        BSettings store;
        store.setFilename(info.absoluteFilePath());
        QString name = store.readEntry(QStringLiteral("layout/name-") + languageCode(), QString());
        if (name.isEmpty())
            name = store.readEntry(QStringLiteral("layout/name"), QString());
        if (name.isEmpty())
            continue;
        displayNames.append(name);
        fileNames.append(info.fileName());
    }
}

void CustomPrintFormat::loadLayout(const QString& file)
{
    PrintLayout& layout = freshLayout();
    if (file.isEmpty())
        return;
    const QString path = tarvel::joinInside(layoutsFolder(), file);
    if (path.isEmpty() || path == QDir::cleanPath(layoutsFolder())) {
        qWarning().noquote() << QStringLiteral("CustomPrintFormat::loadLayout: layout file %1 is not inside %2")
                                    .arg(file, layoutsFolder());
        return;
    }
    if (!QFileInfo(path).isFile()) {
        qWarning().noquote() << QStringLiteral("CustomPrintFormat::loadLayout: no layout file %1").arg(path);
        return;
    }
    BSettings store;
    store.setFilename(path);
    const QString language = languageCode();
    for (int n = 1;; ++n) {
        store.beginGroup(QStringLiteral("cell%1").arg(n));
        bool hasType = false;
        const QString type = store.readEntry(QStringLiteral("type"), QString(), &hasType);
        if (!hasType) {
            store.endGroup();
            break;
        }
        PrintCell cell;
        cell.isCaption = type == QLatin1String("caption");
        cell.image = store.readNumEntry(QStringLiteral("image"), 0);
        cell.absolute = store.readEntry(QStringLiteral("coordinates"), QString()) != QLatin1String("percent");
        cell.rect = QRect(store.readNumEntry(QStringLiteral("x"), 0), store.readNumEntry(QStringLiteral("y"), 0),
                          store.readNumEntry(QStringLiteral("width"), 0), store.readNumEntry(QStringLiteral("height"), 0));
        cell.scaleMode = store.readEntry(QStringLiteral("scalemode"), QString()) == QLatin1String("crop") ? 0 : 1;
        cell.bestFit = store.readBoolEntry(QStringLiteral("bestfit"), false);
        cell.fontName = store.readEntry(QStringLiteral("fontname"), QString());
        cell.fontSize = store.readNumEntry(QStringLiteral("fontsize"), 0);
        bool hasLanguage = false;
        cell.renameString = store.readEntry(QStringLiteral("renamestring-") + language, QString(), &hasLanguage);
        if (!hasLanguage)
            cell.renameString = store.readEntry(QStringLiteral("renamestring"), QString());
        store.endGroup();
        layout.append(cell);
    }
}

// ---- fixed size ----

bool FixedSizePrintFormat::regenLayout(QPrinter* printer)
{
    PrintLayout& layout = freshLayout();
    int w = 0;
    int h = 0;
    if (!pageMillimetres(printer, &w, &h))
        return false;
    fill(layout, w, h);
    return true;
}

namespace {

struct FixedArrangement
{
    int cols = 0;
    int rows = 0;
    int stripCols = 0;
    int stripRows = 0;
    int total() const { return cols * rows + stripCols * stripRows; }
    bool hasBlock() const { return cols > 0 && rows > 0; }
};

// Cells S wide and L tall, with a strip of turned cells below them.
FixedArrangement portraitArrangement(int W, int H, int S, int L)
{
    return {W / S, H / L, W / L, (H % L) / S};
}

// Cells L wide and S tall, with a strip of turned cells to their right.
FixedArrangement landscapeArrangement(int W, int H, int S, int L)
{
    return {W / L, H / S, (W % L) / S, H / L};
}

// Whole millimetres, at least 13; a side read as no number, or one beyond
// any paper, is kept within bounds.
int printSideMillimetres(double millimetres)
{
    if (!(millimetres >= 13.0))
        return 13;
    return int(std::min(millimetres, 1.0e6));
}

} // namespace

void FixedSizePrintFormat::fill(PrintLayout& layout, int W, int H) const
{
    if (W <= 0 || H <= 0)
        return;
    const double factor = units == 1 ? 1.0 : 25.4;
    const int printW = printSideMillimetres(width * factor);
    const int printH = printSideMillimetres(height * factor);
    int L = std::max(printW, printH);
    int S = std::min(printW, printH);

    FixedArrangement portrait = portraitArrangement(W, H, S, L);
    FixedArrangement landscape = landscapeArrangement(W, H, S, L);
    if (scalemode == 1 && !portrait.hasBlock() && !landscape.hasBlock()) {
        const int longSide = std::max(W, H);
        const int shortSide = std::min(W, H);
        const double q = double(longSide) / shortSide;
        const double t = double(L) / S;
        if (q > t) {
            S = shortSide;
            L = int(S * t);
        } else {
            L = longSide;
            S = int(L / t);
        }
        S = std::max(1, S);
        L = std::max(1, L);
        portrait = portraitArrangement(W, H, S, L);
        landscape = landscapeArrangement(W, H, S, L);
    }
    bool usePortrait = portrait.total() > landscape.total();
    if (!(usePortrait ? portrait : landscape).hasBlock())
        usePortrait = !usePortrait;

    QList<PrintCell> cells;
    if (usePortrait) {
        const FixedArrangement& a = portrait;
        for (int i = 0; i < a.cols; ++i)
            for (int r = 0; r < a.rows; ++r)
                cells.append(millimetreImageCell(QRect(i * S, r * L, S, L), i + r * a.cols, true, scalemode));
        const int base = a.rows * a.cols;
        for (int k = 0; k < a.stripCols; ++k)
            for (int r = 0; r < a.stripRows; ++r)
                cells.append(millimetreImageCell(QRect(k * L, a.rows * L + r * S, L, S), base + k + r * a.stripCols,
                                                 true, scalemode));
    } else {
        const FixedArrangement& a = landscape;
        for (int i = 0; i < a.cols; ++i)
            for (int r = 0; r < a.rows; ++r)
                cells.append(millimetreImageCell(QRect(i * L, r * S, L, S), i + r * a.cols, true, scalemode));
        const int base = a.rows * a.cols;
        for (int k = 0; k < a.stripCols; ++k)
            for (int r = 0; r < a.stripRows; ++r)
                cells.append(millimetreImageCell(QRect(a.cols * L + k * S, r * L, S, L), base + k + r * a.stripCols,
                                                 true, scalemode));
    }
    for (PrintCell cell : cells) {
        // A limited page keeps its lowest numbers, so each of them has a cell.
        if (picsperpage > 0 && cell.image >= picsperpage)
            continue;
        if (singleimage)
            cell.image = 0;
        layout.append(cell);
    }
}

bool FixedSizePrintFormat::readConfig(BSettings& settings)
{
    settings.beginGroup(QStringLiteral("fixed"));
    width = settings.readDoubleEntry(QStringLiteral("width"), 5);
    height = settings.readDoubleEntry(QStringLiteral("height"), 7);
    customwidth = settings.readDoubleEntry(QStringLiteral("customwidth"), 5);
    customheight = settings.readDoubleEntry(QStringLiteral("customheight"), 7);
    picsperpage = settings.readNumEntry(QStringLiteral("picsperpage"), 0);
    singleimage = settings.readBoolEntry(QStringLiteral("singleimage"), false);
    scalemode = scaleOfWord(settings.readEntry(QStringLiteral("scalemode"), QString()));
    units = unitOfWord(settings.readEntry(QStringLiteral("units"), QString()));
    customunits = unitOfWord(settings.readEntry(QStringLiteral("customunits"), QString()));
    settings.endGroup();
    return true;
}

bool FixedSizePrintFormat::writeConfig(BSettings& settings)
{
    settings.beginGroup(QStringLiteral("fixed"));
    settings.writeEntry(QStringLiteral("width"), width);
    settings.writeEntry(QStringLiteral("height"), height);
    settings.writeEntry(QStringLiteral("customwidth"), customwidth);
    settings.writeEntry(QStringLiteral("customheight"), customheight);
    settings.writeEntry(QStringLiteral("picsperpage"), picsperpage);
    settings.writeEntry(QStringLiteral("singleimage"), singleimage);
    settings.writeEntry(QStringLiteral("scalemode"), scaleWord(scalemode));
    settings.writeEntry(QStringLiteral("units"), unitWord(units));
    settings.writeEntry(QStringLiteral("customunits"), unitWord(customunits));
    settings.endGroup();
    return true;
}

// ---- N-up ----

bool NxMPrintFormat::regenLayout(QPrinter* printer)
{
    PrintLayout& layout = freshLayout();
    int w = 0;
    int h = 0;
    if (!pageMillimetres(printer, &w, &h))
        return false;
    fill(layout, w, h);
    return true;
}

void NxMPrintFormat::fill(PrintLayout& layout, int pageWidth, int pageHeight) const
{
    for (const PrintGridCell& grid : printGrid(pageWidth, pageHeight, rows, cols, insets))
        layout.append(millimetreImageCell(grid.rect, grid.number, bestfit, scalemode));
}

bool NxMPrintFormat::readConfig(BSettings& settings)
{
    settings.beginGroup(QStringLiteral("nxm"));
    rows = settings.readNumEntry(QStringLiteral("rows"), 0);
    cols = settings.readNumEntry(QStringLiteral("cols"), 0);
    insets = settings.readNumEntry(QStringLiteral("insets"), 0);
    bestfit = settings.readBoolEntry(QStringLiteral("bestfit"), false);
    scalemode = scaleOfWord(settings.readEntry(QStringLiteral("scalemode"), QString()));
    settings.endGroup();
    return true;
}

bool NxMPrintFormat::writeConfig(BSettings& settings)
{
    settings.beginGroup(QStringLiteral("nxm"));
    settings.writeEntry(QStringLiteral("rows"), rows);
    settings.writeEntry(QStringLiteral("cols"), cols);
    settings.writeEntry(QStringLiteral("insets"), insets);
    settings.writeEntry(QStringLiteral("bestfit"), bestfit);
    settings.writeEntry(QStringLiteral("scalemode"), scaleWord(scalemode));
    settings.endGroup();
    return true;
}

// ---- contact sheet ----

bool ContactPrintFormat::regenLayout(QPrinter* printer)
{
    PrintLayout& layout = freshLayout();
    int w = 0;
    int h = 0;
    if (!pageMillimetres(printer, &w, &h))
        return false;
    fill(layout, w, h);
    return true;
}

void ContactPrintFormat::fill(PrintLayout& layout, int pageWidth, int pageHeight) const
{
    const double p = std::clamp(percentcaption, 0, 100) / 100.0;
    for (const PrintGridCell& grid : printGrid(pageWidth, pageHeight, rows, cols, insets)) {
        const QRect r = grid.rect;
        QRect image = r;
        QRect captionRect = r;
        switch (position) {
        case 0: {
            const int k = int(p * r.height());
            captionRect.setHeight(k);
            image = QRect(r.x(), r.y() + k, r.width(), r.height() - k);
            break;
        }
        case 1: {
            const int k = int(p * r.height());
            image.setHeight(r.height() - k);
            captionRect = QRect(r.x(), r.y() + r.height() - k, r.width(), k);
            break;
        }
        case 2: {
            const int k = int(p * r.width());
            captionRect.setWidth(k);
            image = QRect(r.x() + k, r.y(), r.width() - k, r.height());
            break;
        }
        default: {
            const int k = int(p * r.width());
            image.setWidth(r.width() - k);
            captionRect = QRect(r.x() + r.width() - k, r.y(), k, r.height());
            break;
        }
        }
        layout.append(millimetreImageCell(image, grid.number, bestfit, scalemode));
        PrintCell text;
        text.isCaption = true;
        text.absolute = true;
        text.image = grid.number;
        text.rect = captionRect;
        text.renameString = caption;
        text.fontSize = fontsize >= 6 ? fontsize : -1;
        text.scaleMode = scalemode;
        text.bestFit = false;
        layout.append(text);
    }
}

bool ContactPrintFormat::readConfig(BSettings& settings)
{
    settings.beginGroup(QStringLiteral("contact"));
    rows = settings.readNumEntry(QStringLiteral("rows"), 0);
    cols = settings.readNumEntry(QStringLiteral("cols"), 0);
    insets = settings.readNumEntry(QStringLiteral("insets"), 0);
    position = settings.readNumEntry(QStringLiteral("position"), 0);
    percentcaption = settings.readNumEntry(QStringLiteral("percentcaption"), 0);
    caption = settings.readEntry(QStringLiteral("caption"), QString());
    bestfit = settings.readBoolEntry(QStringLiteral("bestfit"), false);
    fontsize = settings.readNumEntry(QStringLiteral("fontsize"), 0);
    scalemode = scaleOfWord(settings.readEntry(QStringLiteral("scalemode"), QString()));
    settings.endGroup();
    return true;
}

bool ContactPrintFormat::writeConfig(BSettings& settings)
{
    settings.beginGroup(QStringLiteral("contact"));
    settings.writeEntry(QStringLiteral("rows"), rows);
    settings.writeEntry(QStringLiteral("cols"), cols);
    settings.writeEntry(QStringLiteral("insets"), insets);
    settings.writeEntry(QStringLiteral("position"), position);
    settings.writeEntry(QStringLiteral("percentcaption"), percentcaption);
    settings.writeEntry(QStringLiteral("caption"), caption);
    settings.writeEntry(QStringLiteral("bestfit"), bestfit);
    settings.writeEntry(QStringLiteral("fontsize"), fontsize);
    settings.writeEntry(QStringLiteral("scalemode"), scaleWord(scalemode));
    settings.endGroup();
    return true;
}
