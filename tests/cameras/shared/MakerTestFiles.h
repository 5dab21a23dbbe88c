// Small RAW files in the containers of each camera maker, built in memory for
// the maker reader tests. No package ships real camera files, so each file is
// put together here in a form that LibRaw identifies as that maker's camera
// and decodes: the maker's own container where LibRaw takes a synthetic one,
// otherwise a TIFF (or DNG) carrying the maker's Make and Model with
// uncompressed colour-filter data. `container` says which form was used.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace makerfiles {

enum class Kind {
    FujiRaf,       // .RAF
    KodakDcr,      // .DCR
    MinoltaMrw,    // .MRW
    PanasonicRaw,  // .RAW
    PanasonicRw2,  // .RW2
    SamsungSrw,    // .SRW
    SonyArw,       // .ARW
    SonySr2,       // .SR2
    PentaxPef,     // .PEF
    PentaxDng,     // .DNG written by a Pentax camera
    OlympusOrf,    // .ORF
    CanonCr2,      // .CR2
    CanonTif,      // .TIF written by a Canon camera
    CanonCrw,      // .CRW
    NikonNef,      // .NEF
    NikonNrw,      // .NRW
};

struct Options
{
    int width = 96;  // sensor samples per row
    int height = 64; // rows
    // Make and model written into the file; empty: the kind's default.
    QString make;
    QString model;
    int iso = 200;
    // Camera white-balance multipliers red, green, blue where the container
    // can carry them (0: not written).
    float camMul[3] = {2.0f, 1.0f, 1.5f};
    bool jpegPreview = true; // embed a small JPEG preview where the container can
    bool xTrans = false;     // FujiRaf only: a 6x6 X-Trans pattern
    // The sensor size the headers claim in place of the size written (0: the
    // size written): a file whose bytes cannot hold the frame it declares.
    int claimedWidth = 0;
    int claimedHeight = 0;
};

struct File
{
    QByteArray bytes;
    QString extension; // with the dot, as a camera names it (".RAF")
    // What LibRaw reports as the maker for the kind's default make ("Nikon");
    // with Options::make set, that text as given.
    QString make;
    QString makeTag;   // the Make written into the file ("NIKON CORPORATION")
    QString model;     // the Model written (LibRaw drops a leading maker name)
    QString container; // "maker container", "TIFF" or "DNG"
    int width = 0;     // sensor data as written
    int height = 0;
    // The sensor samples as written, row by row, width x height.
    std::vector<unsigned short> samples;
    int bits = 0; // significant bits of the samples
    // What the file records about levels and white balance, where it does.
    int black = 0;
    int white = 0;
    bool hasCamMul = false; // Options::camMul was written
    // Colour of each sample of the repeating filter pattern, row by row from
    // the top-left sample: "RGGB", or 36 letters for a 6x6 X-Trans pattern.
    QString cfa;
    bool hasPreview = false;
    QByteArray preview; // the embedded JPEG, when hasPreview
};

// A file of the kind. The samples are a deterministic pattern of the seed;
// the same kind, options and seed always give the same bytes. Width and
// height are rounded down to even numbers (CanonCrw: multiples of 8), at
// least 32; File::width and File::height tell what was written.
File build(Kind kind, const Options& options = Options(), unsigned seed = 1);

// The extension and default make (as written in the file) of a kind without
// building a file.
QString extensionOf(Kind kind);
QString defaultMakeOf(Kind kind);

} // namespace makerfiles
