// The web gallery writer: each image a batch writes through a gallery output
// is added to a static HTML gallery in that output's folder, an index page
// whose script array lists every image, one page per image and three support
// files. The gallery's state lives only in its files; each call extends them
// in place, so a gallery grows across items and across later batches.
//
// Names read back from the gallery's own files or made from metadata never
// lead outside the gallery folder: the image file must be one path
// component, a previous page read from the index counts only as one
// component ending ".html", and every path is joined with
// tarvel::joinInside. Names in href and src attributes are percent-encoded,
// so "#", "%" and blanks still link; the script array keeps names as
// written and the support scripts encode them.
#pragma once

#include <QString>

#include <mutex>

template <class T> class AssetPtr;
class GalleryOutputFormat;
class QTextStream;
class VersionAsset;

// Held for the whole of every createGallery call, so that gallery updates of
// any gallery run one at a time. Taken before the rename session, never
// after it.
extern std::mutex g_gallerylock;

// Adds the version's image (the output's current image file, already written
// with its thumbnail and preview) to the gallery in the output's folder.
// True when the index and the image page were written; failures are only
// logged.
bool createGallery(GalleryOutputFormat* gallery, const AssetPtr<VersionAsset>& version);
// The same with the image's title and caption as the metadata catalogue read
// them from the version (used only when the output shows metadata).
bool createGallery(GalleryOutputFormat* gallery, const AssetPtr<VersionAsset>& version, const QString& metadataTitle,
                   const QString& metadataCaption);

// Provides folder + name from the user folder's "Gallery" folder unless a
// copy is there already (which is never replaced). False when the copy
// failed.
bool copyGalleryFiles(QString name, QString folder);

// The link to an image page from a sibling page: the page file as target and
// as text. A text holding "<!--no previous-->" is returned unchanged.
QString linkFromFile(QString page);

// Reads lines from the stream's position: true at the first line that holds
// `entry`, false at the end marker's line or the end of the stream.
bool findExistingGalleryArray(QTextStream* stream, QString& entry);

// Reads the stream's device from its start, adding 1 to `count` for every
// array entry line up to the end marker; the byte offset at which the marker
// begins, or the end of the file when there is none.
int findWritePosOfFile(QTextStream* stream, int& count);

// Turns the "next" placeholder of folder + "htmls/" + previousPage into a
// link to `page`. Failures are logged.
void fixNextLink(QString previousPage, QString page, QString folder);
