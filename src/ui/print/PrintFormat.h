// The four ways a print queue lays out its pages: a free layout read from a
// layout file, as many prints of one size as fit, rows and columns of equal
// cells, and a contact sheet with a caption beside every image. Each keeps
// its settings in its own group of the queue file and rebuilds its layout
// for the printer's printable area on demand. The format editors read and
// change the public settings directly.
#pragma once

#include "ui/print/PrintLayout.h"

#include <QString>
#include <QStringList>

#include <memory>

class BSettings;
class QPrinter;

class PrintFormat
{
public:
    virtual ~PrintFormat();
    // Rebuilds the layout for the printer's current page; false (and an
    // empty layout) when the page has no size.
    virtual bool regenLayout(QPrinter* printer) = 0;
    // Null before the first regeneration.
    virtual PrintLayout* layout() { return m_layout.get(); }
    virtual bool readConfig(BSettings& settings) = 0;
    virtual bool writeConfig(BSettings& settings) = 0;

protected:
    // Creates the layout or empties it.
    PrintLayout& freshLayout();
    // The printable area in whole millimetres; false when it has no size.
    static bool pageMillimetres(QPrinter* printer, int* width, int* height);

    std::unique_ptr<PrintLayout> m_layout;
};

class CustomPrintFormat : public PrintFormat
{
public:
    CustomPrintFormat();
    // Ignores the printer: the cells come from the layout file.
    bool regenLayout(QPrinter* printer) override;
    // True when a layout file is named.
    bool readConfig(BSettings& settings) override;
    bool writeConfig(BSettings& settings) override;

    // The display names and file names of the layout files, in the folder's
    // order by name; only files with a name are listed.
    void updateFileList();
    // Fills the layout from the named file of the layouts folder; a name
    // that leaves the folder, a missing file or one without cells leaves it
    // empty.
    void loadLayout(const QString& file);

    // The user data folder's "layouts" folder.
    static QString layoutsFolder();

    QString filename;
    QStringList displayNames;
    QStringList fileNames;
};

class FixedSizePrintFormat : public PrintFormat
{
public:
    bool regenLayout(QPrinter* printer) override;
    bool readConfig(BSettings& settings) override;
    bool writeConfig(BSettings& settings) override;
    // The cells for a printable area of width × height millimetres.
    void fill(PrintLayout& layout, int pageWidth, int pageHeight) const;

    double width = 5.0;
    double height = 7.0;
    // Most cells per page, 0 for as many as fit; the cells numbered below it
    // are kept, so every number up to numImages() has its cell.
    int picsperpage = 0;
    bool singleimage = false;
    double customwidth = 5.0;
    double customheight = 7.0;
    // 0 inches, 1 millimetres.
    int units = 0;
    int customunits = 0;
    int scalemode = 0;
};

class NxMPrintFormat : public PrintFormat
{
public:
    bool regenLayout(QPrinter* printer) override;
    bool readConfig(BSettings& settings) override;
    bool writeConfig(BSettings& settings) override;
    // Rows or columns below 1, or cells without area, give no cells.
    void fill(PrintLayout& layout, int pageWidth, int pageHeight) const;

    int rows = 4;
    int cols = 2;
    bool bestfit = true;
    int insets = 10;
    int scalemode = 1;
};

class ContactPrintFormat : public PrintFormat
{
public:
    bool regenLayout(QPrinter* printer) override;
    bool readConfig(BSettings& settings) override;
    bool writeConfig(BSettings& settings) override;
    void fill(PrintLayout& layout, int pageWidth, int pageHeight) const;

    int rows = 4;
    int cols = 2;
    // The caption's side: 0 top, 1 bottom, 2 left, 3 right.
    int position = 1;
    int percentcaption = 20;
    QString caption = QStringLiteral("caption");
    bool bestfit = false;
    int insets = 10;
    // Below 6 the size fits the cell.
    int fontsize = 5;
    int scalemode = 1;
};
