// Versions catalogued the way the program catalogues them (a master in a
// catalog folder with its folder entry, a version with its settings rows),
// rendered through the program's registered pipes by the real writers, and
// the independent readers their stored JPEGs are checked with.
#pragma once

#include "DngTestWriter.h"
#include "VersionFixture.h"

#include "library/containers/ContainerAsset.h"

#include <QByteArray>
#include <QImage>
#include <QPair>
#include <QString>

#include <vector>

namespace writertest {

// libjpeg's reading of a JPEG, every warning counted.
struct DecodedJpeg {
    int width = 0;
    int height = 0;
    int warnings = 0;
    // MCUs between restart markers (0: none) and MCUs in a row.
    int restartInterval = 0;
    int mcusPerRow = 0;
    bool ok = false;
    std::vector<quint8> rgb; // interleaved
};
DecodedJpeg decodeJpeg(const QByteArray& bytes);

// A DNG of a smooth colour picture (LibRaw opens it) with an RGB thumbnail
// and, when asked, a JPEG preview; and the writer's options for it.
QByteArray pictureDng(int width, int height, bool jpegPreview = true);
dngtest::DngOptions pictureDngOptions(int width, int height, bool jpegPreview = true);

class WriterFixture : public VersionFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The bytes of the version's Thumb row (empty without one).
    QByteArray storedThumb(const Version& v);
    // The version's cached preview file.
    QString previewFile(const Version& v);
    // Marks the version dirty and waits for its writer; the run's code.
    int write(const Version& v);

    QString m_root;
    QPair<BString, BString> m_homes;
};

} // namespace writertest
